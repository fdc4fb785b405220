// The processes the timing bench starts (the virtual X server, the program, the load beside
// it), each ended by its own process id when the bench ends, however it ends: a child also
// ends when the bench dies without a word.
#pragma once

#include <sys/types.h>

#include <functional>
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
    // Asks it to end, and kills it when it has not ended within a second.
    void Stop();

  private:
    pid_t pid_ = -1;
};

// Ends every process started here, for a signal that ends the bench: asks, waits a second,
// then kills. Safe in a signal handler.
void Stop_All_Children();

}  // namespace kolt::timing_bench
