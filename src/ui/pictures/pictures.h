// Pictures a researcher names (stimuli, pictures inside instructions): read only from a regular
// file within a size bound, never from a device or a pipe, which could give bytes without end
// or never answer, and decoded only within a bound on what they take. What a picture really
// takes decoded, and how long, only its decoding shows: the pictures a researcher names are
// decoded in the program's bounded checks (ui/checks/), which hand the decoded pictures back.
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

#include "platform/picture_check.h"

namespace kolt {

// A picture's file read whole, or why it was not.
struct Picture_File {
    enum class State { Read, Missing, Unreadable, Too_Large };
    State Outcome = State::Unreadable;
    QByteArray Bytes;
    std::uint64_t Size = 0;  // the file's size, when it was found
};
// Reads the file when it is a regular file within `max_bytes`, into one buffer of its size (a
// picture file may take tens of megabytes, in a check whose memory is bounded).
Picture_File Read_Picture_File(const QString& path, std::size_t max_bytes);
// The file's bytes when it is a regular file within `max_bytes`; else nothing.
QByteArray Bounded_File_Bytes(const QString& path, std::size_t max_bytes);

// The size a picture is shown at, upright, as its header states it (a phone's portrait photo
// is stored on its side, with an orientation that turns it), or an invalid size when the bytes'
// header tells none. Its first bytes are enough for the formats a camera writes.
QSize Upright_Size(const QByteArray& bytes);

// What a decoding took, or why it gave nothing.
struct Decoding {
    // The picture's size upright, as decoded or as its header states; none when its decoder ran
    // out of room where the header need not state what it decodes (a GIF's screen, an icon's).
    QSize Size;
    // What it took decoded, or would take at the size its decoder decodes it; 0 when its decoder
    // ran out of room on its way.
    std::uint64_t Decoded_Bytes = 0;
    bool Too_Large = false;  // refused for what it takes, not for what it is
    // The bytes are in a format a decoder knows: a null picture from them is a picture that
    // could not be decoded, not a file that holds none.
    bool Recognised = false;
    // It has transparent parts (an alpha channel, a transparent colour), as far as its header or
    // its decoding tells.
    bool Transparent = false;
    // It is of a kind decoded straight to the size it is shown (a JPEG at an eighth of its size or
    // more, a PNG read into the size or by rows), not whole first.
    bool Decoded_To_Size = false;
    // Refused from its header: more pixels than its kind's bound (Picture_Kind_Bounds).
    bool Too_Many_Pixels = false;
    // The way it is decoded, as its format and header tell (a BMP's, a JPEG's, a PNG's by rows).
    Picture_Kind Kind = Picture_Kind::Other;
};

// How a picture decoded for a size meets it: stretched to it, or only shrunk to fit within it
// (never enlarged, its width and height each at most the size's).
enum class Fit { Stretch, Shrink };

// The picture in the bytes, decoded only when its header says it takes at most `max_bytes` at
// the size its decoder decodes it and it takes no more once decoded, and only when its file is
// whole, else a null image. It is turned upright as its orientation says (a JPEG's), as every
// photo viewer shows it. With a valid `size` it is fitted to it, decoded straight to it where the
// format can: a JPEG's decoder scales within its decoding, and PNG's reads a picture of 8 bits a
// colour that is not interlaced (no palette, no greys alone) a row at a time into the size, at a
// fraction of the time and memory, so a phone's 50-megapixel photo shown in a box takes a few
// megabytes. A PNG with transparency that is not interlaced (RGBA or grey and alpha of 8 or 16
// bits, RGB or grey with a transparent colour, a palette with transparency; of 1 bit too), when
// it is shrunk, is read a row at a time through libpng and shrunk on premultiplied colours as
// its rows come: it takes a few rows and the picture shrunk. A 16-bit RGB PNG with a transparent
// colour, which Qt's reader garbles, is read through libpng at every size, interlaced or not
// (held whole at 4 bytes a pixel where it is interlaced). A picture of more pixels than its
// kind's bound (Picture_Kind_Bounds) is refused from its header (Decoding::Too_Many_Pixels). Other
// pictures are decoded whole first, and scaled in 32-bit pixels (a 1-bit or palette picture
// too, whose edges take shades between its colours). A picture decoded whole is counted as it
// is held: shrunk, in its own pixels (a 1-bit one an eighth of a byte each) with a band of its
// rows in 32-bit pixels and the picture shrunk, each pixel the mean of what it covers; else at
// four bytes a pixel or more. An XBM is decoded by the walk of its array
// (Picture_Structure::Xbm_Bits), however long its lines, not by Qt's reader. Its transparency is
// kept in every format and at every depth, 1 bit included, whichever colour is the transparent
// one, so that its transparent pixels show what it is drawn over: the block screen behind a box,
// an instruction text's background.
QImage Decode_Within(const QByteArray& bytes, std::uint64_t max_bytes, QSize size = {},
                     Decoding* decoding = nullptr, Fit fit = Fit::Stretch);

// How many pictures this process has decoded (each call of a decoder counts).
int Decodings();

// The program's own pictures (the start screen's), or a null pixmap when the file is missing,
// broken, too big or no regular file, or its picture would take more than one picture may.
QPixmap Bounded_Picture(const QString& path);

}  // namespace kolt
