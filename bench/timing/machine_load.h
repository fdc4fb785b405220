// A load beside the program for a loaded run: a busy loop at normal priority on every core,
// and a writer that keeps filling the disk cache by writing and rereading a large file. It
// stops with the bench, however the bench ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "processes.h"

namespace kolt::timing_bench {

class Machine_Load {
  public:
    // The file goes into `folder`; it is removed as soon as it is open, so nothing is left
    // of it once the writer ends. Returns an error text, empty when the load runs.
    std::string Start(const std::string& folder);
    void Stop();
    // What runs, in a few words; empty when nothing does.
    std::string Describe() const;

  private:
    std::vector<std::unique_ptr<Child_Process>> children_;
    int busy_loops_ = 0;
    long long file_mib_ = 0;
};

}  // namespace kolt::timing_bench
