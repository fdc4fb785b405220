// The timing benchmark: runs the release program under its own virtual X server, takes the
// part of the researcher and of a participant through XTest at known monotonic times, and
// watches what reaches the screen: the refresh at which the server showed each frame the
// program presented through Present, and, for a program that presents no frames so, the
// server's damage reports of the stimulus area. It compares the latencies the program wrote
// into its data file with the true ones (the key's time minus the moment the trial came on the
// screen), the onsets the program stamped with the refreshes the server reported, and reports
// the inter-trial interval and the too-slow delay as delivered on screen. With --load it runs
// a load of its own beside the program.
//
// A measurement, not a test: it prints figures and judges none of them.
//
// Here are its options and the run from start to end. Driving the program is program_run.*
// (with x_driver.*, processes.* and machine_load.* under it), which keys go when key_plans.*,
// the settings file the program loads experiment_settings.*, and what is worked out and
// printed run_report.* (with the figures themselves in report.*).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "options.h"
#include "processes.h"
#include "program_run.h"
#include "run_report.h"

namespace kolt::timing_bench {
namespace {

namespace fs = std::filesystem;

// One literal serves three uses: --help, an unknown option and an option without its value each
// carry it in a Bench_Failure. The defaults and ranges it quotes are plain text, not drawn from
// Options or from the checks in Read_Options, so a change there has to be made here as well.
const char* const Usage =
    "usage: bench_timing [--display :N] [--program PATH] [--work DIR] [--keep] [--trace]\n"
    "                    [--load] [--n 6|8|10|12] [--test-blocks 2|4|6] [--too-slow-ms MS]\n"
    "                    [--seed S] [--time-limit-s S] [--stray-keys] [--late-keys] [--iconify]\n"
    "                    [--shift-left] [--desktops] [--weston] [--size WxH] [--pictures]\n"
    "                    [--stop-server] [--stop-ms MS] [--stop-after-key-ms MS]\n"
    "                    [--hold-reports MS [--hold-first-only]] [--restack]\n"
    "Starts PATH (default build/release/kolt) under its own Xvfb on display N (default :99) at\n"
    "WxH (--size, default 1024x768), runs a practice pair and the test blocks with keys sent\n"
    "through XTest, and prints the recorded-minus-true latency, the onsets stamped against the\n"
    "refreshes the server reported (the program's frame log, KOLT_FRAME_LOG), the delivered\n"
    "inter-trial interval and too-slow delay. --load runs a busy loop on every core it may use and "
    "a\n"
    "writer filling the disk cache beside the program for the whole run.\n"
    "--stray-keys turns the server's key repeat on and, besides the answers, presses and\n"
    "releases Shift 400 ms into every other trial and holds the answer 'd' for 1.5 s in two\n"
    "trials of each block; it reports the too-slow message's time in every trial that no key\n"
    "answered first, and every marker code 0 that no key sent explains (a repeat taken as a\n"
    "press).\n"
    "--late-keys answers every trial that begins with the right key 440 to 499 ms after its\n"
    "onset, just before the too-slow message's moment (500 ms unless --too-slow-ms says other),\n"
    "and reports whether the message was shown for a key that came 3 ms or more before it, or\n"
    "3 ms or more before the message came.\n"
    "--shift-left presses and releases Shift and then Left before the answer in every trial\n"
    "that no wrong key or stray key begins (40 % and 65 % of the way to the answer): keys that\n"
    "type nothing, which the program ignores.\n"
    "--iconify runs the openbox window manager and sends it 23 iconify requests for the\n"
    "program's window (a WM_CHANGE_STATE client message to the root window, as a taskbar\n"
    "does), each within 20 ms before to 5 ms after a trial's onset; it reports how long until\n"
    "the window was viewable again, the frames without the display's report, and the onsets\n"
    "stamped while it was hidden.\n"
    "--desktops runs openbox and sends it 24 requests near onsets, in turn a switch of the\n"
    "current desktop (_NET_CURRENT_DESKTOP to the root window) and a move of the program's window\n"
    "to another desktop (_NET_WM_DESKTOP), as a pager does; it reports how long until the window\n"
    "was viewable on the current desktop again. A request still not undone after 1 s the bench\n"
    "undoes itself (and says so), so that the run goes on.\n"
    "--restack runs openbox and, near 24 onsets, in turn raises the program's window (a\n"
    "ConfigureRequest from the bench's connection, which openbox takes), asks openbox to move\n"
    "and size it to where it is (_NET_MOVERESIZE_WINDOW), sends it a synthetic ConfigureNotify\n"
    "as a window manager does, and raises a one-pixel window of its own over the screen's\n"
    "bottom right corner or takes it away again; the window keeps its place and size. It reports\n"
    "the ConfigureNotify events each brought and the onset each was near against the first\n"
    "refresh at or after its moment.\n"
    "--late-keys, --iconify, --desktops and --restack turn the server's key repeat on, as\n"
    "--stray-keys does.\n"
    "--hold-reports MS starts the program on a display of a proxy of the bench's (the server's\n"
    "display number and one, or the first free one after), which forwards its connections to\n"
    "the server byte for byte but holds back the Present report (CompleteNotify) of each\n"
    "trial's onset for MS ms; the screen is shown at its refresh. Every answer is right and\n"
    "comes 100 to 230 ms after the screen's showing, inside the hold; where the trial has not\n"
    "ended 250 ms after the hold, the bench sends the right key again. It reports the trials\n"
    "that needed that second key, each row's accuracy and recorded latency against the first\n"
    "key, and the too-slow messages shown for it. Not with --stray-keys, --late-keys or\n"
    "--shift-left. With --hold-first-only only the report of each block's first trial's onset\n"
    "is held, and the other trials are answered as without a hold.\n"
    "--stop-server stops the bench's own Xvfb (SIGSTOP) for 600 ms (--stop-ms) from 403 ms\n"
    "(--stop-after-key-ms) after the key that ends each trial with a trial after it in its\n"
    "block, just after the next onset's moment, then lets it run again (SIGCONT); an answer\n"
    "that would come while it is stopped goes once it runs again. It reports the stops as made\n"
    "and the answers that waited for one. Either of the other two options turns it on; not with\n"
    "--weston.\n"
    "--pictures runs the experiment with picture stimuli: 1600x1200 photo-like JPEGs written into\n"
    "the working folder, each set in a colour of its own, which is how the bench knows them.\n"
    "Every run reports each latency against the key's server time minus the screen's first\n"
    "showing (its refresh, or the program's own drawing of it, whichever the bench saw first),\n"
    "and the program's lines saying an onset could only be stamped late; each answer's marker\n"
    "code 0 against the key's server time; every trial's onset against its moment; each\n"
    "too-slow message's refresh counted from its trial's onset; replaced frames shown after\n"
    "their replacement; the blocks' instructions stamped without the display's refresh, and the\n"
    "program's own lines saying a frame was; each block's feedback, its first showing and its\n"
    "marker code 0, against the block's last key.\n"
    "The working folder (the program's data files, its log and frame log, each trial's times in\n"
    "trials.csv, a screenshot on failure) is removed after a successful run unless --keep is\n"
    "given; --trace also writes every key, drawn area and presented frame with its time into\n"
    "trace.txt there. --weston runs the program under Xwayland in a headless weston (a second\n"
    "Present server, on the display weston chooses) in place of Xvfb.\n";

// Turns the arguments into Options or throws a Bench_Failure. The loop takes options in any order,
// and a later use replaces an earlier value; rules that join two options, or that are narrower
// than a range, wait until the loop is done.
Options Read_Options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Moves the loop's own i on, through the reference, so the value is not read again as an
        // option. The next argument is taken whatever it looks like: --work --keep names a folder
        // called --keep.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw Bench_Failure(option + " needs a value\n" + Usage);
            return argv[++i];
        };
        // Both bounds are included. The range is tested on the long, before the cast, so a number
        // too big for strtol, which it answers with LONG_MAX, is refused rather than cut down to
        // an int.
        const auto number = [&](int low, int high) {
            const std::string text = value();
            char* end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            // end stands where strtol stopped reading, so 12x is refused for the x left over.
            if (*end != '\0' || n < low || n > high)
                throw Bench_Failure(option + " takes a whole number from " + std::to_string(low) +
                                    " to " + std::to_string(high));
            return static_cast<int>(n);
        };
        // --trace sets Keep too, since the trace.txt it asks for lies in the folder that a
        // successful run removes.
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
        else if (option == "--load")
            o.Load = true;
        else if (option == "--shift-left")
            o.Shift_Left = true;
        else if (option == "--stray-keys")
            o.Stray_Keys = true;
        else if (option == "--late-keys")
            o.Late_Keys = true;
        else if (option == "--iconify")
            o.Iconify = true;
        else if (option == "--desktops")
            o.Desktops = true;
        else if (option == "--restack")
            o.Restack = true;
        else if (option == "--hold-reports")
            o.Hold_Reports_Ms = number(1, 5000);
        else if (option == "--hold-first-only")
            o.Hold_First_Only = true;
        else if (option == "--weston")
            o.Weston = true;
        else if (option == "--pictures")
            o.Pictures = true;
        else if (option == "--size") {
            const std::string size = value();
            int width = 0, height = 0;
            char x = 0, rest = 0;
            // The fourth conversion is there to fail: 1920x1080 fills three, 1920x1080p fills four
            // and 1920x only two. The character between the numbers is checked by itself, as %c
            // also takes 1920*1080.
            if (std::sscanf(size.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 ||
                x != 'x' || width < 640 || width > 7680 || height < 480 || height > 4320)
                throw Bench_Failure(
                    "--size takes a width and height such as 1920x1080, from "
                    "640x480 to 7680x4320");
            o.Width = width;
            o.Height = height;
        } else if (option == "--n")
            o.N = number(6, 12);
        else if (option == "--test-blocks")
            o.Test_Blocks = number(2, 6);
        else if (option == "--too-slow-ms")
            o.Too_Slow_Ms = number(1, 100000);
        else if (option == "--seed")
            o.Seed = static_cast<unsigned>(number(0, 1 << 30));
        else if (option == "--stop-server")
            o.Stop_Server = true;
        else if (option == "--stop-ms") {
            // A length turns the stop on by itself, so --stop-ms with --weston is refused below
            // just as --stop-server is.
            o.Stop_Ms = number(1, 10000);
            o.Stop_Server = true;
        } else if (option == "--stop-after-key-ms") {
            o.Stop_After_Key_Ms = number(0, 10000);
            o.Stop_Server = true;
        } else if (option == "--time-limit-s")
            o.Time_Limit_S = number(10, 86400);
        else if (option == "--help" || option == "-h")
            throw Bench_Failure(Usage);
        else
            throw Bench_Failure("unknown option " + option + "\n" + Usage);
    }
    // The range alone let 7, 9 and 11 through. This test and the next run after the loop, so a
    // default is held to them as well.
    if (o.N % 2 != 0) throw Bench_Failure("--n takes 6, 8, 10 or 12");
    if (o.Test_Blocks % 2 != 0) throw Bench_Failure("--test-blocks takes 2, 4 or 6");
    if (o.Display.size() < 2 || o.Display[0] != ':')
        throw Bench_Failure("--display takes a local display such as :99");
    if (o.Hold_First_Only && o.Hold_Reports_Ms <= 0)
        throw Bench_Failure("--hold-first-only holds what --hold-reports MS asks for");
    if (o.Hold_Reports_Ms > 0 && (o.Stray_Keys || o.Late_Keys || o.Shift_Left))
        throw Bench_Failure(
            "--hold-reports plans its own answers: not with --stray-keys, --late-keys or "
            "--shift-left");
    if (o.Stop_Server && o.Weston)
        throw Bench_Failure("--stop-server stops the bench's own Xvfb: not with --weston");
#ifndef KOLT_BENCH_PICTURES
    // The option is still read in a build without Qt, so that the answer names what is needed
    // instead of calling it unknown.
    if (o.Pictures) throw Bench_Failure("--pictures needs a bench built with Qt (KOLT_BUILD_UI)");
#endif
    return o;
}

