// Pictures a researcher names (stimuli, pictures inside instructions): read only from a regular
// file within a size bound, never from a device or a pipe, which could give bytes without end
// or never answer, and decoded only when their header says they fit a budget of decoded bytes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/picture_headers.h"

namespace kolt {

// The most a picture may take on disk.
inline constexpr std::size_t Max_Picture_Bytes = 32 * 1024 * 1024;

// The file's bytes when it is a regular file within `max_bytes`; else nothing.
QByteArray Bounded_File_Bytes(const QString& path, std::size_t max_bytes);

// What the reader's picture states in its header, or nothing when it states no size.
std::optional<Picture_Header> Header_From(QImageReader& reader);

// The picture in the bytes, decoded only when its header says it takes at most `max_bytes`
// (what it takes is put in `decoded_bytes`), else a null image. With a valid `size` it is
// stretched to it, decoded straight to it where the format can.
QImage Decode_Within(const QByteArray& bytes, std::uint64_t max_bytes, QSize size = {},
                     std::uint64_t* decoded_bytes = nullptr);

// The picture in the file, or a null pixmap when the file is missing, broken, too big or no
// regular file, or its picture would take more than one picture may decoded.
QPixmap Bounded_Picture(const QString& path);

// The headers of picture files, read from the file's first bytes alone: a regular file within
// Max_Picture_Bytes, opened without waiting.
class Qt_Picture_Headers final : public Picture_Headers {
  public:
    std::optional<Picture_Header> Header_Of(const std::string& path) override;
};

}  // namespace kolt
