// The timing benchmark: runs the release program under its own virtual X server, takes the
// part of the researcher and of a participant through XTest at known monotonic times, watches
// what reaches the screen through XDamage, and compares the latencies the program wrote into
// its data file with the true ones (the key's time minus the moment the trial was on screen).
// It also reports the inter-trial interval and the too-slow delay as delivered on screen.
//
// A measurement, not a test: it prints figures and judges none of them.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "processes.h"
#include "report.h"
#include "x_driver.h"

namespace kolt::timing_bench {
namespace {

namespace fs = std::filesystem;

struct Options {
    std::string Display = ":99";
    std::string Program = "build/release/kolt";
    std::string Work_Folder;  // a new temporary folder when none is given
    bool Keep = false;
    bool Trace = false;
    int N = 12;
    int Test_Blocks = 2;
    int Too_Slow_Ms = 500;
    unsigned Seed = 1;
    double Time_Limit_S = 600;
};

const char* const Usage =
    "usage: bench_timing [--display :N] [--program PATH] [--work DIR] [--keep] [--trace]\n"
    "                    [--n 6|8|10|12] [--test-blocks 2|4|6] [--too-slow-ms MS] [--seed S]\n"
    "                    [--time-limit-s S]\n"
    "Starts PATH (default build/release/kolt) under its own Xvfb on display N (default :99) at\n"
    "1024x768, runs a practice pair and the test blocks with keys sent through XTest, and prints\n"
    "the recorded-minus-true latency, the delivered inter-trial interval and too-slow delay.\n"
    "The working folder (the program's data files, its log, each trial's times in trials.csv,\n"
    "a screenshot on failure) is removed after a successful run unless --keep is given;\n"
    "--trace also writes every key and drawn area with its time into trace.txt there.\n";

struct Bench_Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Options Read_Options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Bench_Failure(option + " needs a value\n" + Usage);
            return argv[++i];
        };
        const auto number = [&](int low, int high) {
            const std::string text = value();
            char* end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            if (*end != '\0' || n < low || n > high)
                throw Bench_Failure(option + " takes a whole number from " + std::to_string(low) +
                                    " to " + std::to_string(high));
            return static_cast<int>(n);
        };
        if (option == "--display")
            o.Display = value();
        else if (option == "--program")
            o.Program = value();
        else if (option == "--work")
            o.Work_Folder = value();
        else if (option == "--keep")
            o.Keep = true;
        else if (option == "--trace")
            o.Trace = o.Keep = true;
        else if (option == "--n")
            o.N = number(6, 12);
        else if (option == "--test-blocks")
            o.Test_Blocks = number(2, 6);
        else if (option == "--too-slow-ms")
            o.Too_Slow_Ms = number(1, 100000);
        else if (option == "--seed")
            o.Seed = static_cast<unsigned>(number(0, 1 << 30));
        else if (option == "--time-limit-s")
            o.Time_Limit_S = number(10, 86400);
        else if (option == "--help" || option == "-h")
            throw Bench_Failure(Usage);
        else
            throw Bench_Failure("unknown option " + option + "\n" + Usage);
    }
    if (o.N % 2 != 0) throw Bench_Failure("--n takes 6, 8, 10 or 12");
    if (o.Test_Blocks % 2 != 0) throw Bench_Failure("--test-blocks takes 2, 4 or 6");
    if (o.Display.size() < 2 || o.Display[0] != ':')
        throw Bench_Failure("--display takes a local display such as :99");
    return o;
}

// The stimuli tell the bench what a trial is from how wide they are drawn: the first sets'
// words are short, the second sets' long, and so are the two response options. A trial's
// correct key follows from the two sets and the side of the options.
const std::array<const char*, 12> Sample1_Words = {"sun", "joy", "fun", "hug", "pal", "gem",
                                                   "win", "tea", "pie", "toy", "kit", "ace"};
const std::array<const char*, 12> Sample2_Words = {
    "disappointment", "embarrassment", "misunderstanding", "uncomfortable",
    "disagreement",   "helplessness",  "irritability",     "hopelessness",
    "restlessness",   "carelessness",  "worthlessness",    "heartbreaking"};
