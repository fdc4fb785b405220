/*
 * Plays a title animation driven by tables and closes on a released key or a click on the picture
 * button. Load sets the clock to zero and starts the first two steps; from then on On_Tick_Timer
 * turns elapsed time into ticks, Tick hands the running steps to Step, and Move shifts the
 * controls and starts the steps that follow. The pauses and the picture turns have timers in
 * paced_ instead, which call Step directly. Running, Start and Stop hide that difference by
 * looking for a timer first. Close stops both kinds before it calls the handler.
 */
#include "screens/start_screen.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kolt {
namespace {

constexpr std::int32_t Dark_Red = 0x800000;

// A stalled program catches up at most a second of ticks, not minutes of them.
constexpr std::int64_t Most_Ticks_Caught_Up = Start_Screen::Ticks_Per_Second;

using enum Start_Step;
using namespace Start_Controls;

// The steps count up from 0 without gaps, so a step's value is its place in running_, paced_ and
// edges_. A new step needs Start_Step_Count raised with it, or its index falls outside these
// arrays.
std::size_t Index(Start_Step step) {
    return static_cast<std::size_t>(step);
}

// The pauses, which have a timer of their own, and the step each one starts when it is over.
struct Pause {
    Start_Step Step;
    int Interval_Ms;
    Start_Step Then;
};
constexpr Pause Pauses[] = {
    {Pause_After_Words, 2000, Fourth_Word_Drops_Out},
    {Pause_After_Texts, 2000, Picture_Frame_Grows},
};
// The two pictures take turns at their own pace.
constexpr int Picture_Change_Ms = 5000;

}  // namespace

// Edge and the types after it stand outside the unnamed namespace because Start_Move is declared
// in the header as a type of kolt; defined in an unnamed namespace it would be a different type
// from the one Start_Screen::Move takes. None marks a second edge that is not used.
enum class Edge { None, Left, Top, Width, Height };

// When a moving step ends.
enum class Move_End {
    // The limit itself is not yet past: First_Word_Drops_In goes from -2000 by 100 with the limit
    // 360, so it ends on its 24th tick at 400 and stays there.
    Past_Limit,      // at its first value past the limit, which is still shown
    // Caption_Panel_Slides_In reaches 120 on its 106th tick, goes to 140 on the 107th and is put
    // back to 120 as it ends.
    Held_At_Limit,   // at its first value past the limit, which is shown as the limit itself
    // Top_Banner_Scrolls is at 15500 after 350 ticks; the next one would make 15550, so the edge
    // goes to -2000 instead.
    Wraps,           // never: past the limit the edge starts again from Wrap_To
    // An edge that is there first waits for the other: the emblem panel has its width of 3970
    // after 200 ticks and its height of 4440 after 223, when the step ends. By has to be positive
    // here, since an edge is moved only while it is below its limit.
    Both_At_Limits,  // each of two edges grows up to its limit; ends when both are there
};

struct Edge_Move {
    Edge Moved = Edge::None;
    // This value is never shown, since the control is first placed after one move: a height from
    // -10 by 10 is first seen as 0.
    int From = 0;  // before the first tick's move
    int By = 0;    // at every tick
    int Limit = 0;
};

// A step that moves an edge (or two) of a control (or two) by a fixed amount at every tick and
// shows the control. When it ends, it starts the steps that follow it.
struct Start_Move {
    // The table below names its fields, and C++ wants such initialisers in the order of
    // declaration, so moving a field here means reordering the rows that use it.
    Start_Step Step;
    const char* Control;
    const char* Also_Control = nullptr;  // moved with it the same way
    Edge_Move First;
    Edge_Move Second = {};
    Move_End End = Move_End::Past_Limit;
    int Wrap_To = 0;
    // Empty places are skipped, so a step may start up to three others, or none.
    std::array<std::optional<Start_Step>, 3> Then = {};
};

