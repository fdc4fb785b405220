#include "ui/document_pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ui/pictures.h"

namespace kolt {
namespace {

// The path that names the file whatever spelling reached it: "." and ".." resolved, doubled
// separators dropped, symbolic links followed as far as they exist.
std::string Canonical(const QString& path) {
    const std::filesystem::path given(QFile::encodeName(path).toStdString());
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error) return given.lexically_normal().string();
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

}  // namespace

QPixmap Document_Pictures::File(const QString& path) {
    const std::string key = Canonical(path);
    const auto known = by_file_.find(key);
    if (known != by_file_.end()) return known->second;
    QPixmap picture = Bytes(Bounded_File_Bytes(path, Max_Picture_Bytes));
    by_file_.emplace(key, picture);
    return picture;
}

QPixmap Document_Pictures::Bytes(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // What the picture takes decoded is known from its header, before it is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    const int bits = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    const std::size_t pixel_bytes = static_cast<std::size_t>(std::max(4, bits / 8));
    const std::size_t decoded = static_cast<std::size_t>(size.width()) *
                                static_cast<std::size_t>(size.height()) * pixel_bytes;
    if (decoded > budget_ - spent_) return {};
    QImage image = reader.read();
    if (image.isNull()) return {};
    spent_ += decoded;
    ++decoded_;
    return QPixmap::fromImage(std::move(image));
}

}  // namespace kolt
