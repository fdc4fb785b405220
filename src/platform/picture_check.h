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
#include <string>
#include <vector>

namespace kolt {

// The most one decoded picture may take: a 5000 by 5000 picture fits at four bytes a pixel.
inline constexpr std::uint64_t Max_Decoded_Picture_Bytes = std::uint64_t{128} * 1024 * 1024;
// The most pixels a picture may have, in any format, refused from its header beyond: more than
// any of its decoders gets through in the time a picture may take (Picture_Check_Ms), read by
// rows or at an eighth of its size (a transparent PNG of 16384 x 16384 took 3 s), and as
// many as Qt's BMP reader reads at all.
inline constexpr std::uint64_t Max_Picture_Pixels = std::uint64_t{16384} * 16384;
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
    Too_Many_Pixels,  // its header states more pixels than Max_Picture_Pixels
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