namespace {

// An edge's move reads {edge, from, by, limit}.
constexpr Start_Move Moves[] = {
    // The four words of the title come in from four sides, one after the other.
    {.Step = First_Word_Drops_In,
     .Control = First_Word,
     .First = {Edge::Top, -2000, 100, 360},
     .Then = {Second_Word_Slides_In}},
    {.Step = Second_Word_Slides_In,
     .Control = Second_Word,
     .First = {Edge::Left, -6000, 150, 6120},
     .Then = {Third_Word_Slides_In}},
    {.Step = Third_Word_Slides_In,
     .Control = Third_Word,
     .First = {Edge::Left, 15000, -150, 5280},
     .Then = {Fourth_Word_Rises_In}},
    {.Step = Fourth_Word_Rises_In,
     .Control = Fourth_Word,
     .First = {Edge::Top, 12000, -100, 7400},
     .Then = {Pause_After_Words, Picture_Button_Grows}},
    // After the pause they drop out, the fourth first.
    {.Step = Fourth_Word_Drops_Out,
     .Control = Fourth_Word,
     .First = {Edge::Top, 7400, 100, 12000},
     .Then = {Third_Word_Drops_Out}},
    {.Step = Third_Word_Drops_Out,
     .Control = Third_Word,
     .First = {Edge::Top, 4920, 100, 12000},
     .Then = {Second_Word_Drops_Out}},
    {.Step = Second_Word_Drops_Out,
     .Control = Second_Word,
     .First = {Edge::Top, 2760, 100, 12000},
     .Then = {First_Word_Drops_Out}},
    {.Step = First_Word_Drops_Out,
     .Control = First_Word,
     .First = {Edge::Top, 360, 100, 12000},
     .Then = {Top_Banner_Scrolls, Bottom_Banner_Scrolls, Title_Line_Slides_Down}},
    // The banners scroll for as long as the screen is up, the top one right, the bottom one left.
    {.Step = Top_Banner_Scrolls,
     .Control = Top_Banner,
     .First = {Edge::Left, -2000, 50, 15500},
     .End = Move_End::Wraps,
     .Wrap_To = -2000},
    {.Step = Bottom_Banner_Scrolls,
     .Control = Bottom_Banner,
     .First = {Edge::Left, 15900, -50, -2000},
     .End = Move_End::Wraps,
     .Wrap_To = 15500},
    // The emblem panel grows from the load on.
    {.Step = Emblem_Panel_Grows,
     .Control = Emblem_Panel,
     .First = {Edge::Width, -20, 20, 3970},
     .Second = {Edge::Height, -20, 20, 4440},
     .End = Move_End::Both_At_Limits},
    // The title line slides down, then the three text panels unroll one after the other.
    {.Step = Title_Line_Slides_Down,
     .Control = Title_Line,
     .First = {Edge::Top, -1020, 20, 600},
     .Then = {Welcome_Text_Unrolls}},
    {.Step = Welcome_Text_Unrolls,
     .Control = Welcome_Text,
     .First = {Edge::Height, -10, 10, 2055},
     .Then = {Notice_Text_Unrolls}},
    {.Step = Notice_Text_Unrolls,
     .Control = Notice_Text,
     .First = {Edge::Height, -10, 10, 550},
     .Then = {Note_Text_Unrolls}},
    {.Step = Note_Text_Unrolls,
     .Control = Note_Text,
     .First = {Edge::Height, -10, 10, 800},
     .Then = {Pause_After_Texts}},
    // The picture button grows once the title's words are in place.
    {.Step = Picture_Button_Grows,
     .Control = Picture_Button,
     .First = {Edge::Width, 0, 25, 2175},
     .Second = {Edge::Height, 0, 20, 1695},
     .End = Move_End::Both_At_Limits},
    // After the second pause: the picture frame grows, the side bars rise, the captions come in.
    {.Step = Picture_Frame_Grows,
     .Control = Picture_Frame,
     .First = {Edge::Width, 0, 32, 8895},
     .Second = {Edge::Height, 0, 20, 5655},
     .End = Move_End::Both_At_Limits,
     .Then = {Side_Bars_Rise}},
    {.Step = Side_Bars_Rise,
     .Control = Left_Side_Bar,
     .Also_Control = Right_Side_Bar,
     .First = {Edge::Top, 14520, -20, 5280},
     .Then = {Pictures_Take_Turns, Caption_Panel_Slides_In}},
    {.Step = Caption_Panel_Slides_In,
     .Control = Caption_Panel,
     .First = {Edge::Left, -2000, 20, 120},
     .End = Move_End::Held_At_Limit},
};

// Gives null for the two pauses and Pictures_Take_Turns, which have no row in the table. The
// pointer stays valid for the whole run, as the table is a constant of the file.
const Start_Move* Move_Of(Start_Step step) {
    for (const Start_Move& move : Moves)
        if (move.Step == step) return &move;
    return nullptr;
}

// Returns a reference into the rectangle, so that assigning to the result moves the control. None
// would end up at Height, which is why Move tests the second edge for None before it calls this.
int& Edge_Of(Twips_Rect& place, Edge edge) {
    switch (edge) {
        case Edge::Left:
            return place.Left;
        case Edge::Top:
            return place.Top;
        case Edge::Width:
            return place.Width;
        default:
            return place.Height;
    }
}

}  // namespace

