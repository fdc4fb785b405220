// The marker port: one byte on the data register of the first parallel port (I/O port 888),
// read by recording equipment to line up its trace with the trials. A code stays on the
// lines until the next one. Markers are never an error to the participant: where the port
// cannot be reached they are dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kolt {

constexpr int Trigger_Port = 888;

class Marker_Port {
  public:
    virtual ~Marker_Port() = default;
    virtual void Write(std::uint8_t code) = 0;
    // A line for the researcher about where markers go ("none" when they are dropped).
    virtual std::string Describe() const = 0;
};

class Null_Marker_Port final : public Marker_Port {
  public:
    void Write(std::uint8_t) override {}
    std::string Describe() const override { return "none (markers are dropped)"; }
};

// The parallel port whose base address is Trigger_Port: through the kernel's ppdev device when
// there is one, else by direct port output where the process is permitted, else none.
std::unique_ptr<Marker_Port> Open_Parallel_Marker_Port();

}  // namespace kolt
