// A failed frame painted where the server flips takes its onset from the server: its own flip's
// completion, the completion of the failed frame it was presented again from, or a later frame's
// (no earlier than the painting); stamped late at its painting where the flip failed, or where no
// report came within the wait. A painting the screen shows at once does not wait.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/frames/painted_frames.h"

namespace kolt {
namespace {

constexpr std::int64_t Painted_Us = 1'000'000;

Present_Report Completed(std::uint64_t frame, std::int64_t onset_us) {
    Present_Report report;
    report.Frame = frame;
    report.Onset_Us = onset_us;
    return report;
}
Present_Report Failed(std::uint64_t frame) {
    Present_Report report;
    report.Frame = frame;
    report.Failed = true;
    return report;
}
// A frame reported failed before that the server completed after all (none: skipped).
Present_Report After_Failure(std::uint64_t frame, std::optional<std::int64_t> onset_us) {
    Present_Report report;
    report.Frame = frame;
    report.Onset_Us = onset_us;
    report.After_Failure = true;
    return report;
}

// What the display was told of a frame, in the order it was told.
struct Told {
    std::uint64_t frame;
    std::optional<std::int64_t> shown_us;  // none: stamped late at its painting
    bool operator==(const Told&) const = default;
};
void PrintTo(const Told& t, std::ostream* os) {
    *os << "frame " << t.frame << " "
        << (t.shown_us ? "shown at " + std::to_string(*t.shown_us) : std::string("stamped"));
}
std::vector<Told> Told_Of(const std::vector<Painted_Frames::Taken>& taken) {
    std::vector<Told> told;
    for (const Painted_Frames::Taken& t : taken) told.push_back({t.Frame.Frame, t.Shown_Us});
    return told;
}

TEST(Painted_Frames, AFramePaintedAwaitingAFlipTakesTheServersReportOrIsStampedAtItsPainting) {
    constexpr std::uint64_t Frame = 5, Original = 4;
    // A report of the server's, or the clock at a moment (its wait looked at).
    using Event = std::variant<Present_Report, std::int64_t>;
    struct Case {
        const char* what;
        std::uint64_t again_of;  // the failed frame it was presented again from, or 0
        std::vector<Event> events;
        std::optional<std::int64_t> shown_us;  // none: stamped late
        std::size_t taken_at;                  // the event that settles it
    };
    const Case cases[] = {
        {"its own flip completes",
         0,
         {Completed(Frame, Painted_Us + 9'000)},
         Painted_Us + 9'000,
         0},
        {"its own flip, reported late, showed its screen before the painting",
         0,
         {Completed(Frame, Painted_Us - 5'000)},
         Painted_Us - 5'000,
         0},
        {"its own flip completes after all, though reported failed",
         0,
         {After_Failure(Frame, Painted_Us + 30'000)},
         Painted_Us + 30'000,
         0},
        {"the failed frame's flip it was presented again from completes late",
         Original,
         {After_Failure(Original, Painted_Us + 12'000), Completed(Frame, Painted_Us + 29'000)},
         Painted_Us + 12'000,
         0},
        {"a later frame completes: the pending flip came first",
         0,
         {Completed(Frame + 1, Painted_Us + 16'000)},
         Painted_Us + 16'000,
         0},
        {"a later frame's completion reported late: no earlier than the painting",
         0,
         {Completed(Frame + 1, Painted_Us - 5'000)},
         Painted_Us,
         0},
        {"an earlier frame's completion says nothing of its flip",
         0,
         {Completed(Frame - 1, Painted_Us + 8'000), Completed(Frame + 1, Painted_Us + 25'000)},
         Painted_Us + 25'000,
         1},
        {"another failed frame's late completion says nothing of its flip",
         0,
         {After_Failure(Frame + 2, Painted_Us + 8'000), Completed(Frame + 1, Painted_Us + 25'000)},
         Painted_Us + 25'000,
         1},
        {"a late report that its flip was skipped: the flip may still come",
         0,
         {After_Failure(Frame, std::nullopt), Completed(Frame + 1, Painted_Us + 25'000)},
         Painted_Us + 25'000,
         1},
        {"its own flip failed", 0, {Failed(Frame)}, std::nullopt, 0},
        {"a later frame failed", 0, {Failed(Frame + 1)}, std::nullopt, 0},
        {"no report: stamped once the wait is over, not before",
         0,
         {Painted_Us + Pending_Flip_Wait_Us - 1, Painted_Us + Pending_Flip_Wait_Us},
         std::nullopt,
         1},
        // The wait, in numbers: 150 ms from the painting.
        {"its report read just under 150 ms after the painting is within the wait",
         0,
         {Painted_Us + 149'999, Completed(Frame, Painted_Us + 140'000)},
         Painted_Us + 140'000,
         1},
        {"150 ms after the painting without a report: stamped, and a report after is too late",
         0,
         {Painted_Us + 150'000, Completed(Frame, Painted_Us + 140'000)},
         std::nullopt,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Painted_Frames painted;
        ASSERT_TRUE(painted.Paint(Failed_Way::Paint_And_Await_Flip,
                                  {Frame, c.again_of, Painted_Us - 20'000, Painted_Us, nullptr}));
        EXPECT_EQ(painted.Next_Deadline_Us(), Painted_Us + Pending_Flip_Wait_Us);
        for (std::size_t k = 0; k < c.events.size(); ++k) {
            SCOPED_TRACE("event " + std::to_string(k));
            const Event& e = c.events[k];
            const std::vector<Told> told =
                Told_Of(std::holds_alternative<Present_Report>(e)
                            ? painted.Report(std::get<Present_Report>(e))
                            : painted.Expired(std::get<std::int64_t>(e)));
            if (k == c.taken_at) {
                EXPECT_EQ(told, (std::vector<Told>{{Frame, c.shown_us}}));
            } else {
                EXPECT_TRUE(told.empty())
                    << (k < c.taken_at ? "settled too soon" : "settled twice");
            }
        }
        EXPECT_TRUE(painted.Empty());
        EXPECT_FALSE(painted.Next_Deadline_Us());
    }
}

// Two frames painted, with a frame between them: a report settles only the frames painted ahead
// of the frame it reports, oldest first; once the display gives up, every one is stamped.
TEST(Painted_Frames, AReportSettlesOnlyTheFramesAheadOfTheOneItReports) {
    Painted_Frames painted;
    ASSERT_TRUE(painted.Paint(Failed_Way::Paint_And_Await_Flip, {3, 0, 0, Painted_Us, nullptr}));
    ASSERT_TRUE(
        painted.Paint(Failed_Way::Paint_And_Await_Flip, {5, 0, 0, Painted_Us + 1, nullptr}));
    ASSERT_TRUE(
        painted.Paint(Failed_Way::Paint_And_Await_Flip, {7, 0, 0, Painted_Us + 2, nullptr}));
    EXPECT_EQ(Told_Of(painted.Report(Completed(6, Painted_Us + 16'000))),
              (std::vector<Told>{{3, Painted_Us + 16'000}, {5, Painted_Us + 16'000}}));
    EXPECT_EQ(Told_Of(painted.Expired(Painted_Us, Ending::All)),
              (std::vector<Told>{{7, std::nullopt}}));
}

// The window changed while a flip was pending: the server gave the window the screen's own pixmap,
// up only as it unflips, a refresh after the pending flip's completion. A frame painted after
// that completion is past the unflip's refresh by its own report.
TEST(Painted_Frames, AfterTheWindowChangedAPaintingIsUpOnlyAsTheServerUnflips) {
    constexpr std::int64_t Refresh_Us = 16'667;
    Painted_Frames painted;
    ASSERT_TRUE(painted.Paint(Failed_Way::Paint_And_Await_Flip, {5, 0, 0, Painted_Us, nullptr}));
    painted.Window_Changed(Refresh_Us);
    ASSERT_TRUE(
        painted.Paint(Failed_Way::Paint_And_Await_Flip, {7, 0, 0, Painted_Us + 1, nullptr}));
    EXPECT_EQ(Told_Of(painted.Report(Completed(6, Painted_Us + 10'000))),
              (std::vector<Told>{{5, Painted_Us + 10'000 + Refresh_Us}}));
    EXPECT_EQ(Told_Of(painted.Report(Completed(8, Painted_Us + 40'000))),
              (std::vector<Told>{{7, Painted_Us + 40'000}}));
    ASSERT_TRUE(
        painted.Paint(Failed_Way::Paint_And_Await_Flip, {9, 0, 0, Painted_Us + 41'000, nullptr}));
    EXPECT_EQ(Told_Of(painted.Report(Completed(9, Painted_Us + 60'000))),
              (std::vector<Told>{{9, Painted_Us + 60'000}}));
}

// A painting the screen shows as it is done is stamped then: it waits for nothing.
TEST(Painted_Frames, APaintingOnTheScreenAtOnceDoesNotWait) {
    for (const Failed_Way way : {Failed_Way::Paint_As_It_Stands, Failed_Way::Copy_Onto_Window,
                                 Failed_Way::Present_Again}) {
        Painted_Frames painted;
        EXPECT_FALSE(painted.Paint(way, {5, 0, 0, Painted_Us, nullptr}));
        EXPECT_TRUE(painted.Empty());
    }
}

}  // namespace
}  // namespace kolt
