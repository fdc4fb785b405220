#include "ui/frames/present_pixmaps.h"

#include <algorithm>

namespace kolt {
namespace {

// Presentations remembered for their completions: far more than are ever pending at once.
constexpr std::size_t Sent_Remembered = 64;

}  // namespace

std::optional<Present_Pixmaps::Choice> Present_Pixmaps::For_Drawing() {
    std::optional<std::size_t> best;
    for (std::size_t s = 0; s < slots_.size(); ++s)
        if (!slots_[s].busy && !slots_[s].holds &&
            (!best || slots_[s].drawing > slots_[*best].drawing))
            best = s;
    if (best) return Choice{*best, false};
    if (slots_.size() >= most_) return std::nullopt;
    slots_.emplace_back();
    return Choice{slots_.size() - 1, true};
}

std::uint64_t Present_Pixmaps::Drawn(std::size_t slot) {
    slots_.at(slot).drawing = ++drawings_;
    return drawings_;
}

void Present_Pixmaps::Holds(std::size_t slot, std::uint64_t drawing) {
    slots_.at(slot).drawing = drawing;
}

void Present_Pixmaps::Sent(std::size_t slot, std::uint32_t serial) {
    Slot& s = slots_.at(slot);
    s.busy = true;
    s.serial = serial;
    sent_.emplace_back(serial, s.drawing);
    if (sent_.size() > Sent_Remembered) sent_.erase(sent_.begin());
}

void Present_Pixmaps::Idle(std::size_t slot, std::uint32_t serial) {
    if (slot >= slots_.size()) return;
    Slot& s = slots_[slot];
    if (s.serial == serial) s.busy = false;
}

void Present_Pixmaps::Let_Go(std::size_t slot) {
    if (slot < slots_.size() && slots_[slot].holds > 0) --slots_[slot].holds;
}

void Present_Pixmaps::Completed(std::uint32_t serial, bool skipped) {
    const auto sent =
        std::find_if(sent_.begin(), sent_.end(), [&](const auto& p) { return p.first == serial; });
    if (sent == sent_.end()) return;
    if (!skipped) shown_ = sent->second;
    sent_.erase(sent);
}

std::optional<std::size_t> Present_Pixmaps::Newest() const {
    std::optional<std::size_t> newest;
    for (std::size_t s = 0; s < slots_.size(); ++s)
        if (slots_[s].drawing && (!newest || slots_[s].drawing > slots_[*newest].drawing))
            newest = s;
    return newest;
}

std::optional<std::size_t> Present_Pixmaps::Showing() const {
    if (!shown_) return std::nullopt;
    for (std::size_t s = 0; s < slots_.size(); ++s)
        if (slots_[s].drawing == shown_) return s;
    return std::nullopt;
}

}  // namespace kolt
