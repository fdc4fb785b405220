#include "model/output_files.h"

#include <gtest/gtest.h>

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
        third.Write({"three"});
    }  // the writer's end closes it too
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
    EXPECT_TRUE(files.Append(Data_File_Name, "d\r\n"));
    EXPECT_TRUE(files.Has_Unwritten(Summary_File_Name));
    EXPECT_TRUE(files.Retry(Summary_File_Name));
    EXPECT_EQ(folder.Content(Summary_File_Name), "s\r\n");
}

}  // namespace
}  // namespace kolt
