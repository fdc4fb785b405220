// Draws screens into the window's pixmaps on the X server (X_Present), each known by the state
// of the screen's controls that it shows. A drawing starts from the pixmap whose screen differs
// least from the one to draw: only the areas of the controls that differ are rendered, compared
// with what the pixmap holds there, and the pixels that changed are sent. A screen drawn ahead
// (a frame due later, or what a key would leave) keeps its pixmap, so that presenting it then
// takes no drawing at all.
#pragma once

#include <QRect>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/screen.h"

namespace kolt {

class Screen_View;
class X_Present;

// Holds, or lets go of, Qt's painting of a widget and its children without asking for a paint
// as it lets go (QWidget::setUpdatesEnabled(true) has the whole window painted again).
enum class Updates { Held, Resumed };
void Set_Updates(QWidget& widget, Updates updates);

class Frame_Drawer {
  public:
    explicit Frame_Drawer(X_Present& present) : present_(present) {}
    // The view as it stands in a free pixmap: its background filled on the server, the controls
    // shown drawn and sent where they differ from it; then copied whole, on the server, into
    // every other pixmap, so that no pixmap is first written in the middle of a block. For a
    // view just attached.
    void Start(Screen_View& view);
    // A pixmap that shows `state`: one that holds it already (drawn ahead, or drawn before), else
    // one drawn now; none when no pixmap is free.
    std::optional<std::size_t> Pixmap_For(Screen_View& view, const Screen_State& state);
    // The pixmap was presented: a frame ahead that it held is used.
    void Presented(std::size_t slot);
    // Forgets the frames drawn ahead: their pixmaps are free again.
    void Forget_Ahead();
    // Draws `state` ahead into a pixmap kept for it, unless one holds it already; nothing when
    // no pixmap is free at once.
    void Draw_Ahead(Screen_View& view, const Screen_State& state);
    // The areas of the view where two states of its screen differ (the whole view for states
    // of different screens), overlapping areas joined.
    static std::vector<QRect> Changed_Areas(const Screen_View& view, const Screen_State& from,
                                            const Screen_State& to);

  private:
    // Forgets what the pixmaps held when the window's pixmaps were made anew.
    void Follow_Attachment();
    std::optional<std::size_t> Holding(const Screen_State& state) const;
    // Draws `state` into the free pixmap `target`; returns it.
    std::size_t Draw(Screen_View& view, const Screen_State& state, std::size_t target);
    const Screen_State* Held_By(std::size_t slot) const;

    X_Present& present_;
    std::uint64_t attachment_ = 0;
    // What each drawing shows, by its number.
    std::map<std::uint64_t, Screen_State> drawings_;
    // Pixmaps held for frames drawn ahead, oldest first.
    std::vector<std::size_t> ahead_;
};

}  // namespace kolt
