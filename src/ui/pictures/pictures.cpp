#include "ui/pictures/pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "ui/pictures/picture_structure.h"
#include "ui/pictures/png_rows.h"

namespace kolt {

Picture_File Read_Picture_File(const QString& path, std::size_t max_bytes) {
    using State = Picture_File::State;
    Picture_File file;
    const std::filesystem::path name(QFile::encodeName(path).toStdString());
    struct stat info {};
    if (path.isEmpty() || ::stat(name.c_str(), &info) != 0) {
        file.Outcome = path.isEmpty() || errno == ENOENT || errno == ENOTDIR ? State::Missing
                                                                             : State::Unreadable;
        return file;
    }
    file.Size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    const Opened_File opened = Open_Regular_File(name, max_bytes);
    if (opened.Outcome == Read_Outcome::Too_Big) file.Outcome = State::Too_Large;
    if (opened.Outcome != Read_Outcome::Read) return file;
    if (::fstat(opened.File.Get(), &info) == 0)
        file.Size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    // One byte past the bound tells a file that grew past it since its size was taken (or one
    // that says it is empty and gives more, as files under /proc do).
    const auto limit = static_cast<qsizetype>(
        std::min<std::uint64_t>(max_bytes, std::numeric_limits<qsizetype>::max() - 1) + 1);
    QByteArray bytes(std::min<qsizetype>(static_cast<qsizetype>(file.Size) + 1, limit),
                     Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled == limit) {
                file.Outcome = State::Too_Large;
                file.Size = std::max<std::uint64_t>(file.Size, static_cast<std::uint64_t>(limit));
                return file;
            }
            bytes.resize(std::min(limit, std::max<qsizetype>(filled * 2, 65536)));
        }
        const ssize_t got = ::read(opened.File.Get(), bytes.data() + filled,
                                   static_cast<std::size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) continue;
        // EAGAIN too: a read that would wait is no file to read.
        if (got < 0) return file;
        if (got == 0) break;
        filled += got;
    }
    bytes.truncate(filled);
    file.Size = static_cast<std::uint64_t>(filled);
    file.Bytes = std::move(bytes);
    file.Outcome = State::Read;
    return file;
}

QByteArray Bounded_File_Bytes(const QString& path, std::size_t max_bytes) {
    return Read_Picture_File(path, max_bytes).Bytes;
}

