/*
 * Runs the opening animation as a set of numbered steps, each moving or revealing controls that
 * the constructor has placed. Load resets the counters and starts steps 1 and 14; from then on a
 * finishing step stops itself and starts its successors. The moving steps are flags in running_,
 * advanced by one shared tick timer, while steps 5, 20 and 23 have a timer each in paced_; both
 * kinds end up in Step. Steps 12, 13 and 23 have no end of their own and run until Close, which
 * stops everything and then calls the handler.
 */
#include "setup/start_screen.h"

#include <algorithm>

namespace kolt {
namespace {

constexpr std::int32_t Dark_Red = 0x800000;

// The timers with an interval of their own: two pauses and the picture change.
constexpr int Pause_After_Words_Ms = 2000;  // Timer5
constexpr int Pause_After_Texts_Ms = 2000;  // Timer20
constexpr int Picture_Change_Ms = 5000;     // Timer23
// A stalled program catches up at most a second of ticks, not minutes of them.
constexpr std::int64_t Most_Ticks_Caught_Up = Start_Screen::Ticks_Per_Second;

}  // namespace

Start_Screen::Start_Screen(Experiment& experiment, std::string picture_folder)
    : Screen("Form2", Colour::Dark_Blue),
      experiment_(experiment),
      picture_folder_(std::move(picture_folder)) {
    // Reads the member picture_folder_, since the parameter of nearly the same name has been moved
    // from by now. Without the test an empty folder would give "/start_emblem.png", a path from
    // the root of the file system.
    const auto picture = [&](const char* file) {
        return picture_folder_.empty() ? std::string(file) : picture_folder_ + "/" + file;
    };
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
    label("Label1", "", {6960, 360, 5415, 2175}, "Kinetic", title_font, Colour::White,
          Colour::Dark_Blue);
    // The place holds left, top, width and height. The coordinate that a step animates is
    // overwritten, the others stay: step 2 moves this word's left and leaves it at 6150 rather
    // than 6120, while its top stays at 2760.
    label("Label2", "", {6120, 2760, 6975, 1815}, "Object", title_font, Colour::White,
          Colour::Dark_Blue);
    label("Label3", "", {5280, 4920, 8535, 2055}, "Linking", title_font, Colour::White,
          Colour::Dark_Blue);
    label("Label4", "", {6000, 7200, 7215, 2175}, "Test", title_font, Colour::White,
          Colour::Dark_Blue);
    label("Label5", "", {120, 0, 1335, 615}, "KOLT ", banner_font, Colour::White, Colour::Dark_Blue)
        .Visible = false;
    label("Label7", "", {14040, 10920, 1335, 615}, "KOLT", banner_font, Colour::White,
          Colour::Dark_Blue)
        .Visible = false;
    for (const char* word : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label7"})
        (*this)[word].Word_Wrap = false;

    // The emblem panel (an emblem drawn for the program and a one-line credit).
    Control& panel = add("Frame1", Control_Kind::Frame, "", {120, 600, 3975, 4455});
    panel.Back_Colour = Colour::White;
    panel.Visible = false;
    image("Image5", "Frame1", {240, 240, 3495, 3435}, "start_emblem.png");
    {
        Control& c =
            label("Label6", "Frame1", {120, 3840, 3735, 375}, "Kinetic Object Linking Test",
                  {"Arial", 9, true}, Colour::Black, Colour::Light_Blue);
        c.Align = Text_Align::Centre;
        c.Bordered = true;
    }

    {
        Control& c = label("Label8", "", {4320, 600, 10815, 615}, "KOLT 2012",
                           {"Arial", 21.75, true}, Dark_Red, Colour::Light_Blue);
        c.Align = Text_Align::Centre;
        c.Bordered = true;
        c.Visible = false;
    }
    panel_text("Label9", {4320, 1320, 10815, 2055},
               "Welcome to the KOLT program.\n\nOn the next screen you enter the stimuli and "
               "settings of your "
               "experiment, or load them from a settings file. Enter 'sample' in the file box and "
               "click \"Load "
               "File\" to see a complete example.\n\nPress any key, or click the picture button, "
               "to go on.");
    panel_text(
        "Label10", {4320, 3480, 10815, 615},
        "IMPORTANT: Before using this program you must insure that the key repeat function on your "
        "computer(s) is turned off -- you can do this in the accessibility options in the control "
        "panel.  "
        "Also, please set windows colour scheme to default.");
    panel_text("Label11", {4320, 4200, 10815, 855},
               "Before a participant sees a new experiment, run it through once yourself: check "
               "the stimuli, the "
               "criteria and the data files it writes in the working folder.");

    {
        // Step 19 grows the button from nothing to this same 2175 by 1695, with the numbers
        // written out again there, so a new size has to be changed in both places.
        Control& c = add("Command1", Control_Kind::Picture_Button, "", {120, 5280, 2175, 1695});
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
    // Step 21 repeats this width and height as its limits, and step 22 brings the two side frames
    // up to about this frame's top of 5280.
    picture_frame("Frame2", {4320, 5280, 8895, 5655}, "Pictures");
    // Both pictures fill the same rectangle, so step 23 can swap them by visibility alone. The
    // second one starts hidden.
    image("Image4", "Frame2", {240, 360, 8415, 5055}, "start_picture_1.png");
    image("Image1", "Frame2", {240, 360, 8415, 5055}, "start_picture_2.png").Visible = false;
    picture_frame("Frame3", {2520, 5280, 1575, 5655}, "Forms");
    image("Image2", "Frame3", {120, 240, 1320, 5250}, "start_column_left.png");
    picture_frame("Frame4", {13440, 5280, 1695, 5655}, "Colours");
    image("Image3", "Frame4", {120, 240, 1440, 5250}, "start_column_right.png");

    Control& captions = add("Frame5", Control_Kind::Frame, "", {120, 7080, 2175, 3855});
    captions.Back_Colour = Colour::Light_Blue;
    captions.Bordered = true;
    captions.Visible = false;
    label("Label12", "Frame5", {120, 240, 1935, 3615},
          "The pictures: two drawn landscapes take turns in the large frame; beside it stand two "
          "columns of "
          "shapes and colours. All pictures on this screen were drawn for the program.",
          {"Arial", 6.75, false}, Colour::Black, Colour::Light_Blue);

    // The callbacks hold a bare pointer to this screen. The screen owns the timers, so they go
    // when it goes, but it must stay at one address while they exist.
    tick_timer_ = experiment_.Outside.Timers.Create_Timer();
    tick_timer_->On_Fire([this] { On_Tick_Timer(); });
    // Filling an entry of paced_ is what makes a step paced: Start, Stop and Running look there
    // first. The timers are given their intervals here, and Start enables them when their step
    // comes.
    for (const auto& [timer, interval] :
         {std::pair{5, Pause_After_Words_Ms}, std::pair{20, Pause_After_Texts_Ms},
          std::pair{23, Picture_Change_Ms}}) {
        paced_[timer] = experiment_.Outside.Timers.Create_Timer();
        paced_[timer]->Set_Interval(interval);
        // The number is copied into the callback, because the loop's own variable is gone by the
        // time the timer fires.
        paced_[timer]->On_Fire([this, t = timer] { Step(t); });
    }
}

Start_Screen::~Start_Screen() = default;

void Start_Screen::Load() {
    // The counters hold where each movement begins, not where the controls were placed. Step 1,
    // for instance, takes the top from -2000 in steps of 100 to 400, its first value beyond 360,
    // which needs 24 ticks.
    title_position_ = -2000;
    bottom_banner_left_ = 15850;
    author_panel_width_ = author_panel_height_ = 0;
    title_line_top_ = -1000;
    welcome_height_ = notice_height_ = note_height_ = 0;
    button_width_ = button_height_ = 0;
    picture_frame_width_ = picture_frame_height_ = 0;
    side_bar_top_ = 14500;
    picture_counter_ = 0;
    caption_panel_left_ = -2000;
    for (const char* word : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label7"})
        (*this)[word].Visible = false;

    // The start time and the tick count must be set before Schedule_Next_Tick, which works out the
    // first wait from both.
    tick_start_ms_ = experiment_.Outside.Ticks.Now_Ms();
    ticks_done_ = 0;
    Schedule_Next_Tick();
    tick_timer_->Set_Enabled(true);
    Start(1);
    Start(14);
}

// The number is used as an index without a check, so it must lie between 0 and 24. The same holds
// for Running, Start and Stop.
bool Start_Screen::Is_Paced(int timer) const {
    return paced_[static_cast<std::size_t>(timer)] != nullptr;
}

bool Start_Screen::Running(int timer) const {
    if (Is_Paced(timer)) return paced_[static_cast<std::size_t>(timer)]->Enabled();
    return running_[static_cast<std::size_t>(timer)];
}

// For a paced step the flag in running_ stays false, which keeps Tick from running it as well.
void Start_Screen::Start(int timer) {
    if (Is_Paced(timer))
        paced_[static_cast<std::size_t>(timer)]->Set_Enabled(true);
    else
        running_[static_cast<std::size_t>(timer)] = true;
}

void Start_Screen::Stop(int timer) {
    if (Is_Paced(timer))
        paced_[static_cast<std::size_t>(timer)]->Set_Enabled(false);
    else
        running_[static_cast<std::size_t>(timer)] = false;
}

void Start_Screen::Schedule_Next_Tick() {
    // The due time is counted from loading and not from the last wake-up, so lateness does not add
    // up. Ticks fall due at 16, 32, 47 and 63 ms; if the first is handled at 18 ms, the next wait
    // is 14 ms.
    const std::int64_t due = tick_start_ms_ + Tick_Time_Ms(ticks_done_ + 1);
    const std::int64_t wait = due - experiment_.Outside.Ticks.Now_Ms();
    // A tick that is already overdue gives a wait of zero or less, which is raised to 1 ms.
    tick_timer_->Set_Interval(static_cast<int>(std::max<std::int64_t>(1, wait)));
}

void Start_Screen::On_Tick_Timer() {
    const std::int64_t elapsed = experiment_.Outside.Ticks.Now_Ms() - tick_start_ms_;
    // This rounds down while Tick_Time_Ms rounds up, so a timer that fires on time finds its tick
    // due: 16 ms gives 16 * 64 / 1000 = 1. At 15 ms the result would still be 0.
    const std::int64_t due = elapsed * Ticks_Per_Second / 1000;
    // After a long stall the oldest ticks are dropped, not run. With 640 due and none done, the
    // count jumps to 576 and the last 64 are run.
    if (due - ticks_done_ > Most_Ticks_Caught_Up) ticks_done_ = due - Most_Ticks_Caught_Up;
    while (ticks_done_ < due) {
        ++ticks_done_;
        Tick();
        // Once the screen has closed, the remaining ticks are left out and the timer is not set
        // again.
        if (closed_) return;
    }
    Schedule_Next_Tick();
}

void Start_Screen::Tick() {
    // A step started during this tick has its first event at the next one.
    const auto running = running_;
    // The copy holds back steps started in this tick, and the live flag leaves out those stopped
    // since the copy was made. Without the copy, step 2 would move in the very tick in which step
    // 1 hands over.
    for (int timer = 1; timer < Timer_Count; ++timer)
        if (running[static_cast<std::size_t>(timer)] && running_[static_cast<std::size_t>(timer)])
            Step(timer);
}

// Carries out one event of one step. Steps 1 to 4, 6 to 9 and 12 share title_position_, which is a
// top in some and a left in others. That works because they run strictly one after another, and
// each that ends sets the value from which the next begins.
void Start_Screen::Step(int timer) {
    Control& label1 = (*this)["Label1"];
    Control& label2 = (*this)["Label2"];
    Control& label3 = (*this)["Label3"];
    Control& label4 = (*this)["Label4"];
    // A moving step ends at its first value beyond its limit, which is still applied.
    switch (timer) {
        case 1:  // the first word drops in from above
            label1.Visible = true;
            title_position_ += 100;
            label1.Place.Top = title_position_;
            if (title_position_ > 360) {
                Stop(1);
                Start(2);
                // Set after the word was placed, so it affects step 2 alone: from -6000 in steps
                // of 150 to 6150, which is 81 ticks.
                title_position_ = -6000;
            }
            break;
        case 2:  // the second from the left
            label2.Visible = true;
            title_position_ += 150;
            label2.Place.Left = title_position_;
            if (title_position_ > 6120) {
                Stop(2);
                Start(3);
                title_position_ = 15000;
            }
            break;
        case 3:  // the third from the right
            label3.Visible = true;
            title_position_ -= 150;
            label3.Place.Left = title_position_;
            if (title_position_ < 5280) {
                Stop(3);
                Start(4);
                title_position_ = 12000;
            }
            break;
        case 4:  // the fourth from below
            label4.Visible = true;
            title_position_ -= 100;
            label4.Place.Top = title_position_;
            if (title_position_ < 7400) {
                Stop(4);
                Start(5);
                // The button starts growing while the finished title is still in its pause.
                Start(19);
                // The word was just placed at 7300; step 6 takes it down from 7400.
                title_position_ = 7400;
            }
            break;
        case 5:  // a pause of two seconds
            // Stopping itself makes the timer's interval a single pause, and step 20 does the
            // same.
            Stop(5);
            Start(6);
            break;
        case 6:
        case 7:
        case 8:
        case 9: {  // the words drop out, the fourth first
            Control& word = timer == 6   ? label4
                            : timer == 7 ? label3
                            : timer == 8 ? label2
                                         : label1;
            title_position_ += 100;
            word.Place.Top = title_position_;
            if (title_position_ > 12000) {
                Stop(timer);
                // The next word starts to drop from the top it was given in the constructor: 4920
                // for the third, 2760 for the second and 360 for the first.
                if (timer == 6) title_position_ = 4920;
                if (timer == 7) title_position_ = 2760;
                if (timer == 8) title_position_ = 360;
                if (timer == 9) {
                    // The title is done with title_position_ here, and the top banner takes it
                    // over as its left edge.
                    title_position_ = -2000;
                    Start(12);
                    Start(13);
                    Start(15);
                } else {
                    Start(timer + 1);
                }
            }
            break;
        }
        case 12: {  // the top banner scrolls right
            title_position_ += 50;
            // The wrap comes before the placing, so 15550 is not shown. One pass covers the 351
            // positions from -2000 to 15500, about five and a half seconds.
            if (title_position_ > 15500) title_position_ = -2000;
            Control& banner = (*this)["Label5"];
            banner.Place.Left = title_position_;
            banner.Visible = true;
            break;
        }
        case 13: {  // the bottom banner scrolls left
            // The first pass begins at 15850, as Load sets it, and later ones at 15500.
            if (bottom_banner_left_ < -2000) bottom_banner_left_ = 15500;
            Control& banner = (*this)["Label7"];
            banner.Place.Left = bottom_banner_left_;
            bottom_banner_left_ -= 50;
            banner.Visible = true;
            break;
        }
        case 14: {  // the emblem panel grows
            Control& panel = (*this)["Frame1"];
            panel.Visible = true;
            panel.Place.Height = author_panel_height_;
            panel.Place.Width = author_panel_width_;
            // The sizes were applied before this cut, and 20 is added after it. The width
            // therefore settles at 3970, while the height goes on to 4440 at the 223rd tick. Only
            // then do both equal their limits and the step stops.
            if (author_panel_height_ > 4440) author_panel_height_ = 4440;
            if (author_panel_width_ > 3950) author_panel_width_ = 3950;
            if (author_panel_height_ == 4440 && author_panel_width_ == 3950) Stop(14);
            author_panel_height_ += 20;
            author_panel_width_ += 20;
            break;
        }
        case 15: {  // the title line slides down
            Control& line = (*this)["Label8"];
            line.Visible = true;
            // Tested before the placing, so the line comes to rest at 620, the first value above
            // 600.
            if (title_line_top_ > 600) {
                Stop(15);
                Start(16);
            }
            line.Place.Top = title_line_top_;
            title_line_top_ += 20;
            break;
        }
        case 16:
        case 17:
        case 18: {  // the three text panels unroll, one after the other
            Control& panel = (*this)[timer == 16 ? "Label9" : timer == 17 ? "Label10" : "Label11"];
            // A reference, so that the growth below is kept in the panel's own counter until the
            // next tick.
            int& height = timer == 16   ? welcome_height_
                          : timer == 17 ? notice_height_
                                        : note_height_;
            // The panels end one step of 10 beyond these limits, at heights of 2060, 560 and 810.
            const int limit = timer == 16 ? 2055 : timer == 17 ? 550 : 800;
            panel.Visible = true;
            if (height > limit) {
                Stop(timer);
                // The last panel leads to the pause of step 20, not to step 19, which was started
                // back in step 4.
                Start(timer == 18 ? 20 : timer + 1);
            }
            panel.Place.Height = height;
            height += 10;
            break;
        }
        case 19: {  // the picture button grows
            Control& button = (*this)["Command1"];
            button.Visible = true;
            // The width needs no cut, as 87 steps of 25 make exactly 2175. The height gets one,
            // since 85 steps of 20 make 1700. A step size that does not divide 2175 would miss the
            // equality below, and the step would not stop.
            if (button_width_ < 2175) button_width_ += 25;
            if (button_height_ < 1695) button_height_ += 20;
            if (button_height_ > 1695) button_height_ = 1695;
            if (button_width_ == 2175 && button_height_ == 1695) Stop(19);
            button.Place.Height = button_height_;
            button.Place.Width = button_width_;
            break;
        }
        case 20:  // a pause of two seconds
            Stop(20);
            Start(21);
            break;
        case 21: {  // the picture frame grows
            Control& frame = (*this)["Frame2"];
            frame.Visible = true;
            // The width is full after 278 ticks and the height after 283, so the width waits at
            // its limit for the last five.
            if (picture_frame_width_ < 8895) picture_frame_width_ += 32;
            if (picture_frame_height_ < 5655) picture_frame_height_ += 20;
            if (picture_frame_width_ > 8895) picture_frame_width_ = 8895;
            if (picture_frame_height_ > 5655) picture_frame_height_ = 5655;
            if (picture_frame_width_ == 8895 && picture_frame_height_ == 5655) {
                Stop(21);
                Start(22);
            }
            frame.Place.Height = picture_frame_height_;
            frame.Place.Width = picture_frame_width_;
            break;
        }
        case 22: {  // the side bars rise
            (*this)["Frame3"].Visible = true;
            (*this)["Frame4"].Visible = true;
            // A top of 5280 is not yet below the limit, so the bars stop one step higher, at 5260.
            if (side_bar_top_ < 5280) {
                Stop(22);
                Start(23);
                Start(24);
            }
            (*this)["Frame3"].Place.Top = side_bar_top_;
            (*this)["Frame4"].Place.Top = side_bar_top_;
            side_bar_top_ -= 20;
            break;
        }
        case 23:  // the two pictures take turns
            ++picture_counter_;
            // The counter goes 1, 2, 1, 2. The first event gives 1 and shows Image4, so Image1
            // first appears at the second event, ten seconds after the bars have risen.
            if (picture_counter_ == 3) picture_counter_ = 1;
            (*this)["Image4"].Visible = picture_counter_ == 1;
            (*this)["Image1"].Visible = picture_counter_ == 2;
            break;
        case 24: {  // the caption panel slides in from the left
            Control& panel = (*this)["Frame5"];
            caption_panel_left_ += 20;
            if (caption_panel_left_ > 120) {
                // Unlike the words, the panel is set back to its limit, so it rests at exactly 120
                // and not at 140.
                caption_panel_left_ = 120;
                Stop(24);
            }
            panel.Place.Left = caption_panel_left_;
            panel.Visible = true;
            break;
        }
        default:
            break;
    }
}

void Start_Screen::Key_Release(const Key_Event& key) {
    (void)key;
    // Any key closes the screen, at any point of the animation.
    Close();
}

void Start_Screen::Click(const std::string& name) {
    // The button counts once step 19 has made it visible. The name is tested first, so no other
    // control is looked up.
    if (name == "Command1" && (*this)[name].Visible) Close();
}

void Start_Screen::Close() {
    if (closed_) return;
    // Set before anything else, so that a second key or click, even one arriving while the handler
    // runs, does not call the handler again.
    closed_ = true;
    // The screen's timers stop with it.
    tick_timer_->Set_Enabled(false);
    for (auto& timer : paced_)
        if (timer) timer->Set_Enabled(false);
    running_.fill(false);
    // Kept last: by now all timers are stopped, and nothing of the screen is used after the
    // handler returns.
    if (on_closed_) on_closed_();
}

}  // namespace kolt