Start_Screen::Start_Screen(Experiment& experiment, std::string picture_folder)
    : Screen("Form2", Colour::Dark_Blue),
      experiment_(experiment),
      picture_folder_(std::move(picture_folder)) {
    // An empty folder gives the bare file name; joined with a slash it would become a path from
    // the root. With the folder "art" the emblem is "art/start_emblem.png".
    const auto picture = [&](const char* file) {
        return picture_folder_.empty() ? std::string(file) : picture_folder_ + "/" + file;
    };
    // This and the helpers below return the added control by reference, so each can set what its
    // kind needs and the caller can still change the rest, such as Visible.
    const auto add = [&](const char* name, Control_Kind kind, const char* container,
                         Twips_Rect place, std::string text = {}) -> Control& {
        return Add(Make_Control(name, kind, place, std::move(text), container));
    };
    const auto label = [&](const char* name, const char* container, Twips_Rect place,
                           std::string text, Font font, std::int32_t fore,
                           std::int32_t back) -> Control& {
        Control& c = add(name, Control_Kind::Label, container, place, std::move(text));
        c.Text_Font = std::move(font);
        c.Fore_Colour = fore;
        c.Back_Colour = back;
        return c;
    };
    const auto image = [&](const char* name, const char* container, Twips_Rect place,
                           const char* file) -> Control& {
        Control& c = add(name, Control_Kind::Picture_Box, container, place);
        c.Picture_Path = picture(file);
        c.Stretch = true;
        return c;
    };
    // These panels start hidden at their full height; the unrolling step shows them and sets the
    // height from 0 upwards.
    const auto panel_text = [&](const char* name, Twips_Rect place, std::string text) -> Control& {
        Control& c = label(name, "", place, std::move(text), {"Arial", 9.75, false}, Colour::Black,
                           Colour::Light_Blue);
        c.Align = Text_Align::Centre;
        c.Bordered = true;
        c.Visible = false;
        return c;
    };
    const Font title_font{"Arial", 72, true};
    const Font banner_font{"Arial", 27.75, true};
    const Font caption_font{"Arial", 12, true, true};

    // The four words of the title; hidden until their step shows them.
    label(First_Word, "", {6960, 360, 5415, 2175}, "Kinetic", title_font, Colour::White,
          Colour::Dark_Blue);
    label(Second_Word, "", {6120, 2760, 6975, 1815}, "Object", title_font, Colour::White,
          Colour::Dark_Blue);
    label(Third_Word, "", {5280, 4920, 8535, 2055}, "Linking", title_font, Colour::White,
          Colour::Dark_Blue);
    label(Fourth_Word, "", {6000, 7200, 7215, 2175}, "Test", title_font, Colour::White,
          Colour::Dark_Blue);
    label(Top_Banner, "", {120, 0, 1335, 615}, "KOLT ", banner_font, Colour::White,
          Colour::Dark_Blue)
        .Visible = false;
    label(Bottom_Banner, "", {14040, 10920, 1335, 615}, "KOLT", banner_font, Colour::White,
          Colour::Dark_Blue)
        .Visible = false;
    for (const char* word :
         {First_Word, Second_Word, Third_Word, Fourth_Word, Top_Banner, Bottom_Banner})
        (*this)[word].Word_Wrap = false;

    // The emblem panel (an emblem drawn for the program and a one-line credit).
    Control& panel = add(Emblem_Panel, Control_Kind::Frame, "", {120, 600, 3975, 4455});
    // Hiding the frame is enough until Emblem_Panel_Grows shows it; the image and the credit name
    // it as their container and are not hidden themselves.
    panel.Back_Colour = Colour::White;
    panel.Visible = false;
    image("Image5", Emblem_Panel, {240, 240, 3495, 3435}, "start_emblem.png");
    {
        Control& c =
            label("Label6", Emblem_Panel, {120, 3840, 3735, 375}, "Kinetic Object Linking Test",
                  {"Arial", 9, true}, Colour::Black, Colour::Light_Blue);
        c.Align = Text_Align::Centre;
        c.Bordered = true;
    }

    {
        Control& c = label(Title_Line, "", {4320, 600, 10815, 615}, "KOLT 2012",
                           {"Arial", 21.75, true}, Dark_Red, Colour::Light_Blue);
        c.Align = Text_Align::Centre;
        c.Bordered = true;
        c.Visible = false;
    }
    panel_text(Welcome_Text, {4320, 1320, 10815, 2055},
               "Welcome to the KOLT program.\n\nOn the next screen you enter the stimuli and "
               "settings of your "
               "experiment, or load them from a settings file. Enter 'sample' in the file box and "
               "click \"Load "
               "File\" to see a complete example.\n\nPress any key, or click the picture button, "
               "to go on.");
    panel_text(
        Notice_Text, {4320, 3480, 10815, 615},
        "IMPORTANT: Before using this program you must insure that the key repeat function on your "
        "computer(s) is turned off -- you can do this in the accessibility options in the control "
        "panel.  "
        "Also, please set windows colour scheme to default.");
    panel_text(Note_Text, {4320, 4200, 10815, 855},
               "Before a participant sees a new experiment, run it through once yourself: check "
               "the stimuli, the "
               "criteria and the data files it writes in the working folder.");

    {
        // The size given here is replaced when Picture_Button_Grows first moves the button; only
        // its left and top stay as set here. The same holds for the other controls: a step
        // overwrites just the edges it names.
        Control& c = add(Picture_Button, Control_Kind::Picture_Button, "", {120, 5280, 2175, 1695});
        c.Picture_Path = picture("start_button.png");
        c.Visible = false;
    }

    const auto picture_frame = [&](const char* name, Twips_Rect place, const char* caption) {
        Control& c = add(name, Control_Kind::Frame, "", place, caption);
        c.Back_Colour = Colour::White;
        c.Text_Font = caption_font;
        c.Bordered = true;
        c.Visible = false;
    };
    picture_frame(Picture_Frame, {4320, 5280, 8895, 5655}, "Pictures");
    // Both pictures have the same place in the frame, so just one may be visible at a time. The
    // first is on view until the turns begin to switch them.
    image(First_Picture, Picture_Frame, {240, 360, 8415, 5055}, "start_picture_1.png");
    image(Second_Picture, Picture_Frame, {240, 360, 8415, 5055}, "start_picture_2.png").Visible =
        false;
    picture_frame(Left_Side_Bar, {2520, 5280, 1575, 5655}, "Forms");
    image("Image2", Left_Side_Bar, {120, 240, 1320, 5250}, "start_column_left.png");
    picture_frame(Right_Side_Bar, {13440, 5280, 1695, 5655}, "Colours");
    image("Image3", Right_Side_Bar, {120, 240, 1440, 5250}, "start_column_right.png");

    Control& captions = add(Caption_Panel, Control_Kind::Frame, "", {120, 7080, 2175, 3855});
    captions.Back_Colour = Colour::Light_Blue;
    captions.Bordered = true;
    captions.Visible = false;
    label("Label12", Caption_Panel, {120, 240, 1935, 3615},
          "The pictures: two drawn landscapes take turns in the large frame; beside it stand two "
          "columns of "
          "shapes and colours. All pictures on this screen were drawn for the program.",
          {"Arial", 6.75, false}, Colour::Black, Colour::Light_Blue);

    tick_timer_ = experiment_.Outside.Timers.Create_Timer();
    tick_timer_->On_Fire([this] { On_Tick_Timer(); });
    // Only the steps passed to this get a timer; the other entries of paced_ stay null, and that
    // is how Running, Start and Stop tell the two kinds apart. The timers are not enabled here but
    // by Start. The step is captured by value because the callback runs long after this function
    // has returned.
    const auto paced = [this](Start_Step step, int interval) {
        auto& timer = paced_[Index(step)];
        timer = experiment_.Outside.Timers.Create_Timer();
        timer->Set_Interval(interval);
        timer->On_Fire([this, step] { Step(step); });
    };
    for (const Pause& pause : Pauses) paced(pause.Step, pause.Interval_Ms);
    paced(Pictures_Take_Turns, Picture_Change_Ms);
}