const std::array<const char*, 12> Target1_Words = {"cat", "dog", "cow", "pig", "hen", "elk",
                                                   "yak", "owl", "bat", "rat", "fox", "ant"};
const std::array<const char*, 12> Target2_Words = {
    "refrigerator", "constellation", "encyclopedia", "microprocessor",
    "wheelbarrows", "screwdrivers",  "kaleidoscope", "skateboarder",
    "stethoscopes", "marshmallows",  "grasshoppers", "thunderstorms"};
const char* const Response1 = "Same";
const char* const Response2 = "Different kinds";
// Drawn widths in pixels that part short words from long ones (a short stimulus draws 40 to 70
// pixels wide, a long one 150 to 300; "Same" about 130, "Different kinds" about 330).
constexpr int Long_Stimulus_Width = 110;
constexpr int Long_Option_Width = 220;

constexpr const char* Settings_Name = "timing";

// The settings file: one record of the program's 75 settings items.
std::string Settings_Record(const Options& o) {
    std::string record;
    const auto text = [&](const std::string& t) { record += "\"" + t + "\","; };
    const auto number = [&](int n) { record += std::to_string(n) + ","; };
    const auto words = [&](const std::array<const char*, 12>& list) {
        for (int k = 0; k < 12; ++k) text(k < o.N ? list[static_cast<std::size_t>(k)] : "");
    };
    words(Sample1_Words);
    words(Sample2_Words);
    text(Response1);
    text(Response2);
    words(Target1_Words);
    words(Target2_Words);
    // Consistent first; word samples and targets; a maximum run of trial types of 3 (code 4);
    // criteria 80 %, 2000 ms, 3 pairs; moving positions with a maximum run of 4 (code 5).
    for (const int n : {1, 0, 1, 0, 1, 0, 1, 0, 80, 2000, 3, 4, 0, 5}) number(n);
    number(o.Test_Blocks);
    // No training, no incompatible task or its sequence; latency feedback on every block.
    for (const int n : {0, 0, 0, 1}) number(n);
    text("Press d when the word and the animal go together, k when they do not");
    text("Now the other way round: press k when they go together, d when they do not");
    text("Too Slow!");
    text(std::to_string(o.Too_Slow_Ms));
    // Practice blocks; no raw latency summary.
    record += "0,0\r\n";
    return record;
}

// Places of the program's controls, in the twips it lays them out in (15 to a pixel on a
// 1024 x 768 screen). A control inside a frame is placed from the frame's corner.
Pixel_Rect Twips(int left, int top, int width, int height) {
    const auto pixels = [](int twips) { return (twips + 7) / 15; };
    return {pixels(left), pixels(top), pixels(width), pixels(height)};
}
Pixel_Rect Inside(const Pixel_Rect& frame, const Pixel_Rect& control) {
    return {frame.X + control.X, frame.Y + control.Y, control.Width, control.Height};
}

// The setup screen.
const Pixel_Rect Load_Frame = Twips(120, 720, 2415, 1455);
const Pixel_Rect Read_File_Name = Inside(Load_Frame, Twips(120, 240, 2175, 285));
const Pixel_Rect Load_File_Button = Inside(Load_Frame, Twips(120, 600, 2175, 315));
const Pixel_Rect Start_Experiment = Twips(120, 2280, 2415, 1095);
// The instruction screen: set up the sequences, prepare the screen, start the task.
const Pixel_Rect Set_Up_Button = Twips(9960, 7560, 5175, 855);
const Pixel_Rect Prepare_Button = Twips(9960, 8520, 5175, 855);
const Pixel_Rect Start_Task_Button = Twips(9960, 9480, 5175, 1695);
// The block screen.
const Pixel_Rect Sample_Label = Twips(0, 1680, 15255, 975);
const Pixel_Rect Target_Label = Twips(0, 5040, 15255, 1455);
const Pixel_Rect Left_Option = Twips(120, 10440, 6975, 855);
const Pixel_Rect Space_Prompt = Twips(3960, 6840, 7455, 375);
const Pixel_Rect Percent_Caption = Twips(3600, 3960, 4575, 375);
const Pixel_Rect Too_Slow_Label = Twips(3420, 8760, 8535, 855);
// The red X, above the too-slow message that its box reaches into.
const Pixel_Rect Red_X = [] {
    Pixel_Rect x = Twips(7200, 7800, 975, 1095);
    x.Height = Too_Slow_Label.Y - x.Y;
    return x;
}();

