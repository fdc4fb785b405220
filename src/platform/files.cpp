#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace kolt {
namespace {

// Why a write cannot go to what the path holds, or nothing when it is a regular file.
std::optional<Write_Result> Refusal_Of(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return Write_Result::Failed(EISDIR);
    if (S_ISFIFO(mode)) return Write_Result::Failed("Is a named pipe (FIFO), not a regular file");
    if (S_ISSOCK(mode)) return Write_Result::Failed("Is a socket, not a regular file");
    return Write_Result::Failed("Is a device, not a regular file");
}

// What the path holds now, a link followed: nothing when there is no such file yet (exists is
// then false), a refusal when it is no regular file or cannot be looked at.
std::optional<Write_Result> Check_Existing(const std::filesystem::path& path, bool& exists,
                                           struct stat& info) {
    exists = ::stat(path.c_str(), &info) == 0;
    if (!exists) return errno == ENOENT ? std::nullopt : std::optional(Write_Result::Failed(errno));
    return Refusal_Of(info.st_mode);
}

// Opens for writing without ever waiting, and keeps only a regular file: O_NONBLOCK lets the
// open of a pipe return at once, and fstat of what was opened sees what the name held at that
// moment, whatever it held when it was looked at before. Nothing when fd holds the file; else
// why not, and the errno of an open that failed in open_error.
std::optional<Write_Result> Open_Regular(const std::filesystem::path& path, int flags,
                                         File_Descriptor& fd, struct stat& info, int& open_error) {
    open_error = 0;
    fd.Reset(::open(path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
        open_error = errno;
        return Write_Result::Failed(open_error);
    }
    if (::fstat(fd.Get(), &info) != 0) return Write_Result::Failed(errno);
    if (auto refused = Refusal_Of(info.st_mode)) {
        fd.Reset(-1);
        return refused;
    }
    return std::nullopt;
}

// 0, or the errno of the write that failed.
int Write_All(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        if (wrote == 0) return ENOSPC;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

// A name for the new content beside the file it replaces, in the same folder (so that the
// rename is one step of one file system), unused by anything else.
std::filesystem::path Temporary_Beside(const std::filesystem::path& target, int attempt) {
    std::filesystem::path temporary = target;
    temporary.replace_filename("." + target.filename().string() + "." + std::to_string(::getpid()) +
                               "-" + std::to_string(attempt) + ".tmp");
    return temporary;
}

// The process that wrote a temporary of `target` named as Temporary_Beside names them, or
// nothing when the name is no such temporary.
std::optional<pid_t> Writer_Of(const std::string& name, const std::filesystem::path& target) {
    const std::string prefix = "." + target.filename().string() + ".";
    const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return std::nullopt;
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto dash = middle.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 9 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(middle.substr(0, dash)) ||
        !digits(middle.substr(dash + 1)))
        return std::nullopt;
    const pid_t pid = static_cast<pid_t>(std::stol(middle.substr(0, dash)));
    if (pid <= 0) return std::nullopt;
    return pid;
}

// A save cut off before its rename (the program killed, the machine down) leaves its
// temporary beside the file, and no one else would ever remove it. Those whose writer is gone
// are removed; one whose process still runs may be a save under way and is left alone.
void Remove_Leftover_Temporaries(const std::filesystem::path& target) {
    const std::filesystem::path parent = target.parent_path();
    std::error_code ec;
    std::filesystem::directory_iterator entry(parent.empty() ? "." : parent, ec);
    for (; !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
        const auto writer = Writer_Of(entry->path().filename().string(), target);
        if (!writer || ::kill(*writer, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            (void)::unlink(entry->path().c_str());
    }
}

}  // namespace

Write_Result Write_Result::Failed(int error) {
    return Failed(std::string(std::strerror(error)));
}

Write_Result Write_Result::Failed(std::string reason) {
    return {false, std::move(reason)};
}

File_Descriptor& File_Descriptor::operator=(File_Descriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
}

void File_Descriptor::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int File_Descriptor::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int File_Descriptor::Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

Opened_File Open_Regular_File(const std::filesystem::path& path, std::size_t max_bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    File_Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // What was opened, whatever the name held when it was looked at.
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return {Read_Outcome::Too_Big, {}};
    // Reads stay without waiting: a file on disk gives its bytes all the same, and one that is
    // regular only by its look (a kernel's log under /proc) answers a read that would wait with
    // EAGAIN, which refuses it.
    return {Read_Outcome::Read, std::move(fd)};
}

File_Read Read_Regular_File(const std::filesystem::path& path, std::size_t max_bytes) {
    const Opened_File file = Open_Regular_File(path, max_bytes);
    if (file.Outcome != Read_Outcome::Read) return {file.Outcome, {}};
    // The file may have grown since its size was taken (or say it is empty and give more, as
    // files under /proc do): what is kept never passes the bound.
    File_Read read{Read_Outcome::Read, {}};
    std::array<char, 65536> chunk;
    for (;;) {
        const ssize_t got = ::read(file.File.Get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {};  // EAGAIN too: a read that would wait is no file to read
        if (got == 0) return read;
        if (static_cast<std::size_t>(got) > max_bytes - read.Bytes.size())
            return {Read_Outcome::Too_Big, {}};
        read.Bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

Folder_File_Store::Folder_File_Store(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path Folder_File_Store::Path_Of(const std::string& name) const {
    return folder_ / std::filesystem::u8path(name);
}

Write_Result Folder_File_Store::Append(const std::string& name, const std::string& bytes) {
    const auto path = Path_Of(name);
    bool existed = false;
    struct stat info {};
    // A device is refused before it is opened: opening one can have effects of its own.
    if (auto refused = Check_Existing(path, existed, info)) return *refused;
    File_Descriptor fd;
    int open_error = 0;
    auto refused =
        Open_Regular(path, O_APPEND | (existed ? 0 : O_CREAT | O_EXCL), fd, info, open_error);
    if (refused && !existed && open_error == EEXIST) {
        existed = true;  // made by someone else since it was looked at
        refused = Open_Regular(path, O_APPEND, fd, info, open_error);
    }
    if (refused) return *refused;

    // A write that failed part way must leave nothing of itself: the caller keeps the whole
    // text and writes it again later, and a half-written line would then stand twice.
    const off_t size_before = info.st_size;
    int error = Write_All(fd.Get(), bytes);
    const int close_error = fd.Close();
    if (!error) error = close_error;
    if (!error) return {};
    if (existed)
        (void)::truncate(path.c_str(), size_before);
    else
        (void)::unlink(path.c_str());
    return Write_Result::Failed(error);
}

Write_Result Folder_File_Store::Replace(const std::string& name, const std::string& bytes) {
    std::filesystem::path target = Path_Of(name);
    // A link stays a link: the file it leads to gets the new content.
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
        auto resolved = std::filesystem::weakly_canonical(target, ec);
        if (ec) return Write_Result::Failed(ec.message());
        target = std::move(resolved);
    }
    bool existed = false;
    struct stat old {};
    if (auto refused = Check_Existing(target, existed, old)) return *refused;
    // A file the user may not write is not replaced, though its folder would allow it.
    if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return Write_Result::Failed(errno);

    Remove_Leftover_Temporaries(target);
    // The new content goes to a file of its own and takes the old one's place only when it
    // is whole on the disk: a failed write (a full disk) leaves the old file as it was.
    File_Descriptor fd;
    std::filesystem::path temporary;
    struct stat info {};
    for (int attempt = 0;; ++attempt) {
        temporary = Temporary_Beside(target, attempt);
        int open_error = 0;
        const auto refused = Open_Regular(temporary, O_CREAT | O_EXCL, fd, info, open_error);
        if (!refused) break;
        if (open_error != EEXIST || attempt == 100) return *refused;
    }
    if (existed) (void)::fchmod(fd.Get(), old.st_mode & 07777);  // the file keeps its access
    int error = Write_All(fd.Get(), bytes);
    if (!error && ::fsync(fd.Get()) != 0) error = errno;
    const int close_error = fd.Close();
    if (!error) error = close_error;
    if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        (void)::unlink(temporary.c_str());
        return Write_Result::Failed(error);
    }
    // The rename itself reaches the disk with its folder.
    File_Descriptor folder;
    const auto parent = target.parent_path();
    folder.Reset(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) (void)::fsync(folder.Get());
    return {};
}

File_Read Folder_File_Store::Read(const std::string& name, std::size_t max_bytes) {
    return Read_Regular_File(Path_Of(name), max_bytes);
}

}  // namespace kolt
