// What a run of the timing bench is asked to do, and the failure that ends one.
#pragma once

#include <stdexcept>
#include <string>

namespace kolt::timing_bench {

struct Options {
    std::string Display = ":99";
    std::string Program = "build/release/kolt";
    std::string Work_Folder;  // a new temporary folder when none is given
    bool Keep = false;
    bool Trace = false;
    bool Load = false;
    bool Stray_Keys = false;
    bool Late_Keys = false;
    bool Shift_Left = false;
    bool Iconify = false;
    bool Desktops = false;
    bool Weston = false;
    bool Pictures = false;
    // --hold-reports: the program reaches the server through a proxy that holds back the
    // report of each trial's onset for this long (0: no proxy).
    int Hold_Reports_Ms = 0;
    // --hold-first-only: the proxy holds only the report of each block's first trial's onset.
    bool Hold_First_Only = false;
    // --restack: openbox restacks and configures the participant's window near onsets.
    bool Restack = false;
    // --stop-server: the X server stopped for Stop_Ms from Stop_After_Key_Ms after the key that
    // ends each trial with a trial after it in its block.
    bool Stop_Server = false;
    int Stop_Ms = 600;
    int Stop_After_Key_Ms = 403;
    int Width = 1024;
    int Height = 768;
    int N = 12;
    int Test_Blocks = 2;
    int Too_Slow_Ms = 500;
    unsigned Seed = 1;
    double Time_Limit_S = 600;
};

struct Bench_Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace kolt::timing_bench
