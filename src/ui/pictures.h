// Pictures a researcher names (stimuli, pictures inside instructions): read only from a regular
// file within a size bound, never from a device or a pipe, which could give bytes without end
// or never answer.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <cstddef>

namespace kolt {

// The most a picture may take on disk; what it takes once decoded is bounded by the
// allocation limit of Qt's image readers.
inline constexpr std::size_t Max_Picture_Bytes = 32 * 1024 * 1024;

// The file's bytes when it is a regular file within `max_bytes`; else nothing.
QByteArray Bounded_File_Bytes(const QString& path, std::size_t max_bytes);

// The picture in the file, or a null pixmap when the file is missing, broken, too big or no
// regular file.
QPixmap Bounded_Picture(const QString& path);

}  // namespace kolt