Start_Screen::~Start_Screen() = default;

// The clock's start and the tick count have to be set before Schedule_Next_Tick, which works out
// the first wait from them. The words and banners are hidden again because each is shown by the
// first move of its step.
void Start_Screen::Load() {
    picture_counter_ = 0;
    for (const char* word :
         {First_Word, Second_Word, Third_Word, Fourth_Word, Top_Banner, Bottom_Banner})
        (*this)[word].Visible = false;

    tick_start_ms_ = experiment_.Outside.Ticks.Now_Ms();
    ticks_done_ = 0;
    Schedule_Next_Tick();
    tick_timer_->Set_Enabled(true);
    Start(First_Word_Drops_In);
    Start(Emblem_Panel_Grows);
}

bool Start_Screen::Running(Start_Step step) const {
    // For a step with a timer the timer alone knows; its entry in running_ stays false, which also
    // keeps Tick from running it.
    if (const auto& timer = paced_[Index(step)]) return timer->Enabled();
    return running_[Index(step)];
}

// A moving step goes back to its From values, so starting it again plays it from the beginning.
// Its control is not touched until the next tick moves it.
void Start_Screen::Start(Start_Step step) {
    if (const auto& timer = paced_[Index(step)]) {
        timer->Set_Enabled(true);
        return;
    }
    if (const Start_Move* move = Move_Of(step))
        edges_[Index(step)] = {move->First.From, move->Second.From};
    running_[Index(step)] = true;
}

