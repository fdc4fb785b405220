#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "support/virtual_platform.h"

namespace kolt {
namespace {

namespace fs = std::filesystem;

// Runs the writes with the process allowed files of at most `limit` bytes: a write past it
// fails with EFBIG, as one onto a full disk fails with ENOSPC, part way through.
void With_File_Size_Limit(rlim_t limit, const std::function<void()>& writes) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    writes();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
}

std::vector<std::string> Names_In(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A disk that fills up in the middle of a write: the file keeps only whole earlier appends,
// so the records kept for the next try are not written twice.
TEST(Folder_File_Store, AFailedAppendLeavesNothingOfItself) {
    test::Temp_Folder_Files folder;
    Folder_File_Store store(folder.Folder());
    ASSERT_TRUE(store.Append("data.csv", "first\r\n"));

    Write_Result written, new_file_written;
    With_File_Size_Limit(20, [&] {  // room for part of the next append only
        written = store.Append("data.csv", std::string(100, 'x') + "\r\n");
        new_file_written = store.Append("other.csv", std::string(100, 'y'));
    });

    EXPECT_FALSE(written);
    EXPECT_EQ(written.Reason, "File too large");
    EXPECT_FALSE(new_file_written);
    EXPECT_EQ(folder.Content("data.csv"), "first\r\n");
    EXPECT_EQ(store.Read("other.csv", 1000).Outcome, Read_Outcome::Unreadable);
    EXPECT_TRUE(store.Append("data.csv", "second\r\n"));
    EXPECT_EQ(folder.Content("data.csv"), "first\r\nsecond\r\n");
}

// Save File over an existing file on a disk that fills up: the old file stays byte for byte
// and nothing of the attempt is left in the folder; a whole write replaces it.
TEST(Folder_File_Store, AFailedReplaceLeavesTheOldFileAsItWas) {
    test::Temp_Folder_Files folder;
    Folder_File_Store store(folder.Folder());
    const std::string old_content = "\"old\",1\r\n";
    ASSERT_TRUE(store.Replace("settings", old_content));
    fs::permissions(folder.Folder() / "settings", fs::perms(0640));

    Write_Result written;
    With_File_Size_Limit(4096,
                         [&] { written = store.Replace("settings", std::string(8192, 'x')); });
    EXPECT_FALSE(written);
    EXPECT_EQ(written.Reason, "File too large");
    EXPECT_EQ(folder.Content("settings"), old_content);
    EXPECT_EQ(Names_In(folder.Folder()), std::vector<std::string>{"settings"});

    ASSERT_TRUE(store.Replace("settings", "\"new\"\r\n"));
    EXPECT_EQ(folder.Content("settings"), "\"new\"\r\n");
    EXPECT_EQ(fs::status(folder.Folder() / "settings").permissions(), fs::perms(0640));
    EXPECT_EQ(Names_In(folder.Folder()), std::vector<std::string>{"settings"});
}

// A save killed before its rename leaves its temporary beside the file: the next save of that
// name removes those whose process is gone, and nothing else (a running process's, another
// name's, what is no regular file or is named otherwise).
TEST(Folder_File_Store, AReplaceRemovesTheLeftoversOfSavesWhoseProcessIsGone) {
    test::Temp_Folder_Files folder;
    Folder_File_Store store(folder.Folder());
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string running = std::to_string(getppid());
    const std::vector<std::string> kept = {
        ".settings." + running + "-0.tmp", ".settings.1-2.tmp", ".other." + dead + "-0.tmp",
        ".settings." + dead + ".tmp",      ".settings.x-0.tmp", "settings." + dead + "-0.tmp"};
    for (const std::string& name : kept) ASSERT_TRUE(store.Append(name, "kept"));
    for (const std::string& name : {".settings." + dead + "-0.tmp", ".settings." + dead + "-7.tmp"})
        ASSERT_TRUE(store.Append(name, std::string(4096, 'x')));
    fs::create_directory(folder.Folder() / (".settings." + dead + "-1.tmp"));

    ASSERT_TRUE(store.Replace("settings", "\"new\"\r\n"));
    std::vector<std::string> left = kept;
    left.push_back(".settings." + dead + "-1.tmp");
    left.push_back("settings");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names_In(folder.Folder()), left);
    EXPECT_EQ(folder.Content("settings"), "\"new\"\r\n");
}

// What a name holds that is no regular file is refused at once, by append and replace alike,
// and left as it was: a pipe would hold the program until a reader comes, a device would
// swallow the records, a folder cannot hold them. The reason is the system's, or says what
// the name holds.
TEST(Folder_File_Store, WritesOnlyToRegularFiles) {
    test::Temp_Folder_Files folder;
    Folder_File_Store store(folder.Folder());
    ASSERT_EQ(mkfifo((folder.Folder() / "pipe.csv").c_str(), 0644), 0);
    fs::create_directory(folder.Folder() / "folder.csv");
    ASSERT_TRUE(store.Append("plain", "x"));
    fs::create_symlink("/dev/null", folder.Folder() / "null.csv");
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"pipe.csv", "Is a named pipe (FIFO), not a regular file"},
        {"folder.csv", "Is a directory"},
        {"/dev/null", "Is a device, not a regular file"},
        {"/dev/full", "Is a device, not a regular file"},
        {"null.csv", "Is a device, not a regular file"},  // through a link
        {"missing/data.csv", "No such file or directory"},
        {"plain/data.csv", "Not a directory"},
    };
    for (const auto& c : cases) {
        for (const bool replace : {false, true}) {
            const Write_Result result =
                replace ? store.Replace(c.name, "record\r\n") : store.Append(c.name, "record\r\n");
            EXPECT_FALSE(result) << c.name << (replace ? " replaced" : " appended");
            EXPECT_EQ(result.Reason, c.reason) << c.name;
        }
    }
    EXPECT_TRUE(fs::is_fifo(folder.Folder() / "pipe.csv"));
    EXPECT_TRUE(fs::is_empty(folder.Folder() / "folder.csv"));
    EXPECT_TRUE(fs::is_symlink(folder.Folder() / "null.csv"));
}

