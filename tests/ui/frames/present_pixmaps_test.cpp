// Which pixmap a frame is drawn into, under the orders in which a server may report its
// pixmaps idle: at once (a server that copies), only once a later frame replaced them (one that
// flips), late, never, or out of order. A frame is never drawn into a pixmap the server has not
// let go of.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/frames/painted_frames.h"
#include "ui/frames/present_pixmaps.h"

namespace kolt {
namespace {

enum class Op {
    Draw,     // a frame is drawn: into `slot` (a new pixmap when `make`), or -1: none may be
    Send,     // `slot` presented with `serial`
    Idle,     // the server reports `slot` idle after `serial`
    Reserve,  // a frame not reported yet, or one drawn ahead, reserves `slot`
    Release,  // and releases it
};
struct Step {
    Op op;
    int slot = -1;
    std::uint32_t serial = 0;
    bool make = false;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

TEST(Present_Pixmaps, FramesGoOnlyIntoPixmapsTheServerLetGoOf) {
    const Case cases[] = {
        {"a server that copies: one pixmap does, idle after each presentation",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Idle, 0, 1},
          {Op::Draw, 0},
          {Op::Send, 0, 2},
          {Op::Idle, 0, 2},
          {Op::Draw, 0}}},
        {"a server that flips: a pixmap is idle once the next one is on the screen",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Draw, 1, 0, true},
          {Op::Send, 1, 2},
          {Op::Idle, 0, 1},
          {Op::Draw, 0},
          {Op::Send, 0, 3},
          {Op::Idle, 1, 2},
          {Op::Draw, 1}}},
        {"idle reports withheld: new pixmaps up to three, then none until one is let go of",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Draw, 1, 0, true},
          {Op::Send, 1, 2},
          {Op::Draw, 2, 0, true},
          {Op::Send, 2, 3},
          {Op::Draw, -1},
          {Op::Idle, 1, 2},
          {Op::Draw, 1}}},
        {"idle reports out of order: the newest drawing among the idle ones",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Draw, 1, 0, true},
          {Op::Send, 1, 2},
          {Op::Idle, 1, 2},
          {Op::Idle, 0, 1},
          {Op::Draw, 1}}},
        {"a late report of an earlier presentation leaves a pixmap presented again busy",
         {{Op::Draw, 0, 0, true},
          {Op::Send, 0, 1},
          {Op::Draw, 1, 0, true},
          {Op::Send, 1, 2},
          {Op::Idle, 1, 2},
          {Op::Draw, 1},
          {Op::Send, 1, 3},
          {Op::Idle, 1, 2},
          {Op::Draw, 2, 0, true},
          {Op::Send, 2, 4},
          {Op::Idle, 0, 1},
          {Op::Draw, 0}}},
        {"a held pixmap is not drawn into, idle or not, until every hold is let go of",
         {{Op::Draw, 0, 0, true},
          {Op::Reserve, 0},
          {Op::Draw, 1, 0, true},
          {Op::Reserve, 1},
          {Op::Reserve, 1},
          {Op::Draw, 2, 0, true},
          {Op::Send, 2, 1},
          {Op::Draw, -1},
          {Op::Release, 1},
          {Op::Draw, -1},
          {Op::Release, 1},
          {Op::Idle, 2, 1},
          {Op::Draw, 2},
          {Op::Reserve, 2},
          {Op::Draw, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Present_Pixmaps pixmaps(3);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            const auto slot = static_cast<std::size_t>(s.slot);
            switch (s.op) {
                case Op::Draw: {
                    const auto choice = pixmaps.For_Drawing();
                    if (s.slot < 0) {
                        EXPECT_FALSE(choice);
                        break;
                    }
                    ASSERT_TRUE(choice);
                    EXPECT_EQ(choice->Slot, slot);
                    EXPECT_EQ(choice->Make, s.make);
                    ASSERT_FALSE(pixmaps.Busy(choice->Slot));
                    pixmaps.Drawn(choice->Slot);
                    break;
                }
                case Op::Send:
                    pixmaps.Sent(slot, s.serial);
                    break;
                case Op::Idle:
                    pixmaps.Idle(slot, s.serial);
                    break;
                case Op::Reserve:
                    pixmaps.Reserve(slot);
                    break;
                case Op::Release:
                    pixmaps.Release(slot);
                    break;
            }
        }
    }
}

