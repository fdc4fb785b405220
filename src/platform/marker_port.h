// The marker port: one byte on the data register of the first parallel port (I/O port 888),
// read by recording equipment to line up its trace with the trials. A code stays on the
// lines until the next one. Markers are never an error to the participant: where the port
// cannot be reached they are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kolt {

constexpr int Trigger_Port = 888;

class Marker_Port {
  public:
    virtual ~Marker_Port() = default;
    virtual void Write(std::uint8_t code) = 0;
    // A line for the researcher about where markers go, or why they are dropped.
    virtual std::string Describe() const = 0;
};

class Null_Marker_Port final : public Marker_Port {
  public:
    explicit Null_Marker_Port(std::string description = "Marker codes are dropped.")
        : description_(std::move(description)) {}
    void Write(std::uint8_t) override {}
    std::string Describe() const override { return description_; }

  private:
    std::string description_;
};

// Codes meant for the moment a frame is seen, kept back while it is made ready and written in
// their order once it has been shown: a trial's codes mark its onset, not the drawing before.
class Held_Marker_Port final : public Marker_Port {
  public:
    explicit Held_Marker_Port(Marker_Port& port) : port_(port) {}
    Held_Marker_Port(const Held_Marker_Port&) = delete;
    Held_Marker_Port& operator=(const Held_Marker_Port&) = delete;
    ~Held_Marker_Port() override { Release(); }
    void Write(std::uint8_t code) override { held_.push_back(code); }
    std::string Describe() const override { return port_.Describe(); }
    void Release() {
        for (const std::uint8_t code : held_) port_.Write(code);
        held_.clear();
    }
    // The codes of a frame that will never be seen are not written.
    void Discard() { held_.clear(); }

  private:
    Marker_Port& port_;
    std::vector<std::uint8_t> held_;
};

// What the way to the port found, from which the researcher learns where markers go.
struct Parallel_Port_Search {
    // The kernel's parallel ports ("parport0") with their base addresses; empty when it lists
    // none.
    std::vector<std::pair<std::string, int>> Ports{};
    int Open_Error = 0;   // errno of opening the device of the port at Trigger_Port, 0 if none
    int Claim_Error = 0;  // errno of claiming it, 0 if none
    // What the device's path holds when that is no device at all ("a regular file"), which is
    // then not opened; empty otherwise.
    std::string Not_A_Device{};
    std::string Device_Group{};  // the group that owns that device
    std::string User{};          // the user the program runs as
    bool Direct_Output = false;  // direct port output to Trigger_Port is permitted
};

// One line for the researcher: where marker codes go, or why they are dropped and what would
// give the program the port.
std::string Marker_Port_Report(const Parallel_Port_Search& search);

// The parallel port whose base address is Trigger_Port: through the kernel's ppdev device when
// there is one, else by direct port output where the process is permitted, else none. Its
// Describe() is the Marker_Port_Report of the way there.
std::unique_ptr<Marker_Port> Open_Parallel_Marker_Port();

}  // namespace kolt
