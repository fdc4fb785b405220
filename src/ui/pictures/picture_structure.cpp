/*
 * Walks the raw bytes of JPEG, BMP, GIF, PNG and XBM pictures, without a picture decoder, to tell
 * whether a file is cut short, is of a kind that can be read, or has transparency. The walks share
 * the bytes b_ and their length n_, and move an offset through them; several helpers take that
 * offset by reference and advance it. Little does not check its bounds, so its callers test n_
 * first, while Big answers -1 when too few bytes are left. Cut_Short chooses the walk by the
 * format's name. XBM is text, so it has a small word reader of its own, which can also write out
 * the pixels.
 */
#include "ui/pictures/picture_structure.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/picture_check.h"

namespace kolt {

// Hops from marker to marker, starting after the two-byte start marker, and is true when the end
// marker (D9) follows at least one scan (DA). Coded data after a scan has no stated length, so the
// next 0xFF is searched for.
bool Picture_Structure::Jpeg_Whole() const {
    std::ptrdiff_t at = 2;
    bool scanned = false;
    for (;;) {
        const void* mark =
            at < n_ ? std::memchr(b_ + at, 0xFF, static_cast<std::size_t>(n_ - at)) : nullptr;
        if (!mark) return false;
        at = static_cast<const unsigned char*>(mark) - b_ + 1;
        while (at < n_ && b_[at] == 0xFF) ++at;  // fill bytes
        if (at == n_) return false;
        const unsigned char code = b_[at++];
        // A coded 0xFF byte, or a marker without a length (restarts, start of picture).
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) continue;
        if (code == 0xD9) return scanned;
        // The length counts its own two bytes, so less than 2 is broken; Big's -1 at the end of
        // the data fails the same test. Skipping the whole segment keeps an end marker inside it,
        // such as an embedded thumbnail's, from being taken for the picture's.
        const std::ptrdiff_t length = Big(at, 2);
        if (length < 2 || n_ - at < length) return false;
        if (code == 0xDA) scanned = true;
        at += length;
    }
}

// False when a frame header is found whose coding is not listed below or whose samples are not 8
// bits. Whatever leaves the question open, such as a scan before any frame, a broken length or the
// end of the bytes, gives true.
bool Picture_Structure::Jpeg_Kind_Read() const {
    std::ptrdiff_t at = 2;
    while (n_ - at >= 4 && b_[at] == 0xFF) {
        const unsigned char code = b_[at + 1];
        if (code == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        // A frame's marker is one of 0xC0 to 0xCF but for the tables' (C4, C8, CC).
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            const bool coding =
                code == 0xC0 || code == 0xC1 || code == 0xC2 || code == 0xC9 || code == 0xCA;
            // The precision follows the marker (2 bytes) and the length (2 bytes), hence offset 4.
            return n_ - at < 5 || (coding && b_[at + 4] == 8);
        }
        const std::ptrdiff_t length = Big(at + 2, 2);
        if (code == 0xDA || length < 2) return true;
        at += 2 + length;
    }
    return true;
}

