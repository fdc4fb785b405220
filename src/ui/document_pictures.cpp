/*
 * Turns picture files and raw bytes into pixmaps, all charged against one budget. File looks a
 * path up under its canonical spelling and hands the bytes of a new one to Bytes, which decodes
 * them within what is left and records cost, time and digest.
 */
#include "ui/document_pictures.h"

#include <QElapsedTimer>
#include <QFile>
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
    // Without an absolute path, only the spelling is tidied.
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
    // A failed picture is kept as well, so naming its file again costs no second read.
    by_file_.emplace(key, picture);
    return picture;
}

QPixmap Document_Pictures::Bytes(const QByteArray& bytes) {
    if (!on_trial_ && !Picture_Accepted(bytes)) return {};
    Decoding decoding;
    QElapsedTimer clock;
    clock.start();
    // The subtraction is unsigned: it relies on spent_ never passing budget_.
    QImage image = Decode_Within(bytes, budget_ - spent_, {}, &decoding);
    // Failed decodings count here, but not in spent_.
    decoding_ms_ += clock.elapsed();
    if (image.isNull()) return {};
    spent_ += decoding.Decoded_Bytes;
    ++decoded_;
    digests_.push_back(Picture_Digest(bytes));
    return QPixmap::fromImage(std::move(image));
}

}  // namespace kolt
