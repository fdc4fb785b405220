/*
 * Appends a text line for each timed frame and marker code to one stream, opened at construction
 * when an environment variable names a file. That stream being open is the switch for everything:
 * without it Frame returns at once and Log_Markers hands the port back unwrapped. Marker does not
 * test the stream itself, because it is reached only through the wrapper that Log_Markers makes
 * while the stream is open.
 */
#include "ui/frames/frame_log.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "ui/frames/x_present.h"

namespace kolt {

namespace {

class Logged_Marker_Port final : public Marker_Port {
  public:
    Logged_Marker_Port(std::unique_ptr<Marker_Port> port, std::function<void(std::uint8_t)> log)
        : port_(std::move(port)), log_(std::move(log)) {}
    void Write(std::uint8_t code) override {
        // The port comes first, so that logging cannot delay the code; the logged time is
        // therefore read after the port's write has returned.
        port_->Write(code);
        log_(code);
    }
    std::string Describe() const override { return port_->Describe(); }

  private:
    std::unique_ptr<Marker_Port> port_;
    std::function<void(std::uint8_t)> log_;
};

}  // namespace

Frame_Log::Frame_Log(Tick_Clock& clock) : clock_(clock) {
    // An unset or empty variable, or a file that cannot be opened, leaves file_ null and the log
    // off.
    if (const char* log = std::getenv("KOLT_FRAME_LOG"); log && *log) file_ = std::fopen(log, "a");
}

Frame_Log::~Frame_Log() {
    if (file_) std::fclose(file_);
}

std::unique_ptr<Marker_Port> Frame_Log::Log_Markers(std::unique_ptr<Marker_Port> port) {
    if (!file_) return port;
    // The wrapper keeps a pointer to this log, so the log must outlive the port returned.
    return std::make_unique<Logged_Marker_Port>(std::move(port),
                                                [this](std::uint8_t code) { Marker(code); });
}

void Frame_Log::Marker(std::uint8_t code) {
    const std::int64_t written_us = clock_.Now_Us();
    std::fprintf(file_, "marker %u %lld\n", static_cast<unsigned>(code),
                 static_cast<long long>(written_us));
    std::fflush(file_);
}

void Frame_Log::Frame(std::int64_t due_us, std::int64_t onset_us, const Present_Report* report) {
    if (!file_) return;
    std::fprintf(file_, "%lld %lld %llu %s %s", static_cast<long long>(due_us),
                 static_cast<long long>(onset_us),
                 static_cast<unsigned long long>(report ? report->Msc : 0),
                 report ? "present" : "fallback",
                 X_Present::Mode_Name(report ? report->How : Present_Mode::None));
    // Counted from the onset at refresh 1000 by 6 refreshes, a frame gets " after 1000 6".
    if (report && report->Counted)
        std::fprintf(file_, " after %llu %lld",
                     static_cast<unsigned long long>(report->Counted->first),
                     static_cast<long long>(report->Counted->second));
    if (report && report->Replacement) std::fputs(" replacing", file_);
    if (report && report->Again) std::fputs(" again", file_);
    if (report && report->After_Failure) std::fputs(" late", file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

}  // namespace kolt
