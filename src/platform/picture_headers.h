// What a picture file holds, as its header states, read without decoding the picture: a
// picture whose header claims a huge size would take seconds and gigabytes to decode, and a
// small file can claim any size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kolt {

// The most one decoded picture may take: a 5000 by 5000 picture fits at four bytes a pixel.
inline constexpr std::uint64_t Max_Decoded_Picture_Bytes = 128 * 1024 * 1024;

struct Picture_Header {
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    std::uint64_t Decoded_Bytes = 0;  // what the picture takes once decoded
};

class Picture_Headers {
  public:
    virtual ~Picture_Headers() = default;
    // The header of the picture in the file (a relative path lies in the working folder), or
    // nothing when the file cannot be read as a picture.
    virtual std::optional<Picture_Header> Header_Of(const std::string& path) = 0;
};

}  // namespace kolt