// Sorts a BMP by its header alone. One too short to judge, or without a usable size, goes as Read;
// Too_Many_Pixels is the one answer given here with a size.
Picture_Structure::Bmp_Header Picture_Structure::Bmp_Header_Kind() const {
    if (n_ < 18) return {Bmp_Kind::Read};
    const std::uint32_t header = Little(14, 4);
    const bool core = header == 12;
    if (!core && header != 40 && header != 64 && header != 108 && header != 124)
        return {Bmp_Kind::Not_Read};
    // The fields read next end at byte 26 in the 12-byte header and at byte 34 in the longer ones.
    if (n_ < (core ? 26 : 34)) return {Bmp_Kind::Read};
    const std::uint32_t bits = core ? Little(24, 2) : Little(28, 2);
    const std::uint32_t coding = core ? 0 : Little(30, 4);
    const bool read =
        (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
        (coding == 0 || (coding == 1 && bits == 8) || (coding == 2 && bits == 4) ||
         (coding == 3 && (bits == 16 || bits == 32)));
    if (!read) return {Bmp_Kind::Not_Read};
    const std::int64_t width =
        core ? static_cast<std::int16_t>(Little(18, 2)) : static_cast<std::int32_t>(Little(18, 4));
    // Rows stored top down have a negative height. It is widened to 64 bits before abs, since
    // -2147483648 has no positive counterpart in 32 bits.
    const std::int64_t height =
        std::abs(core ? static_cast<std::int16_t>(Little(20, 2))
                      : static_cast<std::int64_t>(static_cast<std::int32_t>(Little(22, 4))));
    constexpr auto most = static_cast<std::int64_t>(Bound_Of(Picture_Kind::Bmp).Pixels());
    // Both sides fit in an int by the time they are multiplied, so the product stays below 2^62
    // and cannot overflow.
    if (width <= 0 || height <= 0 || height > std::numeric_limits<int>::max() ||
        width * height <= most)
        return {Bmp_Kind::Read};
    return {Bmp_Kind::Too_Many_Pixels, static_cast<int>(width), static_cast<int>(height)};
}

// Compares the bytes after the pixel offset with what the header's size needs. Run-length data has
// no fixed size and is walked instead; a coding not known here, or a size of nothing, is not
// called cut.
bool Picture_Structure::Bmp_Whole() const {
    if (n_ < 26) return false;
    const std::ptrdiff_t offset = Little(10, 4);
    const bool core = Little(14, 4) == 12;  // the oldest header, of 16-bit sizes
    if (!core && n_ < 34) return false;
    const auto Signed = [this](std::ptrdiff_t at) {
        return static_cast<std::int64_t>(static_cast<std::int32_t>(Little(at, 4)));
    };
    const std::int64_t width = core ? Little(18, 2) : Signed(18);
    const std::int64_t rows = std::abs(core ? Little(20, 2) : Signed(22));  // top down if < 0
    const std::uint64_t bits = core ? Little(24, 2) : Little(28, 2);
    const std::uint32_t coding = core ? 0 : Little(30, 4);
    if (offset > n_) return false;
    if (coding == 1 || coding == 2) return Runs_Whole(offset, coding == 2, rows);
    // Uncoded (0), or uncoded with colour masks (3, 6).
    if (width <= 0 || rows == 0 || (coding != 0 && coding != 3 && coding != 6)) return true;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    const std::uint64_t row = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    // Dividing avoids a product of row and rows that could overflow. With 100 bytes left, 6 rows
    // allow 16 bytes each and a 16-byte row fits; 7 rows allow 14 and it does not.
    return row <= static_cast<std::uint64_t>(n_ - offset) / static_cast<std::uint64_t>(rows);
}

// Steps over the 13 bytes of header and screen description and the global colours, then block by
// block. The end mark (3B) makes it whole; without one, a complete frame is enough as long as no
// later block is cut.
bool Picture_Structure::Gif_Whole() const {
    if (n_ < 13) return false;
    std::ptrdiff_t at = 13 + Colour_Table(b_[10]);
    bool framed = false;
    while (at < n_) {
        const unsigned char kind = b_[at++];
        if (kind == 0x3B) return true;
        if (kind == 0x21) {
            // An extension: its label, then its blocks.
            if (!Blocks_End(++at)) return false;
        } else if (kind == 0x2C) {
            // A frame: its place and size, its flags, its colours, its code size, its blocks.
            if (n_ - at < 10) return false;
            // The colour table lies between the flags and the code size, but the sum is the same:
            // flags of 0x81 give 12 bytes of colours, so 22 in all.
            at += 10 + Colour_Table(b_[at + 8]);
            if (!Blocks_End(at)) return false;
            framed = true;
        } else {
            return framed;
        }
    }
    return framed;
}

// Judges the first frame alone: the walk goes through the extensions before it and ends at the
// first other byte, which must start a frame. Of several graphic control extensions the last one
// counts.
bool Picture_Structure::Gif_Transparent() const {
    if (n_ < 13) return false;
    std::ptrdiff_t at = 13 + Colour_Table(b_[10]);
    bool transparent = false;  // by the graphic control extension before the next frame
    while (n_ - at >= 2 && b_[at] == 0x21) {
        // An extension: its label, then its blocks; a graphic control one's first block holds
        // its flags first, the transparent colour's the lowest bit.
        const unsigned char label = b_[at + 1];
        at += 2;
        if (label == 0xF9 && n_ - at >= 2 && b_[at] >= 1) transparent = (b_[at + 1] & 1) != 0;
        if (!Blocks_End(at)) return false;
    }
    return at < n_ && b_[at] == 0x2C && transparent;
}

bool Picture_Structure::Png_Transparent() const {
    // The signature, then chunks: a length, a type, that many bytes and a CRC. The header comes
    // first, its colour type its 10th byte.
    constexpr std::ptrdiff_t first_chunk = 8;
    if (n_ < first_chunk + 8 + 13 || std::memcmp(b_ + first_chunk + 4, "IHDR", 4) != 0)
        return false;
    const unsigned char bit_depth = b_[first_chunk + 8 + 8];
    const unsigned char colour_type = b_[first_chunk + 8 + 9];
    // Bit 4 marks an alpha channel, which types 4 (grey) and 6 (RGB) have.
    if ((colour_type & 4) != 0) return true;
    // A tRNS counts as libpng takes it, for the decoders read through it (Qt's and KOLT's own):
    // of 2 bytes for greys, 6 for RGB, or for a palette after its PLTE, of 1 alpha up to one
    // for each of its colours (at most as many as its depth numbers); whole, of the right CRC.
    // libpng drops any other, and the picture is shown opaque.
    std::ptrdiff_t colours = 0;
    std::ptrdiff_t at = first_chunk;
    while (n_ - at >= 8) {
        const std::ptrdiff_t length = Big(at, 4);
        const unsigned char* type = b_ + at + 4;
        // A tRNS has to come before the pixel data, so the search ends there.
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return false;
        // The 12 are the length, type and CRC fields. Past this test the whole chunk lies within
        // the bytes, which the CRC check below relies on.
        if (length > n_ - at - 12) return false;
        // A 48-byte PLTE has 16 colours, but a depth of 2 numbers 4, so a tRNS of 5 bytes would
        // not fit. The depth is held to 8 to keep the shift in range for any byte. Until a PLTE is
        // met the count is 0, which rules out a palette's tRNS.
        if (std::memcmp(type, "PLTE", 4) == 0)
            colours = std::min<std::ptrdiff_t>(length / 3,
                                               std::ptrdiff_t{1} << std::min<int>(bit_depth, 8));
        const bool fits = colour_type == 0   ? length == 2
                          : colour_type == 2 ? length == 6
                                             : colour_type == 3 && length > 0 && length <= colours;
        if (std::memcmp(type, "tRNS", 4) == 0 && fits &&
            crc32(0, type, static_cast<uInt>(length + 4)) ==
                static_cast<uLong>(Big(at + 8 + length, 4)))
            return true;
        at += 12 + length;
    }
    return false;
}

Picture_Structure::Xbm_Size Picture_Structure::Xbm_Header() const {
    std::ptrdiff_t end = 0;
    return Xbm_Defines(end);
}

// Parses the defines, the declaration and the array of bytes, and copies the bytes to `rows`
// unless it is null. Bytes are written as they are read, so a false answer can leave `rows` partly
// filled. The buffer needs `stride` bytes for each row, and `stride` must be at least the row's
// own bytes.
bool Picture_Structure::Xbm_Bits(unsigned char* rows, std::ptrdiff_t stride) const {
    std::ptrdiff_t at = 0;
    const Xbm_Size size = Xbm_Defines(at);
    if (size.Width == 0) return false;
    // Its declaration, to the array's opening brace: an array of char.
    bool of_char = false;
    for (;;) {
        Xbm_Skip(at);
        if (at == n_) return false;
        if (b_[at] == '{') break;
        const std::string_view word = Xbm_Word(at);
        // Xbm_Word does not move on such a character, so without this step the loop would not end.
        if (word.empty()) ++at;  // "[]", "=", "*"
        if (word == "char") of_char = true;
    }
    if (!of_char) return false;
    ++at;
    // A row takes whole bytes: 10 pixels need (10 + 7) / 8 = 2, so 3 rows need 6.
    const std::uint64_t row = (static_cast<std::uint64_t>(size.Width) + 7) / 8;
    const std::uint64_t bytes = row * static_cast<std::uint64_t>(size.Height);
    std::uint64_t count = 0;
    for (;;) {
        Xbm_Skip(at);
        if (at == n_) return false;
        // Bytes beyond those needed are accepted, though they are not stored.
        if (b_[at] == '}') return count >= bytes;
        const std::string_view word = Xbm_Word(at);
        // One or two hex digits after "0x", so the value fits a byte: "0x1" and "0xFF" pass,
        // "0x100" does not.
        if (word.size() < 3 || word.size() > 4 || word[0] != '0' ||
            (word[1] != 'x' && word[1] != 'X'))
            return false;
        int value = 0;
        for (const char digit : word.substr(2)) {
            const char lower = static_cast<char>(digit | 0x20);
            if (digit >= '0' && digit <= '9') {
                value = value * 16 + (digit - '0');
            } else if (lower >= 'a' && lower <= 'f') {
                value = value * 16 + (lower - 'a' + 10);
            } else {
                return false;
            }
        }
        // With 2 bytes a row, byte number 5 goes to row 5 / 2 = 2, at place 5 % 2 = 1.
        if (rows && count < bytes)
            rows[static_cast<std::ptrdiff_t>(count / row) * stride +
                 static_cast<std::ptrdiff_t>(count % row)] = static_cast<unsigned char>(value);
        ++count;
        Xbm_Skip(at);
        // A comma just before the closing brace is fine, as the next turn meets the brace first.
        if (at < n_ && b_[at] == ',') {
            ++at;
        } else if (at < n_ && b_[at] != '}') {
            return false;
        }
    }
}

bool Picture_Structure::Xbm_Whole() const {
    return Xbm_Bits(nullptr, 0);
}

// Reads the lowest byte first, from the last byte back: 36 04 gives 0x0436, or 1078. The caller
// must have checked that `length` bytes are there.
std::uint32_t Picture_Structure::Little(std::ptrdiff_t at, int length) const {
    std::uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i) value = value << 8 | b_[at + i];
    return value;
}

