/*
 * Turns pointer and key events over the field into calls on the farm, and paints the farm's state
 * on each draw. Moves update the cursor, presses go straight to the farm, and letter keys flip
 * overlay flags that on_draw reads later through draw_overlays. Events, updates and draws do
 * nothing when the farm is null. The hint layer is registered with the game's events on
 * construction and taken out on destruction, so a farm that was given must still exist when the
 * control goes.
 */
#include "game/controls/FieldControl.h"

#include <string>

#include "game/bugs/Bug.h"
#include "game/bugs/Creatures.h"
#include "game/bugs/Helper.h"
#include "game/bugs/HelperTarget.h"
#include "game/controls/AppServices.h"
#include "game/controls/HintLayer.h"
#include "game/farm/BugArriver.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/visuals/Controller.h"
#include "game/farm/visuals/EffectsObject.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/items/QuestItem.h"
#include "game/session/Game.h"
#include "game/session/settings/Cheats.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/text/SysFont.h"
#include "wendle/Events.h"
#include "wendle/gui/BasicScreen.h"

namespace tavik::quorvanel {

namespace {

enum DebugKey { kKeyB = 'B', kKeyF = 'F', kKeyI = 'I', kKeyO = 'O', kKeyW = 'W' };

// Kept for the life of the program once made.
Velk::Font& debug_font() {
    static Velk::SysFont* font = new Velk::SysFont("Times New Roman", 14);
    return *font;
}

// A path of cells as lines between their top-left pixels, three pixels thick.
void draw_path(Velk::Graphics& g, const WayMap& grid, const WayMap::Path& path) {
    static const int shifts[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (auto it = path.begin(); it != path.end(); ++it) {
        const auto next = std::next(it);
        // The last cell has no segment of its own: four cells give three segments, and a path of
        // one cell or none draws nothing.
        if (next == path.end())
            break;
        const auto a = grid.cell_to_world(*it);
        const auto b = grid.cell_to_world(*next);
        for (const auto& s : shifts)
            g.DrawLine(a.x + s[0], a.y + s[1], b.x + s[0], b.y + s[1]);
    }
}

} // namespace

FieldControl::FieldControl(wendle::Control* parent, Farm* farm)
    : wendle::Control(parent, ""), farm_(farm) {
    set_position({0, 0});
    if (parent)
        set_dimensions(parent->dimensions());
    hint_layer_ = std::make_unique<HintLayer>(this, farm_);
    if (farm_ && farm_->game())
        farm_->game()->events.add_listener(&hint_layer_->listener());
}

FieldControl::~FieldControl() {
    // The events hold a plain pointer to the listener inside the hint layer, so it is taken out
    // before the layer is destroyed; the other order would leave the events calling freed memory.
    if (farm_ && farm_->game())
        farm_->game()->events.remove_listener(&hint_layer_->listener());
    hint_layer_.reset();
}

void FieldControl::watch_plant(Vegetation* plant) {
    hint_layer_->listener().watch_plant(plant);
}

wendle::AcceptResult FieldControl::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::events::CursorEvent*>(&event) != nullptr ||
           dynamic_cast<const wendle::events::KeyboardEvent*>(&event) != nullptr;
}

wendle::ProcessResult FieldControl::process_event(const wendle::events::Event& event) {
    if (event.handled() || !farm_)
        return false;
    if (const auto* move = dynamic_cast<const wendle::PositionEvent*>(&event)) {
        CursorKind kind = farm_->cursor_kind_at(move->position());
        if (kind == CursorKind::none)
            kind = CursorKind::normal;
        // The application is asked only when the kind changes. The stored kind starts as none,
        // which the line above turns into normal, so the first move over the field sets the cursor
        // whatever lies there.
        if (kind != cursor_kind_) {
            cursor_kind_ = kind;
            // Without game services the new kind is still remembered, so cursor_kind() answers
            // correctly there too.
            if (AppServices* app = app_services())
                app->set_cursor(kind);
        }
    } else if (const auto* press = dynamic_cast<const wendle::SelectPressEvent*>(&event)) {
        farm_->on_select_press(press->position());
    } else if (const auto* context = dynamic_cast<const wendle::ContextPressEvent*>(&event)) {
        farm_->on_context_press(context->position());
    } else if (const auto* key = dynamic_cast<const wendle::KeyPressEvent*>(&event)) {
        // Checked on each key press rather than once, so turning the cheats on or off takes effect
        // during a day.
        if (!cheats_enabled())
            return false;
        switch (key->key()) {
        case kKeyO:
            show_obstacles_ = !show_obstacles_;
            break;
        case kKeyF:
            farm_->end_day_now();
            break;
        case kKeyW:
            show_grid_ = !show_grid_;
            break;
        case kKeyB:
            show_paths_ = !show_paths_;
            break;
        case kKeyI:
            show_wave_info_ = !show_wave_info_;
            break;
        default:
            return false;
        }
        // Reached only by a key handled above, since an unknown one has returned already; the
        // redraw makes the changed overlay appear or vanish.
        mark_dirty();
    }
    return false;
}

void FieldControl::on_update(float seconds) {
    if (!farm_)
        return;
    for (const auto& effect : farm_->effects())
        effect->update(seconds);
}

void FieldControl::on_draw(Velk::Graphics& g) {
    if (!farm_)
        return;
    // Gathered anew for each draw, so no pointer to a field object is kept from one frame to the
    // next, when the object may be gone.
    VisualObjectList objects;
    farm_->gather_field_objects(objects);
    sort_by_draw_order(objects);
    for (const auto& [id, item] : farm_->dropped_items())
        item->draw(g);
    for (VisualObject* object : objects)
        object->draw(&g);
    draw_overlays(g);
    draw_controllers(farm_->controllers(), &g);
}

void FieldControl::add_drawn_objects(std::vector<BalloonObstacle>& out) const {
    if (!farm_)
        return;
    // The farm's positions are relative to this control while the boxes handed out are absolute,
    // so the origin is added to each. An obstacle at (300, 200) with an image offset of (-20, -50)
    // gives a box whose corner lies at origin plus (280, 150). Boxes are appended, and what the
    // caller already has in the list stays.
    const math::Point2<int> origin = absolute_position();
    const auto add = [&](const math::Point2<int>& at, const Velk::Image* picture) {
        if (picture)
            out.push_back({{{origin.x + at.x, origin.y + at.y}, {picture->GetWidth(), picture->GetHeight()}}});
    };
    for (const auto& obstacle : farm_->obstacles())
        if (obstacle)
            add({obstacle->position().x + obstacle->image_offset().x,
                 obstacle->position().y + obstacle->image_offset().y},
                obstacle->image().get());
    // A ridge can give two boxes, one for its bed and one for its plant, and gives none for a part
    // that has no picture.
    for (const auto& ridge : farm_->ridges()) {
        if (const Obstacle* bed = ridge->obstacle().get())
            add({bed->position().x + bed->image_offset().x, bed->position().y + bed->image_offset().y},
                bed->image().get());
        if (Vegetation* plant = ridge->vegetation())
            if (const auto box = plant->picture_box())
                out.push_back({{{origin.x + box->first.x, origin.y + box->first.y}, box->second}});
    }
}

void FieldControl::draw_overlays(Velk::Graphics& g) {
    if (show_obstacles_) {
        // Each overlay puts back the colour it found, because the overlays after it and the
        // controllers drawn last use the same graphics object.
        const Velk::Color saved = g.GetColor();
        g.SetColor(Velk::Color(0, 0, 0, 255));
        for (const auto& obstacle : farm_->obstacles())
            g.DrawRect(obstacle->position().x, obstacle->position().y, obstacle->size().width,
                       obstacle->size().height);
        g.SetColor(saved);
    }
    if (show_grid_) {
        const Velk::Color saved = g.GetColor();
        g.SetColor(Velk::Color(125, 0, 0, 255));
        const WayMap& grid = farm_->obstacle_grid();
        // Cells outside the grid are not free.
        auto free = [&grid](int c, int r) { return grid.contains(c, r) && grid.is_free(c, r); };
        for (int r = 0; r < grid.rows(); ++r)
            for (int c = 0; c < grid.columns(); ++c) {
                if (!free(c, r))
                    continue;
                const auto from = grid.cell_to_world(c, r);
                // Four of the eight neighbours are enough, because the other four reach this cell
                // from their own side. The link between (2, 3) and (3, 3) is drawn from (3, 3) as
                // its left neighbour, and (2, 3) does not draw it again. Adding the opposite four
                // would draw each link twice.
                const int others[4][2] = {{c - 1, r}, {c - 1, r + 1}, {c, r + 1}, {c - 1, r - 1}};
                for (const auto& o : others)
                    if (free(o[0], o[1])) {
                        const auto to = grid.cell_to_world(o[0], o[1]);
                        g.DrawLine(from.x, from.y, to.x, to.y);
                    }
            }
        g.SetColor(saved);
    }
    if (show_paths_) {
        const Velk::Color saved = g.GetColor();
        g.SetColor(Velk::Color(0, 255, 0, 255));
        if (const FarmCreatures* creatures = farm_->creatures())
            for (const WayMap::Path* path : creatures->bug_paths())
                draw_path(g, farm_->obstacle_grid(), *path);
        GameRoles* game = farm_->game();
        // Bug paths are green and the helper's is blue, drawn later so that it lies on top where
        // they overlap. A helper without a task has no path.
        if (game && game->creatures.helper()) {
            if (HelperTarget* task = game->creatures.helper()->current_task()) {
                g.SetColor(Velk::Color(0, 0, 255, 255));
                draw_path(g, farm_->obstacle_grid(), task->path());
            }
        }
        g.SetColor(saved);
    }
    if (show_wave_info_) {
        const Velk::Color saved = g.GetColor();
        Velk::Font& font = debug_font();
        g.SetColor(Velk::Color(255, 255, 255, 255));
        const auto screen = wendle::screen_dimensions();
        g.ClipRect(0, 0, screen.width, screen.height);
        const std::wstring lines[2] = {
            L"Current Wave: " + std::to_wstring(farm_->bug_arriver().current_wave_index()),
            L"Current Group: " + std::to_wstring(farm_->bug_arriver().groups_done())};
        // The text is placed by its baseline, so starting at the ascent puts the top of the first
        // line at the screen's top edge.
        int y = font.GetAscent();
        for (const std::wstring& line : lines) {
            // The font belongs to the static in debug_font(), so the shared pointer gets a deleter
            // that does nothing; the default one would delete the font after the first line.
            g.SetFont(std::shared_ptr<Velk::Font>(&font, [](Velk::Font*) {}));
            g.DrawString(line, 400 - font.StringWidth(line) / 2, y);
            y += font.GetHeight();
        }
        g.ClearClipRect();
        g.SetColor(saved);
    }
}

} // namespace tavik::quorvanel
