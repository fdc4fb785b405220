/*
 * Keeps a list of the onsets stamped late in a block and works out what a later display report
 * changes. An onset enters when shown, gathers the keys judged against it and is then tied to a
 * record; until then it can be the current one, which keys are held for or added to. A report
 * moves its standing forward and hands back the keys to judge again. Closing turns the recorded
 * onsets into lines for the researcher and empties all state for the next block.
 */
#include "block/late_onsets.h"

#include <algorithm>
#include <utility>

namespace kolt {
namespace {

// Gives "Correct, 512 ms", or the time alone where the accuracy is empty; a default record reads
// "not yet answered".
std::string Text_Of(const Record_Values& values) {
    const std::string ms = values.Ms ? std::to_string(*values.Ms) + " ms" : "not yet answered";
    return values.Accuracy.empty() ? ms : values.Accuracy + ", " + ms;
}

}  // namespace

void Late_Onsets::Onset_Shown(std::uint64_t frame, const Frame_Onset& onset) {
    current_frame_ = frame;
    // Without an earliest moment the stamp stands in for it, which leaves no interval before the
    // stamp, so no key starts a wait on this onset.
    if (onset.Stamped_Late)
        onsets_.push_back(
            {.Frame = frame,
             .Stamp_Us = onset.Us,
             .Earliest_Us = std::min(onset.Earliest_Us.value_or(onset.Us), onset.Us)});
}

// Null when the current frame was not stamped late or its record is already taken; Judged and
// Record_Taken then do nothing. The pointer goes into the vector, so it must not be kept past the
// next onset added.
Late_Onsets::Onset* Late_Onsets::Current_Unrecorded() {
    const auto open = std::find_if(onsets_.begin(), onsets_.end(), [this](const Onset& o) {
        return o.Frame == current_frame_ && !o.Record;
    });
    return open == onsets_.end() ? nullptr : &*open;
}

bool Late_Onsets::Hold(const Taken_Key& key, bool can_answer) {
    // Once one key waits, later keys skip these tests, even those pressed after the stamp, so that
    // none is judged ahead of it.
    if (!holding_) {
        const Onset* open = Current_Unrecorded();
        if (!open || open->Now != Standing::Awaited || !can_answer) return false;
        // With an earliest moment of 1000 and a stamp of 1500, a key at 1499 waits, while one at
        // 999 or 1500 is left to the caller at once.
        if (key.Pressed.Tick_Us < open->Earliest_Us || key.Pressed.Tick_Us >= open->Stamp_Us)
            return false;
        holding_ = true;
    }
    held_.push_back(key);
    return true;
}

void Late_Onsets::Judged(const Taken_Key& key) {
    if (Onset* open = Current_Unrecorded()) open->Keys.push_back(key);
}

void Late_Onsets::Record_Taken(int record, std::string what) {
    if (Onset* open = Current_Unrecorded()) {
        open->Record = record;
        open->What = std::move(what);
    }
}

Late_Onsets::Late_Report Late_Onsets::Take_Report(std::uint64_t frame, const Frame_Onset& report) {
    const auto found = std::find_if(onsets_.begin(), onsets_.end(),
                                    [frame](const Onset& o) { return o.Frame == frame; });
    // A reported showing is final, so a further report on the same frame changes nothing.
    if (found == onsets_.end() || found->Now == Standing::Reported) return {};
    Onset& onset = *found;
    const bool current = !onset.Record && current_frame_ == onset.Frame;
    // A report at or after the stamp counts as none: the stamp stands.
    const bool earlier = report.Earlier && report.Us < onset.Stamp_Us;
    const bool stood = onset.Now == Standing::Stamp_Stood;
    if (!earlier && stood) return {};
    // Set before the returns below, so the standing is right for Close even when the block has
    // nothing to redo.
    onset.Now = earlier ? Standing::Reported : Standing::Stamp_Stood;
    onset.Reported_After_Stamp_Stood = earlier && stood;
    Late_Report out;
    out.Shown = {earlier ? report.Us : onset.Stamp_Us};
    if (onset.Record) {
        // Taken from the stamp: the keys it judged are judged again against the showing.
        if (!earlier) return {};
        out.What = Late_Report::Kind::Record_Moved_Back;
        out.Record = *onset.Record;
        out.Keys = onset.Keys;
        return out;
    }
    // The block has moved on to another onset without taking a record from this one.
    if (!current) return {};
    if (!stood) {
        out.What = Late_Report::Kind::Onset_Known;
        // Ends the wait whether or not the onset moved. With a stamp of 1500 and a key held at
        // 1300, a report of 1200 puts the key after the onset; if the stamp stands, the key is
        // before it.
        out.Held = std::exchange(holding_, false);
        out.Keys = std::exchange(held_, {});
        return out;
    }
    // The keys go back to the block, which judges them again, and keeps them anew as it does.
    out.What = Late_Report::Kind::Current_Moved_Back;
    out.Keys = std::exchange(onset.Keys, {});
    return out;
}

void Late_Onsets::Before_Report(std::uint64_t frame, Record_Values before) {
    const auto found = std::find_if(onsets_.begin(), onsets_.end(),
                                    [frame](const Onset& o) { return o.Frame == frame; });
    if (found != onsets_.end()) found->Before = std::move(before);
}

bool Late_Onsets::Awaiting_Report(std::int64_t at_us) const {
    return std::any_of(onsets_.begin(), onsets_.end(), [at_us](const Onset& o) {
        // An onset without a record is passed over, as no record depends on its report.
        return o.Record && o.Now != Standing::Reported &&
               o.Stamp_Us + 2 * Earlier_Report_Wait_Us >= at_us;
    });
}

std::vector<std::string> Late_Onsets::Close(
    const std::string& block, const std::function<Record_Values(int record)>& record) {
    std::vector<std::string> lines;
    for (const Onset& onset : onsets_) {
        if (!onset.Record) continue;
        const std::string named = onset.What + " of \"" + block + "\" ";
        // Covers both the awaited and the stood stamps. A showing reported while still awaited
        // falls through both branches and gives no line, since its stamp never stood.
        if (onset.Now != Standing::Reported)
            lines.push_back(named +
                            "could only be stamped late: the X server did not report the refresh "
                            "that showed it in time, so the time recorded from it may be off "
                            "either way: short by as much as the server was late, or, where the "
                            "server flips its buffers, long, as the stamp can then come before "
                            "the showing");
        else if (onset.Reported_After_Stamp_Stood)
            lines.push_back(named +
                            "was put right: the X server reported the refresh that showed it only "
                            "after its late stamp had stood, and its record was judged again from "
                            "its keys against that refresh: " +
                            Text_Of(onset.Before.value_or(Record_Values{})) + " before, " +
                            Text_Of(record(*onset.Record)) +
                            " after (the marker codes sent for it stand as they were sent)");
    }
    // With the list empty, a report that comes after this finds no frame and asks nothing of the
    // block; keys still held are dropped.
    onsets_.clear();
    current_frame_.reset();
    holding_ = false;
    held_.clear();
    return lines;
}

}  // namespace kolt
