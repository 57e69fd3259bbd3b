/*
 * Lets the user point at a position in the program's window and hands it back as text relative to
 * an origin. start_selection lays an ObjectSelecterControl over the whole window; its
 * process_event follows position events, stores the result on a select press and notes Escape. The
 * owner polls has_selection, selection and is_finished, then calls stop_selection, which removes
 * the widget and restores the cursor setting. When a property holder path is given, its "position"
 * property follows the pointer during the selection.
 */
#include "wendle/prop_wnd/PositionOnWindowPropertyValueSelecter.h"

#include <algorithm>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/text/Font.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/Events.h"
#include "wendle/gui/skin/DocumentCache.h"
#include "wendle/properties/Properties.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::wendle {

namespace {


// One format for the property, the result and the label on screen, so the user sees the text that
// will be stored.
std::string point_text(const math::Point2<int>& p) {
    return properties::join_numbers({p.x, p.y});
}

int app_width() {
    return Velk::gVelkApp ? Velk::gVelkApp->GetWidth() : 0;
}

int app_height() {
    return Velk::gVelkApp ? Velk::gVelkApp->GetHeight() : 0;
}

// Two diagonals reaching 5 pixels each way: for (100, 50) they run from (95, 45) to (105, 55) and
// from (105, 45) to (95, 55).
void draw_cross(Velk::Graphics& g, const math::Point2<int>& p) {
    g.DrawLine(p.x - 5, p.y - 5, p.x + 5, p.y + 5);
    g.DrawLine(p.x + 5, p.y - 5, p.x - 5, p.y + 5);
}

} // namespace

using ObjectSelecterControl = PositionOnWindowPropertyValueSelecter::ObjectSelecterControl;

ObjectSelecterControl::ObjectSelecterControl(const std::string& current_value,
                                             OriginGetter origin_getter,
                                             const std::string& holder_path, bool common)
    : origin_getter_(std::move(origin_getter)) {
    // Without a path there is no holder, and moving the pointer changes no property.
    if (!holder_path.empty())
        holder_ = std::make_shared<WendlePropertyHolder>(holder_path, common);
    const std::vector<int> numbers = properties::read_number_list(current_value);
    // Text with fewer than two numbers leaves initial_ as it was; numbers after the second are
    // ignored.
    if (numbers.size() >= 2)
        initial_ = {numbers[0], numbers[1]};
    current_ = initial_;
}

ObjectSelecterControl::~ObjectSelecterControl() = default;

// Asks for the origin on each call, so an origin that moves during the selection is followed. A
// pointer at (120, 80) with origin (100, 50) gives (20, 30).
math::Point2<int> ObjectSelecterControl::relative_point() const {
    const math::Point2<int> origin = origin_getter_ ? origin_getter_() : math::Point2<int>{};
    return {current_.x - origin.x, current_.y - origin.y};
}

// Takes events of any type; process_event sorts out the three kinds it acts on.
AcceptResult ObjectSelecterControl::accept_event(const events::Event&) {
    return true;
}

ProcessResult ObjectSelecterControl::process_event(const events::Event& event) {
    if (const auto* moved = dynamic_cast<const PositionEvent*>(&event)) {
        // Updated first, because relative_point() below reads it. The property is then set on each
        // move, before anything is picked.
        current_ = moved->position();
        if (holder_ && holder_->properties())
            if (const properties::PropertyPtr position = holder_->properties()->property("position"))
                position->set_value(point_text(relative_point()));
    } else if (dynamic_cast<const SelectPressEvent*>(&event)) {
        // Uses the point of the last position event; the press itself is not asked for one. A
        // further press overwrites the result.
        result_ = point_text(relative_point());
        picked_ = true;
    } else if (const auto* key = dynamic_cast<const KeyPressEvent*>(&event)) {
        // Just sets a flag: the control does not remove itself, its owner learns of it through
        // is_finished().
        if (key->key() == VK_ESCAPE)
            cancelled_ = true;
    }
    return true;
}

void ObjectSelecterControl::on_draw(Velk::Graphics& g) {
    // Put back at the end, so this drawing leaves the caller's colour unchanged.
    const Velk::Color saved = g.GetColor();
    const std::shared_ptr<Velk::Font> font = sys_font("Courier New", 12);
    const math::Dimensions2<int> size = dimensions();
    const int width = app_width();
    const std::wstring label = platform::utf8_to_wide(point_text(relative_point()));
    const std::wstring banner = L"Select Position Mode";
    // Without a font the measures are 0 and the texts are skipped, but the wash and both crosses
    // are still drawn.
    const int h = font ? font->GetHeight() : 0;
    const int a = font ? font->GetAscent() : 0;
    const int w = font ? font->StringWidth(label) : 0;
    // Centres the label on the point and keeps it inside the window. With width 800 and a label of
    // 60, x = 790 gives 760, cut to 740; x = 10 gives -20, raised to 0.
    const int left = std::min(std::max(current_.x - w / 2, 0), width - w);
    // The label sits 10 pixels above the point, or below it when its top would leave the window.
    // With ascent 9, y = 100 gives baseline 90; y = 15 would put the top at -4, so the baseline
    // becomes 34 and the top 25.
    const int baseline = current_.y - 10 - a < 0 ? current_.y + a + 10 : current_.y - 10;

    // Partly transparent, so the window's content stays visible under the wash.
    g.SetColor(Velk::Color(255, 255, 255, 100));
    g.FillRect(0, 0, size.width, size.height);
    if (font) {
        g.SetFont(font);
        g.SetColor(Velk::Color(0, 0, 0, 255));
        g.DrawString(banner, (size.width - font->StringWidth(banner)) / 2, (size.height - h) / 2);
        // Holds for the label alone and is cleared before the crosses are drawn.
        g.ClipRect(0, 0, width, app_height());
        g.SetColor(Velk::Color(255, 255, 255, 255));
        g.FillRect(left, baseline - a, w, h);
        g.SetColor(Velk::Color(0, 0, 0, 255));
        g.DrawString(label, left, baseline);
        g.ClearClipRect();
    }
    const math::Point2<int> origin = origin_getter_ ? origin_getter_() : math::Point2<int>{};
    g.SetColor(Velk::Color(0, 0, 0, 255));
    // The starting value is relative, so the origin is added back: (20, 30) with origin (100, 50)
    // is marked in black at (120, 80).
    draw_cross(g, {initial_.x + origin.x, initial_.y + origin.y});
    g.SetColor(Velk::Color(255, 0, 0, 255));
    draw_cross(g, current_);
    g.SetColor(saved);
}