std::ptrdiff_t Picture_Structure::Big(std::ptrdiff_t at, int length) const {
    if (n_ - at < length) return -1;
    std::ptrdiff_t value = 0;
    for (int i = 0; i < length; ++i) value = value << 8 | b_[at + i];
    return value;
}

// Counts the rows that the run-length codes end. A pair with a count above 0 is a run, complete in
// its two bytes; after a 0, the second byte is a mark. The end-of-picture mark makes it whole
// however many rows were counted.
bool Picture_Structure::Runs_Whole(std::ptrdiff_t at, bool four_bits, std::int64_t rows) const {
    std::int64_t row = 0;
    while (n_ - at >= 2 && row < rows) {
        const int count = b_[at];
        const int mark = b_[at + 1];
        at += 2;
        if (count > 0) continue;
        if (mark == 0) {
            ++row;
        } else if (mark == 1) {
            return true;
        } else if (mark == 2) {
            if (n_ - at < 2) return false;
            // A jump gives columns, then rows; the rows it passes count as done.
            row += b_[at + 1];
            at += 2;
        } else {
            // Literal pixels are padded to an even number of bytes: 5 pixels take 3 + 1 = 4 bytes
            // at four bits, 5 + 1 = 6 at eight.
            const std::ptrdiff_t literal = four_bits ? (mark + 1) / 2 : mark;
            at += literal + (literal & 1);
        }
    }
    // Without an end mark, the data is whole if all its rows were ended.
    return row >= rows;
}