// The window's pixmaps on a server that flips, as the X server's present code does: a frame
// presented is handed to the driver at its refresh, once no flip is pending, and its pixmap is the
// window's from then on (core requests onto the window, a copy or Qt's painting, draw into it),
// while the screen still shows the pixmap flipped before it until the flip completes, at the next
// refresh or, a busy GPU holding it up, refreshes later (the frames behind it waiting). Then the
// pixmap it replaced is reported idle, and only then. A change of the window unflips it: the
// window's pixmap is the screen's own again at once (with what the flipped one held), but the
// flipped one stays on the screen, and is let go of, only as the unflip completes, at the next
// refresh. A change while a flip is pending gives the window the screen's own pixmap at once too
// (with what the pending one held); the pending flip still completes, and is reported, and the
// unflip follows it, completing at the refresh after. A server that copies copies the pixmap
// into the screen's own at its refresh, and lets go of it at once; what is drawn onto its window
// goes into the screen's own pixmap. Time goes in ticks: refresh r at tick 2r, what the program
// does between refreshes at 2r + 1.
enum class Kind { Copies, Flips };
struct Pixmap_Server {
    explicit Pixmap_Server(Kind of) : kind(of) {}
    Kind kind;
    std::vector<int> pixmaps;            // the screen each of the program's pixmaps holds
    int screen = 0;                      // the screen's own pixmap
    std::optional<std::size_t> window;   // the program's pixmap that is the window's
    std::optional<std::size_t> scanned;  // the program's pixmap on the screen (flipped)
    std::uint32_t scanned_serial = 0;    // its presentation
    bool unflipping = false;             // an unflip not completed yet
    bool abort_flip = false;             // the pending flip is unflipped as it completes
    std::map<std::uint32_t, int> shown;  // by presentation: the screen the participant saw
    std::map<int, int> seen_at;          // each screen's first tick on the screen, since Watch
    int refresh = 0;
    int copies_onto_program_pixmap = 0;  // core copies onto the window that went into one
    struct Queued {
        std::size_t slot;
        std::uint32_t serial;
        int held;  // refreshes its flip is held up
    };
    std::vector<Queued> queue;
    std::optional<Queued> pending;  // a flip handed to the driver, not completed yet
    struct Idle {
        std::size_t slot;
        std::uint32_t serial;
    };
    struct Reports {
        std::vector<Idle> idle;
        std::vector<std::uint32_t> completed;
    };

    int Tick() const { return 2 * refresh + 1; }
    int Showing() const { return scanned ? pixmaps[*scanned] : screen; }
    int Window_Holds() const { return window ? pixmaps[*window] : screen; }
    void Note(int tick) {
        if (!seen_at.contains(Showing())) seen_at[Showing()] = tick;
    }
    void Watch() {
        seen_at.clear();
        Note(Tick());
    }
    void Present(std::size_t slot, std::uint32_t serial, int held, bool lost) {
        if (!lost) queue.push_back({slot, serial, held});
    }
    Reports Refresh() {
        ++refresh;
        Reports reports;
        if (unflipping) {
            unflipping = false;
            if (scanned) reports.idle.push_back({*scanned, scanned_serial});
            scanned.reset();
        }
        if (pending && pending->held-- <= 0) {
            if (scanned) reports.idle.push_back({*scanned, scanned_serial});
            scanned = pending->slot;
            scanned_serial = pending->serial;
            shown[pending->serial] = pixmaps[pending->slot];
            reports.completed.push_back(pending->serial);
            pending.reset();
            unflipping = abort_flip;
            abort_flip = false;
        }
        if (!pending && !unflipping && !queue.empty()) {
            const Queued q = queue.front();
            queue.erase(queue.begin());
            if (kind == Kind::Copies) {
                screen = pixmaps[q.slot];
                shown[q.serial] = screen;
                reports.idle.push_back({q.slot, q.serial});
                reports.completed.push_back(q.serial);
            } else {
                window = q.slot;
                pending = q;
            }
        }
        Note(2 * refresh);
        return reports;
    }
    // The window changed (moved, resized, covered): unflipped, at once where no flip is pending,
    // else as that flip completes.
    void Unflip() {
        if (!window || unflipping) return;
        screen = pixmaps[*window];
        window.reset();
        if (pending)
            abort_flip = true;
        else
            unflipping = true;
    }
    void Draw_Onto_Window(int what) {
        if (window)
            pixmaps[*window] = what;
        else
            screen = what;
        Note(Tick());
    }
    void Copy_Onto_Window(std::size_t slot) {
        if (window) ++copies_onto_program_pixmap;
        Draw_Onto_Window(pixmaps[slot]);
    }
};

