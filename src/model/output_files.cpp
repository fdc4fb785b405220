/*
 * Gathers records in a writer and appends them to their file in one piece, through a map of text
 * still owed per file name. A failed append leaves its text in that map, so the next append to the
 * same file sends old and new together, in order. A file has an entry only while it owes
 * something.
 */
#include "model/output_files.h"

namespace kolt {

bool Output_Files::Append(const std::string& file_name, const std::string& text) {
    // Creates an empty entry when the file owes nothing; the exits that return true erase it
    // again.
    Owed& owed = unwritten_[file_name];
    owed.Text += text;
    if (owed.Text.empty()) {
        unwritten_.erase(file_name);
        return true;
    }
    const Write_Result result = store_.Append(file_name, owed.Text);
    if (result) {
        unwritten_.erase(file_name);
        return true;
    }
    owed.Reason = result.Reason;
    return false;
}

bool Output_Files::Retry(const std::string& file_name) {
    // Empty text adds nothing, so only what is already owed is written.
    return Append(file_name, {});
}

bool Output_Files::Has_Unwritten(const std::string& file_name) const {
    return unwritten_.count(file_name) != 0;
}

std::string Output_Files::Named_With_Reason(const std::string& file_name) const {
    const auto owed = unwritten_.find(file_name);
    const std::string quoted = '"' + file_name + '"';
    return owed == unwritten_.end() ? quoted : quoted + " (" + owed->second.Reason + ")";
}

std::vector<std::string> Output_Files::Files_With_Unwritten() const {
    std::vector<std::string> names;
    for (const auto& [name, owed] : unwritten_) names.push_back(name);
    return names;
}

Output_Writer::Output_Writer(Output_Files& files, std::string file_name)
    : files_(&files), file_name_(std::move(file_name)) {}

Output_Writer::Output_Writer(Output_Writer&& other) noexcept
    : files_(other.files_),
      file_name_(std::move(other.file_name_)),
      pending_(std::move(other.pending_)),
      open_(other.open_) {
    // Keeps the moved-from writer's destructor from closing the part a second time.
    other.open_ = false;
}

Output_Writer::~Output_Writer() {
    if (open_) Close();
}

void Output_Writer::Write(const Record& record) {
    pending_ += Format_Record(record);
}

bool Output_Writer::Close() {
    open_ = false;
    std::string text;
    // Leaves pending_ empty, so a second Close cannot append the same records twice.
    text.swap(pending_);
    return files_->Append(file_name_, text);
}

}  // namespace kolt
