#include "platform/text_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/virtual_platform.h"

namespace kolt {
namespace {

// Whether a file is UTF-8 decides between keeping its bytes and converting them: a valid file
// taken for Windows-1252 would be shown garbled, an invalid one kept would reach the data file.
TEST(Text_Files, Utf8IsToldFromOtherBytes) {
    const struct {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"ASCII", "Press d or k\r\n", true},
        {"two, three and four bytes",
         "Dr\xC3\xBC"
         "cken \xE2\x82\xAC \xF0\x9F\x98\x80",
         true},
        {"a Windows-1252 letter",
         "Dr\xFC"
         "cken",
         false},
        {"a sequence cut at the end", "euro \xE2\x82", false},
        {"an overlong slash", "\xC0\xAF", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a lone continuation byte",
         "a\x80"
         "b",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(Valid_Utf8(c.bytes), c.valid) << c.what;
}

TEST(Text_Files, Windows1252BytesBecomeTheirCharacters) {
    const struct {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"plain ASCII, \"quoted\"", "plain ASCII, \"quoted\""},
        {"Dr\xFC"
         "cken",
         "Dr\xC3\xBC"
         "cken"},                      // ü
        {"\x80 5", "\xE2\x82\xAC 5"},  // the euro sign
        {"\x93"
         "curly\x94",
         "\xE2\x80\x9C"
         "curly\xE2\x80\x9D"},                                     // no ASCII quote
        {"\x96\x97\x85", "\xE2\x80\x93\xE2\x80\x94\xE2\x80\xA6"},  // dashes and the ellipsis
        {"\x9F\xA0\xFF", "\xC5\xB8\xC2\xA0\xC3\xBF"},              // Ÿ, no-break space, ÿ
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned
    };
    for (const auto& c : cases) {
        const std::string converted = Windows_1252_To_Utf8(c.bytes);
        EXPECT_EQ(converted, c.utf8) << c.bytes;
        EXPECT_TRUE(Valid_Utf8(converted)) << c.bytes;
    }
}

TEST(Text_Files, ReadAsUtf8WithinTheBoundAndWithoutNulBytes) {
    test::Temp_Folder_Files files;
    const std::string utf8 =
        "Dr\xC3\xBC"
        "cken Sie \xE2\x80\x9E"
        "d\xE2\x80\x9C";
    const struct {
        const char* what;
        std::string content;
        std::optional<Text_File_Refusal> refused;
        std::string text;
    } cases[] = {
        {"UTF-8 as it is", utf8, std::nullopt, utf8},
        {"a byte-order mark dropped", "\xEF\xBB\xBF" + utf8, std::nullopt, utf8},
        {"Windows-1252 converted",
         "Dr\xFC"
         "cken Sie \x84"
         "d\x93",
         std::nullopt, utf8},
        {"empty", "", std::nullopt, ""},
        {"exactly the bound", std::string(Max_Text_File_Bytes, 'x'), std::nullopt,
         std::string(Max_Text_File_Bytes, 'x')},
        {"one byte over the bound", std::string(Max_Text_File_Bytes + 1, 'x'),
         Text_File_Refusal::Too_Big, ""},
        {"a NUL byte", std::string("ab\0cd", 5), Text_File_Refusal::Not_Text, ""},
        {"UTF-16", std::string("\xFF\xFEh\0i\0", 6), Text_File_Refusal::Not_Text, ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(files.Replace("file", c.content));
        const Text_File file = Read_Text_File(files, "file");
        EXPECT_EQ(file.Refused, c.refused) << c.what;
        EXPECT_EQ(file.Text, c.text) << c.what;
    }
    EXPECT_EQ(Read_Text_File(files, "missing").Refused, Text_File_Refusal::Unreadable);
}

// The bytes this process has had from read calls so far (the kernel's count, "rchar").
std::uint64_t Bytes_Read_By_This_Process() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    ADD_FAILURE() << "no count of bytes read in /proc/self/io";
    return 0;
}

// Names that could give bytes without end, or more than memory holds, are refused without
// being read: a device, a pipe with no writer, a folder, a file far beyond the bound.
TEST(Text_Files, DevicesPipesAndHugeFilesAreNeverRead) {
    test::Temp_Folder_Files files;
    const auto folder = files.Folder();
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder");
    { std::ofstream huge(folder / "huge"); }
    std::filesystem::resize_file(folder / "huge", 8ull << 30);  // sparse: takes no disk
    const struct {
        std::string name;
        Read_Outcome outcome;
        Text_File_Refusal refused;
    } cases[] = {
        {"/dev/zero", Read_Outcome::Unreadable, Text_File_Refusal::Unreadable},
        {"/dev/urandom", Read_Outcome::Unreadable, Text_File_Refusal::Unreadable},
        {(folder / "pipe").string(), Read_Outcome::Unreadable, Text_File_Refusal::Unreadable},
        {"folder", Read_Outcome::Unreadable, Text_File_Refusal::Unreadable},
        {"huge", Read_Outcome::Too_Big, Text_File_Refusal::Too_Big},
    };
    const std::uint64_t read_before = Bytes_Read_By_This_Process();
    for (const auto& c : cases) {
        const File_Read read = files.Read(c.name, Max_Text_File_Bytes);
        EXPECT_EQ(read.Outcome, c.outcome) << c.name;
        EXPECT_TRUE(read.Bytes.empty()) << c.name;
        EXPECT_EQ(Read_Text_File(files, c.name).Refused, c.refused) << c.name;
    }
    // Read, not timed: a read of any of them up to the bound would count a megabyte here.
    EXPECT_LT(Bytes_Read_By_This_Process() - read_before, Max_Text_File_Bytes);
    // A file that says it is empty and then gives more (as one that grows while it is read):
    // the read stops one chunk past the bound.
    EXPECT_EQ(std::filesystem::file_size("/proc/self/status"), 0u);
    EXPECT_EQ(files.Read("/proc/self/status", 16).Outcome, Read_Outcome::Too_Big);
    EXPECT_EQ(files.Read("/proc/self/status", 1 << 20).Outcome, Read_Outcome::Read);
}

}  // namespace
}  // namespace kolt
