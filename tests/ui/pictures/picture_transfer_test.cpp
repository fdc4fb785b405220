// A decoded picture handed over a pipe: what comes whole is the picture sent, what comes in part
// waits for the rest, and what is not a plain picture within the bound is refused before
// anything is allocated for it.
#include "ui/pictures/picture_transfer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>

namespace kolt {
namespace {

QImage Picture(int width, int height, QImage::Format format, QColor colour) {
    QImage image(width, height, format);
    image.fill(colour);
    image.setPixelColor(0, 0, Qt::red);
    return image;
}

TEST(Picture_Transfer, APictureSentIsThePictureReceived) {
    const QImage pictures[] = {
        Picture(7, 3, QImage::Format_RGB32, Qt::darkCyan),
        Picture(5, 4, QImage::Format_ARGB32, QColor(10, 200, 30, 128)),
        Picture(3, 9, QImage::Format_Grayscale8, Qt::gray),
        Picture(6, 2, QImage::Format_RGB888, Qt::yellow),
    };
    for (const QImage& sent : pictures) {
        // Through a real pipe, after other words, and with another message behind it.
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], "shown\n", 6), 6);
        ASSERT_TRUE(Send_Picture(ends[1], Picture_Message(sent)));
        ASSERT_TRUE(Send_Picture(ends[1], Picture_Message(sent)));
        close(ends[1]);
        QByteArray bytes;
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
        close(ends[0]);

        const std::uint64_t bound = static_cast<std::uint64_t>(sent.width()) * sent.height() * 4;
        const Received_Picture first = Receive_Picture(bytes, 6, bound);
        ASSERT_EQ(first.Outcome, Received_Picture::State::Complete) << sent.format();
        EXPECT_EQ(first.Image.size(), sent.size());
        EXPECT_EQ(first.Image.hasAlphaChannel(), sent.hasAlphaChannel());
        // Pixels with transparency come premultiplied, as the picture boxes paint them.
        const QImage expected = sent.convertToFormat(first.Image.format());
        for (int y = 0; y < sent.height(); ++y)
            for (int x = 0; x < sent.width(); ++x)
                ASSERT_EQ(first.Image.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
        const Received_Picture second = Receive_Picture(bytes, first.End, bound);
        ASSERT_EQ(second.Outcome, Received_Picture::State::Complete);
        EXPECT_EQ(second.End, bytes.size());
        // Cut anywhere, the message waits for the rest.
        for (qsizetype cut = first.End; cut < bytes.size(); cut += 7)
            EXPECT_EQ(Receive_Picture(bytes.left(cut), first.End, bound).Outcome,
                      Received_Picture::State::Incomplete)
                << cut;
        // A bound one byte short refuses it.
        EXPECT_EQ(Receive_Picture(bytes, 6, bound - 1).Outcome, Received_Picture::State::Invalid);
    }
}

TEST(Picture_Transfer, WhatIsNoPlainPictureIsRefused) {
    const QByteArray rows(64, '\x7f');
    const char* heads[] = {
        "pixels 4 4 5 16",          // ARGB32, not premultiplied
        "pixels 4 4 13 16",         // RGB888
        "pixels 4 4 4 17",          // rows of another length
        "pixels 0 4 4 0",           // no width
        "pixels -4 4 4 -16",        // a width below nothing
        "pixels 40000 1 4 160000",  // longer than any side may be
        "pixels 4 4 4 16 9",        // a word too many
        "pixels 4 4x 4 16",         // no number
        "picture 4 4 4 16",         // another message
        "pixels 4 4 4 16 "
        "                                                         ",
    };
    for (const char* head : heads)
        EXPECT_EQ(Receive_Picture(QByteArray(head) + "\n" + rows, 0, 1 << 20).Outcome,
                  Received_Picture::State::Invalid)
            << head;
    // A head that never ends is refused once it is longer than any head can be.
    EXPECT_EQ(Receive_Picture(QByteArray(65, '9'), 0, 1 << 20).Outcome,
              Received_Picture::State::Invalid);
    EXPECT_EQ(Receive_Picture("pixels 4 4", 0, 1 << 20).Outcome,
              Received_Picture::State::Incomplete);
    // A picture larger than the bound is refused before its rows come.
    EXPECT_EQ(Receive_Picture("pixels 1000 1000 4 4000\n", 0, 1 << 20).Outcome,
              Received_Picture::State::Invalid);
    EXPECT_EQ(Receive_Picture("pixels 4 4 4 16\n" + rows, 0, 1 << 20).Outcome,
              Received_Picture::State::Complete);
}

}  // namespace
}  // namespace kolt
