// A PNG's rows read and unfiltered without libpng, and an 8-bit RGB one shrunk as Qt's reader
// shrinks it: the same samples and the same pixels as Qt's reader gives, for every filter and
// every way a file can stop short.
#include "ui/pictures/png_filters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <string>
#include <vector>

#include "platform/picture_check.h"
#include "ui/pictures/picture_files.h"
#include "ui/pictures/pictures.h"
#include "ui/pictures/png_rows.h"

namespace kolt {
namespace {

// Busy enough that every filter predicts something other than the sample itself.
QRgb Busy(int x, int y) {
    return qRgba((x * 37 + y * 11) & 0xFF, (x * x + y * 5) & 0xFF, (x * 3 + y * y * 7) & 0xFF,
                 (x * 13 + y * 29 + 128) & 0xFF);
}

const std::vector<std::vector<int>> Filter_Sets = {{0}, {1}, {2}, {3}, {4}, {4, 0, 3, 1, 2}};

QImage Qt_Read(const std::string& file, QSize scaled = {}) {
    QByteArray bytes = QByteArray::fromStdString(file);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (scaled.isValid()) reader.setScaledSize(scaled);
    return reader.read();
}

std::vector<std::vector<unsigned char>> Rows_Of(const std::string& file, QSize size, int channels,
                                                bool to_its_end, bool* read = nullptr) {
    std::vector<std::vector<unsigned char>> rows;
    const auto row_bytes = static_cast<std::size_t>(size.width() * channels);
    const bool whole = Read_Png_Filtered_Rows(
        file, size.width(), size.height(), channels, to_its_end,
        [&](const unsigned char* row) { rows.emplace_back(row, row + row_bytes); });
    if (read) *read = whole;
    return rows;
}

// Each filter, alone and mixed row by row, of grey and alpha, RGB and RGBA, in one IDAT or many, at
// widths of one pixel up: each row's samples are those Qt's reader (libpng) gives.
TEST(Png_Filters, RowsAreTheSamplesQtsReaderGives) {
    for (const int channels : {2, 3, 4})
        for (const std::vector<int>& filters : Filter_Sets)
            for (const int width : {1, 2, 7, 33})
                for (const std::size_t idat_bytes : {std::size_t{0}, std::size_t{23}}) {
                    SCOPED_TRACE(testing::Message()
                                 << channels << " channels, filter " << filters[0] << ", width "
                                 << width << ", IDATs of " << idat_bytes);
                    const QSize size(width, 9);
                    const std::string file =
                        test::Filtered_Png(size, channels, filters, Busy, idat_bytes);
                    const QImage qt = Qt_Read(file).convertToFormat(QImage::Format_ARGB32);
                    ASSERT_EQ(qt.size(), size);
                    bool read = false;
                    const auto rows = Rows_Of(file, size, channels, true, &read);
                    ASSERT_TRUE(read);
                    ASSERT_EQ(rows.size(), 9u);
                    for (int y = 0; y < size.height(); ++y)
                        for (int x = 0; x < width; ++x) {
                            const QRgb p = qt.pixel(x, y);
                            const unsigned char* s = rows[y].data() + x * channels;
                            const QRgb ours =
                                channels == 2 ? qRgba(s[0], s[0], s[0], s[1])
                                              : qRgba(s[0], s[1], s[2], channels == 4 ? s[3] : 255);
                            ASSERT_EQ(ours, p) << "at " << x << ", " << y;
                        }
                }
}

// The transparent kinds read by rows from their file (RGBA, grey and alpha, RGB with a
// transparent colour, of 8 bits) give Qt's reader's pixels premultiplied, exactly.
TEST(Png_Filters, TransparentRowsAreQtsPixelsPremultiplied) {
    const QSize size(29, 13);
    // Every fourth pixel transparent, for the transparent colour.
    const auto pixel = [](int x, int y) {
        return (x + y) % 4 == 0 ? qRgba(0, 0, 0, 0) : Busy(x, y);
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"RGBA, rows by Paeth", test::Filtered_Png(size, 4, {4}, Busy)},
        {"grey and alpha", test::Png_Of(size, {4, 8}, pixel)},
        {"RGB, a transparent colour", test::Png_Of(size, {2, 8}, pixel)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage qt = Qt_Read(c.bytes).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(qt.size(), size);
        const QByteArray bytes = QByteArray::fromStdString(c.bytes);
        int y = 0;
        ASSERT_TRUE(Read_Png_Rows(bytes, Png_Kind_Of(bytes), [&](const QRgb* row) {
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(row[x], qPremultiply(qt.pixel(x, y))) << "at " << x << ", " << y;
            ++y;
        }));
        EXPECT_EQ(y, size.height());
    }
}

// Every colour at every alpha, premultiplied a row at a time, is what qPremultiply makes of it,
// in rows of every length a few pixels at a time leaves over.
TEST(Png_Filters, RowsPremultipliedAsQtPremultiplies) {
    std::vector<unsigned char> samples;
    for (int level = 0; level < 256; ++level)
        for (int alpha = 0; alpha < 256; ++alpha)
            samples.insert(
                samples.end(),
                {static_cast<unsigned char>(level), static_cast<unsigned char>(255 - level),
                 static_cast<unsigned char>(level ^ alpha), static_cast<unsigned char>(alpha)});
    for (const int width : {65536, 65535, 65534, 65533}) {
        std::vector<QRgb> line(static_cast<std::size_t>(width));
        Premultiply_Row(samples.data(), line.data(), width);
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = samples.data() + x * 4;
            ASSERT_EQ(line[static_cast<std::size_t>(x)],
                      qPremultiply(qRgba(p[0], p[1], p[2], p[3])))
                << "pixel " << x << " of " << width;
        }
    }
}

// An opaque PNG of 8-bit RGB shrunk into a box comes out pixel for pixel as Qt's reader shrinks
// it as it reads it, whatever its filters and the box's sides (to a row, to a column, a pixel
// less each way); shrunk or stretched, or at its own size, any other way is Qt's own.
TEST(Png_Filters, RgbShrunkAsQtsReaderShrinksIt) {
    const QSize size(203, 157);
    for (const std::vector<int>& filters : Filter_Sets) {
        const std::string file = test::Filtered_Png(size, 3, filters, Busy, 4096);
        for (const QSize box : {QSize(97, 61), QSize(203, 1), QSize(1, 157), QSize(202, 156),
                                QSize(5, 5), QSize(203, 157), QSize(250, 100)}) {
            SCOPED_TRACE(testing::Message() << "filter " << filters[0] << ", box " << box.width()
                                            << " x " << box.height());
            const QImage expected = Qt_Read(file, box);
            ASSERT_EQ(expected.format(), QImage::Format_RGB32);
            const QImage shown =
                Decode_Within(QByteArray::fromStdString(file), Max_Decoded_Picture_Bytes, box);
            ASSERT_EQ(shown.size(), box);
            EXPECT_TRUE(shown == expected);
        }
    }
}

// A file that stops short of its rows, or is damaged on their way, gives no picture, as Qt's
// reader gives none; what follows the last row is passed over as libpng passes over it, but for
// the file's end, which Qt's reader reads to and the rows for a shrunk transparent one do not.
TEST(Png_Filters, FilesCutShortOrDamagedGiveNoPicture) {
    const QSize size(40, 30);
    const std::string file = test::Filtered_Png(size, 3, {4, 1}, Busy, 200);
    const std::string end = test::Png_Chunk("IEND", "");
    const std::size_t end_at = file.size() - end.size();
    const std::size_t first_idat = file.find("IDAT") - 4;
    std::string wrong_crc = file;
    wrong_crc[first_idat + 8 + 100] ^= 1;
    // Its pixel data made of these rows.
    const auto with_rows = [&](QByteArray rows) {
        const std::string zlib = qCompress(rows, 6).mid(4).toStdString();
        return file.substr(0, first_idat) + test::Png_Chunk("IDAT", zlib) + end;
    };
    // Rows of no filter, the first's byte made 5, which names none.
    QByteArray plain_rows;
    for (int y = 0; y < size.height(); ++y) {
        plain_rows += y == 0 ? '\5' : '\0';
        for (int x = 0; x < size.width(); ++x)
            plain_rows += QByteArray(3, static_cast<char>(x + y));
    }
    QByteArray short_rows = plain_rows;
    short_rows[0] = '\0';
    QByteArray long_rows = short_rows + QByteArray(500, '\7');
    short_rows.chop(1);
    const struct {
        const char* what;
        std::string bytes;
        bool read;       // to its end, as Qt's reader reads it
        bool rows_read;  // to its last row only
    } cases[] = {
        {"whole", file, true, true},
        {"cut in its pixel data", file.substr(0, first_idat + 300), false, false},
        {"cut before its end chunk", file.substr(0, end_at), false, true},
        {"an IDAT's CRC wrong", wrong_crc, false, false},
        {"a row of no filter PNG has", with_rows(plain_rows), false, false},
        {"its data a byte short of its last row", with_rows(short_rows), false, false},
        {"data past its last row", with_rows(long_rows), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool read = false;
        Rows_Of(c.bytes, size, 3, true, &read);
        EXPECT_EQ(read, c.read);
        Rows_Of(c.bytes, size, 3, false, &read);
        EXPECT_EQ(read, c.rows_read);
        const QSize box(17, 11);
        EXPECT_EQ(Qt_Read(c.bytes, box).isNull(), !c.read);
        const QImage shown =
            Decode_Within(QByteArray::fromStdString(c.bytes), Max_Decoded_Picture_Bytes, box);
        EXPECT_EQ(shown.isNull(), !c.read);
    }
}

}  // namespace
}  // namespace kolt
