// A researcher's text file (a settings file, an instruction file) taken as UTF-8 text, so that
// what a screen shows, what the program keeps and what it writes are the same characters.
// Such a file is small: a larger one, or one holding NUL bytes (no text file does), is
// refused before it is read whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace kolt {

inline constexpr std::size_t Max_Text_File_Bytes = std::size_t{1024} * 1024;

enum class Text_File_Refusal { Unreadable, Too_Big, Not_Text };

struct Text_File {
    std::string Text;  // UTF-8, without a byte-order mark
    std::optional<Text_File_Refusal> Refused;
};

// Reads the file: at most Max_Text_File_Bytes, without NUL bytes. A file that is not valid
// UTF-8 is read as Windows-1252, the encoding text files written on Windows often have.
Text_File Read_Text_File(File_Store& files, const std::string& name);

// Why a file was refused, as words that follow its name ("The settings file "x" " ...).
std::string Refusal_Words(Text_File_Refusal refusal);

bool Valid_Utf8(std::string_view bytes);
// The code point that starts at text[at], with `at` moved past it; nothing, with `at` moved
// past one byte, where the bytes are no valid UTF-8 (an overlong form, a surrogate, a cut
// sequence).
std::optional<char32_t> Next_Code_Point(std::string_view text, std::size_t& at);
void Append_Utf8(std::string& out, char32_t code);
// Every byte is a character: the five bytes that Windows-1252 leaves unassigned keep their
// own code points, as the web's decoders do.
std::string Windows_1252_To_Utf8(std::string_view bytes);

}  // namespace kolt
