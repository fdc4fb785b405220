// The onsets of a block that the display could only stamp late (its server did not report the
// refresh that showed the frame in time), kept until the block's records are closed at its
// feedback. The screen was on somewhere between the frame's moment and the stamp: a key pressed
// in between waits for the display's report on the onset, and the keys each such onset's trial took
// are kept, so that a report of the true showing puts the record right however late it comes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "block/judging.h"
#include "model/block_clock.h"
#include "platform/display.h"

namespace kolt {

// The record an instructions screen's onset gives (their read time); a trial's is its number,
// from 1.
inline constexpr int Instructions_Record = 0;

// A record as the block holds it: a trial's accuracy ("Correct", "Wrong"; empty for the
// instructions, and for a trial still open with no key judged yet) and its time in milliseconds
// (a trial's latency, the instructions' read time; none for a trial still open).
struct Record_Values {
    std::string Accuracy;
    std::optional<std::int64_t> Ms;
};

class Late_Onsets {
  public:
    // The current onset's frame reached the screen, as `onset` says. A frame stamped late is
    // kept; any other onset is current with nothing to keep.
    void Onset_Shown(std::uint64_t frame, const Frame_Onset& onset);

    // Whether a key must wait for the display's report on the current onset: it came between the
    // earliest moment its screen can have been shown and the stamp before that report came, or
    // after another key that waits. `can_answer` false (in the instructions, a key but the space
    // bar) starts no wait. A key that waits is kept here until the report.
    bool Hold(const Taken_Key& key, bool can_answer);
    // A key judged against the current onset, or found to be before it, while its record is
    // still to be taken: kept, to be judged again where the onset moves.
    void Judged(const Taken_Key& key);
    // The current onset's record was taken: `record` (a trial's number, or Instructions_Record),
    // `what` names the onset to the researcher.
    void Record_Taken(int record, std::string what);

    // What the display's report on a frame stamped late asks of the block.
    struct Late_Report {
        enum class Kind {
            None,  // no onset kept for the frame, or nothing to change
            // The current onset's record is still to be taken and its keys were judged against
            // nothing yet: the onset is at `Shown`, and `Keys`, the keys held for the report (if
            // `Held`), are taken again in their order.
            Onset_Known,
            // The current onset's stamp had stood, and the server's report says the screen was
            // shown earlier, at `Shown`: `Keys` are the keys its trial took so far, to be judged
            // again against it.
            Current_Moved_Back,
            // A record taken from the stamp: `Record` is judged again from `Keys` against `Shown`.
            Record_Moved_Back,
        };
        Kind What = Kind::None;
        Block_Stamp Shown;
        bool Held = false;
        int Record = 0;
        std::vector<Taken_Key> Keys;
    };
    // The display's second or third report on frame `frame` (`Frame_Onset::Earlier` or
    // `Settled`).
    Late_Report Take_Report(std::uint64_t frame, const Frame_Onset& report);

    // The record of frame `frame`'s onset as it stood when the display's report on it came, before
    // it was judged again: the researcher's line on a record put right says both, as the marker
    // codes sent for it (88, 99) follow the first.
    void Before_Report(std::uint64_t frame, Record_Values before);

    // Whether a record was taken from a stamp whose showing the server may still report at
    // `at_us`: one not reported whose display's wait (Earlier_Report_Wait_Us from the stamp) is
    // still running then, or ended no more than that wait before. A stamp that stood long before
    // (in the block's first trials) is not waited for: its report, if it ever comes, comes long
    // after the display gave up.
    bool Awaiting_Report(std::int64_t at_us) const;

    // The block's records are closed: every stamp still waiting for its report stands, and no
    // report changes them from now on. Returns the lines that tell the researcher of each record
    // counted from a stamp that stood, and of each put right by a report that came after its stamp
    // had stood; `block` is the block's title in the data file, and `record` gives a record's
    // values as they now stand.
    std::vector<std::string> Close(const std::string& block,
                                   const std::function<Record_Values(int record)>& record);

  private:
    enum class Standing {
        Awaited,      // the display may still report an earlier showing within its wait
        Stamp_Stood,  // the wait is over; a report may still come
        Reported,     // the server reported the showing: the onset is final
    };
    struct Onset {
        std::uint64_t Frame = 0;
        std::int64_t Stamp_Us = 0;
        std::int64_t Earliest_Us = 0;
        Standing Now = Standing::Awaited;
        bool Reported_After_Stamp_Stood = false;
        std::optional<int> Record = std::nullopt;
        std::string What = {};
        std::optional<Record_Values> Before = std::nullopt;
        // The keys its record is (or will be) taken from, in their order.
        std::vector<Taken_Key> Keys = {};
    };
    // The current onset, kept and its record still to be taken; or none.
    Onset* Current_Unrecorded();

    std::vector<Onset> onsets_;
    std::optional<std::uint64_t> current_frame_;
    // From the first key that waits for the current onset's report on, every key waits.
    bool holding_ = false;
    std::vector<Taken_Key> held_;
};

}  // namespace kolt
