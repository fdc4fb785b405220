/*
 * Tracks for each slot whether the server has it, how many reservations hold it and which drawing
 * it contains. Sent and Idle bracket the server's hold, matched by serial; reservations are
 * counted apart from it, and either keeps a slot from being chosen. Way_To_Show_Failed uses none
 * of this state.
 */
#include "ui/frames/present_pixmaps.h"

namespace kolt {

// With drawing 5 busy and drawings 3 and 4 free, the slot with 4 is chosen. Choosing does not mark
// the slot: until it is sent or reserved, another call may return it.
std::optional<Present_Pixmaps::Choice> Present_Pixmaps::For_Drawing() {
    std::optional<std::size_t> best;
    for (std::size_t s = 0; s < slots_.size(); ++s)
        if (!slots_[s].busy && !slots_[s].reservations &&
            (!best || slots_[s].drawing > slots_[*best].drawing))
            best = s;
    if (best) return Choice{*best, false};
    if (slots_.size() >= most_) return std::nullopt;
    slots_.emplace_back();
    return Choice{slots_.size() - 1, true};
}

std::uint64_t Present_Pixmaps::Drawn(std::size_t slot) {
    // Counts from 1, as 0 means nothing drawn.
    slots_.at(slot).drawing = ++drawings_;
    return drawings_;
}

void Present_Pixmaps::Set_Drawing(std::size_t slot, std::uint64_t drawing) {
    slots_.at(slot).drawing = drawing;
}

void Present_Pixmaps::Sent(std::size_t slot, std::uint32_t serial) {
    Slot& s = slots_.at(slot);
    s.busy = true;
    s.serial = serial;
}

void Present_Pixmaps::Idle(std::size_t slot, std::uint32_t serial) {
    if (slot >= slots_.size()) return;
    Slot& s = slots_[slot];
    // Sent with serial 7 and then 8, a slot stays busy when 7 is reported.
    if (s.serial == serial) s.busy = false;
}

void Present_Pixmaps::Forget() {
    for (Slot& s : slots_) s = Slot{};
}

void Present_Pixmaps::Window_Drawn_On(bool server_copies) {
    if (server_copies) return;
    for (Slot& s : slots_)
        if (s.busy) s.drawing = 0;
}

Failed_Way Way_To_Show_Failed(const Failed_Frame& failed) {
    if (!failed.Pixmap_Kept) return Failed_Way::Paint_As_It_Stands;
    if (failed.Server_Copies) return Failed_Way::Copy_Onto_Window;
    if (failed.Presented_Again || failed.Later_Frame_Pending)
        return Failed_Way::Paint_And_Await_Flip;
    return Failed_Way::Present_Again;
}

void Present_Pixmaps::Release(std::size_t slot) {
    // A release after Forget has cleared the count does nothing; a negative count would bar the
    // slot from drawing.
    if (slot < slots_.size() && slots_[slot].reservations > 0) --slots_[slot].reservations;
}

}  // namespace kolt
