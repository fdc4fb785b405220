// A proxy between the program and the X server (--hold-reports): it listens on a display number
// of its own and forwards every connection to the bench's X server byte for byte in both
// directions (with the file descriptors passed along, as the shared-memory requests pass them),
// but holds back each Present CompleteNotify of a frame shown at a refresh within a span the
// bench names (a trial's onset) for a while, as a server late with its report would. The screen
// itself is shown at its refresh: only the report comes late.
//
// Order: a held event delays only itself. What the server sends after it goes on at once; the
// event goes to the client once its time has come, between two messages, stamped with the
// sequence number of the message before it (as the server stamps an event it sends then), so
// that the client's count of its requests never runs back.
#pragma once

#include <string>

#include "processes.h"

namespace kolt::timing_bench {

class Report_Hold_Proxy {
  public:
    Report_Hold_Proxy() = default;
    Report_Hold_Proxy(const Report_Hold_Proxy&) = delete;
    Report_Hold_Proxy& operator=(const Report_Hold_Proxy&) = delete;
    ~Report_Hold_Proxy() { Stop(); }

    // Listens on display `listen_display` (":N") and forwards to `server_display`, in a process
    // of its own; `present_opcode` is Present's major opcode on the server. Each event held is
    // written into `log_path` as it goes on ("held msc ust_us received_ms released_ms").
    // Returns an error text, empty when it listens.
    std::string Start(const std::string& listen_display, const std::string& server_display,
                      int present_opcode, double hold_ms, const std::string& log_path);
    // Holds the reports of frames shown at a refresh from `from_ms` to `to_ms` (the monotonic
    // clock, as the server's ust).
    void Hold_Shown_Within(double from_ms, double to_ms);
    void Stop();
    bool Running(std::string* how = nullptr) { return child_.Running(how); }

  private:
    Child_Process child_;
    int commands_ = -1;
    std::string socket_path_;
};

}  // namespace kolt::timing_bench
