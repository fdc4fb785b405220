/*
 * Turns the bytes of a small file into UTF-8 text, or into the reason for refusing it.
 * Read_Text_File fetches the bytes under a size limit, turns away NUL bytes, drops a byte-order
 * mark and keeps the rest if Valid_Utf8 accepts it; otherwise Windows_1252_To_Utf8 recodes it byte
 * by byte. Next_Code_Point alone decides what counts as valid UTF-8, and Append_Utf8 is its
 * inverse. Nothing is kept between calls.
 */
#include "platform/text_files.h"

#include <array>
#include <cstdint>

namespace kolt {
namespace {

// The characters of the bytes 0x80 to 0x9F; every other byte is its own code point.
constexpr std::array<std::uint16_t, 32> Windows_1252_80_To_9F = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

// `at` must be less than text.size(), as text[at] is read unchecked. The lead byte gives the
// length and the top bits, and each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
// C0 and C1 could only start overlong forms, and F5 and up only values above U+10FFFF, so they are
// refused as lead bytes.
std::optional<char32_t> Next_Code_Point(std::string_view text, std::size_t& at) {
    const auto c = static_cast<unsigned char>(text[at]);
    ++at;
    int more = 0;
    char32_t code = 0;
    if (c < 0x80) {
        return c;
    } else if (c >= 0xC2 && c <= 0xDF) {
        more = 1, code = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2, code = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3, code = c & 0x07u;
    } else {
        return std::nullopt;
    }
    // Without this test the loop would read past the end of a sequence that is cut off.
    if (at + static_cast<std::size_t>(more) > text.size()) return std::nullopt;
    for (std::size_t k = 0; k < static_cast<std::size_t>(more); ++k) {
        const auto d = static_cast<unsigned char>(text[at + k]);
        if ((d & 0xC0u) != 0x80u) return std::nullopt;
        code = (code << 6) | (d & 0x3Fu);
    }
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    at += static_cast<std::size_t>(more);
    return code;
}

void Append_Utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool Valid_Utf8(std::string_view text) {
    // The loop needs no step of its own, since Next_Code_Point moves `at` by at least one byte.
    // Empty text is valid.
    for (std::size_t at = 0; at < text.size();)
        if (!Next_Code_Point(text, at)) return false;
    return true;
}

std::string Windows_1252_To_Utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        Append_Utf8(out, byte >= 0x80 && byte <= 0x9F ? Windows_1252_80_To_9F[byte - 0x80] : byte);
    }
    return out;
}

Text_File Read_Text_File(File_Store& files, const std::string& name) {
    File_Read read = files.Read(name, Max_Text_File_Bytes);
    if (read.Outcome == Read_Outcome::Too_Big) return {{}, Text_File_Refusal::Too_Big};
    if (read.Outcome != Read_Outcome::Read) return {{}, Text_File_Refusal::Unreadable};
    std::string& bytes = read.Bytes;
    // UTF-16 text in Latin letters has a NUL in every second byte, and neither decoding below
    // would refuse it.
    if (bytes.find('\0') != std::string::npos) return {{}, Text_File_Refusal::Not_Text};
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);  // a byte-order mark
    // One invalid sequence has the whole file recoded. A byte can become three (0x80 becomes E2 82
    // AC), so the result may be longer than Max_Text_File_Bytes.
    if (!Valid_Utf8(bytes)) bytes = Windows_1252_To_Utf8(bytes);
    return {std::move(bytes), std::nullopt};
}

std::string Refusal_Words(Text_File_Refusal refusal) {
    switch (refusal) {
        case Text_File_Refusal::Too_Big:
            // The size is spelled out here and has to follow Max_Text_File_Bytes if that changes.
            return "is larger than 1 MB, the most the program reads of such a file";
        case Text_File_Refusal::Not_Text:
            return "holds NUL bytes: it is no text file (a file saved as \"Unicode\" must be "
                   "saved again as UTF-8 or ANSI text)";
        case Text_File_Refusal::Unreadable:
            break;
    }
    return "was not found or could not be read";
}

}  // namespace kolt
