/*
 * Turns a picture file into a pixmap within two bounds, one on its bytes and one on its decoded
 * size. Bounded_Picture hands the file's bytes to Decode_Within, which asks Header_From what the
 * pixels will take before it decodes them. Header_Of goes from an open descriptor straight to
 * Header_From and decodes nothing. Failures come back as empty values.
 */
#include "ui/pictures.h"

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

std::optional<Picture_Header> Header_From(QImageReader& reader) {
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    const int bits = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    // A pixel counts as at least 4 bytes: a 1000 by 1000 picture of 1 bit a pixel is reckoned at
    // 4,000,000 bytes, one of 64 bits at 8,000,000.
    const auto pixel_bytes = static_cast<std::uint64_t>(std::max(4, bits / 8));
    return Picture_Header{size.width(), size.height(),
                          static_cast<std::uint64_t>(size.width()) *
                              static_cast<std::uint64_t>(size.height()) * pixel_bytes};
}

QImage Decode_Within(const QByteArray& bytes, std::uint64_t max_bytes, QSize size,
                     std::uint64_t* decoded_bytes) {
    if (bytes.isEmpty()) return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // What the picture takes decoded is known from its header, before it is decoded.
    const auto header = Header_From(reader);
    if (!header || header->Decoded_Bytes > max_bytes) return {};
    if (size.isValid()) reader.setScaledSize(size);
    QImage image = reader.read();
    if (!image.isNull() && size.isValid() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Reports the size before scaling: 4000 by 3000 at 4 bytes gives 48,000,000 even when scaled
    // to 400 by 300. On failure the caller's variable is left as it was.
    if (!image.isNull() && decoded_bytes) *decoded_bytes = header->Decoded_Bytes;
    return image;
}

QPixmap Bounded_Picture(const QString& path) {
    if (path.isEmpty()) return {};
    return QPixmap::fromImage(
        Decode_Within(Bounded_File_Bytes(path, Max_Picture_Bytes), Max_Decoded_Picture_Bytes));
}

std::optional<Picture_Header> Qt_Picture_Headers::Header_Of(const std::string& path) {
    Opened_File opened = Open_Regular_File(path, Max_Picture_Bytes);
    if (opened.Outcome != Read_Outcome::Read) return std::nullopt;
    QFile file;
    if (!file.open(opened.File.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return std::nullopt;
    // Released after the open has succeeded, so on the failure return above the descriptor still
    // has an owner.
    opened.File.Release();  // the QFile closes it
    QImageReader reader(&file);
    return Header_From(reader);
}

}  // namespace kolt
