// Sequential text files in the program's working folder. A name without a folder lies in the
// working folder; a researcher's absolute path is used as it is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kolt {

class File_Store {
  public:
    virtual ~File_Store() = default;
    // Appends the bytes, creating the file when it does not exist. False when it could not.
    virtual bool Append(const std::string& name, const std::string& bytes) = 0;
    // Replaces the file's whole content. False when it could not.
    virtual bool Replace(const std::string& name, const std::string& bytes) = 0;
    // The file's whole content, or nothing when it cannot be read.
    virtual std::optional<std::string> Read(const std::string& name) = 0;
};

class Folder_File_Store final : public File_Store {
  public:
    explicit Folder_File_Store(std::filesystem::path folder);
    bool Append(const std::string& name, const std::string& bytes) override;
    bool Replace(const std::string& name, const std::string& bytes) override;
    std::optional<std::string> Read(const std::string& name) override;
    std::filesystem::path Path_Of(const std::string& name) const;
    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

}  // namespace kolt