// The program as X_Present, Frame_Drawer and Qt_Display keep the pixmaps: a screen is presented
// from a pixmap known to hold it, else drawn into a free one; a pixmap the server still has is
// copied into a free one before it is presented again; a frame holds its pixmap until it is
// reported; once no frame is pending Qt paints what differs on the window; a failed frame is
// shown as Way_To_Show_Failed says, and one painted awaiting a flip takes the onset Painted_Frames
// gives it.
struct Program {
    Pixmap_Server& server;
    Present_Pixmaps pool{5};
    std::map<std::uint64_t, int> drawings;  // what each drawing shows
    std::uint32_t serial = 0;
    int as_it_stands = 0;  // the screen as it stands, which Qt paints

    Program(Pixmap_Server& s, int first) : server(s), as_it_stands(first) {
        // As the window is attached: every pixmap made, the first screen drawn into one and
        // copied into the others.
        while (const auto choice = pool.For_Drawing()) {
            server.pixmaps.push_back(0);
            pool.Reserve(choice->Slot);
        }
        for (std::size_t slot = 0; slot < server.pixmaps.size(); ++slot) pool.Release(slot);
        server.pixmaps[0] = first;
        const std::uint64_t drawing = pool.Drawn(0);
        drawings[drawing] = first;
        for (std::size_t slot = 1; slot < server.pixmaps.size(); ++slot) {
            server.pixmaps[slot] = first;
            pool.Set_Drawing(slot, drawing);
        }
        server.screen = first;
    }
    std::optional<std::size_t> Holding(int screen) const {
        for (std::size_t slot = 0; slot < server.pixmaps.size(); ++slot)
            if (const auto d = drawings.find(pool.Drawing(slot));
                d != drawings.end() && d->second == screen)
                return slot;
        return std::nullopt;
    }
    std::optional<std::size_t> Free() {
        const auto choice = pool.For_Drawing();
        if (!choice || choice->Make) return std::nullopt;
        return choice->Slot;
    }
    struct Frame {
        std::size_t slot;
        std::uint32_t serial;
        int screen;
    };
    // Presents the pixmap (copied first into a free one where the server still has it).
    std::optional<Frame> Present_From(std::size_t slot, int screen, int held, bool lost) {
        if (pool.Busy(slot)) {
            const auto copy = Free();
            if (!copy) return std::nullopt;
            server.pixmaps[*copy] = server.pixmaps[slot];
            pool.Set_Drawing(*copy, pool.Drawing(slot));
            slot = *copy;
        }
        pool.Sent(slot, ++serial);
        pool.Reserve(slot);
        server.Present(slot, serial, held, lost);
        return Frame{slot, serial, screen};
    }
    std::optional<Frame> Present(int screen, int held = 0, bool lost = false) {
        as_it_stands = screen;
        std::optional<std::size_t> slot = Holding(screen);
        if (!slot) {
            slot = Free();
            if (!slot) return std::nullopt;
            server.pixmaps[*slot] = screen;
            drawings[pool.Drawn(*slot)] = screen;
        }
        return Present_From(*slot, screen, held, lost);
    }
    std::map<std::uint32_t, int> completed;  // by presentation: the tick its completion came
    // A refresh; the presentations it completed.
    std::vector<std::uint32_t> Refresh() {
        const Pixmap_Server::Reports reports = server.Refresh();
        for (const auto& idle : reports.idle) pool.Idle(idle.slot, idle.serial);
        for (const std::uint32_t s : reports.completed) completed[s] = 2 * server.refresh;
        return reports.completed;
    }
    // The window changed, and the display heard of it.
    void Window_Changed() {
        server.Unflip();
        painted.Window_Changed(2 * Tick_Us);
    }
    // Refreshes until the frame is shown (at most 20): the screen the participant saw.
    std::optional<int> Until_Shown(const Frame& frame) {
        for (int k = 0; k < 20 && !server.shown.contains(frame.serial); ++k) Refresh();
        const auto shown = server.shown.find(frame.serial);
        if (shown == server.shown.end()) return std::nullopt;
        return shown->second;
    }
    // The frame was reported: Qt paints the window where the screen as it stands differs.
    void Reported(const Frame& frame) {
        pool.Release(frame.slot);
        pool.Window_Drawn_On(server.kind == Kind::Copies);
        if (server.Window_Holds() != as_it_stands) server.Draw_Onto_Window(as_it_stands);
    }
    // The frame was failed (its flip held up past the bound, or dropped), a later frame pending
    // or not: shown another way. The screen put on for it and its onset (a tick).
    struct Shown_Failed {
        std::optional<int> screen;
        int onset = 0;
    };
    // The onset of a failed frame painted now, as the display takes it (Painted_Frames): the
    // server's next reports, at 60 Hz, until the frame's wait is over.
    static constexpr std::int64_t Tick_Us = 8'333;
    Painted_Frames painted;
    int Painted_Onset(Failed_Way way, const Frame& frame) {
        const int painted_at = server.Tick();
        if (!painted.Paint(way, {frame.serial, 0, 0, painted_at * Tick_Us, nullptr}))
            return painted_at;
        std::vector<Painted_Frames::Taken> taken;
        for (int k = 0; k < 20 && taken.empty(); ++k) {
            for (const std::uint32_t s : Refresh()) {
                Present_Report report;
                report.Frame = s;
                report.Onset_Us = completed[s] * Tick_Us;
                for (Painted_Frames::Taken& t : painted.Report(report)) taken.push_back(t);
            }
            for (Painted_Frames::Taken& t : painted.Expired(server.Tick() * Tick_Us))
                taken.push_back(t);
        }
        EXPECT_EQ(taken.size(), 1u) << "the painted frame's wait never ended";
        if (taken.empty() || !taken.front().Shown_Us) return painted_at;
        return static_cast<int>(*taken.front().Shown_Us / Tick_Us);
    }
    Shown_Failed Failed(const Frame& frame, bool later_pending = false) {
        Shown_Failed saw;
        const Failed_Way way = Way_To_Show_Failed({.Server_Copies = server.kind == Kind::Copies,
                                                   .Pixmap_Kept = true,
                                                   .Later_Frame_Pending = later_pending});
        switch (way) {
            case Failed_Way::Copy_Onto_Window:
                pool.Window_Drawn_On(server.kind == Kind::Copies);
                server.Copy_Onto_Window(frame.slot);
                saw = {server.Window_Holds(), server.Tick()};
                break;
            case Failed_Way::Present_Again:
                if (const auto again = Present_From(frame.slot, frame.screen, 0, false)) {
                    saw.screen = Until_Shown(*again);
                    saw.onset = completed[again->serial];
                    pool.Release(again->slot);
                }
                break;
            case Failed_Way::Paint_And_Await_Flip:
            case Failed_Way::Paint_As_It_Stands:
                pool.Window_Drawn_On(server.kind == Kind::Copies);
                server.Draw_Onto_Window(as_it_stands);
                saw = {as_it_stands, server.Tick()};
                saw.onset = Painted_Onset(way, frame);
                break;
        }
        Reported(frame);
        return saw;
    }
};