int Centre_X(const Pixel_Rect& r) {
    return r.X + r.Width / 2;
}
int Centre_Y(const Pixel_Rect& r) {
    return r.Y + r.Height / 2;
}

std::string Signed(double v, int decimals = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.*f", decimals, v);
    return text;
}
std::string Plain(double v, int decimals = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// One trial as the bench ran it.
struct Trial_Run {
    double Onset_Ms = 0;                // the first frame that showed the trial
    double Response_Ms = 0;             // the key that ended it
    std::optional<double> Too_Slow_Ms;  // the first frame that showed the too-slow message
    bool Wrong_First = false;           // a wrong key came first (planned or not)
    bool Unplanned_Wrong = false;       // the bench took the trial for another
};

// What the bench plans for one trial: when its keys go.
struct Trial_Plan {
    double Latency_Ms = 0;               // the key that ends the trial, from the onset
    std::optional<double> Wrong_Key_Ms;  // a wrong key first, from the onset
};

class Bench {
  public:
    Bench(const Options& options, const std::string& work)
        : o_(options), work_(work), random_(options.Seed) {}

    void Run();
    const std::vector<std::vector<Trial_Run>>& Blocks() const { return blocks_; }
    double Round_Trip() const { return round_trip_ms_; }
    void Stop_Program() { program_.Stop(); }

  private:
    void Start_Processes();
    void Fail(const std::string& what);
    void Check_Running();
    double Deadline(double ms);
    void Wait_Quiet(const std::string& what);
    void Wait_For_Screen(int screens_before, const std::string& what, double timeout_ms);
    // Receives what is drawn until `seen` says so; fails after the time-out.
    void Wait_Until(const std::string& what, double timeout_ms, const Drawn_Handler& seen);
    void Wait_For_Ink(const Pixel_Rect& area, X_Driver::Ink ink, const std::string& what,
                      double timeout_ms);
    void Press_Key(const char* key);
    void Run_Block(int block);
    Trial_Plan Plan(int trial);

    const Options& o_;
    std::string work_;
    double end_ms_ = 0;
    Child_Process server_;
    Child_Process program_;
    X_Driver x_;
    std::mt19937 random_;
    std::vector<std::vector<Trial_Run>> blocks_;
    double round_trip_ms_ = 0;
};

void Bench::Fail(const std::string& what) {
    x_.Save_Screenshot(work_ + "/failure.ppm");
    throw Bench_Failure(what);
}

void Bench::Check_Running() {
    std::string how;
    if (!server_.Running(&how)) Fail("the X server " + how);
    if (!program_.Running(&how)) Fail("the program " + how + " (see " + work_ + "/kolt.log)");
    if (x_.Alert_Open()) Fail("the program opened an \"Alert\" message box");
}

double Bench::Deadline(double ms) {
    const double now = Now_Ms();
    if (now > end_ms_)
        throw Bench_Failure("the run took longer than " + Plain(o_.Time_Limit_S, 0) + " s");
    return std::min(now + ms, end_ms_);
}

void Bench::Start_Processes() {
    const std::string number = o_.Display.substr(1);
    // The lock file of a server that still runs holds its process id; Xvfb itself clears one
    // that a server left behind.
    const std::string lock = "/tmp/.X" + number + "-lock";
    pid_t holder = 0;
    if (std::ifstream(lock) >> holder && holder > 0 && (kill(holder, 0) == 0 || errno == EPERM))
        throw Bench_Failure("display " + o_.Display + " is in use (by process " +
                            std::to_string(holder) + "): choose another with --display");
    const std::string error = server_.Start(
        {"Xvfb", o_.Display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, work_,
        {}, work_ + "/xvfb.log");
    if (!error.empty()) throw Bench_Failure("Xvfb: " + error);
    const std::string connected =
        x_.Connect(o_.Display, Now_Ms() + 10000, [&] { return server_.Running(); });
    if (!connected.empty())
        throw Bench_Failure("Xvfb on " + o_.Display + ": " + connected + " (see " + work_ +
                            "/xvfb.log)");

    std::error_code ignored;
    const fs::path program = fs::absolute(o_.Program, ignored);
    if (!fs::exists(program))
        throw Bench_Failure("no program at " + program.string() +
                            " (build it: make build-release)");
    fs::create_directories(work_ + "/config");
    const std::string started = program_.Start({program.string()}, work_,
                                               {{"DISPLAY", o_.Display},
                                                {"QT_QPA_PLATFORM", "xcb"},
                                                {"XDG_CONFIG_HOME", work_ + "/config"}},
                                               work_ + "/kolt.log");
    if (!started.empty()) throw Bench_Failure("the program: " + started);
}

// Until nothing has been drawn for a while: the screen has settled after a click.
void Bench::Wait_Quiet(const std::string& what) {
    const double deadline = Deadline(10000);
    double last_drawn = Now_Ms();
    while (Now_Ms() < last_drawn + 300) {
        if (Now_Ms() > deadline) Fail(what + " kept drawing for 10 s");
        x_.Pump_Until(std::min(last_drawn + 300, deadline), [&](const Drawn_Area& d) {
            last_drawn = d.Received_Ms;
            return false;
        });
        Check_Running();
    }
}

void Bench::Wait_For_Screen(int screens_before, const std::string& what, double timeout_ms) {
    const double deadline = Deadline(timeout_ms);
    while (x_.Screens_Opened() <= screens_before) {
        Check_Running();
        if (Now_Ms() > deadline)
            Fail(what + " did not open within " + Plain(timeout_ms / 1000, 0) + " s");
        x_.Pump_Until(std::min(Now_Ms() + 50, deadline), {});
    }
    Check_Running();
}

void Bench::Wait_Until(const std::string& what, double timeout_ms, const Drawn_Handler& seen) {
    const double deadline = Deadline(timeout_ms);
    for (;;) {
        Check_Running();
        if (Now_Ms() > deadline)
            Fail(what + " did not appear within " + Plain(timeout_ms / 1000, 0) + " s");
        if (x_.Pump_Until(std::min(Now_Ms() + 100, deadline), seen)) return;
    }
}

// Only a frame drawn from now on counts: until the new screen has drawn there, the area may
// still show the screen before.
void Bench::Wait_For_Ink(const Pixel_Rect& area, X_Driver::Ink ink, const std::string& what,
                         double timeout_ms) {
    Wait_Until(what, timeout_ms, [&](const Drawn_Area& d) {
        return d.Area.Meets(area) && x_.Ink_Width(area, ink) > 0;
    });
}

void Bench::Press_Key(const char* key) {
    x_.Key(key, true);
    x_.Pump_Until(Now_Ms() + 60, {});
    x_.Key(key, false);
}

void Bench::Run() {
    end_ms_ = Now_Ms() + o_.Time_Limit_S * 1000;
    std::ofstream(work_ + "/" + Settings_Name, std::ios::binary) << Settings_Record(o_);
    Start_Processes();
    if (o_.Trace) x_.Trace_To(work_ + "/trace.txt");

    // The start screen, which animates as long as it is open, closes on a released key.
    Wait_For_Screen(0, "the start screen", 30000);
    x_.Pump_Until(Deadline(1000), {});
    Press_Key("space");
    Wait_For_Screen(1, "the setup screen", 10000);
    Wait_Quiet("the setup screen");

    x_.Click(Centre_X(Read_File_Name), Centre_Y(Read_File_Name));
    x_.Key("Control_L", true);
    x_.Tap("a");
    x_.Key("Control_L", false);
    x_.Type(Settings_Name);
    x_.Click(Centre_X(Load_File_Button), Centre_Y(Load_File_Button));
    Wait_Quiet("the setup screen after Load File");
    Check_Running();
    x_.Click(Centre_X(Start_Experiment), Centre_Y(Start_Experiment));
    Wait_For_Screen(2, "the instruction screen (after START)", 10000);
    Wait_Quiet("the instruction screen");
    for (const Pixel_Rect& button : {Set_Up_Button, Prepare_Button}) {
        x_.Click(Centre_X(button), Centre_Y(button));
        Wait_Quiet("the instruction screen");
        Check_Running();
    }
    x_.Click(Centre_X(Start_Task_Button), Centre_Y(Start_Task_Button));

    // A practice pair that meets the criteria, then the test blocks.
    const int blocks = 2 + o_.Test_Blocks;
    for (int block = 0; block < blocks; ++block) {
        Wait_For_Screen(2 + block, "block " + std::to_string(block + 1), 30000);
        Run_Block(block);
    }
    Wait_For_Screen(2 + blocks, "the lock screen", 30000);
    round_trip_ms_ = x_.Round_Trip_Ms();
}

Trial_Plan Bench::Plan(int trial) {
    std::uniform_real_distribution<double> fast(300, 480), slow(560, 900), wrong(300, 450),
        correction(250, 400);
    std::bernoulli_distribution too_slow(0.25);
    Trial_Plan plan;
    // One trial in twelve begins with the wrong key, so that the practice pair meets its
    // criterion of 80 % correct.
    if (trial % 12 == 6) {
        plan.Wrong_Key_Ms = wrong(random_);
        plan.Latency_Ms = *plan.Wrong_Key_Ms + correction(random_);
    } else {
        plan.Latency_Ms = too_slow(random_) ? slow(random_) : fast(random_);
    }
    return plan;
}

void Bench::Run_Block(int block) {
    const bool consistent = block % 2 == 0;  // consistent first, in pairs
    const std::string name = "block " + std::to_string(block + 1);
    Wait_For_Ink(Space_Prompt, X_Driver::Ink::Red, "the instructions of " + name, 5000);
    x_.Pump_Until(Now_Ms() + 400, {});
    Press_Key("space");

    std::vector<Trial_Run>& runs = blocks_.emplace_back();
    // A red X after a key meant to be right: the bench took the trial for another, and the
    // other key ends it.
    const char* other_key = nullptr;
    const auto watch_red_x = [&](const Drawn_Area& d) {
        if (!other_key || !d.Area.Meets(Red_X) || x_.Ink_Width(Red_X, X_Driver::Ink::Red) == 0)
            return;
        runs.back().Response_Ms = x_.Key(other_key, true);
        runs.back().Wrong_First = runs.back().Unplanned_Wrong = true;
        x_.Key(other_key, false);
        other_key = nullptr;
    };
    // The stimulus area holds the instructions until they go; a trial's onset is the first
    // frame that draws into the area after it was seen blank.
    bool blank = false;
    for (int trial = 0; trial < 4 * o_.N; ++trial) {
        Trial_Run run;
        Wait_Until("the onset of " + name + ", trial " + std::to_string(trial + 1), 5000,
                   [&](const Drawn_Area& d) {
                       watch_red_x(d);
                       if (!d.Area.Meets(Sample_Label) && !d.Area.Meets(Target_Label)) return false;
                       const bool ink =
                           x_.Ink_Width(Sample_Label) > 0 || x_.Ink_Width(Target_Label) > 0;
                       if (ink && blank) run.Onset_Ms = d.Received_Ms;
                       if (!ink) blank = true;
                       return ink && blank;
                   });
        blank = false;
        other_key = nullptr;

        // What the trial is, from the widths of what it shows.
        x_.Pump_Until(run.Onset_Ms + 20, {});
        const int sample_set = x_.Ink_Width(Sample_Label) < Long_Stimulus_Width ? 1 : 2;
        const int target_set = x_.Ink_Width(Target_Label) < Long_Stimulus_Width ? 1 : 2;
        const int layout = x_.Ink_Width(Left_Option) < Long_Option_Width ? 1 : 2;
        const int consistent_option = sample_set == target_set ? 1 : 2;
        const int expected = consistent ? consistent_option : 3 - consistent_option;
        const char* right_key = expected == layout ? "d" : "k";
        const char* wrong_key = expected == layout ? "k" : "d";

        // Keys at their planned times; the too-slow message is watched for until the first.
        const Trial_Plan plan = Plan(trial);
        const auto watch_too_slow = [&](const Drawn_Area& d) {
            if (!run.Too_Slow_Ms && d.Area.Meets(Too_Slow_Label) &&
                x_.Ink_Width(Too_Slow_Label, X_Driver::Ink::Red) > 0)
                run.Too_Slow_Ms = d.Received_Ms;
            return false;
        };
        if (plan.Wrong_Key_Ms) {
            x_.Pump_Until(run.Onset_Ms + *plan.Wrong_Key_Ms, watch_too_slow);
            Check_Running();
            Press_Key(wrong_key);
            run.Wrong_First = true;
        }
        x_.Pump_Until(run.Onset_Ms + plan.Latency_Ms,
                      plan.Wrong_Key_Ms ? Drawn_Handler{} : Drawn_Handler{watch_too_slow});
        Check_Running();
        run.Response_Ms = x_.Key(right_key, true);
        runs.push_back(run);
        if (!plan.Wrong_Key_Ms) other_key = wrong_key;
        x_.Pump_Until(Now_Ms() + 60, [&](const Drawn_Area& d) {
            watch_red_x(d);
            return false;
        });
        x_.Key(right_key, false);
    }
    Wait_Until("the feedback of " + name, 5000, [&](const Drawn_Area& d) {
        watch_red_x(d);
        return d.Area.Meets(Percent_Caption) && x_.Ink_Width(Percent_Caption) > 0;
    });
    x_.Pump_Until(Now_Ms() + 400, {});
    Press_Key("space");
}

// Reads the data file once the program has written every block's trial rows.
std::vector<std::vector<Trial_Row>> Read_Data_File(const std::string& work, std::size_t blocks,
                                                   std::size_t trials) {
    const std::string path = work + "/KOLT Data.csv";
    const double deadline = Now_Ms() + 20000;
    for (;;) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        auto rows = Read_Trial_Rows(text.str());
        if (rows.size() >= blocks && rows[blocks - 1].size() >= trials) return rows;
        if (Now_Ms() > deadline)
            throw Bench_Failure(path + " holds " + std::to_string(rows.size()) + " of the " +
                                std::to_string(blocks) + " blocks' trial rows");
        usleep(100000);
    }
}

// Prints the figures, and writes every trial's times into trials.csv in the working folder.
int Report(const Options& o, const Bench& bench, const std::vector<std::vector<Trial_Row>>& rows,
           const std::string& work) {
    const std::vector<std::vector<Trial_Run>>& runs = bench.Blocks();
    std::ofstream trial_file(work + "/trials.csv");
    trial_file << "block,trial,onset_ms,response_ms,recorded_ms,true_ms,too_slow_ms,wrong_first\n";
    std::vector<double> errors, intervals, too_slow;
    int planned_wrong = 0, unplanned_wrong = 0, disagreements = 0, trials = 0;
    for (std::size_t b = 0; b < runs.size(); ++b) {
        if (rows[b].size() != runs[b].size())
            throw Bench_Failure("block " + std::to_string(b + 1) + " has " +
                                std::to_string(rows[b].size()) + " trial rows in the data file, " +
                                std::to_string(runs[b].size()) + " were run");
        for (std::size_t t = 0; t < runs[b].size(); ++t) {
            const Trial_Run& run = runs[b][t];
            const Trial_Row& row = rows[b][t];
            ++trials;
            const double true_ms = run.Response_Ms - run.Onset_Ms;
            errors.push_back(row.Latency_Ms - true_ms);
            trial_file << b + 1 << ',' << t + 1 << ',' << Plain(run.Onset_Ms, 3) << ','
                       << Plain(run.Response_Ms, 3) << ',' << row.Latency_Ms << ','
                       << Plain(true_ms, 3) << ','
                       << (run.Too_Slow_Ms ? Plain(*run.Too_Slow_Ms - run.Onset_Ms, 3) : "") << ','
                       << run.Wrong_First << '\n';
            if (t > 0) intervals.push_back(run.Onset_Ms - runs[b][t - 1].Response_Ms);
            if (run.Too_Slow_Ms) too_slow.push_back(*run.Too_Slow_Ms - run.Onset_Ms);
            planned_wrong += run.Wrong_First && !run.Unplanned_Wrong;
            unplanned_wrong += run.Unplanned_Wrong;
            disagreements += row.Correct == run.Wrong_First;
        }
    }
    const auto error = Summarise(errors);
    const auto interval = Summarise(intervals);
    const auto slow = Summarise(too_slow);
    std::printf("KOLT timing benchmark: %s, N = %d, %zu blocks, %d trials, seed %u\n",
                o.Program.c_str(), o.N, runs.size(), trials, o.Seed);
    if (error)
        std::printf("recorded - true latency (ms): mean %s  SD %s  min %s  max %s  n %d\n",
                    Signed(error->Mean).c_str(), Plain(error->SD).c_str(),
                    Signed(error->Min).c_str(), Signed(error->Max).c_str(), error->N);
    if (interval)
        std::printf(
            "inter-trial interval, key to next onset (ms, set 400): median %s  SD %s  min %s  "
            "max %s  n %d\n",
            Plain(interval->Median).c_str(), Plain(interval->SD).c_str(),
            Plain(interval->Min).c_str(), Plain(interval->Max).c_str(), interval->N);
    if (slow)
        std::printf(
            "too-slow delay, onset to message (ms, set %d): median %s  SD %s  min %s  max %s  "
            "n %d\n",
            o.Too_Slow_Ms, Plain(slow->Median).c_str(), Plain(slow->SD).c_str(),
            Plain(slow->Min).c_str(), Plain(slow->Max).c_str(), slow->N);
    else
        std::printf("too-slow delay: no too-slow message was seen\n");
    std::printf("wrong first keys: %d planned, %d not planned; rows whose accuracy disagrees: %d\n",
                planned_wrong, unplanned_wrong, disagreements);
    std::printf("the bench's own X round trip: median %s ms\n",
                Plain(bench.Round_Trip(), 3).c_str());
    return disagreements == 0 ? 0 : 1;
}

void On_Signal(int) {
    Stop_All_Children();
    _exit(130);
}

int Main(int argc, char** argv) {
    const Options options = Read_Options(argc, argv);
    std::string work = options.Work_Folder;
    if (work.empty()) {
        char folder[] = "/tmp/kolt-bench-timing-XXXXXX";
        if (!mkdtemp(folder)) throw Bench_Failure("cannot make a working folder in /tmp");
        work = folder;
    } else {
        fs::create_directories(work);
        if (fs::exists(work + "/KOLT Data.csv"))
            throw Bench_Failure(work + " already holds a KOLT Data.csv: give an empty folder");
    }
    work = fs::absolute(work).string();
    signal(SIGINT, On_Signal);
    signal(SIGTERM, On_Signal);
    signal(SIGHUP, On_Signal);

    Bench bench(options, work);
    try {
        bench.Run();
        const auto rows =
            Read_Data_File(work, bench.Blocks().size(), static_cast<std::size_t>(4 * options.N));
        bench.Stop_Program();
        const int result = Report(options, bench, rows, work);
        if (options.Keep || result != 0)
            std::printf("working folder kept: %s\n", work.c_str());
        else
            fs::remove_all(work);
        return result;
    } catch (const Bench_Failure& failure) {
        std::fprintf(stderr, "bench_timing: %s\nworking folder kept: %s\n", failure.what(),
                     work.c_str());
        return 1;
    }
}

}  // namespace
}  // namespace kolt::timing_bench

int main(int argc, char** argv) {
    try {
        return kolt::timing_bench::Main(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_timing: %s\n", failure.what());
        return 1;
    }
}
