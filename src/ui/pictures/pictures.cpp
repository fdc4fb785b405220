#include "ui/pictures/pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>

#include "platform/files.h"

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

// What the reader's picture states in its header: its pixels at four bytes or more each.
std::optional<std::uint64_t> Stated_Bytes(QImageReader& reader) {
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    const int bits = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    const auto pixel_bytes = static_cast<std::uint64_t>(std::max(4, bits / 8));
    return static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) *
           pixel_bytes;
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

// A JPEG cut short ends inside a scan: no end-of-picture marker after its last scan's start
// (its scans cannot hold one, as their 0xFF bytes are always stuffed). Its decoder would fill
// the rest with grey and say nothing: no picture a participant should see.
bool Jpeg_Cut_Short(const QByteArray& bytes) {
    return bytes.lastIndexOf("\xff\xd9") < bytes.lastIndexOf("\xff\xda");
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
    d.Recognised = reader.canRead();
    // A header that claims too much is refused at once; one that claims too little is caught
    // by Qt's own bound on what its decoders allocate (it says so in a warning), and by the
    // size of what they gave.
    const auto stated = Stated_Bytes(reader);
    if (!stated) return {};
    // A decoder scales the picture as it is stored, and the reader turns it after.
    const bool on_its_side = Stored_On_Its_Side(reader);
    d.Size = on_its_side ? reader.size().transposed() : reader.size();
    d.Decoded_Bytes = *stated;
    if (*stated > max_bytes) {
        d.Too_Large = true;
        return {};
    }
    if (reader.format() == "jpeg" && Jpeg_Cut_Short(bytes)) return {};
    QImageReader::setAllocationLimit(
        static_cast<int>(std::min<std::uint64_t>((max_bytes >> 20) + 1, 1 << 20)));
    // A decoder that scales (JPEG, PNG) is given the size; another decodes the whole picture,
    // which is scaled after.
    const bool decoder_scales = reader.supportsOption(QImageIOHandler::ScaledSize);
    if (size.isValid() && decoder_scales) {
        const QSize scaled = fit == Fit::Shrink ? size.boundedTo(d.Size) : size;
        reader.setScaledSize(on_its_side ? scaled.transposed() : scaled);
    }
    Over_Limit_Warnings() = 0;
    const QtMessageHandler before = qInstallMessageHandler(Count_Over_Limit_Warnings);
    ++Decoding_Count();
    QImage image = reader.read();
    qInstallMessageHandler(before);
    if (Over_Limit_Warnings() > 0) d.Too_Large = true;
    if (image.isNull()) {
        // Stopped for want of room, the header's size is not the one the decoder found.
        if (d.Too_Large) d = {QSize(), 0, true, d.Recognised};
        return {};
    }
    const auto taken = static_cast<std::uint64_t>(image.sizeInBytes());
    if (!size.isValid() || !decoder_scales) d.Size = image.size();
    d.Decoded_Bytes = std::max(taken, *stated);
    if (d.Decoded_Bytes > max_bytes) {
        d.Too_Large = true;
        return {};
    }
    if (fit == Fit::Shrink) size = size.boundedTo(image.size());
    if (size.isValid() && image.size() != size) {
        // Smooth scaling works on premultiplied pixels: converted in place, a picture with
        // transparency is not held twice over on its way (a 5700 x 5700 one takes 124 MB).
        if (image.hasAlphaChannel()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (image.isNull()) d.Too_Large = true;  // no room to scale it
    }
    return image;
}

QSize Upright_Size(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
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