void Start_Screen::Stop(Start_Step step) {
    if (const auto& timer = paced_[Index(step)])
        timer->Set_Enabled(false);
    else
        running_[Index(step)] = false;
}

// The wait is counted from the start of the clock and not from the last tick, so delays don't add
// up: if tick 1, due at 16 ms, is handled at 20 ms, tick 2 is still due at 32 ms and the wait is
// 12 ms. A tick already overdue gives zero or less, which is raised to 1 ms.
void Start_Screen::Schedule_Next_Tick() {
    const std::int64_t due = tick_start_ms_ + Tick_Time_Ms(ticks_done_ + 1);
    const std::int64_t wait = due - experiment_.Outside.Ticks.Now_Ms();
    tick_timer_->Set_Interval(static_cast<int>(std::max<std::int64_t>(1, wait)));
}

void Start_Screen::On_Tick_Timer() {
    const std::int64_t elapsed = experiment_.Outside.Ticks.Now_Ms() - tick_start_ms_;
    // Rounds down, while Tick_Time_Ms rounds up, so the two agree: at 15 ms no tick is due, and at
    // 16 ms, the time given for tick 1, one is.
    const std::int64_t due = elapsed * Ticks_Per_Second / 1000;
    // Ticks beyond the last second are counted as done without being run. After a stall of 10000
    // ms from the start, 640 are due; the count jumps to 576 and the loop runs 64, so the
    // animation goes on from where it stood instead of leaping ahead.
    if (due - ticks_done_ > Most_Ticks_Caught_Up) ticks_done_ = due - Most_Ticks_Caught_Up;
    while (ticks_done_ < due) {
        ++ticks_done_;
        Tick();
        // Once the screen is closed, neither the remaining ticks nor a new wait may follow.
        if (closed_) return;
    }
    Schedule_Next_Tick();
}

