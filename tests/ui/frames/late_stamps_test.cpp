// A frame stamped late hears once more of the server: `Earlier` where its report of an earlier
// showing comes within the wait, `Settled` past it, and after `Settled` still `Earlier` where the
// report comes later, so that the records taken from the stamp are put right; never `Earlier`
// for a showing at or after the stamp, nor for a frame forgotten past the frames kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/frames/late_stamps.h"

namespace kolt {
namespace {

TEST(Late_Stamps, AReportOfAnEarlierShowingPutsTheOnsetRightHoweverLateItComes) {
    constexpr std::int64_t Stamp_Us = 1'000'000;
    enum class Call { Earlier, Settled };
    struct Case {
        const char* what;
        std::int64_t report_after_us;  // after the stamp; none below 0
        std::int64_t shown_us;         // the showing the report gives, from the stamp
        bool presented_again;          // the report is of the failed frame it came from
        std::size_t later_stamps;      // frames stamped late after it, before the report
        std::vector<Call> calls;
    };
    const Case cases[] = {
        {"reported within the wait", 300'000, -40'000, false, 0, {Call::Earlier}},
        {"reported within the wait, presented again", 300'000, -40'000, true, 0, {Call::Earlier}},
        {"reported after the stamp stood",
         700'000,
         -40'000,
         false,
         0,
         {Call::Settled, Call::Earlier}},
        {"reported 1.5 s on, presented again",
         1'500'000,
         -40'000,
         true,
         0,
         {Call::Settled, Call::Earlier}},
        {"shown at the stamp, within the wait", 300'000, 0, false, 0, {Call::Settled}},
        {"shown after the stamp, once it stood", 700'000, 16'000, false, 0, {Call::Settled}},
        {"never reported", -1, 0, false, 0, {Call::Settled}},
        {"the last of the stamps that stood kept",
         700'000,
         -40'000,
         false,
         Stamped_Late_Kept - 1,
         {Call::Settled, Call::Earlier}},
        {"forgotten past the stamps that stood kept",
         700'000,
         -40'000,
         false,
         Stamped_Late_Kept,
         {Call::Settled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Late_Stamps stamps;
        std::vector<Call> calls;
        std::vector<std::int64_t> earlier_us;
        constexpr std::uint64_t Failed = 4, Again = 5;
        stamps.Add(c.presented_again ? Again : Failed, c.presented_again ? Failed : 0, Stamp_Us,
                   [&](std::optional<Frame_Onset> onset) {
                       ASSERT_TRUE(onset);
                       if (onset->Earlier) {
                           calls.push_back(Call::Earlier);
                           earlier_us.push_back(onset->Us);
                       } else {
                           ASSERT_TRUE(onset->Settled && onset->Stamped_Late);
                           EXPECT_EQ(onset->Us, Stamp_Us);
                           calls.push_back(Call::Settled);
                       }
                   });
        // Later frames stamped late, 10 ms apart, each of whose stamps stands in turn.
        for (std::size_t k = 0; k < c.later_stamps; ++k)
            stamps.Add(10 + k, 0, Stamp_Us + 10'000 * static_cast<std::int64_t>(k + 1),
                       [](std::optional<Frame_Onset>) {});
        // The event loop settles the stamps as their waits end, every 10 ms, and the report
        // comes at its time.
        const std::int64_t end_us = Stamp_Us + 2'000'000;
        bool reported = c.report_after_us < 0;
        for (std::int64_t now = Stamp_Us; now <= end_us; now += 10'000) {
            if (!reported && now >= Stamp_Us + c.report_after_us) {
                reported = true;
                stamps.Report(Failed, Stamp_Us + c.shown_us);
            }
            stamps.Settle(now, Ending::Due);
        }
        EXPECT_EQ(calls, c.calls);
        for (const std::int64_t us : earlier_us) EXPECT_EQ(us, Stamp_Us + c.shown_us);
        EXPECT_FALSE(stamps.Waiting());
    }
}

// More frames stamped late than are kept: the oldest stands at once, and its late report still
// puts it right.
TEST(Late_Stamps, TheOldestOfTooManyStandsAtOnceAndIsStillPutRight) {
    Late_Stamps stamps;
    std::vector<std::string> calls;
    for (std::uint64_t frame = 1; frame <= Stamped_Late_Kept + 1; ++frame)
        stamps.Add(
            frame, 0, 1'000'000 + static_cast<std::int64_t>(frame) * 1'000,
            [&calls, frame](std::optional<Frame_Onset> onset) {
                calls.push_back(std::to_string(frame) + (onset->Earlier ? " earlier" : " settled"));
            });
    EXPECT_EQ(calls, std::vector<std::string>{"1 settled"});
    EXPECT_TRUE(stamps.Report(1, 990'000));
    EXPECT_EQ(calls, (std::vector<std::string>{"1 settled", "1 earlier"}));
    EXPECT_FALSE(stamps.Report(1, 990'000));
}

}  // namespace
}  // namespace kolt