// The 1-minute load average of the machine; negative where it cannot be read.
double Load_Average() {
    // A file that does not open leaves the stream failed, and reading from it then leaves this
    // value as it is.
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// The way out on Ctrl-C, a request to end or a closed terminal. It does not go back to the run it
// cut into, so Main's clean-up and messages are skipped and the working folder stays.
void On_Signal(int) {
    // This comes first, as _exit ends the process at once and no destructor gets to do it.
    Stop_All_Children();
    // _exit rather than exit, which would flush streams and run exit handlers that the signal may
    // have caught halfway. 130 is the shell's 128 + 2 for SIGINT, given here for all three
    // signals.
    _exit(130);
}

// Settles the folder, runs the bench once, reports and returns the exit status. A Bench_Failure
// from the run ends in the catch below, which keeps the folder; anything thrown before the try,
// such as a refused option, leaves this function.
int Main(int argc, char** argv) {
    const Options options = Read_Options(argc, argv);
    std::string work = options.Work_Folder;
    if (work.empty()) {
        // An array of its own, not a pointer to the literal, because mkdtemp writes the name it
        // chose over the six X's.
        char folder[] = "/tmp/kolt-bench-timing-XXXXXX";
        if (!mkdtemp(folder)) throw Bench_Failure("cannot make a working folder in /tmp");
        work = folder;
    } else {
        // A folder that is already there is no error; one that cannot be made throws a
        // filesystem_error, which goes to main.
        fs::create_directories(work);
        // An earlier run's data file would stand where this run's is looked for, so it is refused
        // before anything is started.
        if (fs::exists(work + "/KOLT Data.csv"))
            throw Bench_Failure(work + " already holds a KOLT Data.csv: give an empty folder");
    }
    // Made absolute so that the path means the same folder to a process with another working
    // directory.
    work = fs::absolute(work).string();
    // Set before the Bench is built, so that a signal during its construction already reaches the
    // handler.
    signal(SIGINT, On_Signal);
    signal(SIGTERM, On_Signal);
    signal(SIGHUP, On_Signal);

    const double load_at_start = Load_Average();
    // Outside the try, so the Bench outlives the catch: the failure is printed first and the Bench
    // is destroyed as Main returns.
    Bench bench(options, work);
    try {
        bench.Run();
        // The counts passed come from the run: its blocks, and 4 * N, which is 32 for --n 8.
        // Reading comes before Stop_Program, so the rows must be in the file by the time Run
        // returns.
        const auto rows =
            Read_Data_File(work, bench.Blocks().size(), static_cast<std::size_t>(4 * options.N));
        // Taken before the program and the load are told to stop, so that their share is still in
        // the average; the first reading came before the Bench existed.
        const double load_at_end = Load_Average();
        bench.Stop_Program();
        bench.Stop_Load();
        const int result = Report(options, bench, rows, work, load_at_start, load_at_end);
        // A result other than 0 keeps the folder even without --keep. Otherwise remove_all takes
        // it with all it holds, a --work folder as much as one made in /tmp.
        if (options.Keep || result != 0)
            std::printf("working folder kept: %s\n", work.c_str());
        else
            fs::remove_all(work);
        return result;
    } catch (const Bench_Failure& failure) {
        // The folder is kept here whatever --keep says, since its files are what is left to
        // explain the failure.
        std::fprintf(stderr, "bench_timing: %s\nworking folder kept: %s\n", failure.what(),
                     work.c_str());
        return 1;
    }
}

}  // namespace
}  // namespace kolt::timing_bench

int main(int argc, char** argv) {
    // Takes the standard exceptions that Main lets by, such as a filesystem_error from making or
    // removing the folder. Uncaught, they would end in std::terminate, which need not unwind the
    // stack, so the Bench's destructor might not run.
    try {
        return kolt::timing_bench::Main(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_timing: %s\n", failure.what());
        return 1;
    }
}