// A frame failed while the window is flipped (the GPU busy with other work holds its flip up
// past the bound, or the server drops it), then trials: each trial's screens are what the
// participant sees, and the failed frame's own screen too. A failed frame copied onto the window
// would go into the pixmap on the screen, torn, and that pixmap, taken as holding its own earlier
// drawing, would later be shown for that drawing's screen with the failed frame's in it. Qt's
// painting goes into the pixmap on the screen too: a change it paints over a flipped frame is no
// part of the drawing that pixmap is taken to hold.
TEST(Present_Pixmaps, AfterAFrameFailedOnAFlippedWindowEveryScreenIsTheOneTheDataSays) {
    constexpr int Instructions = 1, Blank = 2, Too_Slow = 3, Counter = 4;
    const auto stimulus = [](int trial) { return 10 + trial; };
    struct Flip_Case {
        const char* what;
        Kind kind;
        bool message_fails;            // else the second trial's stimulus
        int held;                      // refreshes its flip is held up (after it is failed)
        bool lost;                     // dropped
        bool painted_change;           // Qt paints a change over the blank of the first trial
        bool window_changed;           // the window changes after the failed frame
        bool later_pending = false;    // the too-slow message presented before the frame fails
        bool changed_pending = false;  // the window changes while its flip is pending, unpainted
    };
    const Flip_Case cases[] = {
        {"flips: the message's flip held up past the bound", Kind::Flips, true, 12, false, false,
         false},
        {"flips: the message dropped", Kind::Flips, true, 0, true, false, false},
        {"flips: a stimulus's flip held up past the bound", Kind::Flips, false, 12, false, false,
         false},
        {"flips: a stimulus dropped", Kind::Flips, false, 0, true, false, false},
        {"flips: Qt paints a change over a flipped blank", Kind::Flips, true, 0, true, true, false},
        {"flips: the message dropped, then the window changes", Kind::Flips, true, 0, true, false,
         true},
        {"flips: a stimulus's flip held up, the message after it pending, the stimulus painted",
         Kind::Flips, false, 6, false, false, false, true},
        {"flips: a stimulus's flip held up, the message pending, the window changes, then painted",
         Kind::Flips, false, 6, false, false, false, true, true},
        {"copies: the message dropped", Kind::Copies, true, 0, true, false, false},
        {"copies: a stimulus dropped", Kind::Copies, false, 0, true, false, false},
    };
    for (const Flip_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pixmap_Server server(c.kind);
        Program program(server, Instructions);
        int trial = 0;
        // A trial: its stimulus, then the blank its answer leaves, then (where the message is to
        // fail) the too-slow message; the stimulus or the message is the frame that fails.
        const auto run_trial = [&](bool stimulus_fails, bool message_fails) {
            ++trial;
            SCOPED_TRACE("trial " + std::to_string(trial));
            const int screens[] = {stimulus(trial), Blank, Too_Slow};
            for (std::size_t k = 0; k < (message_fails ? 3u : 2u); ++k) {
                const bool fails = (k == 0 && stimulus_fails) || (k == 2 && message_fails);
                const auto frame = program.Present(screens[k], fails ? c.held : 0, fails && c.lost);
                ASSERT_TRUE(frame) << "no pixmap free";
                if (fails) {
                    const bool later = c.later_pending;
                    const auto next = later ? program.Present(Too_Slow) : std::nullopt;
                    ASSERT_EQ(later, next.has_value()) << "no pixmap free";
                    // Failed while the server holds it: shown another way, never stamped before
                    // the screen put on for it was on the screen.
                    for (int r = 0; r < 2; ++r) program.Refresh();
                    if (c.changed_pending) program.Window_Changed();
                    server.Watch();
                    const Program::Shown_Failed saw = program.Failed(*frame, later);
                    EXPECT_EQ(saw.screen, later ? Too_Slow : screens[k]) << "the failed frame";
                    for (int r = 0; r < 20 && saw.screen && !server.seen_at.contains(*saw.screen);
                         ++r)
                        program.Refresh();
                    ASSERT_TRUE(saw.screen && server.seen_at.contains(*saw.screen))
                        << "the failed frame's screen never shown";
                    EXPECT_GE(saw.onset, server.seen_at[*saw.screen]) << "stamped before shown";
                    if (!later) continue;
                    EXPECT_EQ(program.Until_Shown(*next), Too_Slow) << "the frame after it";
                    program.Reported(*next);
                    continue;
                }
                EXPECT_EQ(program.Until_Shown(*frame), screens[k]) << "screen " << k;
                program.Reported(*frame);
                if (k == 1 && c.painted_change && trial == 1) {
                    program.as_it_stands = Counter;
                    program.Reported(*frame);
                }
            }
        };
        run_trial(false, false);
        run_trial(!c.message_fails, c.message_fails);
        if (c.window_changed) {
            program.Window_Changed();
            program.Refresh();
        }
        for (int k = 0; k < 3; ++k) run_trial(false, false);
        EXPECT_EQ(server.copies_onto_program_pixmap, 0) << "a core copy onto a flipped window";
    }
}

}  // namespace
}  // namespace kolt