namespace {

// Whether the reader's picture is stored on its side: its orientation turns it a quarter.
bool Stored_On_Its_Side(QImageReader& reader) {
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

// The picture's size as its header states it, as stored. A BMP whose rows are stored from the
// top down states a negative height, which Qt's reader gives as it is (and decodes the picture
// whole, upright, as every viewer shows it).
QSize Stored_Size(QImageReader& reader) {
    QSize size = reader.size();
    if (reader.format() == "bmp" && size.height() < 0 &&
        size.height() != std::numeric_limits<int>::min())
        size.setHeight(-size.height());
    return size;
}

// Whether the reader's decoder decodes the picture straight at a size asked for, in pixels that
// hold every shade its scaling makes. A JPEG's decoder decodes it at the smallest eighth of its
// size (1/8 to 8/8) at least as large, as Qt's reader asks it to, and the reader scales what it
// gave; PNG's reads a picture of 8 bits a colour without transparency that is not interlaced
// (one it gives in 32-bit pixels) a row at a time into the size. Any other decoder, and PNG's for
// a picture of a palette or of greys, would decode the whole picture and scale it in its own
// format: the shades of a 1-bit or palette picture's edges dithered back to its few colours, a
// line drawing's thin lines broken into dots. And PNG's scales a picture with transparency on
// its straight colours: the black most editors save under a logo's transparent pixels is mixed
// into its edge at the weight of its area, not of its alpha, a dark rim once shown. Those are
// scaled by Decode_Within, on premultiplied colours: read by rows (Shrunk_By_Rows), or decoded
// whole.
bool Decoder_Scales(QImageReader& reader, const QByteArray& bytes) {
    const QByteArray format = reader.format();
    if (format == "jpeg") return true;
    // The header's interlace method is its file's 29th byte: the header is its first chunk.
    constexpr qsizetype interlace_at = 28;
    return format == "png" && reader.imageFormat() == QImage::Format_RGB32 &&
           bytes.size() > interlace_at && bytes[interlace_at] == 0;
}

// The size the reader's decoder decodes a picture of `stored` pixels at when it is asked for
// `scaled` (none: its own size), in little more memory than that takes (Decoder_Scales).
QSize Decoded_Size(QImageReader& reader, QSize stored, QSize scaled) {
    if (scaled.isEmpty()) return stored;
    if (reader.format() == "jpeg") {
        const double shrink = std::min(static_cast<double>(stored.width()) / scaled.width(),
                                       static_cast<double>(stored.height()) / scaled.height());
        const int eighths = std::clamp(static_cast<int>(std::ceil(8 / shrink)), 1, 8);
        return {(stored.width() * eighths + 7) / 8, (stored.height() * eighths + 7) / 8};
    }
    return scaled;
}

// The most a band of a picture's rows takes converted to 32-bit pixels while it is shrunk.
constexpr std::uint64_t Band_Bytes = 1 << 20;

// How many of a picture's rows, `width` pixels long, a band holds.
int Band_Rows(int width) {
    return static_cast<int>(
        std::max<std::uint64_t>(1, Band_Bytes / (static_cast<std::uint64_t>(width) * 4)));
}

// Whether a picture decoded whole at `own` is shrunk to `shown` (neither side larger, one
// smaller), from its own pixels, not converted whole to 32-bit pixels first.
bool Shrinks(QSize own, QSize shown) {
    return shown.isValid() && !shown.isEmpty() && shown != own && shown.width() <= own.width() &&
           shown.height() <= own.height();
}

// What a picture decoded whole at `own`, in pixels of `bits` (0: not known), takes until it is
// shown at `shown`. Shrunk, its own pixels (a 1-bit one an eighth of a byte each, its rows
// padded to 32-bit words), a band of its rows in 32-bit pixels where its own are fewer bits,
// and the picture shrunk. Else its pixels in 32 bits or more, as it is shown or scaled, and the
// picture scaled.
std::uint64_t Whole_Bytes(QSize own, int bits, QSize shown) {
    const auto width = static_cast<std::uint64_t>(own.width());
    const auto height = static_cast<std::uint64_t>(own.height());
    const std::uint64_t scaled = shown.isValid() && shown != own
                                     ? static_cast<std::uint64_t>(shown.width()) *
                                           static_cast<std::uint64_t>(shown.height()) * 4
                                     : 0;
    if (bits <= 0 || !Shrinks(own, shown))
        return width * height * static_cast<std::uint64_t>(std::max(4, bits / 8)) + scaled;
    const std::uint64_t row = (width * static_cast<std::uint64_t>(bits) + 31) / 32 * 4;
    const std::uint64_t band =
        bits == 32 ? 0 : static_cast<std::uint64_t>(Band_Rows(own.width())) * width * 4;
    return row * height + band + scaled;
}

// What a picture of pixels of `bits` (0: not known) takes decoded at `size` and shown at `shown`,
// as its header states it: at the size its decoder scales it to, four bytes or more a pixel;
// decoded whole, as Whole_Bytes counts it.
std::uint64_t Stated_Bytes(int bits, QSize size, QSize shown, bool decoder_scales) {
    if (!decoder_scales) return Whole_Bytes(size, bits, shown);
    const auto pixel_bytes = static_cast<std::uint64_t>(std::max(4, bits / 8));
    return static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) *
           pixel_bytes;
}

// A picture shrunk as its rows come, top to bottom, each pixel the mean of the part of the
// picture it covers, so that a thin line stays a line of grey however far it is shrunk. Its rows
// come in 32-bit pixels, premultiplied where it has transparency, as the picture shrunk is.
class Row_Shrinker {
  public:
    Row_Shrinker(QSize from, QSize to, QImage::Format format)
        : shrunk_(to, format),
          from_width_(from.width()),
          to_width_(to.width()),
          to_height_(to.height()),
          across_(static_cast<std::uint64_t>(from.width())),
          down_(static_cast<std::uint64_t>(from.height())),
          row_sums_(static_cast<std::size_t>(to.width()) * 4),
          sums_(static_cast<std::size_t>(to.width()) * 4) {}
    bool Valid() const { return !shrunk_.isNull(); }
    // The picture's next row, `from` wide.
    void Add(const QRgb* row) {
        // A pixel of the picture at x covers [x * to_width, (x + 1) * to_width) and a pixel
        // shrunk at X covers [X * from_width, (X + 1) * from_width): each part is counted by its
        // overlap, and the parts of a pixel shrunk add up to from_width across, from_height down.
        // Across: the row's pixels into the columns shrunk.
        // A pixel wholly inside its column counts at the weight of its whole width: the column's
        // such pixels are summed as they are and weighed once, when the column is done.
        std::fill(row_sums_.begin(), row_sums_.end(), 0);
        std::uint64_t* column = row_sums_.data();
        std::uint64_t edge = across_;
        std::uint64_t at = 0;
        const auto width = static_cast<std::uint64_t>(to_width_);
        std::array<std::uint64_t, 4> inside{};
        for (int x = 0; x < from_width_; ++x) {
            const QRgb p = row[x];
            const std::uint64_t end = at + width;
            if (end < edge) {
                inside[0] += qAlpha(p);
                inside[1] += qRed(p);
                inside[2] += qGreen(p);
                inside[3] += qBlue(p);
                at = end;
                continue;
            }
            for (std::size_t i = 0; i < inside.size(); ++i) column[i] += inside[i] * width;
            inside = {};
            while (at < end) {
                const std::uint64_t part = std::min(end, edge) - at;
                column[0] += part * qAlpha(p);
                column[1] += part * qRed(p);
                column[2] += part * qGreen(p);
                column[3] += part * qBlue(p);
                at += part;
                if (at == edge) {
                    column += 4;
                    edge += across_;
                }
            }
        }
        // Down: the row into the rows shrunk it covers.
        std::uint64_t top =
            static_cast<std::uint64_t>(from_y_) * static_cast<std::uint64_t>(to_height_);
        const std::uint64_t bottom = top + static_cast<std::uint64_t>(to_height_);
        while (top < bottom) {
            const std::uint64_t row_edge = (static_cast<std::uint64_t>(to_y_) + 1) * down_;
            const std::uint64_t part = std::min(bottom, row_edge) - top;
            for (std::size_t i = 0; i < sums_.size(); ++i) sums_[i] += part * row_sums_[i];
            top += part;
            if (top == row_edge) Put_Row();
        }
        ++from_y_;
    }
    // The picture shrunk, once every row has come.
    QImage Take() { return std::move(shrunk_); }

