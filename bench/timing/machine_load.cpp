/*
 * Start forks one spinning child for each core it may use and, if the disk has room, one more that
 * keeps rewriting and rereading a scratch file. Neither child's work comes to an end, so the load
 * lasts until Stop ends the children or they die with the bench. When Start returns an error, the
 * children already forked stay in the list and keep running until Stop or destruction.
 */
#include "machine_load.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace kolt::timing_bench {
namespace {

constexpr long long Mib = 1024 * 1024;
// Large enough to push other files out of the cache and keep the disk writing back, small
// enough for a shared machine; never more than a quarter of the free space.
constexpr long long Largest_File_Mib = 2048;

// The volatile counter makes every turn a real read and write, so the loop cannot be optimised
// away.
[[noreturn]] void Spin() {
    volatile unsigned long long turns = 0;
    for (;;) turns = turns + 1;
}

[[noreturn]] void Fill_Cache(const std::string& path, long long size) {
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (file < 0) _exit(1);
    // The open descriptor keeps the data; the disk space comes back when this child ends, even if
    // it is killed.
    unlink(path.c_str());
    std::vector<char> chunk(static_cast<std::size_t>(Mib));
    for (unsigned pass = 0;; ++pass) {
        std::memset(chunk.data(), static_cast<int>(pass & 0xFF), chunk.size());
        for (long long at = 0; at < size; at += Mib)
            if (pwrite(file, chunk.data(), chunk.size(), at) < 0) _exit(1);
        for (long long at = 0; at < size; at += Mib)
            if (pread(file, chunk.data(), chunk.size(), at) < 0) _exit(1);
    }
}

}  // namespace

std::string Machine_Load::Start(const std::string& folder) {
    // A loop on every core the bench may run on: pinned to some (taskset), the load is theirs.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The fallback count may be 0 when unknown, hence at least one loop.
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? std::max(1, CPU_COUNT(&allowed))
                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    struct statvfs space {};
    long long free_mib = Largest_File_Mib;
    if (statvfs(folder.c_str(), &space) == 0)
        free_mib =
            static_cast<long long>(space.f_bavail) * static_cast<long long>(space.f_frsize) / Mib;
    // With 4000 MiB free the file takes 1000; below 4 MiB it comes to 0 and no writer starts.
    file_mib_ = std::min(Largest_File_Mib, free_mib / 4);
    for (int i = 0; i < cores; ++i) {
        auto& child = children_.emplace_back(std::make_unique<Child_Process>());
        const std::string error = child->Start_Function([] { Spin(); });
        if (!error.empty()) return "the busy loops: " + error;
        ++busy_loops_;
    }
    if (file_mib_ > 0) {
        const std::string path = folder + "/load-cache-" + std::to_string(getpid());
        const long long size = file_mib_ * Mib;
        auto& child = children_.emplace_back(std::make_unique<Child_Process>());
        // Capturing locals by reference works because the forked child has its own copy of this
        // stack.
        const std::string error = child->Start_Function([&] { Fill_Cache(path, size); });
        if (!error.empty()) return "the cache writer: " + error;
    }
    return {};
}

void Machine_Load::Stop() {
    for (auto& child : children_) child->Stop();
    children_.clear();
}

std::string Machine_Load::Describe() const {
    if (busy_loops_ == 0) return {};
    return std::to_string(busy_loops_) + " busy loops and a writer of a " +
           std::to_string(file_mib_) + " MiB file";
}

}  // namespace kolt::timing_bench
