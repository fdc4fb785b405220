// Sequential text files in the program's working folder. A name without a folder lies in the
// working folder; a researcher's absolute path is used as it is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace kolt {

// What reading a file gave: its whole content, or why there is none.
enum class Read_Outcome { Read, Unreadable, Too_Big };

struct File_Read {
    Read_Outcome Outcome = Read_Outcome::Unreadable;
    std::string Bytes;  // the whole file when it was read
};

// The whole content of the regular file at the path if it holds at most max_bytes. A larger
// file is not read at all, nor is a device or a pipe, which could give bytes without end:
// what a read holds in memory never passes the bound, whatever the path names.
File_Read Read_Regular_File(const std::filesystem::path& path, std::size_t max_bytes);

class File_Store {
  public:
    virtual ~File_Store() = default;
    // Appends the bytes, creating the file when it does not exist. False when it could not.
    virtual bool Append(const std::string& name, const std::string& bytes) = 0;
    // Replaces the file's whole content. False when it could not.
    virtual bool Replace(const std::string& name, const std::string& bytes) = 0;
    // The named file as Read_Regular_File reads it.
    virtual File_Read Read(const std::string& name, std::size_t max_bytes) = 0;
};

class Folder_File_Store final : public File_Store {
  public:
    explicit Folder_File_Store(std::filesystem::path folder);
    bool Append(const std::string& name, const std::string& bytes) override;
    bool Replace(const std::string& name, const std::string& bytes) override;
    File_Read Read(const std::string& name, std::size_t max_bytes) override;
    std::filesystem::path Path_Of(const std::string& name) const;
    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

}  // namespace kolt