  private:
    void Put_Row() {
        const std::uint64_t whole = across_ * down_;
        auto* out = reinterpret_cast<QRgb*>(shrunk_.scanLine(to_y_));
        const auto mean = [whole](std::uint64_t sum) {
            return static_cast<int>((sum + whole / 2) / whole);
        };
        for (int x = 0; x < to_width_; ++x) {
            const std::uint64_t* s = sums_.data() + static_cast<std::size_t>(x) * 4;
            out[x] = qRgba(mean(s[1]), mean(s[2]), mean(s[3]), mean(s[0]));
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        ++to_y_;
    }
    QImage shrunk_;
    int from_width_;
    int to_width_;
    int to_height_;
    std::uint64_t across_;
    std::uint64_t down_;
    std::vector<std::uint64_t> row_sums_;
    std::vector<std::uint64_t> sums_;
    int from_y_ = 0;
    int to_y_ = 0;
};

// The picture shrunk to `size` (Shrinks) by a Row_Shrinker, in 32-bit pixels, premultiplied
// where it has transparency. A picture of fewer bits a pixel is converted to 32-bit pixels a
// band of rows at a time (its palette, its transparency, as Qt converts them): it never takes
// four bytes a pixel whole.
QImage Shrunk(const QImage& image, QSize size) {
    const QImage::Format plain =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    Row_Shrinker shrinker(image.size(), size, plain);
    if (!shrinker.Valid()) return {};
    const int from_width = image.width();
    const int from_height = image.height();
    const bool own_rows = image.format() == plain;
    const int band_rows = Band_Rows(from_width);
    QImage band;
    int band_top = 0;
    for (int y = 0; y < from_height; ++y) {
        if (own_rows) {
            shrinker.Add(reinterpret_cast<const QRgb*>(image.constScanLine(y)));
            continue;
        }
        if (band.isNull() || y >= band_top + band.height()) {
            band_top = y;
            band = image.copy(0, y, from_width, std::min(band_rows, from_height - y))
                       .convertToFormat(plain);
            if (band.isNull()) return {};
        }
        shrinker.Add(reinterpret_cast<const QRgb*>(band.constScanLine(y - band_top)));
    }
    return shrinker.Take();
}

// Whether a PNG is read by rows (Read_Png_Rows) when it is shrunk: one with transparency (an
// alpha channel, or a transparent colour, as an optimiser saves a logo with hard edges) that is
// not interlaced, of any depth. Its rows are shrunk on premultiplied colours as they come, so
// that a print-sized drawing takes a few rows, not four bytes a pixel of its whole (or a byte a
// pixel, of a palette): Qt's reader gives such a picture whole, or scales it on straight
// colours.
bool Shrunk_By_Rows(const Png_Kind& png) {
    return png.Png && png.Transparent && !png.Interlaced;
}

// Whether libpng decodes the PNG (Read_Png_Rows), not Qt's reader, where it `shrinks` to the
// size it is shown or not: one read by rows shrunk (Shrunk_By_Rows), and one of 16-bit RGB with
// a transparent colour, always, which Qt's reader garbles (it gives 64-bit pixels and fills
// them with 48-bit ones: stripes). Not shrunk, libpng's rows make the whole picture; an
// interlaced one libpng holds whole.
bool Libpng_Decodes(const Png_Kind& png, bool shrinks) {
    const bool garbled_by_qt = png.Transparent && png.Bit_Depth == 16 && png.Pixel_Bits == 48;
    return png.Png && ((shrinks && Shrunk_By_Rows(png)) || garbled_by_qt);
}

// What a PNG libpng decodes takes shown at `shown`: its reader's rows, and the picture shrunk,
// or whole in 32-bit pixels and scaled (Whole_Bytes).
std::uint64_t Png_Rows_Bytes(const Png_Kind& png, QSize shown) {
    return Png_Row_Reader_Bytes(png) + (Shrinks(png.Size, shown)
                                            ? static_cast<std::uint64_t>(shown.width()) *
                                                  static_cast<std::uint64_t>(shown.height()) * 4
                                            : Whole_Bytes(png.Size, 32, shown));
}

// The PNG (Libpng_Decodes) shrunk to `shown` (Shrinks) as its rows come, else whole, in
// premultiplied 32-bit pixels; or a null image.
QImage Png_By_Rows(const QByteArray& bytes, const Png_Kind& png, QSize shown) {
    if (Shrinks(png.Size, shown)) {
        Row_Shrinker shrinker(png.Size, shown, QImage::Format_ARGB32_Premultiplied);
        if (!shrinker.Valid()) return {};
        if (!Read_Png_Rows(bytes, png, [&shrinker](const QRgb* row) { shrinker.Add(row); }))
            return {};
        return shrinker.Take();
    }
    QImage whole(png.Size, QImage::Format_ARGB32_Premultiplied);
    if (whole.isNull()) return {};
    int y = 0;
    if (!Read_Png_Rows(bytes, png, [&](const QRgb* row) {
            std::copy_n(row, png.Size.width(), reinterpret_cast<QRgb*>(whole.scanLine(y++)));
        }))
        return {};
    return whole;
}

// The way a picture of the format is decoded (Picture_Kind), which bounds its pixels: a PNG's by
// its header, where Qt's reader reads it by rows into the size (`decoder_scales`) or libpng does
// (Shrunk_By_Rows), else whole.
Picture_Kind Kind_Of(const QByteArray& format, const Png_Kind& png, bool decoder_scales) {
    if (format == "xbm") return Picture_Kind::Xbm;
    if (format == "jpeg") return Picture_Kind::Jpeg;
    if (format == "bmp") return Picture_Kind::Bmp;
    if (format == "gif") return Picture_Kind::Gif;
    if (format != "png") return Picture_Kind::Other;
    if (decoder_scales) return Picture_Kind::Png_Rgb_Rows;
    if (!Shrunk_By_Rows(png)) return Picture_Kind::Png_Whole;
    if (png.Bit_Depth == 16) return Picture_Kind::Png_16_Bit_Rows;
    // A byte a pixel or less (greys alone, with a transparent grey, at 8 bits too), read by
    // libpng.
    if (png.Palette || png.Pixel_Bits <= 8) return Picture_Kind::Png_Palette_Rows;
    return Picture_Kind::Png_8_Bit_Rows;
}

int& Over_Limit_Warnings() {
    static int count = 0;
    return count;
}

// Qt's decoders say so when a picture would take more than the allocation limit, or more than
// the memory they could get (the JPEG decoder in its own words).
void Count_Over_Limit_Warnings(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains("allocation limit") || message.contains("out of memory") ||
        message.contains("Insufficient memory"))
        ++Over_Limit_Warnings();
}

// An XBM as its file holds it (Picture_Structure::Xbm_Bits), of `size` pixels: white where a bit
// is 0, black where it is 1. Qt's reader reads the file a line at a time into a buffer of 300
// bytes and loses the values where it breaks a longer line (a disc shown as stripes), or does
// not take the file at all when its first line is that long. Allocated as Qt's decoders
// allocate, within their bound.
QImage Xbm_Picture(const Picture_Structure& structure, QSize size) {
    QImage image;
    if (!QImageIOHandler::allocateImage(size, QImage::Format_MonoLSB, &image)) return {};
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    if (!structure.Xbm_Bits(image.bits(), image.bytesPerLine())) return {};
    return image;
}

int& Decoding_Count() {
    static int count = 0;
    return count;
}

}  // namespace

