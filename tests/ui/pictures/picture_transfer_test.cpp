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
        Picture_Receiver first(sent.size(), bound);
        const qsizetype first_end = first.Take(bytes, 6);
        ASSERT_EQ(first.Outcome(), Picture_Receiver::State::Complete) << sent.format();
        const QImage received = first.Picture();
        EXPECT_EQ(received.size(), sent.size());
        EXPECT_EQ(received.hasAlphaChannel(), sent.hasAlphaChannel());
        // Pixels with transparency come premultiplied, as the picture boxes paint them.
        const QImage expected = sent.convertToFormat(received.format());
        for (int y = 0; y < sent.height(); ++y)
            for (int x = 0; x < sent.width(); ++x)
                ASSERT_EQ(received.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
        Picture_Receiver second(sent.size(), bound);
        EXPECT_EQ(second.Take(bytes, first_end), bytes.size());
        ASSERT_EQ(second.Outcome(), Picture_Receiver::State::Complete);
        // In pieces cut anywhere, each piece is taken as it comes (a head only whole), and the
        // picture is the same.
        for (qsizetype piece = 1; piece < 40; piece += 6) {
            Picture_Receiver in_pieces(sent.size(), bound);
            QByteArray held;
            for (qsizetype at = first_end; at < bytes.size(); at += piece) {
                EXPECT_EQ(in_pieces.Outcome(), Picture_Receiver::State::Incomplete) << piece;
                held += bytes.mid(at, piece);
                held.remove(0, in_pieces.Take(held, 0));
            }
            ASSERT_EQ(in_pieces.Outcome(), Picture_Receiver::State::Complete) << piece;
            EXPECT_TRUE(held.isEmpty()) << piece;
            EXPECT_EQ(in_pieces.Picture(), received) << piece;
        }
        // A bound one byte short refuses it, and so does a side one pixel short.
        Picture_Receiver short_bound(sent.size(), bound - 1);
        short_bound.Take(bytes, 6);
        EXPECT_EQ(short_bound.Outcome(), Picture_Receiver::State::Invalid);
        Picture_Receiver short_side(sent.size() - QSize(0, 1), bound);
        short_side.Take(bytes, 6);
        EXPECT_EQ(short_side.Outcome(), Picture_Receiver::State::Invalid);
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
    const auto outcome = [](const QByteArray& bytes, std::uint64_t bound = 1 << 20) {
        Picture_Receiver receiver({}, bound);
        receiver.Take(bytes, 0);
        return receiver.Outcome();
    };
    using State = Picture_Receiver::State;
    for (const char* head : heads)
        EXPECT_EQ(outcome(QByteArray(head) + "\n" + rows), State::Invalid) << head;
    // A head that never ends is refused once it is longer than any head can be.
    EXPECT_EQ(outcome(QByteArray(65, '9')), State::Invalid);
    EXPECT_EQ(outcome("pixels 4 4"), State::Incomplete);
    // A picture larger than the bound is refused before its rows come.
    EXPECT_EQ(outcome("pixels 1000 1000 4 4000\n"), State::Invalid);
    EXPECT_EQ(outcome("pixels 4 4 4 16\n" + rows), State::Complete);
}

}  // namespace
}  // namespace kolt