void Start_Screen::Tick() {
    // A step started during this tick has its first event at the next one.
    const auto running = running_;
    // The copy matters because a follower has a higher index: when First_Word_Drops_In ends,
    // Second_Word_Slides_In comes next in this same loop and would otherwise move at once. The
    // second test leaves out a step that was stopped earlier in the tick.
    for (std::size_t step = 0; step < Start_Step_Count; ++step)
        if (running[step] && running_[step]) Step(static_cast<Start_Step>(step));
}

// Called by Tick for the moving steps and by their own timers for the rest.
void Start_Screen::Step(Start_Step step) {
    if (step == Pictures_Take_Turns) {
        // Load leaves the counter at 0, so it runs 1, 2, 1, 2. The first event makes it 1 and
        // keeps the first picture, so the second one appears only at the second event, 10 seconds
        // after the turns began.
        ++picture_counter_;
        if (picture_counter_ == 3) picture_counter_ = 1;
        (*this)[First_Picture].Visible = picture_counter_ == 1;
        (*this)[Second_Picture].Visible = picture_counter_ == 2;
        return;
    }
    for (const Pause& pause : Pauses) {
        if (pause.Step != step) continue;
        // The pause has to be stopped before its follower starts; a timer left enabled could fire
        // again and send that step back to its beginning.
        Stop(step);
        Start(pause.Then);
        return;
    }
    if (const Start_Move* move = Move_Of(step)) Move(*move);
}

void Start_Screen::Move(const Start_Move& move) {
    // The positions are kept here and not read back from the controls, so two controls moved by
    // one step share the same value.
    auto& at = edges_[Index(move.Step)];
    bool ended = false;
    if (move.End == Move_End::Both_At_Limits) {
        // The last move is cut to the limit: the picture button's height goes up by 20 to 1680 and
        // then to 1695, not 1700.
        for (const auto& [value, edge] :
             {std::pair{&at[0], &move.First}, std::pair{&at[1], &move.Second}})
            if (*value < edge->Limit) *value = std::min(*value + edge->By, edge->Limit);
        ended = at[0] == move.First.Limit && at[1] == move.Second.Limit;
    } else {
        at[0] += move.First.By;
        // The sign of By tells which side of the limit is past it. Fourth_Word_Rises_In, going by
        // -100 towards 7400, is past it at 7300.
        const bool past = move.First.By > 0 ? at[0] > move.First.Limit : at[0] < move.First.Limit;
        if (past && move.End == Move_End::Wraps) {
            at[0] = move.Wrap_To;
        } else if (past) {
            if (move.End == Move_End::Held_At_Limit) at[0] = move.First.Limit;
            ended = true;
        }
    }
    for (const char* name : {move.Control, move.Also_Control}) {
        if (!name) continue;
        Control& control = (*this)[name];
        // The first move is what brings a hidden control into view, so no step needs an event of
        // its own for showing it.
        control.Visible = true;
        Edge_Of(control.Place, move.First.Moved) = at[0];
        if (move.Second.Moved != Edge::None) Edge_Of(control.Place, move.Second.Moved) = at[1];
    }
    if (!ended) return;
    // Stopped before its followers start, and only after the final position has been given to the
    // controls above.
    Stop(move.Step);
    for (const auto& next : move.Then)
        if (next) Start(*next);
}

// Any key will do, at any point of the animation, so the event is not looked at.
void Start_Screen::Key_Release(const Key_Event& key) {
    (void)key;
    Close();
}

void Start_Screen::Click(const std::string& name) {
    // The button counts only after Picture_Button_Grows has shown it.
    if (name == Picture_Button && (*this)[name].Visible) Close();
}

void Start_Screen::Close() {
    if (closed_) return;
    // Set before the handler runs, so a second key or click that arrives meanwhile returns at the
    // top and the handler is not called twice.
    closed_ = true;
    // The screen's timers stop with it.
    tick_timer_->Set_Enabled(false);
    for (auto& timer : paced_)
        if (timer) timer->Set_Enabled(false);
    // With the timers off and no step marked as running, nothing moves any more when the handler
    // is called, which is why it comes last.
    running_.fill(false);
    if (on_closed_) on_closed_();
}

}  // namespace kolt
