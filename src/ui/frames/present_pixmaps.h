// Which of a window's pixmaps a frame may be drawn into. A server that flips shows a presented
// pixmap itself, until a later presentation replaces it: drawing into it then would change, or
// tear, what the participant sees. A pixmap is free to draw into only once the server has
// reported it idle after its latest presentation. Plain C++: the X calls are the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kolt {

class Present_Pixmaps {
  public:
    // At most `most` pixmaps are made.
    explicit Present_Pixmaps(std::size_t most) : most_(most) {}

    struct Choice {
        std::size_t Slot;
        bool Make;  // a new pixmap: the caller makes it (it holds nothing yet)
    };
    // The pixmap the next drawing goes into: an idle one that nothing holds, the one holding the
    // newest drawing first (least to change); where none is, a new one, up to the most; none
    // when every pixmap is still the server's or held.
    std::optional<Choice> For_Drawing();
    // The slot now holds a new drawing; returns its number.
    std::uint64_t Drawn(std::size_t slot);
    // The slot now holds drawing `drawing` again (copied from a pixmap or the window).
    void Holds(std::size_t slot, std::uint64_t drawing);
    // The slot was presented with `serial`: it is the server's until it is reported idle.
    void Sent(std::size_t slot, std::uint32_t serial);
    // The server reported the slot idle after its presentation `serial`. A report of an earlier
    // presentation than its latest leaves it busy.
    void Idle(std::size_t slot, std::uint32_t serial);
    // A frame not reported yet, or one drawn ahead, holds the slot: it is not drawn into until
    // every hold is let go of.
    void Hold(std::size_t slot) { ++slots_.at(slot).holds; }
    void Let_Go(std::size_t slot);
    bool Held(std::size_t slot) const { return slots_.at(slot).holds > 0; }
    // The pixmaps are kept for another window: none is the server's or held any more, and what
    // each holds is not known.
    void Forget();

    // What each slot holds; 0 for nothing.
    std::uint64_t Drawing(std::size_t slot) const { return slots_.at(slot).drawing; }
    bool Busy(std::size_t slot) const { return slots_.at(slot).busy; }

  private:
    struct Slot {
        bool busy = false;
        std::uint32_t serial = 0;  // of its latest presentation
        std::uint64_t drawing = 0;
        int holds = 0;
    };
    std::size_t most_;
    std::vector<Slot> slots_;
    std::uint64_t drawings_ = 0;
};

}  // namespace kolt
