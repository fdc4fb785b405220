// The output files of the experiment. Records are appended to a file in the working folder;
// a file that cannot be opened or written keeps its records here and gets them, in order,
// at the next successful write, so no record is ever lost to a locked file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/record.h"
#include "platform/files.h"

namespace kolt {

inline constexpr const char* Data_File_Name = "KOLT Data.csv";
inline constexpr const char* Summary_File_Name = "KOLT Data Summary.csv";
inline constexpr const char* Raw_Summary_File_Name = "KOLT Data Raw Latency Summary.csv";

class Output_Files {
  public:
    explicit Output_Files(File_Store& store) : store_(store) {}

    // Appends text behind whatever the file still owes. True when everything is on disk.
    bool Append(const std::string& file_name, const std::string& text);
    // Tries again to write what a file still owes. True when nothing is left.
    bool Retry(const std::string& file_name);
    bool Has_Unwritten(const std::string& file_name) const;
    // The file's name in quotes with why its last write failed, in the system's words, for the
    // researcher's alert: "\"KOLT Data.csv\" (No space left on device)".
    std::string Named_With_Reason(const std::string& file_name) const;
    // The files that still owe records, in name order.
    std::vector<std::string> Files_With_Unwritten() const;

  private:
    File_Store& store_;
    struct Owed {
        std::string Text;
        std::string Reason;  // why the last write failed
    };
    std::map<std::string, Owed> unwritten_;
};

// One part of the work on one output file: records are gathered and appended in one go when
// the part ends (Close, or the writer's end), so the file is flushed and closed after every
// part and a crash later loses nothing of it.
class Output_Writer {
  public:
    Output_Writer(Output_Files& files, std::string file_name);
    Output_Writer(Output_Writer&& other) noexcept;
    Output_Writer& operator=(Output_Writer&&) = delete;
    Output_Writer(const Output_Writer&) = delete;
    Output_Writer& operator=(const Output_Writer&) = delete;
    ~Output_Writer();

    void Write(const Record& record);
    // Ends the part: appends what was written. True when the file has everything it is owed.
    bool Close();
    const std::string& File_Name() const { return file_name_; }

  private:
    Output_Files* files_;
    std::string file_name_;
    std::string pending_;
    bool open_ = true;
};

}  // namespace kolt