PositionOnWindowPropertyValueSelecter::PositionOnWindowPropertyValueSelecter(
    const math::Point2<int>& origin, const std::string& holder_path, bool common)
    : origin_(origin), holder_path_(holder_path), common_(common) {}

// The getter is called on moves, presses and draws, so whatever it refers to must outlive the
// selection.
PositionOnWindowPropertyValueSelecter::PositionOnWindowPropertyValueSelecter(
    OriginGetter origin_getter, const std::string& holder_path, bool common)
    : origin_getter_(std::move(origin_getter)), holder_path_(holder_path), common_(common) {}

// Ends a running selection, so the window manager keeps no widget of a destroyed control and the
// cursor setting comes back.
PositionOnWindowPropertyValueSelecter::~PositionOnWindowPropertyValueSelecter() {
    stop_selection();
}

void PositionOnWindowPropertyValueSelecter::start_selection(const char* current_value) {
    OriginGetter getter = origin_getter_;
    // A fixed origin is wrapped as a getter, so the control knows one kind of origin. It is
    // captured by value and does not refer back to this object.
    if (!getter)
        getter = [origin = origin_] { return origin; };
    control_.reset(); // the replaced control's widget leaves the manager
    control_ = std::make_shared<ObjectSelecterControl>(current_value ? current_value : "",
                                                       std::move(getter), holder_path_, common_);
    Velk::VelkAppBase* app = Velk::gVelkApp;
    // Without an application the control exists but is not shown, and no cursor setting is
    // touched.
    if (!app)
        return;
    auto* widget = static_cast<Velk::Widget*>(control_->widget());
    widget->Resize(0, 0, app->GetWidth(), app->GetHeight());
    if (Velk::WidgetManager* manager = app->GetWidgetManager()) {
        manager->AddWidget(widget);
        manager->SetFocus(widget);
    }
    // Read before custom cursors are switched off below; stop_selection puts this value back.
    saved_custom_cursors_ = app->mCustomCursors;
    app->SetCursor(0);
    app->EnableCustomCursors(false);
}

void PositionOnWindowPropertyValueSelecter::stop_selection() {
    // Makes a second call do nothing, as when the destructor runs after an explicit stop.
    if (!control_)
        return;
    Velk::VelkAppBase* app = Velk::gVelkApp;
    // The widget pointer comes from the control, so removal has to happen before the control is
    // reset.
    if (app && app->GetWidgetManager())
        app->GetWidgetManager()->RemoveWidget(static_cast<Velk::Widget*>(control_->widget()));
    control_.reset();
    if (app)
        app->EnableCustomCursors(saved_custom_cursors_);
}

// Stays true after a pick until the selection is stopped or started anew.
bool PositionOnWindowPropertyValueSelecter::has_selection() {
    return control_ && control_->picked();
}

// The text belongs to the control: copy it before another pick, start_selection or stop_selection.
const char* PositionOnWindowPropertyValueSelecter::selection() {
    return control_ ? control_->result().c_str() : "";
}

bool PositionOnWindowPropertyValueSelecter::is_finished() {
    // Polling has a side effect: it gives the main window the keyboard focus, which key presses
    // such as Escape need to arrive there.
    if (Velk::gVelkApp)
        platform::SetFocus(Velk::gVelkApp->mMainWindow);
    // A pick does not count as finished; this turns true on Escape or when no selection is
    // running, so check has_selection() as well.
    return !control_ || control_->cancelled();
}

std::shared_ptr<PositionOnWindowPropertyValueSelecter>
make_position_selecter(const math::Point2<int>& origin, const std::string& holder_path,
                       bool common) {
    return std::make_shared<PositionOnWindowPropertyValueSelecter>(origin, holder_path, common);
}

std::shared_ptr<PositionOnWindowPropertyValueSelecter>
make_position_selecter(PositionOnWindowPropertyValueSelecter::OriginGetter origin_getter,
                       const std::string& holder_path, bool common) {
    return std::make_shared<PositionOnWindowPropertyValueSelecter>(std::move(origin_getter),
                                                                   holder_path, common);
}

} // namespace tavik::wendle
