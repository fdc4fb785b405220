#include "platform/files.h"

#include <array>
#include <fstream>

namespace kolt {
namespace {

bool Write_File(const std::filesystem::path& path, const std::string& bytes,
                std::ios::openmode mode) {
    std::ofstream out(path, mode | std::ios::binary);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

File_Read Read_Regular_File(const std::filesystem::path& path, std::size_t max_bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    if (std::filesystem::file_size(path, ec) > max_bytes && !ec) return {Read_Outcome::Too_Big, {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // The file may have grown since its size was taken (or say it is empty and give more, as
    // files under /proc do): what is kept never passes the bound.
    File_Read read{Read_Outcome::Read, {}};
    std::array<char, 65536> chunk;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > max_bytes - read.Bytes.size()) return {Read_Outcome::Too_Big, {}};
        read.Bytes.append(chunk.data(), got);
    }
    if (in.bad()) return {};
    return read;
}

Folder_File_Store::Folder_File_Store(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path Folder_File_Store::Path_Of(const std::string& name) const {
    return folder_ / std::filesystem::u8path(name);
}

bool Folder_File_Store::Append(const std::string& name, const std::string& bytes) {
    const auto path = Path_Of(name);
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    const auto size_before = existed ? std::filesystem::file_size(path, ec) : 0;
    if (Write_File(path, bytes, std::ios::app)) return true;
    // A write that failed part way must leave nothing of itself: the caller keeps the whole
    // text and writes it again later, and a half-written line would then stand twice.
    if (existed && !ec)
        std::filesystem::resize_file(path, size_before, ec);
    else if (!existed)
        std::filesystem::remove(path, ec);
    return false;
}

bool Folder_File_Store::Replace(const std::string& name, const std::string& bytes) {
    return Write_File(Path_Of(name), bytes, std::ios::trunc);
}

File_Read Folder_File_Store::Read(const std::string& name, std::size_t max_bytes) {
    return Read_Regular_File(Path_Of(name), max_bytes);
}

}  // namespace kolt