// The bytes of a GIF colour table, 0 when the flags' top bit says there is none. Low bits of 7
// give 3 << 8 = 768 bytes, for 256 colours.
std::ptrdiff_t Picture_Structure::Colour_Table(unsigned char flags) {
    return (flags & 0x80) ? 3 << ((flags & 7) + 1) : 0;
}

// Follows length-prefixed blocks to the empty one that closes them and leaves `at` just after it.
// On false, `at` may lie beyond the end.
bool Picture_Structure::Blocks_End(std::ptrdiff_t& at) const {
    while (at < n_) {
        const unsigned char length = b_[at++];
        if (length == 0) return true;
        at += length;
    }
    return false;
}

// Reads the leading #define lines and stops at the first thing that is not one. `end` is set on
// success alone, to where the declaration should start. A failure gives an empty size.
Picture_Structure::Xbm_Size Picture_Structure::Xbm_Defines(std::ptrdiff_t& end) const {
    std::ptrdiff_t at = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    for (;;) {
        Xbm_Skip(at);
        if (at == n_ || b_[at] != '#') break;
        ++at;
        Xbm_Skip(at);
        if (Xbm_Word(at) != "define") return {};
        Xbm_Skip(at);
        const std::string_view name = Xbm_Word(at);
        Xbm_Skip(at);
        const std::string_view value = Xbm_Word(at);
        // What a define states is the word after its name's last '_'.
        const std::size_t last = name.rfind('_');
        // "picture_width" and a plain "width" both state the width; others, such as
        // "picture_x_hot", are passed over.
        const std::string_view states =
            last == std::string_view::npos ? name : name.substr(last + 1);
        if (states != "width" && states != "height") continue;
        std::int64_t number = 0;
        for (const char digit : value) {
            if (digit < '0' || digit > '9') return {};
            number = number * 10 + (digit - '0');
            // Tested after each digit, so a long row of digits is refused before the 64-bit number
            // could overflow.
            if (number > std::numeric_limits<int>::max()) return {};
        }
        (states == "width" ? width : height) = number;
    }
    if (width <= 0 || height <= 0) return {};
    end = at;
    return {static_cast<int>(width), static_cast<int>(height)};
}

