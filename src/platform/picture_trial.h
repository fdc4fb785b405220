// The stimulus pictures tried before a session shows them. What a picture takes to decode is
// known only by decoding it: a header can state a small picture around a huge one (a GIF's
// screen, an icon's embedded PNG), and a small file can take seconds to decode (a progressive
// JPEG that repeats its scans). So every picture is decoded on trial where its time and memory
// are bounded, and only a picture that came through is decoded for the session, ahead of the
// blocks that show it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolt {

// The most one decoded picture may take: a 5000 by 5000 picture fits at four bytes a pixel.
inline constexpr std::uint64_t Max_Decoded_Picture_Bytes = 128 * 1024 * 1024;

enum class Picture_Outcome {
    Shown,        // decoded within the bounds, and held for the session
    No_Picture,   // missing, no regular file or no picture it can decode: shows nothing
    Too_Large,    // takes more than a picture may decoded
    Too_Slow,     // takes longer to decode than a picture may
    Not_Checked,  // no trial could run (the reason says why)
};

struct Picture_Result {
    Picture_Outcome Outcome = Picture_Outcome::Shown;
    // The picture's decoded size, when it is known (a picture stopped on its way has none).
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    std::uint64_t Decoded_Bytes = 0;
    std::string Reason;  // why no trial could run, for the researcher
};

class Picture_Trial {
  public:
    virtual ~Picture_Trial() = default;
    // Tries the pictures in the files (a relative path lies in the working folder), in order,
    // and holds those that came through decoded for the session. The results follow the paths
    // and end with the first one refused (too large, too slow or not checked).
    virtual std::vector<Picture_Result> Try(const std::vector<std::string>& paths) = 0;
};

}  // namespace kolt
