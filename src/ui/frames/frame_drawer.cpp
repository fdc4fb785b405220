#include "ui/frames/frame_drawer.h"

#include <QImage>
#include <algorithm>
#include <limits>

#include "ui/frames/x_present.h"
#include "ui/widgets/screen_view.h"

namespace kolt {

void Set_Updates(QWidget& widget, Updates updates) {
    widget.setAttribute(Qt::WA_UpdatesDisabled, updates == Updates::Held);
    for (QObject* child : widget.children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) Set_Updates(*w, updates);
}

namespace {

// Holds Qt's painting of the view while it is drawn: the widgets mirror other states of the
// screen for a while, which Qt must neither paint nor be asked to paint again later. Each
// rendering lets the view paint for itself alone: held, it renders none of its children.
class Drawing {
  public:
    explicit Drawing(Screen_View& view) : view_(view), held_(!view.updatesEnabled()) {
        if (!held_) Set_Updates(view_, Updates::Held);
    }
    ~Drawing() {
        if (!held_) Set_Updates(view_, Updates::Resumed);
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    // The view's pixels in `area` (in the view's coordinates), as the window has them.
    QImage Render(const QRect& area) const {
        const qreal ratio = view_.devicePixelRatioF();
        QImage image((QSizeF(area.size()) * ratio).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        Set_Updates(view_, Updates::Resumed);
        view_.render(&image, QPoint(), QRegion(area));
        Set_Updates(view_, Updates::Held);
        return image;
    }

  private:
    Screen_View& view_;
    bool held_;
};

QRect On_Window(const Screen_View& view, const QRect& area) {
    const qreal ratio = view.devicePixelRatioF();
    return QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
}

// Whether a control looks different in the two states: one hidden in both shows nothing.
bool Looks_Different(const Control& a, const Control& b) {
    return !(a == b) && (a.Visible || b.Visible);
}

// A state of the view's own screen: the same controls, in the same order.
bool Of_View(Screen_View& view, const Screen_State& state) {
    const auto& controls = view.Model().Controls();
    return std::equal(controls.begin(), controls.end(), state.Controls.begin(),
                      state.Controls.end(),
                      [](const Control& a, const Control& b) { return a.Name == b.Name; });
}

}  // namespace

std::vector<QRect> Frame_Drawer::Changed_Areas(const Screen_View& view, const Screen_State& from,
                                               const Screen_State& to) {
    if (from.Controls.size() != to.Controls.size()) return {view.rect()};
    std::vector<QRect> areas;
    for (std::size_t k = 0; k < to.Controls.size(); ++k) {
        const Control& a = from.Controls[k];
        const Control& b = to.Controls[k];
        if (a.Name != b.Name) return {view.rect()};
        if (!Looks_Different(a, b)) continue;
        QRect area = view.Area_Of(a) | view.Area_Of(b);
        // Joined with every area it overlaps, until none does.
        for (auto other = areas.begin(); other != areas.end();) {
            if (other->intersects(area)) {
                area |= *other;
                areas.erase(other);
                other = areas.begin();
            } else {
                ++other;
            }
        }
        areas.push_back(area);
    }
    return areas;
}

void Frame_Drawer::Follow_Attachment() {
    if (present_.Attachment() == attachment_) return;
    attachment_ = present_.Attachment();
    drawings_.clear();
    ahead_.clear();
}

const Screen_State* Frame_Drawer::Held_By(std::size_t slot) const {
    const auto drawing = drawings_.find(present_.Drawing(slot));
    return drawing == drawings_.end() ? nullptr : &drawing->second;
}

std::optional<std::size_t> Frame_Drawer::Holding(const Screen_State& state) const {
    for (std::size_t slot = 0; slot < present_.Pixmaps(); ++slot)
        if (const Screen_State* held = Held_By(slot); held && *held == state) return slot;
    return std::nullopt;
}

void Frame_Drawer::Start(Screen_View& view) {
    Follow_Attachment();
    const std::optional<std::size_t> first = present_.Take_Pixmap();
    if (!first) return;
    const Screen_State state = view.Model().Snapshot();
    view.Sync();
    // Where no control lies the view shows its background alone: that is filled on the server.
    // Each control shown is drawn, and sent where it differs from the background: a 3840x2160
    // window is 33 MB to send whole, its controls' text a few.
    const QRgb background = view.palette().color(QPalette::Window).rgb();
    present_.Fill(*first, On_Window(view, view.rect()), background);
    Screen_State blank = state;
    for (Control& c : blank.Controls) c.Visible = false;
    const Drawing drawing(view);
    for (const QRect& area : Changed_Areas(view, blank, state)) {
        const QImage shown = drawing.Render(area);
        QImage empty(shown.size(), shown.format());
        empty.fill(background);
        present_.Put_Changes(*first, On_Window(view, area).topLeft(), empty, shown);
    }
    drawings_[present_.Drawn(*first)] = state;
    present_.Copy_To_Every_Pixmap(*first);
}

std::optional<std::size_t> Frame_Drawer::Pixmap_For(Screen_View& view, const Screen_State& state) {
    Follow_Attachment();
    if (!Of_View(view, state)) return std::nullopt;
    if (const auto held = Holding(state)) return held;
    // A frame due now goes before the frames drawn ahead: the oldest gives its pixmap up.
    std::optional<std::size_t> slot = present_.Take_Pixmap(X_Present::Pixmap_Wait::None);
    while (!slot && !ahead_.empty()) {
        present_.Release(ahead_.front());
        ahead_.erase(ahead_.begin());
        slot = present_.Take_Pixmap(X_Present::Pixmap_Wait::None);
    }
    if (!slot) slot = present_.Take_Pixmap();
    if (!slot) return std::nullopt;
    return Draw(view, state, *slot);
}

void Frame_Drawer::Presented(std::size_t slot) {
    const auto ahead = std::find(ahead_.begin(), ahead_.end(), slot);
    if (ahead == ahead_.end()) return;
    ahead_.erase(ahead);
    present_.Release(slot);
}

void Frame_Drawer::Forget_Ahead() {
    for (const std::size_t slot : ahead_) present_.Release(slot);
    ahead_.clear();
}

void Frame_Drawer::Draw_Ahead(Screen_View& view, const Screen_State& state) {
    Follow_Attachment();
    if (!Of_View(view, state)) return;
    std::optional<std::size_t> slot = Holding(state);
    if (!slot) {
        slot = present_.Take_Pixmap(X_Present::Pixmap_Wait::None);
        if (!slot) return;
        Draw(view, state, *slot);
    }
    if (std::find(ahead_.begin(), ahead_.end(), *slot) != ahead_.end()) return;
    present_.Reserve(*slot);
    ahead_.push_back(*slot);
}

std::size_t Frame_Drawer::Draw(Screen_View& view, const Screen_State& state, std::size_t target) {
    // The pixmap to start from: the one whose screen differs from `state` in the fewest
    // controls, the target itself where it does no worse (nothing to copy then).
    const auto differences = [&](const Screen_State* held) {
        if (!held || held->Controls.size() != state.Controls.size())
            return std::numeric_limits<std::size_t>::max();
        std::size_t n = 0;
        for (std::size_t k = 0; k < state.Controls.size(); ++k)
            n += Looks_Different(held->Controls[k], state.Controls[k]) ? 1 : 0;
        return n;
    };
    std::optional<std::size_t> base;
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (std::size_t slot = 0; slot < present_.Pixmaps(); ++slot) {
        const std::size_t n = differences(Held_By(slot));
        if (n < fewest || (n == fewest && slot == target)) {
            fewest = n;
            base = slot;
        }
    }
    const Screen_State* from =
        base && fewest != std::numeric_limits<std::size_t>::max() ? Held_By(*base) : nullptr;
    // The widgets mirror the screen as it stands (a change Qt has not painted yet is painted
    // as before); each state is mirrored only while it is drawn.
    view.Sync();
    const Drawing drawing_now(view);
    if (!from) {
        // Nothing known to start from: the whole view.
        const Screen_State model = view.Model().Snapshot();
        std::vector<std::size_t> differing;
        for (std::size_t k = 0; k < state.Controls.size() && k < model.Controls.size(); ++k)
            if (!(model.Controls[k] == state.Controls[k])) differing.push_back(k);
        view.Mirror(state, differing);
        present_.Put(target, QPoint(), drawing_now.Render(view.rect()));
        view.Mirror(model, differing);
    } else {
        // The target holds what the base holds (copied on the server where they differ), then
        // what differs from that is drawn.
        if (*base != target) {
            const Screen_State* held = Held_By(target);
            for (const QRect& area :
                 held ? Changed_Areas(view, *held, *from) : std::vector<QRect>{view.rect()})
                present_.Copy(*base, target, On_Window(view, area));
        }
        const std::vector<QRect> areas = Changed_Areas(view, *from, state);
        if (!areas.empty()) {
            const Screen_State model = view.Model().Snapshot();
            std::vector<std::size_t> mirrored;
            for (std::size_t k = 0; k < state.Controls.size(); ++k)
                if (!(model.Controls[k] == state.Controls[k]) ||
                    !(model.Controls[k] == from->Controls[k]))
                    mirrored.push_back(k);
            std::vector<QImage> after;
            after.reserve(areas.size());
            view.Mirror(state, mirrored);
            for (const QRect& area : areas) after.push_back(drawing_now.Render(area));
            view.Mirror(*from, mirrored);
            for (std::size_t k = 0; k < areas.size(); ++k)
                present_.Put_Changes(target, On_Window(view, areas[k]).topLeft(),
                                     drawing_now.Render(areas[k]), after[k]);
            view.Mirror(model, mirrored);
        }
    }
    const std::uint64_t drawing = present_.Drawn(target);
    drawings_[drawing] = state;
    // Only the drawings that some pixmap still holds are kept.
    std::erase_if(drawings_, [this](const auto& d) {
        for (std::size_t slot = 0; slot < present_.Pixmaps(); ++slot)
            if (present_.Drawing(slot) == d.first) return false;
        return true;
    });
    return target;
}

}  // namespace kolt