// A researcher's file behind a link is written through it, and the link stays a link.
TEST(Folder_File_Store, FollowsALinkToARegularFile) {
    test::Temp_Folder_Files folder;
    Folder_File_Store store(folder.Folder());
    fs::create_directory(folder.Folder() / "kept");
    ASSERT_TRUE(store.Append("kept/data.csv", "a\r\n"));
    ASSERT_TRUE(store.Append("kept/settings", "old\r\n"));
    fs::create_symlink("kept/data.csv", folder.Folder() / "data.csv");
    fs::create_symlink(folder.Folder() / "kept/settings", folder.Folder() / "settings");

    EXPECT_TRUE(store.Append("data.csv", "b\r\n"));
    EXPECT_TRUE(store.Replace("settings", "new\r\n"));
    EXPECT_EQ(folder.Content("kept/data.csv"), "a\r\nb\r\n");
    EXPECT_EQ(folder.Content("kept/settings"), "new\r\n");
    EXPECT_TRUE(fs::is_symlink(folder.Folder() / "data.csv"));
    EXPECT_TRUE(fs::is_symlink(folder.Folder() / "settings"));
    EXPECT_EQ(Names_In(folder.Folder() / "kept"),
              (std::vector<std::string>{"data.csv", "settings"}));
}

// A name checked as a regular file and then swapped for a pipe (a link flipped by another
// process) must not hold the reader in an open that waits for a writer: every read gives the
// file's bytes or a refusal. A read that does wait fails the test rather than hanging it: the
// guard then opens the pipe for writing, which lets the waiting open return.
TEST(Read_Regular_File, ANameSwappedForAPipeNeverHoldsTheReader) {
    test::Temp_Folder_Files folder;
    const fs::path dir = folder.Folder();
    const std::string content = "the file's bytes\n";
    ASSERT_TRUE(folder.Replace("file", content));
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("file", dir / "link");

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        for (bool to_pipe = true; !stop; to_pipe = !to_pipe) {
            std::error_code ec;
            fs::remove(dir / "next", ec);
            fs::create_symlink(to_pipe ? "pipe" : "file", dir / "next", ec);
            fs::rename(dir / "next", dir / "link", ec);
        }
    });
    // Reads go on until both the file and the pipe were met, however the threads are run.
    int read_whole = 0, refused = 0;
    auto reads = std::async(std::launch::async, [&] {
        for (int i = 0; !stop && i < 1'000'000 && (i < 3000 || !read_whole || !refused); ++i) {
            const File_Read read = Read_Regular_File(dir / "link", 1000);
            if (read.Outcome == Read_Outcome::Read && read.Bytes == content)
                ++read_whole;
            else if (read.Outcome == Read_Outcome::Unreadable && read.Bytes.empty())
                ++refused;
            else
                ADD_FAILURE() << "read " << read.Bytes.size() << " bytes: \"" << read.Bytes << '"';
        }
    });
    // A generous bound: a read that waits on the pipe waits for ever.
    if (reads.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "a read waited for a writer to the pipe";
        stop = true;
        while (reads.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int writer = ::open((dir / "pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
    }
    stop = true;
    flipper.join();
    reads.get();
    EXPECT_GT(read_whole, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace kolt
