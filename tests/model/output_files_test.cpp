/*
 * Exercises how records survive a file that can't be written. A writer's Close or a direct Append
 * reports failure, while Output_Files holds the refused text under the file's name; the next
 * successful write or Retry puts it out ahead of anything newer. Refusals come from a switch on
 * the temporary folder or from a real named pipe.
 */
#include "model/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/virtual_platform.h"

namespace kolt {
namespace {

TEST(Output_Files, RecordsOfARefusedWriteComeFirstAtTheNextSuccess) {
    test::Temp_Folder_Files folder;
    Output_Files files(folder);
    {
        Output_Writer first(files, Data_File_Name);
        first.Write({"one", 1});
        EXPECT_TRUE(first.Close());
    }
    folder.refuse_writes = true;
    {
        Output_Writer second(files, Data_File_Name);
        second.Write({"two", 2.5});
        EXPECT_FALSE(second.Close());
    }
    {
        Output_Writer third(files, Data_File_Name);
        // No Close here: the record must be kept even when nobody asks whether the write
        // succeeded.
        third.Write({"three"});
    }  // the writer's end closes it too
    // Two refused writers, yet the file is named once.
    EXPECT_EQ(files.Files_With_Unwritten(), std::vector<std::string>{Data_File_Name});
    EXPECT_EQ(folder.Content(Data_File_Name), "\"one\",1\r\n");

    folder.refuse_writes = false;
    Output_Writer fourth(files, Data_File_Name);
    fourth.Write({"four"});
    EXPECT_TRUE(fourth.Close());
    EXPECT_EQ(folder.Content(Data_File_Name),
              "\"one\",1\r\n\"two\",2.5\r\n\"three\"\r\n\"four\"\r\n");
    EXPECT_FALSE(files.Has_Unwritten(Data_File_Name));
}

TEST(Output_Files, FilesOweTheirRecordsSeparately) {
    test::Temp_Folder_Files folder;
    Output_Files files(folder);
    folder.refuse_writes = true;
    EXPECT_FALSE(files.Append(Summary_File_Name, "s\r\n"));
    folder.refuse_writes = false;
    // A success on one file must neither write nor forget what another is owed, so the summary
    // still has its record and its reason afterwards.
    EXPECT_TRUE(files.Append(Data_File_Name, "d\r\n"));
    EXPECT_TRUE(files.Has_Unwritten(Summary_File_Name));
    EXPECT_EQ(files.Named_With_Reason(Summary_File_Name),
              "\"KOLT Data Summary.csv\" (No space left on device)");
    EXPECT_EQ(files.Named_With_Reason(Data_File_Name), "\"KOLT Data.csv\"");
    EXPECT_TRUE(files.Retry(Summary_File_Name));
    EXPECT_EQ(folder.Content(Summary_File_Name), "s\r\n");
}

// A named pipe in the data file's place takes nothing and holds nothing up: its records are
// kept, with the reason, until the name holds a file again.
TEST(Output_Files, APipeInTheFilesPlaceKeepsTheRecords) {
    test::Temp_Folder_Files folder;
    // A store of its own on the same folder, so that the refusal comes from what the name really
    // holds and not from the refuse_writes switch.
    Folder_File_Store store(folder.Folder());
    Output_Files files(store);
    const auto pipe = folder.Folder() / Data_File_Name;
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_FALSE(files.Append(Data_File_Name, "head\r\n"));
    EXPECT_FALSE(files.Append(Data_File_Name, "block\r\n"));
    EXPECT_EQ(files.Named_With_Reason(Data_File_Name),
              "\"KOLT Data.csv\" (Is a named pipe (FIFO), not a regular file)");

    // With the pipe gone the name is free, and Retry alone creates the file, with both kept texts
    // in the order they were appended.
    std::filesystem::remove(pipe);
    EXPECT_TRUE(files.Retry(Data_File_Name));
    EXPECT_EQ(folder.Content(Data_File_Name), "head\r\nblock\r\n");
}

}  // namespace
}  // namespace kolt