QImage Decode_Within(const QByteArray& bytes, std::uint64_t max_bytes, QSize size,
                     Decoding* decoding, Fit fit) {
    Decoding own;
    Decoding& d = decoding ? *decoding : own;
    d = {};
    if (bytes.isEmpty()) return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const Picture_Structure structure(view);
    // An XBM is decoded by its own walk (Xbm_Picture), never by Qt's reader, which would decode
    // it whole only to tell its format.
    const Picture_Structure::Xbm_Size xbm = structure.Xbm_Header();
    const bool own_xbm = xbm.Width > 0;
    d.Recognised = own_xbm || reader.canRead();
    const QByteArray format = own_xbm ? QByteArray("xbm") : reader.format();
    // Qt's reader takes any two defines for an XBM's sides; one without its width and height
    // named is no XBM the walk reads as its file holds it.
    if (format == "xbm" && !own_xbm) return {};
    if (format == "bmp") {
        // A kind of BMP its reader does not read holds no picture KOLT can read, not a damaged
        // one; one of more pixels than it reads takes more than a picture may in 32-bit pixels.
        using Kind = Picture_Structure::Bmp_Kind;
        const Picture_Structure::Bmp_Header header = structure.Bmp_Header_Kind();
        if (header.Kind == Kind::Not_Read) d.Recognised = false;
        if (header.Kind == Kind::Too_Many_Pixels) {
            d.Size = QSize(header.Width, header.Height);
            d.Too_Many_Pixels = true;
            d.Kind = Picture_Kind::Bmp;
        }
        if (header.Kind != Kind::Read) return {};
    }
    if (format == "jpeg" && !structure.Jpeg_Kind_Read()) {
        d.Recognised = false;
        return {};
    }
    const QSize stored = own_xbm ? QSize(xbm.Width, xbm.Height) : Stored_Size(reader);
    if (!stored.isValid() || stored.isEmpty()) return {};
    // A decoder scales the picture as it is stored, and the reader turns it after.
    const bool on_its_side = !own_xbm && Stored_On_Its_Side(reader);
    d.Size = on_its_side ? stored.transposed() : stored;
    // A decoder that scales as it decodes is given the size; another decodes the whole picture,
    // which is scaled after.
    const bool decoder_scales = !own_xbm && Decoder_Scales(reader, bytes);
    const Png_Kind png = format == "png" ? Png_Kind_Of(bytes) : Png_Kind{};
    // Past its kind's bound (as many pixels as its way of decoding gets through of a busy
    // picture in a picture's time, with time to spare) it is refused, however little it takes.
    d.Kind = Kind_Of(format, png, decoder_scales);
    if (static_cast<std::uint64_t>(stored.width()) * static_cast<std::uint64_t>(stored.height()) >
        Bound_Of(d.Kind).Pixels()) {
        d.Too_Many_Pixels = true;
        return {};
    }
    // The size it is shown at, by a decoder that scales or after: the size asked, no larger
    // than its own where it only shrinks.
    const QSize shown = fit == Fit::Shrink ? size.boundedTo(d.Size) : size;
    const bool by_libpng = !decoder_scales && !on_its_side &&
                           reader.transformation() == QImageIOHandler::TransformationNone &&
                           png.Size == d.Size && Libpng_Decodes(png, Shrinks(d.Size, shown));
    // Transparency as the file holds it where its structure tells it, whichever decoder reads
    // it: Qt's reader states alpha for every GIF, and a palette's or greys' format without it
    // for a PNG with a transparent colour.
    const bool structured = format == "png" || format == "gif";
    d.Transparent = format == "png"   ? structure.Png_Transparent()
                    : format == "gif" ? structure.Gif_Transparent()
                                      : QImage::toPixelFormat(reader.imageFormat()).alphaUsage() ==
                                            QPixelFormat::UsesAlpha;
    d.Decoded_To_Size = decoder_scales || Shrunk_By_Rows(png);
    QSize scaled;  // what a decoder that scales is asked for, as stored
    if (size.isValid() && decoder_scales) scaled = on_its_side ? shown.transposed() : shown;
    // A header that claims too much is refused at once; one that claims too little is caught
    // by Qt's own bound on what its decoders allocate (it says so in a warning), and by the
    // size of what they gave.
    const int stated_bits =
        own_xbm ? 1 : QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    const std::uint64_t stated =
        by_libpng ? Png_Rows_Bytes(png, shown)
                  : Stated_Bytes(stated_bits,
                                 decoder_scales ? Decoded_Size(reader, stored, scaled) : d.Size,
                                 shown, decoder_scales);
    d.Decoded_Bytes = stated;
    if (stated > max_bytes) {
        d.Too_Large = true;
        return {};
    }
    if (Cut_Short(std::string_view(format.constData(), static_cast<std::size_t>(format.size())),
                  view))
        return {};
    if (by_libpng && Shrinks(d.Size, shown)) {
        ++Decoding_Count();
        return Png_By_Rows(bytes, png, shown);
    }
    // Qt's bound on what a decoder allocates counts 4 bytes a pixel, whatever its pixels take: a
    // picture of fewer bits decoded whole, which its count above bounds, is let through it.
    const std::uint64_t allocation =
        decoder_scales || stated_bits <= 0 || stated_bits >= 32
            ? max_bytes
            : std::max(max_bytes, static_cast<std::uint64_t>(d.Size.width()) *
                                      static_cast<std::uint64_t>(d.Size.height()) * 4);
    QImageReader::setAllocationLimit(
        static_cast<int>(std::min<std::uint64_t>((allocation >> 20) + 1, 1 << 20)));
    if (scaled.isValid()) reader.setScaledSize(scaled);
    // A PNG of 8-bit RGB that Qt's reader would shrink as it reads it is shrunk as it shrinks
    // it, from rows read at a pixel at a time (Read_Png_Rgb_Shrunk): the same pixels in about
    // the time of its plainest filter.
    const bool own_png_shrunk = decoder_scales && format == "png" && !on_its_side &&
                                reader.transformation() == QImageIOHandler::TransformationNone &&
                                png.Size == stored && png.Bit_Depth == 8 && png.Pixel_Bits == 24 &&
                                Shrinks(stored, scaled);
    Over_Limit_Warnings() = 0;
    const QtMessageHandler before = qInstallMessageHandler(Count_Over_Limit_Warnings);
    ++Decoding_Count();
    QImage image = own_xbm          ? Xbm_Picture(structure, stored)
                   : by_libpng      ? Png_By_Rows(bytes, png, shown)
                   : own_png_shrunk ? Read_Png_Rgb_Shrunk(bytes, png, scaled)
                                    : reader.read();
    qInstallMessageHandler(before);
    if (Over_Limit_Warnings() > 0) d.Too_Large = true;
    if (image.isNull()) {
        // Stopped for want of room, the picture's size is known only where its header states
        // what its decoder decodes: a JPEG's does (its decoder ran out of room for its own
        // arrays, as a progressive one holds the whole picture while it decodes), where a GIF
        // states a frame inside a larger screen, or an icon a picture other than it holds.
        if (d.Too_Large) d = {format == "jpeg" ? d.Size : QSize(), 0, true, d.Recognised};
        return {};
    }
    if (!size.isValid() || !decoder_scales) d.Size = image.size();
    if (fit == Fit::Shrink) size = size.boundedTo(image.size());
    if (!structured) d.Transparent = image.hasAlphaChannel();
    const auto taken = static_cast<std::uint64_t>(image.sizeInBytes());
    d.Decoded_Bytes =
        std::max(decoder_scales ? taken : Whole_Bytes(image.size(), image.depth(), size), stated);
    if (d.Decoded_Bytes > max_bytes) {
        d.Too_Large = true;
        return {};
    }
    if (!size.isValid() || image.size() == size) return image;
    // Smooth scaling makes shades between a picture's colours, which a 1-bit or palette picture
    // has no room for (Qt gives it back in its own format, its shades dithered into dots): every
    // picture is scaled into 32-bit pixels. Premultiplied where it has transparency, as the
    // scaling works on them; a picture of 32-bit pixels converted in place, so that it is not
    // held twice over on its way (a 5700 x 5700 one takes 124 MB).
    const QImage::Format plain =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.depth() == 32) image.convertTo(plain);
    if (Shrinks(image.size(), size)) {
        // From its own pixels: a 1-bit page scanned at 600 dpi takes 4 MB, not 134 MB in
        // 32-bit pixels.
        image = Shrunk(image, size);
    } else {
        image.convertTo(plain);
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull()) d.Too_Large = true;  // no room to scale it
    return image;
}

QSize Upright_Size(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    const Picture_Structure::Xbm_Size xbm =
        Picture_Structure(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
            .Xbm_Header();
    if (xbm.Width > 0) return {xbm.Width, xbm.Height};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = Stored_Size(reader);
    if (!size.isValid()) return {};
    return Stored_On_Its_Side(reader) ? size.transposed() : size;
}

QPixmap Bounded_Picture(const QString& path) {
    if (path.isEmpty()) return {};
    return QPixmap::fromImage(
        Decode_Within(Bounded_File_Bytes(path, Max_Picture_File_Bytes), Max_Decoded_Picture_Bytes));
}

int Decodings() {
    return Decoding_Count();
}

}  // namespace kolt