// Moves past white space and both kinds of comment. An unclosed comment runs to n_ and `at` does
// not go past it, so callers can test for the end with `at == n_`.
void Picture_Structure::Xbm_Skip(std::ptrdiff_t& at) const {
    const std::string_view text(reinterpret_cast<const char*>(b_), static_cast<std::size_t>(n_));
    while (at < n_) {
        const unsigned char c = b_[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++at;
        } else if (c == '/' && n_ - at >= 2 && (b_[at + 1] == '*' || b_[at + 1] == '/')) {
            const bool block = b_[at + 1] == '*';
            const std::size_t close =
                text.find(block ? "*/" : "\n", static_cast<std::size_t>(at + 2));
            at = close == std::string_view::npos
                     ? n_
                     : static_cast<std::ptrdiff_t>(close) + (block ? 2 : 1);
        } else {
            return;
        }
    }
}

// Takes the longest run of letters, digits, '_' and '.', as a view into the bytes, not a copy. It
// is empty, with `at` unmoved, when another character stands there. Setting bit 0x20 folds
// capitals onto small letters.
std::string_view Picture_Structure::Xbm_Word(std::ptrdiff_t& at) const {
    const std::ptrdiff_t from = at;
    while (at < n_ &&
           ((b_[at] >= '0' && b_[at] <= '9') ||
            ((b_[at] | 0x20) >= 'a' && (b_[at] | 0x20) <= 'z') || b_[at] == '_' || b_[at] == '.'))
        ++at;
    return {reinterpret_cast<const char*>(b_) + from, static_cast<std::size_t>(at - from)};
}

// A format without a walk here, such as "png", gives false, which means not judged rather than
// found whole.
bool Cut_Short(std::string_view format, std::string_view bytes) {
    const Picture_Structure structure(bytes);
    if (format == "jpeg") return !structure.Jpeg_Whole();
    if (format == "bmp") return !structure.Bmp_Whole();
    if (format == "gif") return !structure.Gif_Whole();
    if (format == "xbm") return !structure.Xbm_Whole();
    return false;
}

}  // namespace kolt
