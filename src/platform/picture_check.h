// The stimulus pictures tried before a session shows them. What a picture takes to decode is
// known only by decoding it: a header can state a small picture around a huge one (a GIF's
// screen, an icon's embedded PNG), and a small file can take seconds to decode (a progressive
// JPEG that repeats its scans). So every picture is decoded in its check where its time and memory
// are bounded, at the size it will be shown, and what came through is what the session shows.
// Every file named is shown or refused by its reason: a session whose boxes show nothing records
// answers to pictures nobody saw. Only an empty stimulus text, which names no file, shows
// nothing; it is never tried.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace kolt {

// The most one decoded picture may take: a 5000 by 5000 picture fits at four bytes a pixel.
inline constexpr std::uint64_t Max_Decoded_Picture_Bytes = std::uint64_t{128} * 1024 * 1024;
// The ways a picture is decoded, each bounded in pixels on its own: a picture of more than its
// kind's bound is refused at once from its header. Each bound is as many pixels as its way of
// decoding gets through of a busy picture of the slowest content its header cannot rule out
// (every row of a PNG filtered by Paeth's predictor, the slowest filter, in a file near the 80
// MB a picture file may take, which takes longer to inflate) within 3.5 s of one core of the
// computer measured, three quarters of the time a picture may take (Picture_Check_Ms), so that
// a picture within it is shown every time, and the time limit is only a guard for a slower
// computer (docs/reference.md gives the times). A BMP's is as many as Qt's reader reads at all,
// an XBM's more than a picture file can hold. A kind decoded whole at
// a byte a pixel or more reaches the bound on what it takes decoded (Max_Decoded_Picture_Bytes)
// long before its bound on pixels.
enum class Picture_Kind {
    // An opaque PNG of 8-bit RGB, not interlaced: by rows from its file, shrunk as Qt's reader
    // shrinks it (Qt's reader where it is not shrunk).
    Png_Rgb_Rows,
    // A transparent PNG of 8-bit samples with colour or alpha (RGBA, grey and alpha, RGB with a
    // transparent colour), not interlaced: by rows from its file.
    Png_8_Bit_Rows,
    Png_Palette_Rows,  // a transparent PNG of a palette or of greys alone: libpng, by rows
    Png_16_Bit_Rows,   // a transparent PNG of 16-bit samples, not interlaced: libpng, by rows
    Png_Whole,         // any other PNG (interlaced, opaque greys, palette or 16 bits): whole
    Jpeg,              // decoded by its decoder at an eighth of its size or more
    Bmp,               // decoded whole by Qt's reader
    Gif,               // decoded whole by Qt's reader
    Xbm,               // its array walked into the picture
    Other,             // any other format, decoded whole by Qt's reader
};
struct Picture_Kind_Bound {
    const char* Name;   // as an alert names the kind: "an opaque PNG of 8-bit RGB"
    std::int64_t Side;  // the bound: Side x Side pixels
    Picture_Kind Kind;
    // What the bound is, as an alert says it after the kind's name.
    const char* Why = "as many as it decodes well within the time a picture may take, however busy";
    constexpr std::uint64_t Pixels() const { return static_cast<std::uint64_t>(Side * Side); }
};
inline constexpr Picture_Kind_Bound Picture_Kind_Bounds[] = {
    {"an opaque PNG of 8-bit RGB that is not interlaced", 20000, Picture_Kind::Png_Rgb_Rows},
    {"a transparent PNG of 8 bits a channel that is not interlaced", 20000,
     Picture_Kind::Png_8_Bit_Rows},
    {"a transparent PNG of a palette, or of greys alone, that is not interlaced", 15000,
     Picture_Kind::Png_Palette_Rows},
    {"a transparent PNG of 16 bits a channel that is not interlaced", 8000,
     Picture_Kind::Png_16_Bit_Rows},
    {"an interlaced PNG, or an opaque one of greys, a palette or 16 bits", 25000,
     Picture_Kind::Png_Whole},
    {"a JPEG", 46000, Picture_Kind::Jpeg},
    {"a BMP", 16384, Picture_Kind::Bmp, "as many as its reader reads"},
    // Decoded whole in 32-bit pixels, a GIF takes more than a picture may long before.
    {"a GIF", 65535, Picture_Kind::Gif, "as many as its header can state"},
    // Its array takes at least 4 bytes for 8 pixels ("0x0,"): 12952 x 12952 pixels are whole in
    // a file within the bound on a picture file (Max_Picture_File_Bytes), and 12953 x 12953
    // pixels in no such file, whatever its shape. A header past the bound states more than its
    // file holds.
    {"an XBM", 12953, Picture_Kind::Xbm, "more than a file of 80 MB can hold"},
    {"a picture in a format other than PNG, JPEG, BMP, GIF and XBM", 25000, Picture_Kind::Other},
};
// The bound of a kind.
constexpr const Picture_Kind_Bound& Bound_Of(Picture_Kind kind) {
    for (const Picture_Kind_Bound& bound : Picture_Kind_Bounds)
        if (bound.Kind == kind) return bound;
    return Picture_Kind_Bounds[std::size(Picture_Kind_Bounds) - 1];
}
// The most a picture's file may take on disk, a stimulus's or one an instruction text names: a
// 24-megapixel photo saved as PNG takes 40 to 70 MB, a 12-megapixel BMP 36 MB.
inline constexpr std::uint64_t Max_Picture_File_Bytes = std::uint64_t{80} * 1024 * 1024;

enum class Picture_Outcome {
    Shown,            // decoded within the bounds, and held for the session
    Missing,          // no file by that name
    Unreadable,       // no regular file (a folder, a pipe, a device), or it could not be read
    File_Too_Large,   // its file takes more than Max_Picture_File_Bytes
    No_Picture,       // in no format a decoder knows
    Too_Large,        // takes more than a picture may decoded
    Too_Many_Pixels,  // its header states more pixels than its kind's bound (Picture_Kind_Bounds)
    Too_Slow,         // takes longer to decode than a picture may
    Not_Decoded,      // in a known format, but its decoder stopped (damaged, cut short)
    Not_Checked,      // no check could run, or it ended without an answer (the reason says why)
};

struct Picture_Result {
    Picture_Outcome Outcome = Picture_Outcome::Shown;
    // The picture's decoded size, when it is known (a picture stopped on its way has none, nor
    // one whose decoder found its header untrue).
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    std::uint64_t Decoded_Bytes = 0;
    std::string Reason;            // why no check could run, for the researcher
    std::uint64_t File_Bytes = 0;  // the file's size, when it is too large
    // What the picture is, where it bears on how it could be saved to come through: it has
    // transparent parts (which a JPEG would lose), and it is of a kind decoded straight to the
    // size it is shown (a JPEG; a PNG not interlaced, of 8-bit colour or with transparency).
    bool Transparent = false;
    bool Decoded_To_Size = false;
    // The way it is decoded, whose bound it is past where it has too many pixels.
    Picture_Kind Kind = Picture_Kind::Other;
};

class Picture_Check {
  public:
    virtual ~Picture_Check() = default;
    // Tries the pictures in the files (a relative path lies in the working folder), in order,
    // and holds those that came through decoded for the session. The results follow the paths
    // and end with the first one refused (any outcome but Shown).
    virtual std::vector<Picture_Result> Try(const std::vector<std::string>& paths) = 0;
};

}  // namespace kolt
