// Which of a window's pixmaps a frame may be drawn into. A server that flips shows a presented
// pixmap itself, until a later presentation replaces it: drawing into it then would change, or
// tear, what the participant sees. A pixmap is free to draw into only once the server has
// reported it idle after its latest presentation. Plain C++: the X calls are the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kolt {

// How a frame that the server did not report (failed) is put on the window, at its moment at the
// earliest. Where the server copies, its pixmap is copied onto the window and waited for. Where
// it flips, a copy onto the window would go into the pixmap the server shows (torn, off the
// refresh, and into a pixmap taken as holding another drawing): its pixmap is presented again,
// and that presentation's report is its onset, unless a later frame is pending already (it would
// come over that one) or it was presented again before and failed again. Then Qt paints the
// screen as it stands, which goes into the window's pixmap: on a server that flips, that is the
// pixmap of a flip handed to the driver and not yet done (a GPU holding it up), which the screen
// shows only once that flip completes. Its onset is the next completion the server reports (the
// pending flip's own, or a later frame's, which comes only after it), not the moment it was
// painted. Where its pixmap is gone (its window let go of), Qt paints the screen as it stands.
enum class Failed_Way { Copy_Onto_Window, Present_Again, Paint_And_Await_Flip, Paint_As_It_Stands };
struct Failed_Frame {
    bool Server_Copies = false;
    bool Pixmap_Kept = false;  // its window not let go of
    bool Presented_Again = false;
    bool Later_Frame_Pending = false;
};
Failed_Way Way_To_Show_Failed(const Failed_Frame& failed);

class Present_Pixmaps {
  public:
    // At most `most` pixmaps are made.
    explicit Present_Pixmaps(std::size_t most) : most_(most) {}

    struct Choice {
        std::size_t Slot;
        bool Make;  // a new pixmap: the caller makes it (it holds nothing yet)
    };
    // The pixmap the next drawing goes into: an idle one that nothing reserves, the one holding the
    // newest drawing first (least to change); where none is, a new one, up to the most; none
    // when every pixmap is still the server's or held.
    std::optional<Choice> For_Drawing();
    // The slot now holds a new drawing; returns its number.
    std::uint64_t Drawn(std::size_t slot);
    // The slot now holds drawing `drawing` again (copied from a pixmap or the window).
    void Set_Drawing(std::size_t slot, std::uint64_t drawing);
    // The slot was presented with `serial`: it is the server's until it is reported idle.
    void Sent(std::size_t slot, std::uint32_t serial);
    // The server reported the slot idle after its presentation `serial`. A report of an earlier
    // presentation than its latest leaves it busy.
    void Idle(std::size_t slot, std::uint32_t serial);
    // A frame not reported yet, or one drawn ahead, reserves the slot: it is not drawn into until
    // every reservation is released.
    void Reserve(std::size_t slot) { ++slots_.at(slot).reservations; }
    void Release(std::size_t slot);
    bool Reserved(std::size_t slot) const { return slots_.at(slot).reservations > 0; }
    // The pixmaps are kept for another window: none is the server's or reserved any more, and what
    // each holds is not known.
    void Forget();
    // Core requests drew onto the window (Qt's painting, a failed frame copied onto it). Where
    // the server flips, the window's pixmap is the one it shows, or the one it is about to flip
    // to, until another replaces it: what was drawn went into that pixmap, which may be any
    // that the server has not let go of. None of those is taken as holding its drawing any more:
    // each is drawn anew before it is presented again. Where it copies, nothing changes.
    void Window_Drawn_On(bool server_copies);

    // What each slot holds; 0 for nothing.
    std::uint64_t Drawing(std::size_t slot) const { return slots_.at(slot).drawing; }
    bool Busy(std::size_t slot) const { return slots_.at(slot).busy; }

  private:
    struct Slot {
        bool busy = false;
        std::uint32_t serial = 0;  // of its latest presentation
        std::uint64_t drawing = 0;
        int reservations = 0;
    };
    std::size_t most_;
    std::vector<Slot> slots_;
    std::uint64_t drawings_ = 0;
};

}  // namespace kolt
