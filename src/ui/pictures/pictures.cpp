#include "ui/pictures/pictures.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <filesystem>

#include "platform/files.h"

namespace kolt {

QByteArray Bounded_File_Bytes(const QString& path, std::size_t max_bytes) {
    const File_Read read =
        Read_Regular_File(std::filesystem::path(QFile::encodeName(path).toStdString()), max_bytes);
    if (read.Outcome != Read_Outcome::Read) return {};
    return QByteArray::fromStdString(read.Bytes);
}

namespace {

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
    d.Recognised = reader.canRead();
    // A header that claims too much is refused at once; one that claims too little is caught
    // by Qt's own bound on what its decoders allocate (it says so in a warning), and by the
    // size of what they gave.
    const auto stated = Stated_Bytes(reader);
    if (!stated) return {};
    d.Size = reader.size();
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
    if (size.isValid() && decoder_scales)
        reader.setScaledSize(fit == Fit::Shrink ? size.boundedTo(d.Size) : size);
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

QPixmap Bounded_Picture(const QString& path) {
    if (path.isEmpty()) return {};
    return QPixmap::fromImage(
        Decode_Within(Bounded_File_Bytes(path, Max_Picture_Bytes), Max_Decoded_Picture_Bytes));
}

int Decodings() {
    return Decoding_Count();
}

}  // namespace kolt
