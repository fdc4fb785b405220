// The processes the timing bench starts (the virtual X server, the program, the load beside
// it), each ended by its own process id when the bench ends, however it ends: a child also
// ends when the bench dies without a word. The X server may be stopped for a while and let run
// again (--stop-server).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kolt::timing_bench {

class Child_Process {
  public:
    Child_Process() = default;
    Child_Process(const Child_Process&) = delete;
    Child_Process& operator=(const Child_Process&) = delete;
    ~Child_Process() { Stop(); }

    // Starts `argv` (its program found on PATH) in `folder` with `environment` added to the bench's
    // own, its output going to `log_path`. Returns an error text, empty when it started.
    std::string Start(const std::vector<std::string>& argv, const std::string& folder,
                      const std::vector<std::pair<std::string, std::string>>& environment,
                      const std::string& log_path);
    // Runs `body` in a child of its own, which ends when the body returns.
    std::string Start_Function(const std::function<void()>& body);
    // False once it has ended; `how` then says how.
    bool Running(std::string* how = nullptr);
    // Asks it to end, and kills it when it has not ended within a second. A process stopped
    // (SIGSTOP) is let run again to hear the request.
    void Stop();
    // Its process id; -1 once it has ended or before it started.
    pid_t Id() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// Ends every process started here, for a signal that ends the bench: asks (letting a stopped
// one run again to hear it), waits a second, then kills. Safe in a signal handler.
void Stop_All_Children();

// Stops of the X server the bench started (--stop-server): the server is sent SIGSTOP at a moment
// and SIGCONT a while after, as a server starved of a processor or held by a debugger would stand
// still. Both go from a timer's signal handler, so that they come at their moments whatever the
// bench is doing: a request the bench sends to the stopped server holds it until the server
// runs again, and only the handler can then let it run.
class Server_Stops {
  public:
    Server_Stops() = default;
    Server_Stops(const Server_Stops&) = delete;
    Server_Stops& operator=(const Server_Stops&) = delete;
    // Lets the server run, whatever was planned.
    ~Server_Stops() { End(); }

    // Sets up the timer and its handler for the server's process. Returns an error text,
    // empty when stops can be planned.
    std::string Start(pid_t server);
    // Plans a stop from `from_ms` (the monotonic clock) lasting `for_ms`. False, and nothing
    // planned, while the last stop planned has not ended.
    bool Plan(double from_ms, double for_ms);
    // The last stop planned has begun, or begins within `margin_ms`, and has not ended: a key
    // sent now would wait for the server.
    bool Under_Way(double margin_ms) const;
    // The last stop planned had the server stopped at `ms`.
    bool Stopped_At(double ms) const;
    // Nothing more is planned, and the server runs.
    void End();

    struct Stop {
        double Planned_From_Ms = 0;
        double Planned_For_Ms = 0;
        std::optional<double> Stopped_Ms;    // when SIGSTOP went
        std::optional<double> Continued_Ms;  // when SIGCONT went
    };
    // Every stop planned, in order.
    std::vector<Stop> Stops() const;
    // The latest moment the server was let run again within (`from_ms`, `to_ms`]: what the
    // server sent while the bench waited across it was sent no sooner.
    std::optional<double> Continued_Within(double from_ms, double to_ms) const;

  private:
    bool started_ = false;
};

}  // namespace kolt::timing_bench
