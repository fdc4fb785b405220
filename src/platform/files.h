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

// A file's descriptor, closed with the object unless it was released.
class File_Descriptor {
  public:
    File_Descriptor() = default;
    explicit File_Descriptor(int fd) : fd_(fd) {}
    File_Descriptor(const File_Descriptor&) = delete;
    File_Descriptor& operator=(const File_Descriptor&) = delete;
    File_Descriptor(File_Descriptor&& other) noexcept : fd_(other.Release()) {}
    File_Descriptor& operator=(File_Descriptor&& other) noexcept;
    ~File_Descriptor() { Reset(-1); }

    void Reset(int fd);
    int Get() const { return fd_; }
    // The descriptor, now the caller's to close.
    int Release();
    // 0, or the errno of a close that failed (a write the system had deferred).
    int Close();

  private:
    int fd_ = -1;
};

// A regular file opened for reading, or why there is none (Unreadable, Too_Big).
struct Opened_File {
    Read_Outcome Outcome = Read_Outcome::Unreadable;
    File_Descriptor File;
};

// Every file a researcher names is opened for reading here, and only here. The open never waits
// (a pipe's open would wait for a writer for ever) and what is kept is checked on the
// descriptor that was opened, so a name swapped for a pipe or a device after any check of the
// name cannot hold the program. A device is refused before it is opened: opening one can have
// effects of its own. A file larger than max_bytes is not kept open. The descriptor stays
// without waiting (O_NONBLOCK): a read that would wait fails with EAGAIN.
Opened_File Open_Regular_File(const std::filesystem::path& path, std::size_t max_bytes);

// The whole content of the regular file at the path if it holds at most max_bytes. A larger
// file is not read at all, nor is a device or a pipe, which could give bytes without end:
// what a read holds in memory never passes the bound, whatever the path names. A file whose
// read would wait is Unreadable.
File_Read Read_Regular_File(const std::filesystem::path& path, std::size_t max_bytes);

// What a write gave: done, or why not in the system's own words ("No space left on device"),
// which the researcher's alert names so that the cause can be mended.
struct Write_Result {
    bool Written = true;
    std::string Reason;  // empty when written

    static Write_Result Failed(int error);  // the system's text of the errno
    static Write_Result Failed(std::string reason);
    explicit operator bool() const { return Written; }
};

class File_Store {
  public:
    virtual ~File_Store() = default;
    // Appends the bytes, creating the file when it does not exist. A failed append leaves
    // nothing of itself in the file.
    virtual Write_Result Append(const std::string& name, const std::string& bytes) = 0;
    // Replaces the file's whole content. A failed replace leaves the old file as it was.
    virtual Write_Result Replace(const std::string& name, const std::string& bytes) = 0;
    // The named file as Read_Regular_File reads it.
    virtual File_Read Read(const std::string& name, std::size_t max_bytes) = 0;
};

// Writes go to regular files only: a name that holds a folder, a pipe or a device is refused
// at once, without waiting for a reader (a pipe would hold the program for ever) and without
// writing to a device. A symbolic link to a regular file is followed, since researchers may
// keep their files behind links. A replace also removes what earlier replaces of the same
// name left when their process ended before the rename.
class Folder_File_Store final : public File_Store {
  public:
    explicit Folder_File_Store(std::filesystem::path folder);
    Write_Result Append(const std::string& name, const std::string& bytes) override;
    Write_Result Replace(const std::string& name, const std::string& bytes) override;
    File_Read Read(const std::string& name, std::size_t max_bytes) override;
    std::filesystem::path Path_Of(const std::string& name) const;
    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

}  // namespace kolt
