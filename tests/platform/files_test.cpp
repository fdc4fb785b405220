#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "support/virtual_platform.h"

namespace kolt {
namespace {

// A disk that fills up in the middle of a write: the file keeps only whole earlier appends,
// so the records kept for the next try are not written twice.
TEST(Folder_File_Store, AFailedAppendLeavesNothingOfItself) {
    test::Temp_Folder_Files folder;
    Folder_File_Store store(folder.Folder());
    ASSERT_TRUE(store.Append("data.csv", "first\r\n"));

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 20;  // room for part of the next append only
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = store.Append("data.csv", std::string(100, 'x') + "\r\n");
    const bool new_file_written = store.Append("other.csv", std::string(100, 'y'));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(new_file_written);
    EXPECT_EQ(folder.Content("data.csv"), "first\r\n");
    EXPECT_EQ(store.Read("other.csv", 1000).Outcome, Read_Outcome::Unreadable);
    EXPECT_TRUE(store.Append("data.csv", "second\r\n"));
    EXPECT_EQ(folder.Content("data.csv"), "first\r\nsecond\r\n");
}

}  // namespace
}  // namespace kolt
