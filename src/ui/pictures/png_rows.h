// A PNG read a row at a time through libpng, for the kinds Qt's reader gives only whole (or
// scales on straight colours): each row handed on as it is decoded, so that a print-sized
// drawing takes a few of its rows, not four bytes a pixel of its whole.
#pragma once

#include <QByteArray>
#include <QRgb>
#include <QSize>
#include <cstdint>
#include <functional>

namespace kolt {

// Whether the PNG is of 8-bit colour or grey with an alpha channel, not interlaced: the kind a
// drawing program exports a transparent picture as, which is read by rows.
bool Png_8_Bit_Alpha_Not_Interlaced(const QByteArray& bytes);

// What reading a PNG `width` pixels wide by rows takes: libpng's row and the one before it, and
// the row in 32-bit pixels.
std::uint64_t Png_Row_Reader_Bytes(int width);

// Reads the PNG's rows, top to bottom, into `take`, each `size.width()` pixels of premultiplied
// 32-bit colour; false where libpng stopped on the file (damaged, cut short, not what its header
// said) or its size is not `size`.
bool Read_Png_Rows(const QByteArray& bytes, QSize size,
                   const std::function<void(const QRgb*)>& take);

}  // namespace kolt
