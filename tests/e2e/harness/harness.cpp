// The end-to-end harness: runs the program with a scenario (record) or a
// recorded session (play), entering only through the application's test
// hooks. Input goes in as SDL events, so it takes the program's own path
// and is recorded; markers go into the recording; snaps hash the presented
// frame; at exit the compared files of the user data folder are hashed.
#include <cxxabi.h>
#include <SDL.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeindex>
#include <vector>

#include "farm_bot.h"
#include "frames.h"
#include "game/bouquets/BouquetItem.h"
#include "game/bouquets/BouquetItems.h"
#include "game/bouquets/BouquetOrder.h"
#include "game/bugs/Bug.h"
#include "game/bugs/Creatures.h"
#include "game/bugs/FarmBugs.h"
#include "game/bugs/Helper.h"
#include "game/context/GameEvents.h"
#include "game/context/GameEventsListener.h"
#include "game/controls/FieldControl.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/ScreenTexts.h"
#include "game/controls/shop/ControlsHolder.h"
#include "game/controls/shop/RidgesShopItemControls.h"
#include "game/controls/ShopControl.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/farm/visuals/Obstacle.h"
#include "game/farm/Water.h"
#include "game/farm/Well.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryManager.h"
#include "game/screens/BouquetsScreen.h"
#include "game/screens/GameScreen.h"
#include "game/screens/menus/LoadingScreen.h"
#include "game/screens/menus/MainMenuScreen.h"
#include "game/screens/menus/MessageScreen.h"
#include "game/screens/ShopScreenFarm.h"
#include "game/screens/SkillUpControl.h"
#include "game/screens/TutorialScreen.h"
#include "game/screens/world/GlobalMapScreen.h"
#include "game/screens/world/QuestDialogScreen.h"
#include "game/screens/world/TownScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/shell/App.h"
#include "game/shell/CursorManager.h"
#include "game/world/Town.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dsound/dsound.h"
#include "platform/dsound/mixer.h"
#include "platform/files/folders.h"
#include "platform/system/clock.h"
#include "platform/system/random.h"
#include "platform/window/sdl_window.h"
#include "scenario.h"
#include "screen_check.h"
#include "sha256.h"
#include "tests/support/build_paths.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Image.h"
#include "velk/text/DrawnText.h"
#include "velk/widgets/edit/EditWidget.h"
#include "velk/widgets/lists/ListWidget.h"
#include "velk/widgets/scrollbars/ScrollbarWidget.h"
#include "velk/widgets/sliders/Slider.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/files/StreamFiles.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/gui/buttons/BasicButton.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/quests/Quest.h"
#include "wendle/quests/QuestDialog.h"
#include "wendle/screens/ScreenControl.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace qv_e2e;

constexpr int kWaitLimit = 3000; // updates a screen or state wait may take
// Updates a "play day" may take: a day at location_1 is about 4,700.
constexpr int kDayLimit = 9400;
constexpr uint32_t kStepMs = 32;
// The game's folder under the data home; the compared files are relative to it.
constexpr const char* kUserRoot = "Tavishkorn/Quorvanel";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

enum class Mode { record, play, tips };

struct Harness {
    Mode mode = Mode::record;
    std::vector<Step> steps;
    std::size_t next = 0;
    int waited = 0;
    fs::path out;     // record: the session folder written; play: mismatch output
    fs::path session; // play: the session folder read
    fs::path data_home;
    std::vector<std::string> expect_lines;
    // play: "marker update" -> hash or value
    std::map<std::string, std::string> expected;
    std::vector<std::string> expected_markers;
    std::map<std::string, std::string> expected_files;
    std::string pending_snap;
    int pending_update = 0;
    std::size_t next_marker = 0;
    std::vector<std::string> failures;
    uint64_t mixed_ms = 0, mixed_frames = 0;
    // False with QV_E2E_SOUND_DEVICE set: SDL's audio thread calls the
    // mixer as it does in the product, so that the ThreadSanitizer run
    // meets the callback beside the whole program. Nothing compared
    // depends on where the mixing happens.
    bool manual_mix = true;
    bool audio_thread_seen = false;
    bool started = false;
    std::string demo_file;
    bool readme_shots = false;
    bool stopped = false;
    int since_whistle = kWhistleEvery; // updates since the bot last whistled
    BotStyle style = BotStyle::quick;    // "bot quick | human | slow | dry"
    HumanPace pace;
    int level_up_updates = 0; // updates the level-up screen has been on top
    // play, QV_README_ONLY: the run ends after the last readme marker, and
    // only what came before it is checked.
    bool readme_only = false;
    int readme_left = 0;
    // The texts of the frame being drawn, and of the last one drawn.
    std::vector<SeenText> drawing, drawn, before;
    // play: the scenario's expect-text lines by the snap that checks them.
    std::map<std::string, std::vector<ExpectedText>> expected_texts;
    // Layout problems, each once, with where it was first seen.
    std::vector<std::string> layout_lines;
    std::map<std::string, std::size_t> layout_seen;
    std::string layout_screen; // the stack last checked when it settled
    int layout_settled = 0;
    // record: the saved games' times of change when a "signal" step ran.
    bool signalled = false;
    std::map<fs::path, fs::file_time_type> saved_before_signal;
};

Harness g;

// ---- looking at the program

std::string class_name(const void* object, const std::type_info& type) {
    (void)object;
    // Every frame's texts name their controls' classes: each is worked out once.
    static std::map<std::type_index, std::string> known;
    if (const auto it = known.find(type); it != known.end())
        return it->second;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && text ? text.get() : type.name();
    const std::size_t colons = name.rfind("::");
    return known[type] = colons == std::string::npos ? name : name.substr(colons + 2);
}

tavik::wendle::ScreenSystem* screens_of(Velk::VelkAppBase& app) {
    auto* wapp = dynamic_cast<tavik::wendle::App*>(&app);
    return wapp ? wapp->screen_system() : nullptr;
}

std::string top_screen(Velk::VelkAppBase& app) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    if (!screens || screens->empty())
        return "none";
    const auto top = screens->top();
    return class_name(top.get(), typeid(*top));
}

std::string screen_stack(Velk::VelkAppBase& app) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    std::string out;
    if (screens) {
        // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
        // here, which cannot happen (GCC bug 105329): silenced for this line only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        for (const auto& s : screens->screens())
            out += (out.empty() ? "" : ">") + class_name(s.get(), typeid(*s));
#pragma GCC diagnostic pop
    }
    return out.empty() ? "none" : out;
}

bool shown(tavik::wendle::Control* control) {
    for (; control; control = control->parent())
        if (!control->is_visible())
            return false;
    return true;
}

// The last shown control made with the skin path, walking the widgets in
// drawing order (so the topmost wins).
tavik::wendle::Control* find_control(Velk::WidgetContainer* container, const std::string& path) {
    tavik::wendle::Control* found = nullptr;
    for (Velk::Widget* child : container->GetChildren()) {
        if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(child))
            if (c->name() == path && shown(c))
                found = c;
        if (tavik::wendle::Control* inner = find_control(child, path))
            found = inner;
    }
    return found;
}

tavik::wendle::Control* find_control(Velk::VelkAppBase& app, const std::string& path) {
    return app.GetWidgetManager() ? find_control(app.GetWidgetManager(), path) : nullptr;
}

// ---- the game model, reached through the screens that hold it

namespace q = tavik::quorvanel;

q::GameSession* game_session(Velk::VelkAppBase& app) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    if (!screens)
        return nullptr;
    for (const auto& s : screens->screens()) {
        if (auto* m = dynamic_cast<q::GlobalMapScreen*>(s.get()))
            return &m->session();
        if (auto* t = dynamic_cast<q::TownScreen*>(s.get()))
            return &t->session();
        if (auto* f = dynamic_cast<q::ShopScreenFarm*>(s.get()))
            return &f->session();
        if (auto* d = dynamic_cast<q::GameScreen*>(s.get()))
            return &d->session();
    }
    return nullptr;
}

q::Game* game_of(Velk::VelkAppBase& app) {
    q::GameSession* session = game_session(app);
    return session ? session->game() : nullptr;
}

// The pails of water in the game's inventory.
int pails_of(q::Inventory& game) {
    const q::Water water;
    return game.inventory_manager(water).count_of(water);
}

// The plants lost since the run began, in whichever game was shown: withered
// for want of water, or eaten by bugs.
struct LostPlants : q::GameEventsListener {
    int starved = 0;
    int eaten = 0;
    void on_vegetation_starved(q::Vegetation*) override { ++starved; }
    void on_vegetation_killed(q::Vegetation*) override { ++eaten; }
} lost_plants;

void count_lost_plants(Velk::VelkAppBase& app) {
    if (q::Game* game = game_of(app))
        if (!game->events().has_listener(&lost_plants))
            game->events().add_listener(&lost_plants);
}

// The farm of the day screen or of the farm shop, the topmost of them.
q::Farm* shown_farm(Velk::VelkAppBase& app) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    q::Farm* farm = nullptr;
    if (screens)
        for (const auto& s : screens->screens()) {
            if (auto* d = dynamic_cast<q::GameScreen*>(s.get()))
                farm = d->farm().get();
            else if (auto* f = dynamic_cast<q::ShopScreenFarm*>(s.get()))
                if (q::Game* game = f->session().game())
                    farm = game->current_farm().get(); // the shop's farm, made before it
        }
    return farm;
}

// The middle of a control, in window coordinates: where a click on it goes.
Spot centre_of(tavik::wendle::Control& c) {
    return {c.absolute_position().x + c.dimensions().width / 2,
            c.absolute_position().y + c.dimensions().height / 2};
}

Spot spot_of(float x, float y, const Spot& offset, const void* id = nullptr) {
    return {offset.x + int(std::lround(x)), offset.y + int(std::lround(y)), id};
}

// A point of the plant's picture that the plant takes as its own: scanned
// from the plant's point outwards in 3-pixel rings.
std::optional<Spot> plant_spot(q::Vegetation& plant, q::Ridge& ridge, const Spot& offset) {
    const q::Vegetation::Point base = plant.plant_point();
    const q::Vegetation::Point centre = ridge.position();
    for (int r = 0; r <= 60; r += 3)
        for (int dy = -r; dy <= r; dy += 3)
            for (int dx = -r; dx <= r; dx += 3) {
                if (std::max(std::abs(dx), std::abs(dy)) != r)
                    continue;
                for (const q::Vegetation::Point& from : {centre, base}) {
                    const q::Vegetation::Point p{from.x + dx, from.y + dy};
                    if (plant.hit(p, ridge))
                        return Spot{offset.x + p.x, offset.y + p.y};
                }
            }
    return std::nullopt;
}

// The middle of the plant's picture as drawn: where a player aims at it.
std::optional<Spot> picture_centre(q::Vegetation& plant, const Spot& offset) {
    const std::shared_ptr<Velk::Image> picture = plant.image();
    if (!picture)
        return std::nullopt;
    const q::Vegetation::Point p = plant.plant_point();
    return Spot{offset.x + p.x + picture->GetWidth() / 2, offset.y + p.y + picture->GetHeight() / 2};
}

// The plant's hanging products and, when it is hungry, a point to water it:
// a point the plant takes as its own for the quick bot, the middle of its
// picture for a player.
void plant_targets(q::Vegetation& plant, q::Ridge& ridge, const Spot& offset, FieldView& view) {
    const auto& products = plant.products();
    // A click on a thirsty plant waters it before it picks: the bot that
    // never waters leaves a thirsty plant's blooms hanging.
    const bool leave_products = g.style == BotStyle::dry && plant.is_hungry();
    for (std::size_t i = 0; i < products.node_products().size() && !leave_products; ++i)
        if (products.node_products()[i]) {
            const q::Vegetation::Point p = products.node_point(int(i), plant.plant_point());
            view.ripe.push_back({offset.x + p.x, offset.y + p.y, products.node_products()[i].get()});
        }
    if (plant.is_hungry() && !plant.is_dead())
        if (auto spot = g.style == BotStyle::quick ? plant_spot(plant, ridge, offset)
                                                   : picture_centre(plant, offset)) {
            spot->id = &plant;
            view.hungry.push_back(*spot);
        }
}

// The panels that show the farm now, or null.
q::DayPanels* panels_of(q::Farm& farm) {
    return dynamic_cast<q::DayPanels*>(farm.listener());
}

// Where the field's point (0, 0) lies in the window.
Spot field_offset(q::Farm& farm) {
    q::DayPanels* panels = panels_of(farm);
    if (q::FieldControl* field = panels ? panels->field() : nullptr)
        return {field->absolute_position().x, field->absolute_position().y};
    return {};
}

// What the shown farm offers now, in window coordinates: the field's own
// points moved by the field control's place.
FieldView field_view(Velk::VelkAppBase& app) {
    FieldView view;
    q::Farm* farm = shown_farm(app);
    q::GameRoles* game = farm ? farm->game() : nullptr;
    if (!farm || !game)
        return view;
    const Spot offset = field_offset(*farm);
    for (const auto& bug : q::FarmBugs::of(*farm)->bugs())
        if (bug->life() > 0.0f)
            view.bugs.push_back(spot_of(bug->position().x, bug->position().y, offset, bug.get()));
    for (const q::FlyingProduct& lying : farm->flying_products())
        if (lying.product() && lying.has_landed())
            view.lying.push_back(
                spot_of(lying.position().x, lying.position().y, offset, lying.product().get()));
    for (const auto& ridge : farm->ridges()) {
        q::Vegetation* plant = ridge->vegetation();
        if (!plant || plant->is_removed()) {
            view.empty_ridges.push_back(
                {offset.x + ridge->position().x, offset.y + ridge->position().y});
            continue;
        }
        plant_targets(*plant, *ridge, offset, view);
    }
    if (const std::shared_ptr<q::Helper>& helper = game->creatures.helper())
        if (helper->farm() == farm) {
            view.helper = spot_of(helper->position().x, helper->position().y, offset);
            view.can_whistle = helper->can_whistle();
        }
    q::DayPanels* panels = panels_of(*farm);
    if (q::WellControl* well = panels ? panels->well() : nullptr)
        if (well->well().amount() > 0 && shown(well)) {
            view.well = centre_of(*well);
            view.well->id = well;
        }
    view.water = pails_of(game->inventory);
    view.water_room = farm->water_capacity() - view.water;
    view.product_room = farm->product_capacity() > 0 && !q::Product().is_full(game);
    view.updates_since_whistle = g.since_whistle;
    return view;
}

// The flower stall's flower to pick up: the one a tutorial allows, else the
// topmost loose one.
std::optional<Spot> stall_flower(Velk::VelkAppBase& app) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    q::BouquetsScreen* stall = nullptr;
    if (screens)
        for (const auto& s : screens->screens())
            if (auto* b = dynamic_cast<q::BouquetsScreen*>(s.get()))
                stall = b;
    if (!stall)
        return std::nullopt;
    const q::BouquetItem* flower = stall->items().pick_restriction();
    if (!flower && !stall->items().loose().empty())
        flower = stall->items().loose().back().get();
    if (!flower)
        return std::nullopt;
    const auto origin = stall->control()->absolute_position();
    return Spot{origin.x + flower->position().x, origin.y + flower->position().y};
}

// "done", "none" or "absent": the quest's status in whichever town has it.
std::string quest_status(Velk::VelkAppBase& app, const std::string& name) {
    q::Game* game = game_of(app);
    if (!game)
        return "absent";
    for (const auto& [location, town] : game->towns())
        if (town)
            if (const auto* quest = town->quest_manager().quest_collection().find(name))
                return quest->status == 1 ? "done" : "none";
    return "absent";
}

Picture presented(Velk::VelkAppBase& app);

// For writing scenarios (QV_E2E_CONTROLS=1): the shown named controls of a
// newly topped screen, with their rectangles.
void dump_controls(Velk::WidgetContainer* container) {
    for (Velk::Widget* child : container->GetChildren()) {
        if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(child))
            if (shown(c))
                std::fprintf(stderr, "  control %s at %d %d size %d %d%s\n",
                             c->name().empty() ? class_name(c, typeid(*c)).c_str() : c->name().c_str(),
                             c->absolute_position().x, c->absolute_position().y, c->dimensions().width,
                             c->dimensions().height, c->is_enabled() ? "" : " disabled");
        dump_controls(child);
    }
}

// Queries: "screen", "stack", "update", "control:PATH" (shown, disabled or
// absent), "money", "day", "water" (the pails in the inventory), "bugs"
// (live bugs on the shown farm), "plants_lost" and "plants_starved" (plants
// lost since the run began, and those of them that withered for want of
// water) and "quest:NAME" (done, none or absent).
std::string evaluate(Velk::VelkAppBase& app, const std::string& query) {
    if (query == "screen")
        return top_screen(app);
    if (query == "stack")
        return screen_stack(app);
    if (query == "update")
        return std::to_string(app.mUpdateCount);
    if (query == "money" || query == "day") {
        q::Game* game = game_of(app);
        return !game ? "no game" : std::to_string(query == "money" ? game->money() : game->day());
    }
    if (query == "water") {
        q::Game* game = game_of(app);
        return !game ? "no game" : std::to_string(pails_of(*game));
    }
    if (query == "bugs")
        return std::to_string(field_view(app).bugs.size());
    if (query == "plants_lost")
        return std::to_string(lost_plants.starved + lost_plants.eaten);
    if (query == "plants_starved")
        return std::to_string(lost_plants.starved);
    if (query.rfind("quest:", 0) == 0)
        return quest_status(app, query.substr(6));
    if (query.rfind("control:", 0) == 0) {
        tavik::wendle::Control* c = find_control(app, query.substr(8));
        return !c ? "absent" : c->is_enabled() ? "shown" : "disabled";
    }
    return "unknown query";
}

[[noreturn]] void fail_recording(Velk::VelkAppBase& app, const Step& step, const std::string& why) {
    std::fprintf(stderr, "qv_e2e record: line %d (%s): %s; screen %s, update %d\n", step.line,
                 step.verb.c_str(), why.c_str(), top_screen(app).c_str(), app.mUpdateCount);
    std::fflush(stderr);
    std::_Exit(3);
}

// ---- input

Uint32 window_id(Velk::VelkAppBase& app) {
    return SDL_GetWindowID(platform::sdl_window_of(app.mMainWindow));
}

// The window's point over a point of the game's picture: in full screen the
// picture is scaled and centred, and the program maps window points back.
void client_to_window(Velk::VelkAppBase& app, int& x, int& y) {
    SDL_Window* window = platform::sdl_window_of(app.mMainWindow);
    int pw = 0, ph = 0, ww = 0, wh = 0;
    if (!platform::fullscreen_client_size(window, &pw, &ph))
        return;
    SDL_GetWindowSize(window, &ww, &wh);
    const SDL_Rect r = platform::picture_rect(ww, wh, pw, ph);
    if (r.w <= 0 || r.h <= 0)
        return;
    // The middle of the window pixels that show the picture's pixel.
    x = r.x + int((int64_t(x) * r.w + r.w / 2) / pw);
    y = r.y + int((int64_t(y) * r.h + r.h / 2) / ph);
}

void push_motion(Velk::VelkAppBase& app, int x, int y, Uint32 state = 0) {
    client_to_window(app, x, y);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id(app);
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    SDL_PushEvent(&e);
}

void push_button(Velk::VelkAppBase& app, Uint8 button, bool down, int x, int y, Uint8 clicks) {
    client_to_window(app, x, y);
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_id(app);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void push_key(Velk::VelkAppBase& app, const Step& step) {
    std::string name = step.args[0];
    Uint16 mod = 0;
    for (std::size_t plus; (plus = name.find('+')) != std::string::npos && plus + 1 < name.size();) {
        const std::string m = name.substr(0, plus);
        mod |= m == "Alt" ? KMOD_LALT : m == "Ctrl" ? KMOD_LCTRL : m == "Shift" ? KMOD_LSHIFT : 0;
        name = name.substr(plus + 1);
    }
    const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    if (key == SDLK_UNKNOWN)
        fail_recording(app, step, "unknown key \"" + name + "\"");
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window_id(app);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
}

void push_text(Velk::VelkAppBase& app, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        // Whole UTF-8 sequences, at most 31 bytes an event.
        std::size_t end = std::min(text.size(), at + 31);
        while (end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80)
            --end;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id(app);
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text.substr(at, end - at).c_str());
        SDL_PushEvent(&e);
        at = end;
    }
}

void press_at(Velk::VelkAppBase& app, int x, int y, Uint8 button) {
    push_motion(app, x, y);
    push_button(app, button, true, x, y, 1);
    push_button(app, button, false, x, y, 1);
}

// Whether the box on top opened right behind a click and a press now
// would come before the player can have seen it.
bool top_unseen(Velk::VelkAppBase& app) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    if (!screens || screens->empty())
        return false;
    auto* top = dynamic_cast<tavik::wendle::BasicScreen*>(screens->top().get());
    return top && screens->is_unseen_now(*top);
}

// A player cannot click a box before seeing it: a scenario that clicks or
// drags while the box on top has just opened behind a click waits longer.
void require_seen_top(Velk::VelkAppBase& app, const Step& step) {
    if (top_unseen(app))
        fail_recording(app, step,
                       "the box on top opened right after a click and cannot have been seen yet "
                       "(wait " + std::to_string(tavik::wendle::ScreenSystem::kUnseenMs) +
                           " ms after it opens)");
}

void click(Velk::VelkAppBase& app, const Step& step) {
    require_seen_top(app, step);
    int x = 0, y = 0;
    if (step.args[0] == "at") {
        x = std::stoi(step.args[1]);
        y = std::stoi(step.args[2]);
    } else if (is_farm_target(step.args[0])) {
        const std::optional<Spot> spot = farm_target(field_view(app), step.args[0]);
        if (!spot)
            fail_recording(app, step, "no " + step.args[0] + " on the field");
        x = spot->x;
        y = spot->y;
    } else {
        tavik::wendle::Control* c = find_control(app, step.args[0]);
        if (!c)
            fail_recording(app, step, "no shown control \"" + step.args[0] + "\"");
        const Spot middle = centre_of(*c);
        x = middle.x;
        y = middle.y;
    }
    const Uint8 button = step.verb == "rclick" ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    press_at(app, x, y, button);
    if (step.verb == "dblclick") {
        push_button(app, button, true, x, y, 2);
        push_button(app, button, false, x, y, 2);
    }
}

void drag(Velk::VelkAppBase& app, const Step& step) {
    require_seen_top(app, step);
    int x1 = 0, y1 = 0, at = 2;
    if (step.args.size() == 3) { // drag flower X2 Y2
        const std::optional<Spot> from = stall_flower(app);
        if (!from)
            fail_recording(app, step, "no flower to pick up");
        x1 = from->x;
        y1 = from->y;
        at = 1;
    } else {
        x1 = std::stoi(step.args[0]);
        y1 = std::stoi(step.args[1]);
    }
    const int x2 = std::stoi(step.args[std::size_t(at)]), y2 = std::stoi(step.args[std::size_t(at) + 1]);
    push_motion(app, x1, y1);
    push_button(app, SDL_BUTTON_LEFT, true, x1, y1, 1);
    for (int i = 1; i <= 4; ++i)
        push_motion(app, x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4, SDL_BUTTON_LMASK);
    push_button(app, SDL_BUTTON_LEFT, false, x2, y2, 1);
}

// ---- the day bot

std::string evaluate(Velk::VelkAppBase& app, const std::string& query);

// One update of "play day [N | until QUERY VALUE]": true when the step is
// over (the day ended, a level-up asks for a choice of the quick bot, N
// updates were played, or the query gives the value). Playing "until", the bot leaves the bugs
// alone, so that they gather on the field.
// A player at the level-up screen: reads it, takes the trader's skill (which
// helps nothing on the field) and confirms.
void take_level_up(Velk::VelkAppBase& app) {
    if (top_unseen(app))
        return; // not seen yet
    const int at = ++g.level_up_updates;
    const char* path = at == kReactUpdates          ? "root/level_up/icons/trader"
                       : at == 2 * kReactUpdates    ? "root/level_up/level_up_button"
                                                    : nullptr;
    if (!path)
        return;
    if (tavik::wendle::Control* c = find_control(app, path)) {
        const Spot middle = centre_of(*c);
        press_at(app, middle.x, middle.y, SDL_BUTTON_LEFT);
    }
}

bool play_day(Velk::VelkAppBase& app, const Step& step) {
    const std::string top = top_screen(app);
    if (top == "LevelUpScreen" && g.style != BotStyle::quick) {
        take_level_up(app);
        return false;
    }
    g.level_up_updates = 0;
    if (top == "ContinueDayScreen" || top == "LevelUpScreen")
        return true;
    const bool until = step.args.size() == 4;
    if (until && evaluate(app, step.args[2]) == step.args[3])
        return true;
    const bool counted = step.args.size() == 2;
    const int budget = counted ? std::stoi(step.args[1]) : kDayLimit;
    if (++g.waited > budget) {
        if (counted)
            return true;
        fail_recording(app, step, "the day did not end within " + std::to_string(kDayLimit) + " updates");
    }
    ++g.since_whistle;
    tavik::quorvanel::TutorialScreen* teaching = nullptr;
    if (top == "TutorialScreen") {
        // A tutorial with a button is closed by it; one without closes when
        // the player does what it teaches, which the bot does below.
        tavik::wendle::ScreenSystem* screens = screens_of(app);
        auto* tutorial = dynamic_cast<tavik::quorvanel::TutorialScreen*>(screens->top().get());
        if (tutorial && (tutorial->delay_left() > 0.0f || top_unseen(app)))
            return false;
        if (tavik::wendle::Control* close = find_control(app, "root/tutorial/close_button")) {
            const Spot middle = centre_of(*close);
            press_at(app, middle.x, middle.y, SDL_BUTTON_LEFT);
            return false;
        }
        teaching = tutorial;
    } else if (top != "GameScreen") {
        return false; // the bug loading screen, a pause: the day waits
    }
    FieldView view = field_view(app);
    if (until)
        view.bugs.clear();
    if (teaching) {
        // A tutorial that teaches watering or picking closes when the plant
        // its hint points at is watered or picked: only that plant counts.
        const FieldView all = view;
        view = FieldView{};
        view.water = all.water;
        view.product_room = all.product_room;
        q::Farm* farm = shown_farm(app);
        q::Vegetation* hint =
            farm && farm->game() ? farm->game()->farmland.hint_vegetation() : nullptr;
        if (hint && hint->ridge()) {
            FieldView one;
            plant_targets(*hint, *hint->ridge(), field_offset(*farm), one);
            view.ripe = one.ripe;
            view.hungry = one.hungry;
        }
    }
    // A tutorial that waits for a watering gets it even from the dry bot:
    // the day goes on only after it.
    if (!teaching)
        view = styled_view(std::move(view), g.style);
    if (g.style != BotStyle::quick)
        view = g.pace.noticed(view, app.mUpdateCount);
    Action action = choose_action(view);
    if (action.act == Act::none)
        return false;
    if (g.style != BotStyle::quick)
        action.at = g.pace.aim(action.at, app.mUpdateCount);
    if (action.act == Act::whistle)
        g.since_whistle = 0;
    if (std::getenv("QV_E2E_TRACE"))
        std::fprintf(stderr, "update %d bot %d at %d %d%s\n", app.mUpdateCount, int(action.act),
                     action.at.x, action.at.y, action.right ? " right" : "");
    press_at(app, action.at.x, action.at.y, action.right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT);
    return false;
}

// ---- what the screen says

// The path a control is known by: its skin path, or for an unnamed one its
// class under the nearest named parent.
std::string control_path(tavik::wendle::Control* c) {
    std::string tail;
    for (; c; c = c->parent()) {
        if (!c->name().empty())
            return c->name() + tail;
        // GCC 12 at -O3 reports an overlapping copy of 2^63 bytes inside std::string
        // here, which cannot happen (GCC bug 105329): silenced for this line only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        tail = "/" + class_name(c, typeid(*c)) + tail;
#pragma GCC diagnostic pop
    }
    return tail.empty() ? "?" : tail.substr(1);
}

// A widget's rectangle in the window.
Box window_box(const Velk::WidgetContainer* widget) {
    Box box{0, 0, widget->width, widget->height};
    for (const Velk::WidgetContainer* w = widget; w; w = w->GetParent()) {
        box.x += w->x;
        box.y += w->y;
    }
    return box;
}

Box control_box(tavik::wendle::Control& c) {
    return {c.absolute_position().x, c.absolute_position().y, c.dimensions().width,
            c.dimensions().height};
}

// A framework widget that is no control: its class under its nearest control.
std::string widget_path(Velk::WidgetContainer* widget) {
    for (Velk::WidgetContainer* w = widget->GetParent(); w; w = w->GetParent())
        if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(w))
            return control_path(c) + "/" + class_name(widget, typeid(*widget));
    return class_name(widget, typeid(*widget));
}

void note_text(const Velk::DrawnText& drawn) {
    SeenText t;
    t.text = utf8(drawn.text);
    t.part = drawn.part;
    t.rect = {drawn.rect.x, drawn.rect.y, drawn.rect.width, drawn.rect.height};
    t.clip = {drawn.clip.x, drawn.clip.y, drawn.clip.width, drawn.clip.height};
    auto* widget = const_cast<Velk::WidgetContainer*>(drawn.widget);
    t.widget = widget;
    if (tavik::wendle::Control* c =
            widget ? tavik::wendle::Control::from_widget(widget) : nullptr) {
        t.control = control_path(c);
        t.control_rect = control_box(*c);
        t.button = dynamic_cast<tavik::wendle::BasicButton*>(c) != nullptr;
    } else if (widget) {
        t.control = widget_path(widget);
        t.control_rect = window_box(widget);
    } else {
        t.control = "(drawn outside the widgets)";
        t.control_rect = {0, 0, 800, 600};
    }
    // A screen drawn twice in a frame (under a fading one) shows its texts once.
    for (const SeenText& same : g.drawing)
        if (same.control == t.control && same.part == t.part && same.text == t.text &&
            same.rect.x == t.rect.x && same.rect.y == t.rect.y)
            return;
    g.drawing.push_back(std::move(t));
}

// The digits in groups of three, split by the language's delimiter.
std::string grouped(int64_t value) {
    const std::string delimiter = utf8(q::skin_text("root/delimiter/@text"));
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += delimiter;
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

struct ModelText {
    std::string path;
    std::string text;
    // Only the last word of the path's text is the model's (a price label).
    bool last_word = false;
};

// What the stats panel must show, from the game: money, day, the hero's
// level and the water and product counts (with their capacities when the
// option shows them).
void stats_panel_texts(q::Game& game, std::vector<ModelText>& out) {
    const std::string panel = "root/game_screen/item_stat/";
    const bool capacity = tavik::wendle::user_config_get_int("options/@show_capacity", 1) != 0;
    const q::Farm* farm = game.current_farm().get();
    const int waters = pails_of(game);
    q::InventoryGroup* products = game.inventory_manager(q::Product()).find_group("product");
    const int crates = products ? products->count() : 0;
    const auto count = [&](int n, int of) {
        return std::to_string(n) + (capacity ? " / " + std::to_string(of) : "");
    };
    out.push_back({panel + "money_count", grouped(game.money())});
    out.push_back({panel + "day_count",
                   std::to_string(game.is_on_farm() ? std::max(game.day(), 1) : game.day() + 1)});
    out.push_back({panel + "hero_level", grouped(game.level() + 1)});
    out.push_back({panel + "water_count", count(waters, farm ? farm->water_capacity() : 0)});
    out.push_back({panel + "product_count", count(crates, farm ? farm->product_capacity() : 0)});
}

// The high-score rows as the table file on disk holds them.
void high_score_texts(std::vector<ModelText>& out, std::vector<std::string>& problems) {
    const std::string file = q::high_score_table("adventure").file();
    std::vector<q::HighScoreRecord> records;
    std::string error;
    const auto read = tavik::wendle::read_player_stream_file(
        file, q::kHighScoreFileSizeLimit,
        [&records](tavik::io::IStream& in) { q::read_high_score_records(in, records); },
        &error);
    if (read != tavik::wendle::StreamFileRead::read) {
        problems.push_back("the high-score table " + file + " could not be read: " + error);
        return;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string row = "root/highscores/row_" + std::to_string(i + 1);
        out.push_back({row + "/name", records[i].name});
        out.push_back({row + "/days", std::to_string(records[i].days)});
        out.push_back({row + "/money", std::to_string(records[i].money)});
    }
    // No more rows than the table has.
    out.push_back({"root/highscores/row_" + std::to_string(records.size() + 1) + "/name", ""});
}

// The first shown control of the kind, in drawing order.
template <class Kind> Kind* shown_control(Velk::WidgetContainer* container) {
    for (Velk::Widget* child : container->GetChildren()) {
        if (!child->visible)
            continue;
        if (auto* kind = dynamic_cast<Kind*>(tavik::wendle::Control::from_widget(child)))
            return kind;
        if (Kind* inner = shown_control<Kind>(child))
            return inner;
    }
    return nullptr;
}

// The shop's rule: a price times the player's skill factor as written (to
// the ten-thousandth, 0.95 and not the float's 0.94999998), rounded half up;
// worked in whole numbers here.
int skilled_price(q::Game& game, int base, const char* skill) {
    const long long factor = std::llround(double(game.skills().value(skill)) * 10000.0);
    return int((2LL * base * factor + 10000) / 20000);
}

// The last word of a text: where a price label puts its number.
std::string last_word(const std::string& text) {
    const std::size_t space = text.find_last_of(' ');
    return space == std::string::npos ? text : text.substr(space + 1);
}

// The shop's price labels: the seeds of the seed balloon and one water of
// the buy-water panel, each the item's price times the buying skill.
void shop_price_texts(Velk::VelkAppBase& app, q::Game& game, std::vector<ModelText>& out) {
    Velk::WidgetContainer* widgets = app.GetWidgetManager();
    if (!widgets)
        return;
    if (auto* seeds = shown_control<q::BuyVegetationControl>(widgets))
        for (const q::BuyVegetationControl::Entry& entry : seeds->entries()) {
            const std::string path = "root/shop_screen_farm/buy_veg_buy/" + std::string(entry.seed->id());
            out.push_back({path, grouped(skilled_price(game, entry.seed->buy_price(), "buy_goods")), true});
        }
    if (shown_control<q::BuyWaterControl>(widgets)) {
        out.push_back({"root/controls/buy_water/water_price",
                       grouped(std::max(1, skilled_price(game, q::Water().buy_price(), "buy_goods"))), true});
    }
}

// Runs of spaces and line breaks as one space, none at the ends: a wrapped
// text's lines joined read as the text.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!space)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The quest dialog's page shows the text of its entry in the step's dialog
// as the quest file gives it (a nested dialog's page is left alone).
void quest_dialog_text(Velk::VelkAppBase& app, const std::vector<SeenText>& texts,
                       std::vector<std::string>& problems) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    if (!screens || screens->empty())
        return;
    auto* dialog_screen = dynamic_cast<q::QuestDialogScreen*>(screens->top().get());
    if (!dialog_screen || !dialog_screen->root_page() || dialog_screen->root_page()->child() ||
        !dialog_screen->sub_quest() || !dialog_screen->sub_quest()->dialog)
        return;
    const tavik::wendle::quests::QuestDialog& dialog = *dialog_screen->sub_quest()->dialog;
    const int entry = dialog_screen->root_page()->entry();
    if (entry < 0 || entry >= dialog.size())
        return;
    const std::wstring wanted = dialog.phrase_at(entry)     ? dialog.phrase_at(entry)->text
                                : dialog.question_at(entry) ? dialog.question_at(entry)->text
                                                            : std::wstring();
    const std::optional<std::string> shown = text_at(texts, "root/quest_dialog/text");
    if (!shown || one_line(*shown) != one_line(utf8(wanted)))
        problems.push_back("root/quest_dialog/text shows " + (shown ? "\"" + one_line(*shown) + "\"" : "nothing") +
                           ", entry " + std::to_string(entry + 1) + " of the step's dialog says \"" +
                           one_line(utf8(wanted)) + "\"");
}

// Each text the model fixes and the frame shows differently: "PATH shows
// "X", the model says "Y"".
std::vector<std::string> model_problems(Velk::VelkAppBase& app,
                                        const std::vector<SeenText>& texts) {
    std::vector<ModelText> wanted;
    std::vector<std::string> problems;
    const auto drawn_by = [&texts](const std::string& prefix) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const SeenText& t) { return t.part.rfind(prefix, 0) == 0; });
    };
    if (q::Game* game = game_of(app)) {
        if (drawn_by("root/game_screen/item_stat/"))
            stats_panel_texts(*game, wanted);
        shop_price_texts(app, *game, wanted);
    }
    if (drawn_by("root/highscores/row_1/"))
        high_score_texts(wanted, problems);
    quest_dialog_text(app, texts, problems);
    for (const ModelText& m : wanted) {
        std::optional<std::string> shown = text_at(texts, m.path);
        if (shown && m.last_word)
            shown = last_word(*shown);
        if (m.text.empty() ? shown.has_value() : shown != m.text)
            problems.push_back(m.path + (m.last_word ? " (its price)" : "") + " shows " +
                               (shown ? "\"" + *shown + "\"" : "nothing") +
                               ", the game's state gives " +
                               (m.text.empty() ? "nothing" : "\"" + m.text + "\""));
    }
    return problems;
}

// ---- the layout

bool on_top_screen(Velk::WidgetContainer* widget) {
    for (Velk::WidgetContainer* w = widget; w; w = w->GetParent())
        if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(w))
            return c->is_on_top_screen();
    return false;
}

bool takes_clicks(Velk::WidgetContainer* widget) {
    if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(widget))
        return c->is_enabled() && dynamic_cast<tavik::wendle::BasicButton*>(c) != nullptr;
    auto* w = dynamic_cast<Velk::Widget*>(widget);
    return w && !w->disabled &&
           (dynamic_cast<Velk::Slider*>(w) || dynamic_cast<Velk::EditWidget*>(w) ||
            dynamic_cast<Velk::ListWidget*>(w) || dynamic_cast<Velk::ScrollbarWidget*>(w));
}

void gather_clickables(Velk::WidgetContainer* container, std::vector<Clickable>& out) {
    for (Velk::Widget* child : container->GetChildren()) {
        if (!child->visible)
            continue;
        if (takes_clicks(child) && on_top_screen(child)) {
            Clickable k;
            if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(child)) {
                k.path = control_path(c);
                k.rect = control_box(*c);
                k.hits = [c](int x, int y) { return c->hit_test({x, y}); };
            } else {
                k.path = widget_path(child);
                k.rect = window_box(child);
            }
            for (Velk::WidgetContainer* w = child; w; w = w->GetParent())
                k.chain.push_back(w);
            out.push_back(std::move(k));
        }
        gather_clickables(child, out);
    }
}

// The screen a widget belongs to.
const tavik::screens::Screen* screen_of_widget(Velk::WidgetContainer* widget) {
    for (Velk::WidgetContainer* w = widget; w; w = w->GetParent())
        if (auto* root = dynamic_cast<tavik::wendle::ScreenControl*>(
                tavik::wendle::Control::from_widget(w)))
            return root->screen();
    return nullptr;
}

// A balloon of the tutorials and hints.
bool tutorial_balloon(tavik::wendle::Control* c) {
    return dynamic_cast<tavik::wendle::Tooltip*>(c) && c->name().rfind("root/tutorial/", 0) == 0;
}

// The enabled click-taking controls of one screen, top or not.
void gather_screen_clickables(Velk::WidgetContainer* container,
                              const tavik::screens::Screen* screen, std::vector<Clickable>& out) {
    for (Velk::Widget* child : container->GetChildren()) {
        if (!child->visible)
            continue;
        if (takes_clicks(child) && screen && screen_of_widget(child) == screen)
            if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(child)) {
                Clickable k;
                k.path = control_path(c);
                k.rect = control_box(*c);
                k.hits = [c](int x, int y) { return c->hit_test({x, y}); };
                for (Velk::WidgetContainer* w = child; w; w = w->GetParent())
                    k.chain.push_back(w);
                out.push_back(std::move(k));
            }
        gather_screen_clickables(child, screen, out);
    }
}

std::vector<Clickable> clickables_of_screen(Velk::WidgetContainer* widgets,
                                            const tavik::screens::Screen* screen) {
    std::vector<Clickable> out;
    gather_screen_clickables(widgets, screen, out);
    return out;
}

// The tutorial balloons a screen shows beside its controls (a tutorial
// screen's own balloon is taken with its target).
void gather_tips(Velk::WidgetContainer* container, const tavik::screens::Screen* screen,
                 std::vector<TipPlace>& out) {
    for (Velk::Widget* child : container->GetChildren()) {
        if (!child->visible)
            continue;
        if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(child);
            c && tutorial_balloon(c) && screen && screen_of_widget(child) == screen)
            out.push_back({control_path(c), control_box(*c), {}, child});
        gather_tips(child, screen, out);
    }
}

// The farm shop's item panels and its seed balloon are modal: while one is
// up it takes every event, and what lies under it takes no click.
Velk::WidgetContainer* modal_panel(Velk::WidgetContainer* widgets) {
    if (auto* seeds = shown_control<q::BuyVegetationControlInputHandler>(widgets))
        return seeds->widget();
    if (auto* shop = shown_control<q::ShopControl>(widgets); shop && shop->open_panel())
        return shop->panel_frame()->widget();
    return nullptr;
}

// The shown widgets of the screens the player looks at (the top one, and
// the one a tutorial explains), numbered in drawing order; buttons and
// tutorial balloons among them cover what was drawn before them. Under a
// modal panel only the panel's own widgets count.
void number_widgets(Velk::WidgetContainer* container,
                    const std::vector<const tavik::screens::Screen*>& looked_at,
                    Velk::WidgetContainer* modal, bool in_modal,
                    std::map<const void*, int>& order, std::vector<Cover>& covers) {
    for (Velk::Widget* child : container->GetChildren()) {
        if (!child->visible)
            continue;
        const bool inside = in_modal || child == modal;
        const auto* screen = screen_of_widget(child);
        if (std::find(looked_at.begin(), looked_at.end(), screen) != looked_at.end() &&
            (!modal || inside)) {
            const int n = int(order.size());
            order[child] = n;
            if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(child))
                if (dynamic_cast<tavik::wendle::BasicButton*>(c) || tutorial_balloon(c))
                    covers.push_back({control_path(c), control_box(*c), n});
        }
        number_widgets(child, looked_at, modal, inside, order, covers);
    }
}

// The loading screen's text inside its bar, and its bug on the bar, within
// the bar's ends.
void frame_loading(const q::LoadingScreen& loading, std::vector<Framed>& out) {
    const auto bar_at = loading.progress_spot().position();
    const auto bar_size = loading.progress_spot().frame_size();
    if (bar_size.x <= 0)
        return;
    const Box bar{bar_at.x, bar_at.y, bar_size.x, bar_size.y};
    const auto& text = loading.text_spot();
    out.push_back({"loading screen", "text \"" + utf8(text.text()) + "\"",
                   {text.position().x, text.position().y, text.dimensions().width, text.dimensions().height},
                   bar});
    if (const tavik::wendle::AnimationSpot* bug = loading.bug_spot()) {
        const Box drawn{bug->position().x, bug->position().y, bug->frame_size().x, bug->frame_size().y};
        out.push_back({"loading screen", "the bug", drawn, {bar.x, drawn.y, bar.width, drawn.height}});
    }
}

// The open buy panel's picture of the well holds the whole well and its
// pail as they stand on the farm.
void frame_buy_panel(const q::ShopControl& shop, std::vector<Framed>& out) {
    const auto* panel = dynamic_cast<const q::BuyShopItemControl*>(shop.open_panel());
    Velk::MemoryImage* icon = panel ? panel->icon() : nullptr;
    if (!icon)
        return;
    const std::size_t count = std::size_t(icon->GetWidth()) * std::size_t(icon->GetHeight());
    for (const auto& item : shop.items()) {
        if (!dynamic_cast<const q::WellShopItem*>(item.get()))
            continue;
        // The panel shows a copy of the item's icon.
        auto* own = dynamic_cast<Velk::MemoryImage*>(item->icon().get());
        if (!own || own->GetWidth() != icon->GetWidth() || own->GetHeight() != icon->GetHeight() ||
            !std::equal(own->GetBits(), own->GetBits() + count, icon->GetBits()))
            continue;
        std::vector<q::ShopItem::Box> boxes;
        item->add_drawn_boxes(boxes);
        if (boxes.empty())
            continue;
        int left = boxes[0].position.x, top = boxes[0].position.y, right = left, bottom = top;
        for (const q::ShopItem::Box& b : boxes) {
            left = std::min(left, b.position.x);
            top = std::min(top, b.position.y);
            right = std::max(right, b.position.x + b.size.width);
            bottom = std::max(bottom, b.position.y + b.size.height);
        }
        out.push_back({control_path(const_cast<q::BuyShopItemControl*>(panel)), "the picture of the well",
                       {0, 0, right - left, bottom - top}, {0, 0, icon->GetWidth(), icon->GetHeight()}});
    }
}

LayoutInput layout_of(Velk::VelkAppBase& app) {
    LayoutInput in;
    in.texts = g.drawn;
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    q::TutorialScreen* tutorial = nullptr;
    std::vector<const tavik::screens::Screen*> looked_at;
    if (screens && !screens->empty()) {
        const auto& stack = screens->screens();
        looked_at.push_back(stack.back().get());
        if (const auto* loading = dynamic_cast<const q::LoadingScreen*>(stack.back().get()))
            frame_loading(*loading, in.framed);
        tutorial = dynamic_cast<q::TutorialScreen*>(stack.back().get());
        if (tutorial && stack.size() > 1)
            looked_at.push_back(stack[stack.size() - 2].get());
    }
    if (Velk::WidgetContainer* widgets = app.GetWidgetManager()) {
        gather_clickables(widgets, in.clickables);
        if (auto* shop = shown_control<q::ShopControl>(widgets))
            frame_buy_panel(*shop, in.framed);
        Velk::WidgetContainer* modal = modal_panel(widgets);
        if (modal)
            std::erase_if(in.clickables, [modal](const Clickable& c) {
                return std::find(c.chain.begin(), c.chain.end(), modal) == c.chain.end();
            });
        std::map<const void*, int> order;
        number_widgets(widgets, looked_at, modal, false, order, in.covers);
        for (SeenText& t : in.texts)
            if (const auto it = order.find(t.widget); it != order.end())
                t.order = it->second;
        // What a tip may not stand on: the enabled controls that take
        // clicks on the screen it explains.
        const tavik::screens::Screen* explained = looked_at.empty() ? nullptr : looked_at.back();
        if (tutorial)
            in.under_tips = clickables_of_screen(widgets, explained);
        else
            in.under_tips = in.clickables;
        gather_tips(widgets, explained, in.tips);
        if (auto* game_app = dynamic_cast<q::App*>(&app)) {
            const q::CursorManager& cursor = game_app->cursor_manager();
            if (cursor.is_enabled() && cursor.placed())
                in.pointer = PointerState{app.GetWidgetManager()->lastMouseX,
                                          app.GetWidgetManager()->lastMouseY,
                                          Box{cursor.x(), cursor.y(), 0, 0}, 0, 0};
        }
    }
    if (tutorial)
        if (const auto& balloon = tutorial->balloon(); balloon && shown(balloon.get())) {
            const q::BalloonTarget target = tutorial->target();
            Box aim;
            if (target.dimensions.width > 0 && target.dimensions.height > 0)
                aim = {target.position.x, target.position.y, target.dimensions.width,
                       target.dimensions.height};
            in.tips.push_back({control_path(balloon.get()), control_box(*balloon), aim,
                               balloon->widget()});
        }
    return in;
}

// Each problem is listed once, with the first place it was seen.
void check_layout(Velk::VelkAppBase& app, const std::string& place) {
    for (const std::string& problem : layout_problems(layout_of(app))) {
        const std::string line = "screen " + screen_stack(app) + ", " + problem;
        if (g.layout_seen.emplace(line, g.layout_lines.size()).second)
            g.layout_lines.push_back(g.session.filename().string() + " " + place + ": " + line);
    }
}

// A screen that stayed on top for some frames is checked once, snapped or
// not: the front end's screens among them.
void layout_when_settled(Velk::VelkAppBase& app) {
    const std::string stack = screen_stack(app);
    if (stack != g.layout_screen) {
        g.layout_screen = stack;
        g.layout_settled = 0;
    }
    if (++g.layout_settled == 10)
        check_layout(app, "update " + std::to_string(app.mUpdateCount));
}

// play: the frame's texts against the game and the scenario, its layout;
// the texts are kept beside the output for writing expect-text lines.
void check_snap(Velk::VelkAppBase& app, const std::string& name, bool drawn_now) {
    std::string listing;
    for (const SeenText& t : g.drawn)
        listing += t.control + " " + to_string(t.control_rect) + " | " + t.part + " | " + to_string(t.rect) +
                   " | " + t.text + "\n";
    write_file(g.out / "texts" / (name + ".txt"), listing);
    std::vector<std::string> problems;
    if (const auto it = g.expected_texts.find(name); it != g.expected_texts.end())
        for (const ExpectedText& e : it->second)
            if (const std::string why = check_expected(g.drawn, e); !why.empty())
                problems.push_back("scenario line " + std::to_string(e.line) + ": " + e.path +
                                   ": " + why);
    // The model moved on since a frame drawn before the last update.
    if (drawn_now)
        for (const std::string& p : model_problems(app, g.drawn))
            problems.push_back(p);
    if (!problems.empty()) {
        const fs::path picture = g.out / name / "actual.png";
        write_png(picture.string(), presented(app));
        for (const std::string& p : problems)
            g.failures.push_back("snap \"" + name + "\" (" + picture.string() + "): " + p);
    }
    check_layout(app, "snap " + name);
}

// The scenario's expect-text lines, each for the first snap after it.
void read_expected_texts() {
    std::vector<ExpectedText> waiting;
    for (const Step& step : parse_scenario(read_file(g.session / "scenario.txt"))) {
        if (step.verb == "expect-text")
            waiting.push_back({step.line, step.args[0], step.args[1]});
        else if (step.verb == "snap" && !waiting.empty()) {
            auto& list = g.expected_texts[step.args[0]];
            list.insert(list.end(), waiting.begin(), waiting.end());
            waiting.clear();
        }
    }
    if (!waiting.empty())
        throw ScenarioError("line " + std::to_string(waiting.front().line) +
                            ": expect-text: no snap after it");
}

// ---- markers

std::string marker_key(const std::string& marker, int update) {
    return marker + " " + std::to_string(update);
}

Picture presented(Velk::VelkAppBase& app) {
    Picture p;
    if (!app.mD3DInterface || !app.mD3DInterface->GetD3DDevice())
        return p;
    const platform::d3d9::testing::Frame f =
        platform::d3d9::testing::presented_frame(app.mD3DInterface->GetD3DDevice());
    p.width = int(f.width);
    p.height = int(f.height);
    p.words.resize(std::size_t(f.width) * f.height);
    for (UINT y = 0; y < f.height && !f.pixels.empty(); ++y)
        std::memcpy(p.words.data() + std::size_t(y) * f.width, f.pixels.data() + std::size_t(y) * f.pitch,
                    std::size_t(f.width) * 4);
    return p;
}

// drawn_now: the frame was drawn after the snap's update (else it is the
// last one drawn before it).
void take_snap(Velk::VelkAppBase& app, bool drawn_now) {
    const std::string name = g.pending_snap;
    g.pending_snap.clear();
    const Picture frame = presented(app);
    const std::string hash = frame_hash(frame);
    const std::string key = marker_key("snap:" + name, g.pending_update);
    if (g.mode == Mode::record) {
        g.expect_lines.push_back(key + " " + hash);
        write_png((g.out / "frames" / (name + ".png")).string(), box_reduce(frame, 4));
        // For writing scenarios: the full frames show where things are.
        if (const char* full = std::getenv("QV_E2E_FULL_FRAMES"))
            write_png((fs::path(full) / (name + ".png")).string(), frame);
        return;
    }
    check_snap(app, name, drawn_now);
    const auto it = g.expected.find(key);
    if (it == g.expected.end()) {
        g.failures.push_back("snap \"" + name + "\" at update " + std::to_string(g.pending_update) +
                             " is not in expect.txt");
        return;
    }
    if (it->second == hash)
        return;
    const Picture actual = box_reduce(frame, 4);
    const Picture reference = read_png((g.session / "frames" / (name + ".png")).string());
    const fs::path dir = g.out / name;
    write_png((dir / "actual.png").string(), frame);
    if (reference.width > 0)
        fs::copy_file(g.session / "frames" / (name + ".png"), dir / "reference.png",
                      fs::copy_options::overwrite_existing);
    write_png((dir / "diff.png").string(), difference_picture(reference, actual));
    std::string where;
    const long at = first_difference(reference, actual);
    if (at < 0)
        where = "the frames differ finer than the 200 x 150 reference shows";
    else
        where = "first differing pixel near (" + std::to_string(at % 200 * 4) + ", " +
                std::to_string(at / 200 * 4) + ")";
    g.failures.push_back("snap \"" + name + "\" at update " + std::to_string(g.pending_update) +
                         ": hash " + hash + ", expected " + it->second + "; " + where +
                         "; pictures in " + dir.string());
}

bool timing_frames();

void marker_reached(Velk::VelkAppBase& app, const std::string& marker) {
    const int update = app.mUpdateCount;
    // A timing run keeps no frames: its snaps are not compared.
    if (marker.rfind("snap:", 0) == 0 && !timing_frames()) {
        g.pending_snap = marker.substr(5);
        g.pending_update = update;
    } else if (marker.rfind("expect:", 0) == 0 && g.mode == Mode::play) {
        const std::string body = marker.substr(7);
        const std::size_t eq = body.find('=');
        const std::string value = evaluate(app, body.substr(0, eq));
        if (eq == std::string::npos || !expect_holds(value, body.substr(eq + 1)))
            g.failures.push_back("expect " + body + " at update " + std::to_string(update) + ": got " +
                                 value);
    } else if (marker.rfind("readme:", 0) == 0 && g.readme_shots) {
        app.TakeScreenshot();
        if (g.readme_only && --g.readme_left == 0 && !g.stopped) {
            g.stopped = true;
            app.Shutdown();
        }
    }
    if (g.mode == Mode::play)
        g.expected_markers.erase(
            std::remove(g.expected_markers.begin(), g.expected_markers.end(), marker_key(marker, update)),
            g.expected_markers.end());
}

// ---- the scenario

// The saved games under the data folder.
std::vector<fs::path> saved_games() {
    std::vector<fs::path> games;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(g.data_home / kUserRoot, ec))
        if (e.is_regular_file() && e.path().filename() == "adventure.game")
            games.push_back(e.path());
    return games;
}

void run_steps(Velk::VelkAppBase& app) {
    Velk::SessionRecording& rec = app.GetRecording();
    if (!rec.recording || rec.suspended)
        return; // input now would change the run without being recorded
    while (g.next < g.steps.size()) {
        const Step& step = g.steps[g.next];
        const auto& a = step.args;
        if (step.verb == "wait") {
            bool done = false;
            if (a[0] == "updates")
                done = ++g.waited >= std::stoi(a[1]);
            else if (a[0] == "screen")
                done = top_screen(app) == a[1];
            else
                done = evaluate(app, a[1]) == a[2];
            if (!done) {
                if (a[0] != "updates" && ++g.waited > kWaitLimit)
                    fail_recording(app, step, "not reached after " + std::to_string(kWaitLimit) + " updates");
                return;
            }
            g.waited = 0;
            ++g.next;
            continue;
        }
        if (step.verb == "play") {
            if (!play_day(app, step))
                return;
            g.waited = 0;
            ++g.next;
            continue;
        }
        ++g.next;
        if (step.verb == "expect-text")
            continue; // checked at playback
        if (step.verb == "bot") {
            g.style = bot_style(a[0]);
            g.pace = pace_of(g.style);
            continue;
        }
        if (step.verb == "snap" || step.verb == "readme") {
            const std::string marker = step.verb + ":" + a[0];
            rec.AddMarker(marker);
            marker_reached(app, marker);
            if (step.verb == "readme")
                g.expect_lines.push_back(marker_key(marker, app.mUpdateCount) + " -");
            continue;
        }
        if (step.verb == "expect") {
            const std::string value = evaluate(app, a[0]);
            if (!expect_holds(value, a[1]))
                fail_recording(app, step, a[0] + " is " + value + ", not " + a[1]);
            const std::string marker = "expect:" + a[0] + "=" + a[1];
            rec.AddMarker(marker);
            g.expect_lines.push_back(marker_key(marker, app.mUpdateCount) + " -");
            continue;
        }
        // Input: one step an update, so each is handled before the next.
        if (step.verb == "click" || step.verb == "rclick" || step.verb == "dblclick")
            click(app, step);
        else if (step.verb == "drag")
            drag(app, step);
        else if (step.verb == "key")
            push_key(app, step);
        else if (step.verb == "type")
            push_text(app, a[0]);
        else if (step.verb == "close") {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = window_id(app);
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&e);
        } else if (step.verb == "signal") {
            g.signalled = true;
            for (const fs::path& game : saved_games())
                g.saved_before_signal[game] = fs::last_write_time(game);
            ::kill(::getpid(), a[0] == "TERM" ? SIGTERM : a[0] == "INT" ? SIGINT : SIGHUP);
        }
        return;
    }
}

// ---- hooks

// ---- frame times

// With QV_E2E_FRAME_TIMES=FILE a play writes, for every update, the name of
// the screen on top and the main thread's CPU time in nanoseconds from the
// end of the harness's previous hook to this one: the game's own update,
// draw and present, without the harness's work (bench/quiet_program reads it).
// Such a run keeps no presented frames and compares no snaps.
int64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct FrameTimes {
    std::FILE* out = nullptr;
    int64_t since = -1;
    std::string screen;
} frame_times;

bool timing_frames() {
    return frame_times.out != nullptr;
}

void frame_time_begin(Velk::VelkAppBase& app) {
    if (!frame_times.out)
        return;
    const int64_t now = thread_cpu_ns();
    if (frame_times.since >= 0)
        std::fprintf(frame_times.out, "%s %lld\n", frame_times.screen.c_str(),
                     static_cast<long long>(now - frame_times.since));
    frame_times.screen = top_screen(app);
}

void frame_time_end() {
    if (frame_times.out)
        frame_times.since = thread_cpu_ns();
}

void after_update_steps(Velk::VelkAppBase& app);

// SDL names the thread that calls an output device's callback "SDLAudioP<id>".
bool sdl_audio_thread_runs() {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec))
        if (read_file(task.path() / "comm").rfind("SDLAudioP", 0) == 0)
            return true;
    return false;
}

void after_update(Velk::VelkAppBase& app) {
    frame_time_begin(app);
    after_update_steps(app);
    frame_time_end();
}

// ---- the tips (qv_e2e tips SESSIONS OUT)
//
// Every tutorial tip of the content is raised in the state it belongs to,
// one after the other in one run: a state is a recorded session's end
// folder (or a new game), loaded through the main menu as a player
// continues a saved game; the tip's event is raised through the game's own
// model. Each shown tip is judged by the layout rules of the playbacks and
// by its own: inside the window, its tail on what it explains, over no
// object of the screen it does not explain.

struct TipStep {
    std::string what;
    std::function<bool(Velk::VelkAppBase&)> done;
};

struct TipsRun {
    fs::path sessions;
    std::vector<std::string> ids;
    // Each checked tip's problems (none: it passed).
    std::map<std::string, std::vector<std::string>> checked;
    std::vector<TipStep> plan;
    std::size_t at = 0;
    int waited = 0;
    // The tip being looked at and how long it has stood still.
    std::string looking;
    Box last_rect;
    int still = 0;
    // Updates without any tutorial, while draining them.
    int quiet = 0;
    // The state the tips are raised in: the loaded session and what was
    // done in it since; each tip judged in a state counts once.
    std::string state;
    std::set<std::pair<std::string, std::string>> shown_in;
    // Two boxes at once: a tip drawn while a panel is open.
    std::vector<std::string> two_boxes;
    // Per tip and state, what it covers.
    std::vector<std::string> covering;
} tips;

q::GameSession* any_session(Velk::VelkAppBase& app) {
    if (q::GameSession* session = game_session(app))
        return session;
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    if (screens)
        for (const auto& s : screens->screens())
            if (auto* menu = dynamic_cast<q::MainMenuScreen*>(s.get()))
                return &menu->session();
    return nullptr;
}

q::TutorialScreen* top_tutorial(Velk::VelkAppBase& app) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    if (!screens || screens->empty())
        return nullptr;
    return dynamic_cast<q::TutorialScreen*>(screens->top().get());
}

template <class Kind> Kind* stacked(Velk::VelkAppBase& app) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    if (screens)
        for (const auto& s : screens->screens())
            if (auto* kind = dynamic_cast<Kind*>(s.get()))
                return kind;
    return nullptr;
}

Box box_of(const tavik::wendle::Control& c) {
    return {c.absolute_position().x, c.absolute_position().y, c.dimensions().width,
            c.dimensions().height};
}

// Where the tail's tip of a balloon lies: 20 pixels from its right edge
// (left when mirrored), on its bottom edge (top when mirrored).
std::pair<int, int> tail_of(const tavik::wendle::Tooltip& balloon) {
    const Box b = box_of(balloon);
    // A tail stretched from a balloon that stands apart.
    if (const std::optional<tavik::math::Point2<int>>& reach = balloon.reach())
        return {b.x + reach->x, b.y + reach->y};
    return {balloon.is_mirrored_horizontally() ? b.x + 20 : b.x + b.width - 20,
            balloon.is_mirrored_vertically() ? b.y : b.y + b.height};
}

// Where a stretched tail leaves its balloon: 20 pixels in from the right
// edge (left when mirrored) on the bottom edge (top when mirrored);
// nothing for the frame's own short tail.
std::optional<std::pair<int, int>> stretched_tail_root(const tavik::wendle::Tooltip& balloon) {
    if (!balloon.reach())
        return std::nullopt;
    const Box b = box_of(balloon);
    return std::pair{balloon.is_mirrored_horizontally() ? b.x + 20 : b.x + b.width - 20,
                     balloon.is_mirrored_vertically() ? b.y : b.y + b.height};
}

// Searched from the live container down: the widget that drew a text on
// the last frame may be gone since.
bool inside_widget(const void* widget, const Velk::WidgetContainer* container) {
    if (widget == container)
        return true;
    for (Velk::Widget* child : const_cast<Velk::WidgetContainer*>(container)->GetChildren())
        if (inside_widget(widget, child))
            return true;
    return false;
}

// The shown balloon of the tips and hints that reads the tip's text.
tavik::wendle::Tooltip* balloon_reading(Velk::WidgetContainer* container, const std::string& text) {
    for (Velk::Widget* child : container->GetChildren()) {
        if (!child->visible)
            continue;
        tavik::wendle::Control* c = tavik::wendle::Control::from_widget(child);
        if (c && dynamic_cast<tavik::wendle::Tooltip*>(c)) {
            std::string read;
            for (const SeenText& t : g.drawn)
                if (inside_widget(t.widget, child))
                    read += (read.empty() ? "" : " ") + t.text;
            if (one_line(read) == text)
                return static_cast<tavik::wendle::Tooltip*>(c);
        }
        if (tavik::wendle::Tooltip* inner = balloon_reading(child, text))
            return inner;
    }
    return nullptr;
}

// The screen a tip explains: the top one, or the one under a tutorial.
const tavik::screens::Screen* explained_screen(Velk::VelkAppBase& app) {
    tavik::wendle::ScreenSystem* screens = screens_of(app);
    if (!screens || screens->empty())
        return nullptr;
    const auto& stack = screens->screens();
    if (dynamic_cast<q::TutorialScreen*>(stack.back().get()) && stack.size() > 1)
        return stack[stack.size() - 2].get();
    return stack.back().get();
}

// The box around both; an empty one adds nothing.
Box united(const Box& a, const Box& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, right - x, bottom - y};
}

Box picture_box(int x, int y, const Velk::Image* picture) {
    return picture ? Box{x, y, picture->GetWidth(), picture->GetHeight()} : Box{};
}

// The things of the shown screen a tip has no business hiding: on the farm
// day and in the farm shop the beds (bought or offered), their plants, the
// storages and the well; the orders of the flower stall; the towns of the
// map. The farm counts only where it is in sight.
std::vector<std::pair<std::string, Box>> screen_objects(Velk::VelkAppBase& app) {
    std::vector<std::pair<std::string, Box>> objects;
    const tavik::screens::Screen* explained = explained_screen(app);
    const bool day = dynamic_cast<const q::GameScreen*>(explained) != nullptr;
    const auto* shop = dynamic_cast<const q::ShopScreenFarm*>(explained);
    q::Farm* farm = day || shop ? shown_farm(app) : nullptr;
    if (farm) {
        const Spot offset = field_offset(*farm);
        int n = 0;
        for (const auto& ridge : farm->ridges()) {
            ++n;
            if (day)
                if (const q::Obstacle* bed = ridge->obstacle().get(); bed && bed->image())
                    objects.push_back({"bed " + std::to_string(n),
                                       picture_box(offset.x + bed->position().x + bed->image_offset().x,
                                                   offset.y + bed->position().y + bed->image_offset().y,
                                                   bed->image().get())});
            q::Vegetation* plant = ridge->vegetation();
            const std::shared_ptr<Velk::Image> picture = plant ? plant->image() : nullptr;
            if (!picture || plant->is_removed())
                continue;
            const q::Vegetation::Point p = plant->plant_point();
            objects.push_back({"the plant of bed " + std::to_string(n),
                               {offset.x + p.x, offset.y + p.y, picture->GetWidth(), picture->GetHeight()}});
        }
        if (q::DayPanels* panels = day ? panels_of(*farm) : nullptr)
            if (q::WellControl* well = panels->well(); well && shown(well))
                objects.push_back({"the well", box_of(*well)});
        // A skill's notice, which the player reads.
        if (Velk::WidgetContainer* widgets = day ? app.GetWidgetManager() : nullptr)
            if (auto* notice = shown_control<q::GameScreen::SkillUpControl>(widgets))
                objects.push_back({"the skill notice", box_of(*notice)});
    }
    if (shop)
        if (Velk::WidgetContainer* widgets = app.GetWidgetManager())
            if (auto* control = shown_control<q::ShopControl>(widgets)) {
                const auto origin = control->absolute_position();
                const auto at = [&](const tavik::math::Point2<int>& p, const tavik::math::Dimensions2<int>& d) {
                    return Box{origin.x + p.x, origin.y + p.y, d.width, d.height};
                };
                for (const auto& item : control->items()) {
                    if (auto* ridges = dynamic_cast<q::RidgesShopItem*>(item.get())) {
                        int n = 0;
                        for (const auto& node : ridges->nodes()) {
                            ++n;
                            const q::Obstacle* bed = node->ridge()->obstacle().get();
                            if (!bed || !bed->image())
                                continue;
                            const Box box = at({bed->position().x + bed->image_offset().x,
                                                bed->position().y + bed->image_offset().y},
                                               {bed->image()->GetWidth(), bed->image()->GetHeight()});
                            objects.push_back({std::string(node->is_installed() ? "bed " : "the bed on offer ") +
                                                   std::to_string(n),
                                               box});
                        }
                    } else if (auto* storage = dynamic_cast<q::StorageShopItem*>(item.get())) {
                        int n = 0;
                        for (const auto& level : storage->installed())
                            objects.push_back({item->kind() + " " + std::to_string(++n),
                                               at(level->position(), level->size())});
                        if (const q::ChangeCapacityObject* offered = storage->offered())
                            objects.push_back({item->kind() + " on offer", at(offered->position(), offered->size())});
                    } else if (dynamic_cast<q::WellShopItem*>(item.get())) {
                        std::vector<q::ShopItem::Box> boxes;
                        item->add_drawn_boxes(boxes);
                        for (const q::ShopItem::Box& b : boxes)
                            objects.push_back({"the well", at(b.position, b.size)});
                    }
                }
            }
    if (auto* stall = dynamic_cast<const q::BouquetsScreen*>(explained)) {
        q::Farm* stall_farm = shown_farm(app);
        const auto origin = stall->control()->absolute_position();
        for (int i = 0; stall_farm && i < stall_farm->bouquet_order_count(); ++i) {
            const q::BouquetOrder& order = stall_farm->bouquet_order(i);
            Box plate;
            for (int j = 0; j < order.required_count(); ++j) {
                const std::shared_ptr<Velk::Image> picture = order.required(j)->image();
                if (!picture)
                    continue;
                const auto p = order.point(j);
                plate = united(plate, {origin.x + p.x - picture->GetWidth() / 2,
                                       origin.y + p.y - picture->GetHeight() / 2, picture->GetWidth(),
                                       picture->GetHeight()});
            }
            if (!plate.empty())
                objects.push_back({"order " + std::to_string(i + 1), plate});
        }
        int n = 0;
        for (const q::BouquetItemPtr& flower : stall->items().loose()) {
            ++n;
            const std::shared_ptr<Velk::Image> picture = flower->image();
            if (picture)
                objects.push_back({"the basket's flower " + std::to_string(n),
                                   {origin.x + flower->position().x - picture->GetWidth() / 2,
                                    origin.y + flower->position().y - picture->GetHeight() / 2,
                                    picture->GetWidth(), picture->GetHeight()}});
        }
    }
    if (auto* map = dynamic_cast<const q::GlobalMapScreen*>(explained)) {
        for (std::size_t i = 0; i < map->towns().size(); ++i)
            if (map->towns()[i]->button && shown(map->towns()[i]->button.get()))
                objects.push_back({"town " + std::to_string(i + 1), box_of(*map->towns()[i]->button)});
        for (std::size_t i = 0; i < map->farms().size(); ++i)
            if (map->farms()[i]->button && shown(map->farms()[i]->button.get()))
                objects.push_back({"farm " + std::to_string(i + 1), box_of(*map->farms()[i]->button)});
    }
    return objects;
}

// The sizes of the tip's balloon with its text wrapped at each eighth from
// half to one and a half times the width the language gives it, measured
// with the tutorials' font; the balloon's frame and what its content holds
// beside the text (a close button) keep their size.
std::vector<std::pair<int, int>> wrapped_shapes(const std::string& id, const tavik::wendle::Tooltip& balloon) {
    tavik::wendle::Skin* skin = tavik::wendle::skin();
    const std::shared_ptr<tavik::wendle::Control>& content = balloon.content();
    if (!skin || !content)
        return {};
    tavik::wendle::WendlePropertyHolder look(tavik::wendle::kLangPropertyManagerId, "root/tutorial");
    const int data_width =
        tavik::wendle::WendlePropertyHolder(tavik::wendle::kLangPropertyManagerId, "root/tutorial/" + id)
            .get_dimensions("text_dim", look.get_dimensions("text_dim", {300, 200}))
            .width;
    const std::string font = look.get_string("text_font", "");
    tavik::wendle::TextSpot text;
    if (!font.empty())
        text.set_font(skin->resource_font(font));
    text.set_text(q::skin_text("root/tutorial/@" + id));
    const auto measure = [&text](int width) {
        text.set_dimensions({width, 4000});
        text.fit_to_text();
        return text.dimensions();
    };
    const tavik::math::Dimensions2<int> inside = content->dimensions(), outside = balloon.dimensions();
    const int frame_width = outside.width - inside.width;
    const int beside_text = inside.height - measure(inside.width).height;
    std::vector<std::pair<int, int>> shapes;
    for (int eighths = 4; eighths <= 12; ++eighths) {
        const tavik::math::Dimensions2<int> wrapped = measure(data_width * eighths / 8);
        shapes.push_back({wrapped.width + frame_width, outside.height - inside.height + wrapped.height + beside_text});
    }
    return shapes;
}

void record_tip(Velk::VelkAppBase& app, const std::string& id, TipView view,
                const tavik::wendle::Tooltip* balloon) {
    if (balloon && !view.message_box) {
        view.shapes = wrapped_shapes(id, *balloon);
        view.tail_root = stretched_tail_root(*balloon);
    }
    const LayoutInput layout = layout_of(app);
    // The texts of the screen the tip explains (and of the tip's own screen):
    // not those of a screen hidden under it.
    for (const SeenText& t : layout.texts)
        if (t.order >= 0 &&
            !inside_widget(t.widget, static_cast<const Velk::WidgetContainer*>(view.self)))
            view.texts.push_back(t);
    view.clickables = layout.under_tips;
    // On the flower stall the player also picks and drops flowers, outside
    // any control: each place of an order as far as a carried flower snaps
    // to it, and the basket's box as far as a flower in it is picked. A tip
    // keeps off them where any place is free, but for an order just filled,
    // whose tip is read before anything is picked again.
    if (q::BouquetsScreen* stall = stacked<q::BouquetsScreen>(app);
        stall && !view.message_box && !stall->pending_order()) {
        const auto origin = stall->control()->absolute_position();
        const auto pick = [&](const std::string& name, int left, int top, int right, int bottom) {
            view.objects.push_back({name, {origin.x + left, origin.y + top, right - left + 1, bottom - top + 1}});
        };
        if (q::Farm* stall_farm = shown_farm(app))
            for (int i = 0; i < stall_farm->bouquet_order_count(); ++i) {
                const q::BouquetOrder& order = stall_farm->bouquet_order(i);
                for (int j = 0; j < order.required_count(); ++j) {
                    const auto p = order.point(j);
                    const int r = order.required(j)->pick_radius();
                    pick("a place of order " + std::to_string(i + 1), p.x - r, p.y - r, p.x + r, p.y + r);
                }
            }
        const q::BouquetItems& items = stall->items();
        if (!items.loose().empty()) {
            const int reach = items.loose().front()->pick_radius();
            pick("the basket's flowers", items.area_left() - reach, items.area_top() - reach,
                 items.area_right() - 2 + reach, items.area_bottom() - 2 + reach);
        }
    }
    tips.shown_in.insert({id, tips.state + " on " + screen_stack(app)});
    std::vector<std::string> problems = tip_problems(view, 800, 600);
    // What the tip covers, said for every tip: where this judge's own search
    // finds no free place for any shape of it, it may cover what it must
    // (never a control that takes clicks); else it fails.
    std::string covers;
    for (const std::string& p : problems)
        if (const std::size_t at = p.find(": covers "); at != std::string::npos)
            covers += (covers.empty() ? "" : "; ") + p.substr(at + 9);
    if (view.message_box)
        covers = "a message box";
    else if (covers.empty())
        covers = "covers nothing";
    else if (const std::optional<Box> free = free_place(view, 800, 600)) {
        problems.push_back("a free place was " + to_string(*free));
        covers = "covers " + covers + ", though a free place was " + to_string(*free);
    } else {
        // A tutorial (which holds the screen under it while it stands) may
        // then stretch its tail across a control that takes clicks, as it
        // must to reach its target; a screen's own tip may not.
        std::erase_if(problems, [&view](const std::string& p) {
            return p.find(": covers ") != std::string::npos &&
                   (p.find("takes clicks") == std::string::npos ||
                    (view.modal && p.find(": covers with its tail ") != std::string::npos));
        });
        covers = "no free place, covers " + covers;
    }
    tips.covering.push_back(id + " in " + tips.state + ": " + covers);
    auto& list = tips.checked[id];
    list.insert(list.end(), problems.begin(), problems.end());
    // Under a real display: the whole screen as the player sees it.
    if (const char* shots = std::getenv("QV_E2E_TIP_SHOTS")) {
        // One picture for each state the tip is shown in: "id.png", "id-2.png", ...
        const auto n = std::count_if(tips.shown_in.begin(), tips.shown_in.end(),
                                     [&id](const auto& seen) { return seen.first == id; });
        const std::string name = n > 1 ? id + "-" + std::to_string(n) : id;
        const std::string command = "import -window root '" + std::string(shots) + "/" + name + ".png'";
        if (std::system(command.c_str()) != 0)
            list.push_back("no screenshot: " + command + " failed");
    }
    if (!problems.empty()) {
        const fs::path picture = g.out / (id + ".png");
        write_png(picture.string(), presented(app));
        list.push_back("picture " + picture.string());
    }
}

// True once the tip's balloon has stood still for a while (a tutorial's
// veil fades in, a balloon may slide): it is then judged.
bool settled(const std::string& id, const Box& rect) {
    if (tips.looking != id || rect.x != tips.last_rect.x || rect.y != tips.last_rect.y ||
        rect.width != tips.last_rect.width || rect.height != tips.last_rect.height) {
        tips.looking = id;
        tips.last_rect = rect;
        tips.still = 0;
    }
    return ++tips.still >= 15;
}

using TargetOf = std::function<Box(Velk::VelkAppBase&)>;

// A tip a screen shows as its own balloon: found by its text.
TipStep check_balloon(const std::string& id, TargetOf target) {
    return {"showing the tip " + id, [id, target](Velk::VelkAppBase& app) {
                Velk::WidgetContainer* widgets = app.GetWidgetManager();
                const std::string text = one_line(utf8(q::skin_text("root/tutorial/@" + id)));
                tavik::wendle::Tooltip* balloon = widgets ? balloon_reading(widgets, text) : nullptr;
                if (!balloon || !settled(id, box_of(*balloon)))
                    return false;
                TipView view{id, box_of(*balloon), tail_of(*balloon).first, tail_of(*balloon).second,
                             target(app), screen_objects(app), {}, {}, balloon->widget()};
                record_tip(app, id, view, balloon);
                tips.looking.clear();
                return true;
            }};
}

// The plate of the stall's order whose every place is filled.
std::optional<Box> full_order(Velk::VelkAppBase& app) {
    const tavik::screens::Screen* explained = explained_screen(app);
    auto* stall = dynamic_cast<const q::BouquetsScreen*>(explained);
    q::Farm* farm = stall ? shown_farm(app) : nullptr;
    for (const auto& [name, box] : farm ? screen_objects(app) : std::vector<std::pair<std::string, Box>>{})
        if (name.rfind("order ", 0) == 0) {
            const int i = std::stoi(name.substr(6)) - 1;
            if (i < farm->bouquet_order_count() && farm->bouquet_order(i).is_complete())
                return box;
        }
    return std::nullopt;
}

// What some tips speak of, found on the screen: the order just filled, the
// shop's button or object a tip names.
std::optional<Box> seen_target(Velk::VelkAppBase& app, const std::string& id) {
    if (id == "full_bouquet")
        return full_order(app);
    if (!dynamic_cast<const q::ShopScreenFarm*>(explained_screen(app)))
        return std::nullopt;
    if (id == "start_day")
        if (tavik::wendle::Control* start = find_control(app, "root/shop_screen_farm/start_day"))
            return box_of(*start);
    auto* shop = shown_control<q::ShopControl>(app.GetWidgetManager());
    if (!shop)
        return std::nullopt;
    // Buy a crate, Buy a barrel, Buy the well, New bed.
    tavik::wendle::Control* button = nullptr;
    if (id == "box" && shop->product_storage_controls())
        button = shop->product_storage_controls()->buy_group().button.get();
    else if (id == "barrel" && shop->water_storage_controls())
        button = shop->water_storage_controls()->buy_group().button.get();
    else if (id == "well" && shop->well_controls())
        button = shop->well_controls()->group().button.get();
    else if (id == "new_ridge" && shop->ridges_controls())
        button = shop->ridges_controls()->buy_ridge_group().button.get();
    if (id == "well" && (!button || !shown(button)))
        // A well already standing, or offered without its button: the tip
        // speaks of the well itself.
        for (const auto& [name, box] : screen_objects(app))
            if (name == "the well")
                return box;
    if (!button || !shown(button))
        return std::nullopt;
    return box_of(*button);
}

// Every tutorial that opens until none has come for 90 updates: each judged
// against the target it names, then closed.
TipStep drain_tutorials() {
    return {"closing the tutorials", [](Velk::VelkAppBase& app) {
                q::TutorialScreen* tutorial = top_tutorial(app);
                if (!tutorial || !tutorial->balloon()) {
                    tips.looking.clear();
                    return ++tips.quiet > 90;
                }
                tips.quiet = 0;
                const tavik::wendle::Tooltip& balloon = *tutorial->balloon();
                if (tutorial->close_requested() || !settled(tutorial->id(), box_of(balloon)))
                    return false;
                const q::BalloonTarget t = tutorial->target();
                Box target;
                if (t.dimensions.width > 0 && t.dimensions.height > 0)
                    target = {t.position.x, t.position.y, t.dimensions.width, t.dimensions.height};
                // What the tip speaks of, as the player sees it, where the
                // tutorial's own target may be wrong.
                if (const std::optional<Box> seen = seen_target(app, tutorial->id()))
                    target = *seen;
                TipView view{tutorial->id(), box_of(balloon), tail_of(balloon).first, tail_of(balloon).second,
                             target, screen_objects(app), {}, {}, balloon.widget()};
                view.modal = true;
                record_tip(app, tutorial->id(), view, &balloon);
                tips.looking.clear();
                tutorial->request_close();
                return false;
            }};
}

TipStep act(const std::string& what, std::function<void(Velk::VelkAppBase&)> f) {
    return {what, [f](Velk::VelkAppBase& app) {
                f(app);
                return true;
            }};
}

// The screen on top, or right under a tutorial that opened over it.
TipStep wait_for_screen(const std::string& name) {
    return {"waiting for " + name, [name](Velk::VelkAppBase& app) {
                tavik::wendle::ScreenSystem* screens = screens_of(app);
                if (!screens || screens->empty())
                    return false;
                const auto& stack = screens->screens();
                if (top_screen(app) == name)
                    return true;
                return top_tutorial(app) && stack.size() > 1 &&
                       class_name(stack[stack.size() - 2].get(), typeid(*stack[stack.size() - 2])) == name;
            }};
}

TipStep wait_updates(int n) {
    return {"waiting", [n, left = n](Velk::VelkAppBase&) mutable {
                if (--left > 0)
                    return false;
                left = n;
                return true;
            }};
}

TipStep press_control(const std::string& path) {
    return {"pressing " + path, [path](Velk::VelkAppBase& app) {
                tavik::wendle::Control* c = find_control(app, path);
                if (!c || top_unseen(app))
                    return false;
                const Spot middle = centre_of(*c);
                press_at(app, middle.x, middle.y, SDL_BUTTON_LEFT);
                return true;
            }};
}

// Back to the main menu (the game is saved and closed there), then the
// saved game of the session's end folder continued, or a new game.
void load_state(const std::string& session) {
    auto& plan = tips.plan;
    // As the game menu's exit does: the request, and the top screen
    // activated again under a popup that closes.
    plan.push_back(act("leaving the game", [](Velk::VelkAppBase& app) {
        q::GameSession* s = any_session(app);
        if (!s || !s->game())
            return;
        s->set_exit_requested(true);
        screens_of(app)->push(std::make_shared<q::TutorialScreen>(*s, "leaving"));
    }));
    plan.push_back(wait_updates(5));
    plan.push_back(act("closing the popup", [](Velk::VelkAppBase& app) {
        if (top_tutorial(app))
            screens_of(app)->pop();
    }));
    plan.push_back(wait_for_screen("MainMenuScreen"));
    plan.push_back(wait_updates(10));
    plan.push_back(act("loading " + session, [session](Velk::VelkAppBase& app) {
        tips.state = session == "new" ? "a new game" : "the end of " + session;
        q::GameSession* s = any_session(app);
        const std::string name = s && s->user() ? s->user()->name() : std::string();
        const fs::path user_root = g.data_home / kUserRoot;
        if (session != "new") {
            const fs::path from = tips.sessions / session / "end";
            fs::copy(from, user_root,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        if (!s)
            return;
        s->set_user(s->users().load_user(name));
        s->on_new_or_continue("adventure", session == "new" ? q::NewOrContinueAnswer::new_game
                                                            : q::NewOrContinueAnswer::saved_game);
    }));
}

// The game of the shown screens.
q::Game& game_now(Velk::VelkAppBase& app) {
    q::Game* game = game_of(app);
    if (!game)
        throw std::runtime_error("no game is shown");
    return *game;
}

Box control_box_at(Velk::VelkAppBase& app, const std::string& path) {
    tavik::wendle::Control* c = find_control(app, path);
    return c ? box_of(*c) : Box{};
}

// Sows a seed on every empty bed of the shown farm shop, as a player does:
// the bed, then the first seed of the seed balloon.
TipStep sow() {
    return {"sowing", [pause = 0](Velk::VelkAppBase& app) mutable {
                if (pause > 0) {
                    --pause;
                    return false;
                }
                pause = 20;
                if (Velk::WidgetContainer* widgets = app.GetWidgetManager())
                    if (auto* seeds = shown_control<q::BuyVegetationControl>(widgets)) {
                        for (const auto& entry : seeds->entries())
                            if (entry.affordable && entry.label) {
                                const auto origin = seeds->absolute_position();
                                const auto p = entry.label->position();
                                const auto d = entry.label->dimensions();
                                press_at(app, origin.x + p.x + d.width / 2,
                                         origin.y + p.y + d.height / 2, SDL_BUTTON_LEFT);
                                return false;
                            }
                        return true; // nothing affordable
                    }
                const FieldView view = field_view(app);
                if (view.empty_ridges.empty())
                    return true;
                press_at(app, view.empty_ridges.front().x, view.empty_ridges.front().y, SDL_BUTTON_LEFT);
                return false;
            }};
}

// Tutorials are judged and closed, as drain_tutorials does, until every
// one of the ids has been judged; on the other updates the day goes on and
// `nudge` may move it along through the model. Gives up after `limit`
// updates: the ids not judged are then reported as never raised.
TipStep until_tips(std::vector<std::string> ids, int limit,
                   std::function<void(Velk::VelkAppBase&)> nudge = {}) {
    std::string what = "raising";
    for (const std::string& id : ids)
        what += " " + id;
    return {what, [ids, limit, nudge, left = limit, drain = drain_tutorials()](
                      Velk::VelkAppBase& app) mutable {
                if (std::all_of(ids.begin(), ids.end(),
                                [](const std::string& id) { return tips.checked.count(id) != 0; }) ||
                    --left <= 0) {
                    left = limit;
                    return true;
                }
                tips.quiet = 0;
                if (top_tutorial(app)) {
                    drain.done(app);
                    return false;
                }
                tips.looking.clear();
                if (nudge)
                    nudge(app);
                return false;
            }};
}

// The window box of the plant's picture.
Box plant_box(q::Farm& farm, q::Vegetation& plant) {
    const std::shared_ptr<Velk::Image> picture = plant.image();
    if (!picture)
        return {};
    const Spot offset = field_offset(farm);
    const q::Vegetation::Point p = plant.plant_point();
    return {offset.x + p.x, offset.y + p.y, picture->GetWidth(), picture->GetHeight()};
}

// A ripe bloom's place in the window, if any plant bears one.
std::optional<Spot> ripe_bloom(Velk::VelkAppBase& app) {
    const FieldView view = field_view(app);
    if (view.ripe.empty())
        return std::nullopt;
    return view.ripe.front();
}

// The union of the shown controls at the paths.
Box boxes_at(Velk::VelkAppBase& app, const std::vector<std::string>& paths) {
    Box all;
    for (const std::string& path : paths) {
        tavik::wendle::Control* c = find_control(app, path);
        if (!c || !shown(c))
            continue;
        all = united(all, box_of(*c));
    }
    return all;
}

// The flower stall on the stack, or null.
q::BouquetsScreen* flower_stall(Velk::VelkAppBase& app) { return stacked<q::BouquetsScreen>(app); }

// A point of the stall's own coordinates in the window.
Spot stall_point(q::BouquetsScreen& stall, const q::BouquetItems::Point& p) {
    const auto origin = stall.control()->absolute_position();
    return {origin.x + p.x, origin.y + p.y};
}

// The place of the first bouquet order that the tutorial fills next: the
// first empty one.
std::optional<Spot> open_place(Velk::VelkAppBase& app) {
    q::BouquetsScreen* stall = flower_stall(app);
    q::Farm* farm = stall ? shown_farm(app) : nullptr;
    if (!farm || farm->bouquet_order_count() == 0)
        return std::nullopt;
    const q::BouquetOrder& order = farm->bouquet_order(0);
    for (int j = 0; j < order.required_count(); ++j)
        if (!order.placed(j))
            return stall_point(*stall, order.point(j));
    return std::nullopt;
}

// A message box the game shows with the tip's text: judged as its balloon
// is, the box standing for the balloon. It has no tail: it is taken to point
// at the middle of its own box.
TipStep check_message(const std::string& id, TargetOf target) {
    return {"showing the message " + id, [id, target](Velk::VelkAppBase& app) {
                tavik::wendle::ScreenSystem* screens = screens_of(app);
                auto* message = screens && !screens->empty()
                                    ? dynamic_cast<q::MessageScreen*>(screens->top().get())
                                    : nullptr;
                const std::wstring text = q::skin_text("root/tutorial/@" + id);
                if (!message || message->text() != text)
                    return false;
                tavik::wendle::Control* box = find_control(app, "root/message_screen");
                if (!box || !settled(id, box_of(*box)) || top_unseen(app))
                    return false;
                const Box b = box_of(*box);
                TipView view{id, b, 0, 0, target(app), screen_objects(app), {}, {}, box->widget(),
                             true};
                record_tip(app, id, view, nullptr);
                tips.looking.clear();
                if (tavik::wendle::StringButton* ok =
                        message->button(q::MessageScreen::ButtonType::ok)) {
                    const Spot middle = centre_of(*ok);
                    press_at(app, middle.x, middle.y, SDL_BUTTON_LEFT);
                }
                return true;
            }};
}

// The player forgets the farm shop's lessons: the shop raises them again
// for what it offers, and the start lesson with them.
TipStep forget_shop_tips() {
    return act("forgetting the shop's tips", [](Velk::VelkAppBase& app) {
        q::GameSession* session = any_session(app);
        q::User* user = session ? session->user().get() : nullptr;
        if (!user)
            throw std::runtime_error("no player to forget the shop's tips");
        std::set<std::string> shown = user->shown();
        for (const char* id : {"new_ridge", "box", "barrel", "well", "start_day"})
            shown.erase(id);
        user->set_shown(std::move(shown));
        q::Game& game = game_now(app);
        game.tutorials().queue("shop_" + game.current_location(), "start_day");
    });
}

// From the town: the shop's lessons forgotten, the farm shop opened and its
// lessons judged, the beds sown and the start tip judged.
void shop_lessons_again() {
    auto& plan = tips.plan;
    plan.push_back(forget_shop_tips());
    plan.push_back(press_control("root/town_screen/shop_screen_farm"));
    plan.push_back(wait_for_screen("ShopScreenFarm"));
    plan.push_back(drain_tutorials());
    plan.push_back(sow());
    plan.push_back(check_balloon("start_day_baloon", [](Velk::VelkAppBase& app) {
        return control_box_at(app, "root/shop_screen_farm/start_day");
    }));
}

// From a loaded game wherever it stands (a day paused or going on, its end,
// the farm shop, a tutorial over any of them): on to the town.
TipStep to_town() {
    return {"going to the town", [pause = 0, ended = false](Velk::VelkAppBase& app) mutable {
                const std::string top = top_screen(app);
                if (top == "TownScreen")
                    return true;
                if (pause > 0) {
                    --pause;
                    return false;
                }
                pause = 30;
                const auto press = [&app](const std::string& path) {
                    if (tavik::wendle::Control* c = find_control(app, path)) {
                        const Spot middle = centre_of(*c);
                        press_at(app, middle.x, middle.y, SDL_BUTTON_LEFT);
                    }
                };
                if (q::TutorialScreen* tutorial = top_tutorial(app))
                    tutorial->request_close();
                else if (top == "PauseScreen")
                    press_at(app, 400, 300, SDL_BUTTON_LEFT);
                else if (top == "GameScreen" && !ended) {
                    shown_farm(app)->end_day_now();
                    ended = true;
                } else if (top == "ContinueDayScreen")
                    press("root/continue_day_screen/cancel");
                else if (top == "ShopScreenFarm")
                    press("root/shop_screen_farm/to_town");
                return false;
            }};
}

// Water on sale where the barrels have room, its tip not yet read.
TipStep water_on_sale() {
    return act("putting water on sale", [](Velk::VelkAppBase& app) {
        q::Game& game = game_now(app);
        const std::shared_ptr<q::Farm> farm = game.current_farm();
        if (!farm)
            throw std::runtime_error("no farm to sell water on");
        farm->set_can_buy_water(true);
        const q::Water water;
        game.inventory_manager(water).remove(water, 1);
        q::User* user = any_session(app)->user().get();
        std::set<std::string> shown = user->shown();
        shown.erase("buy_water");
        shown.insert("can_buy_water");
        user->set_shown(std::move(shown));
    });
}

// The shop's Buy water button, on whichever farm.
Box buy_water_button(Velk::VelkAppBase& app) {
    return control_box_at(app, "root/locations/" + game_now(app).current_location() +
                                   "/shop_control/click_obj_buttons/water_storage/buy_water/button");
}

// The helper's tip at the first day the helper works on the shown farm.
void helper_day() {
    auto& plan = tips.plan;
    plan.push_back(act("forgetting the helper's tip", [](Velk::VelkAppBase& app) {
        q::User* user = any_session(app)->user().get();
        std::set<std::string> shown = user->shown();
        shown.erase("helper");
        user->set_shown(std::move(shown));
    }));
    plan.push_back(press_control("root/shop_screen_farm/start_day"));
    // Crates full: the day starts all the same.
    plan.push_back({"starting the day", [pause = 0](Velk::VelkAppBase& app) mutable {
                        if (top_screen(app) == "GameScreen")
                            return true;
                        tavik::wendle::ScreenSystem* screens = screens_of(app);
                        auto* message = screens && !screens->empty()
                                            ? dynamic_cast<q::MessageScreen*>(screens->top().get())
                                            : nullptr;
                        if (message && --pause <= 0) {
                            pause = 30;
                            if (tavik::wendle::StringButton* yes = message->button(q::MessageScreen::ButtonType::yes)) {
                                const Spot middle = centre_of(*yes);
                                press_at(app, middle.x, middle.y, SDL_BUTTON_LEFT);
                            }
                        }
                        return false;
                    }});
    // Judged again in each state it comes in.
    plan.push_back({"raising helper", [drain = drain_tutorials(), seen = -1L, left = 600](
                                          Velk::VelkAppBase& app) mutable {
                        const long shown = std::count_if(tips.covering.begin(), tips.covering.end(),
                                                         [](const std::string& line) {
                                                             return line.rfind("helper in ", 0) == 0;
                                                         });
                        if (seen < 0)
                            seen = shown;
                        if (shown > seen || --left <= 0)
                            return true;
                        tips.quiet = 0;
                        if (top_tutorial(app))
                            drain.done(app);
                        else
                            tips.looking.clear();
                        return false;
                    }});
}

void plan_tips() {
    auto& plan = tips.plan;
    plan.push_back(wait_for_screen("MainMenuScreen"));
    // A new game: the map's first tip, the town's, the farm shop's first.
    load_state("new");
    plan.push_back(wait_for_screen("ComicsScreen"));
    plan.push_back(press_control("root/first_comics/ok"));
    plan.push_back(wait_for_screen("GlobalMapScreen"));
    plan.push_back(check_balloon("first_town", [](Velk::VelkAppBase& app) {
        auto* map = stacked<q::GlobalMapScreen>(app);
        if (!map || map->towns().empty())
            return Box{};
        return box_of(*map->towns().front()->button);
    }));
    plan.push_back(act("entering Bramblewick", [](Velk::VelkAppBase& app) {
        stacked<q::GlobalMapScreen>(app)->on_town_clicked("location_1");
    }));
    plan.push_back(wait_for_screen("TutorialScreen"));
    plan.push_back(drain_tutorials());
    plan.push_back(act("opening the farm shop", [](Velk::VelkAppBase& app) {
        stacked<q::TownScreen>(app)->open_farm_shop();
    }));
    plan.push_back(wait_for_screen("ShopScreenFarm"));
    plan.push_back(check_balloon("first_vegetation", [](Velk::VelkAppBase& app) {
        // The first bed's plant button.
        return control_box_at(app, "root/locations/location_1/shop_control/click_obj_buttons/ridges/buy_veg");
    }));
    // The days to come: the shop offers beds, crates, barrels and the well,
    // and a seed is sown.
    plan.push_back(act("opening the shop's offers", [](Velk::VelkAppBase& app) {
        q::Game& game = game_now(app);
        for (const char* mark : {"shop_ridges", "shop_box", "shop_barrel", "shop_well",
                                 "shop_vegetation", "first_vegetation"})
            game.set_mark(mark);
        game.tutorials().queue("shop_location_1", "start_day");
    }));
    plan.push_back(drain_tutorials());
    plan.push_back(press_control("root/shop_screen_farm/to_town"));
    plan.push_back(wait_for_screen("TownScreen"));
    plan.push_back(wait_updates(20));
    plan.push_back(act("opening the farm shop", [](Velk::VelkAppBase& app) {
        stacked<q::TownScreen>(app)->open_farm_shop();
    }));
    plan.push_back(wait_for_screen("ShopScreenFarm"));
    plan.push_back(drain_tutorials());
    plan.push_back(check_balloon("start_day_baloon", [](Velk::VelkAppBase& app) {
        return control_box_at(app, "root/shop_screen_farm/start_day");
    }));
    // A crate's buy panel opened over the tip (the press takes the tip
    // away): no tip comes up while it is open, and the tip comes back where
    // the shop leaves room once it closes.
    constexpr const char* kBuyCrate =
        "root/locations/location_1/shop_control/click_obj_buttons/product_storage/buy_box/button";
    plan.push_back(press_control(kBuyCrate));
    // Longer than the start tip waits for a press.
    plan.push_back(wait_updates(1500));
    plan.push_back(act("closing the panel", [](Velk::VelkAppBase& app) {
        if (!modal_panel(app.GetWidgetManager()))
            throw std::runtime_error("the crate's buy panel did not open");
        if (auto* shop = shown_control<q::ShopControl>(app.GetWidgetManager()))
            shop->close_panel();
        tips.state = "a new game, a panel just closed";
    }));
    plan.push_back(wait_updates(40));
    plan.push_back(check_balloon("start_day_baloon", [](Velk::VelkAppBase& app) {
        return control_box_at(app, "root/shop_screen_farm/start_day");
    }));
    plan.push_back(act("going on", [](Velk::VelkAppBase&) { tips.state = "a new game, its first days"; }));
    // The first day of the new game: the beds sown, the day started.
    plan.push_back(sow());
    plan.push_back(press_control("root/shop_screen_farm/start_day"));
    plan.push_back(wait_for_screen("GameScreen"));
    plan.push_back(wait_updates(5));
    plan.push_back(check_balloon("first_flower", [](Velk::VelkAppBase& app) {
        // The plant of the first planted bed: the one about to bloom.
        q::Farm* farm = shown_farm(app);
        if (farm)
            for (const auto& ridge : farm->ridges())
                if (q::Vegetation* plant = ridge->vegetation(); plant && !plant->is_removed())
                    return plant_box(*farm, *plant);
        return Box{};
    }));
    // Its bloom opens; a level is earned.
    plan.push_back(until_tips({"flower"}, 2000));
    plan.push_back(act("earning a level", [](Velk::VelkAppBase& app) {
        q::Game& game = game_now(app);
        for (int i = 0; i < 1000 && game.skill_points() <= 0; ++i)
            game.add_experience(5);
    }));
    plan.push_back(wait_for_screen("LevelUpScreen"));
    plan.push_back(check_balloon("level_up", [](Velk::VelkAppBase& app) {
        // The skills to pick from.
        return boxes_at(app, {"root/level_up/icons/farmer", "root/level_up/icons/trader",
                              "root/level_up/icons/fighter", "root/level_up/icons/helper_attack",
                              "root/level_up/icons/helper_product", "root/level_up/icons/helper_pour"});
    }));
    plan.push_back(press_control("root/level_up/icons/trader"));
    plan.push_back(wait_updates(10));
    plan.push_back(press_control("root/level_up/level_up_button"));
    plan.push_back(wait_for_screen("GameScreen"));
    // A plant goes thirsty; a snail comes, and the pointer passes over it.
    const auto hover_bug = [](Velk::VelkAppBase& app) {
        if (top_screen(app) != "GameScreen" || tips.checked.count("bug"))
            return;
        const FieldView view = field_view(app);
        if (!view.bugs.empty())
            push_motion(app, view.bugs.front().x, view.bugs.front().y);
    };
    plan.push_back(until_tips({"water"}, 6000, hover_bug));
    // No water left, and the thirsty plant clicked.
    plan.push_back(act("pouring the water away", [](Velk::VelkAppBase& app) {
        q::Game& game = game_now(app);
        const q::Water water;
        game.inventory_manager(water).remove(water, pails_of(game));
    }));
    plan.push_back(until_tips({"first_no_water"}, 600, [n = 0](Velk::VelkAppBase& app) mutable {
        if (top_screen(app) != "GameScreen" || ++n % 20 != 0)
            return;
        const FieldView view = field_view(app);
        if (!view.hungry.empty())
            press_at(app, view.hungry.front().x, view.hungry.front().y, SDL_BUTTON_LEFT);
    }));
    // The thirsty plant left to wither, spared once; the snail.
    plan.push_back(until_tips({"first_vegetation_dead", "bug"}, 6000, hover_bug));
    // The crates filled, and a bloom picked.
    plan.push_back(act("filling the crates", [](Velk::VelkAppBase& app) {
        q::Game& game = game_now(app);
        for (int i = 0; i < 500 && !q::Product().is_full(&game.roles()); ++i) {
            auto product = std::make_shared<q::Product>();
            product->reset_to("p_romashka_1");
            game.add_item(product);
        }
        shown_farm(app)->new_product_all_plants();
    }));
    plan.push_back(until_tips({"first_no_room"}, 600, [n = 0](Velk::VelkAppBase& app) mutable {
        if (top_screen(app) != "GameScreen" || ++n % 20 != 0)
            return;
        if (const std::optional<Spot> bloom = ripe_bloom(app))
            press_at(app, bloom->x, bloom->y, SDL_BUTTON_LEFT);
        else
            shown_farm(app)->new_product_all_plants();
    }));
    // The day's end, the town, the farm shop with crops to sell.
    plan.push_back(act("ending the day", [](Velk::VelkAppBase& app) { shown_farm(app)->end_day_now(); }));
    plan.push_back(wait_for_screen("ContinueDayScreen"));
    plan.push_back(wait_updates(20));
    plan.push_back(press_control("root/continue_day_screen/cancel"));
    plan.push_back(wait_for_screen("TownScreen"));
    plan.push_back(drain_tutorials());
    plan.push_back(act("opening the farm shop", [](Velk::VelkAppBase& app) {
        stacked<q::TownScreen>(app)->open_farm_shop();
    }));
    plan.push_back(wait_for_screen("ShopScreenFarm"));
    plan.push_back(drain_tutorials());
    constexpr const char* kSellProducts =
        "root/locations/location_1/shop_control/click_obj_buttons/product_storage/sell_prod/button";
    plan.push_back(check_balloon("sell_prod", [](Velk::VelkAppBase& app) {
        return control_box_at(app, kSellProducts);
    }));
    // The flower stall: its tutorials, a bouquet made as they ask.
    plan.push_back(press_control(kSellProducts));
    plan.push_back(wait_for_screen("TutorialScreen"));
    plan.push_back(until_tips({"bouquets_1", "bouquets_2", "bouquets_3", "bouquets_4"}, 2000));
    plan.push_back(wait_for_screen("BouquetsScreen"));
    const auto flower_to_take = [](Velk::VelkAppBase& app) {
        q::BouquetsScreen* stall = flower_stall(app);
        q::BouquetItem* flower = stall ? stall->items().pick_restriction() : nullptr;
        if (!flower)
            return Box{};
        const Spot at = stall_point(*stall, flower->position());
        const int r = flower->pick_radius();
        return Box{at.x - r, at.y - r, 2 * r, 2 * r};
    };
    plan.push_back(check_balloon("bouquet_take_flower", flower_to_take));
    plan.push_back(act("taking the flower", [](Velk::VelkAppBase& app) {
        const std::optional<Spot> from = stall_flower(app);
        if (!from)
            throw std::runtime_error("no flower to take in the stall");
        push_motion(app, from->x, from->y);
        push_button(app, SDL_BUTTON_LEFT, true, from->x, from->y, 1);
        push_motion(app, from->x + 2, from->y + 2, SDL_BUTTON_LMASK);
    }));
    plan.push_back(check_balloon("bouquet_drag_to_target", [](Velk::VelkAppBase& app) {
        q::BouquetsScreen* stall = flower_stall(app);
        const std::optional<Spot> place = open_place(app);
        const q::BouquetItemPtr& lifted = stall ? stall->items().lifted() : q::BouquetItemPtr();
        if (!place || !lifted)
            return Box{};
        const int r = lifted->pick_radius();
        return Box{place->x - r, place->y - r, 2 * r, 2 * r};
    }));
    plan.push_back({"filling the first bouquet", [pause = 0](Velk::VelkAppBase& app) mutable {
                        if (top_tutorial(app))
                            return true; // the full bouquet's tutorial
                        if (pause > 0) {
                            --pause;
                            return false;
                        }
                        pause = 20;
                        q::BouquetsScreen* stall = flower_stall(app);
                        const std::optional<Spot> place = open_place(app);
                        if (!stall || !place)
                            return false;
                        if (!stall->items().lifted()) {
                            const std::optional<Spot> from = stall_flower(app);
                            if (!from)
                                throw std::runtime_error("no flower left for the bouquet");
                            push_motion(app, from->x, from->y);
                            push_button(app, SDL_BUTTON_LEFT, true, from->x, from->y, 1);
                        }
                        push_motion(app, place->x, place->y, SDL_BUTTON_LMASK);
                        push_button(app, SDL_BUTTON_LEFT, false, place->x, place->y, 1);
                        return false;
                    }});
    plan.push_back(until_tips({"full_bouquet"}, 600));
    plan.push_back(wait_for_screen("BouquetsScreen"));
    plan.push_back(check_balloon("bouquet_show_sell_button", [](Velk::VelkAppBase& app) {
        // The stall's sell panel.
        q::BouquetsScreen* stall = flower_stall(app);
        return stall ? box_of(stall->sell_panel()) : Box{};
    }));
    plan.push_back(check_balloon("bouquet_show_back", [](Velk::VelkAppBase& app) {
        return control_box_at(app, "root/bouquets_screen/exit");
    }));
    // Back in the shop, where water is now on sale and the barrels have
    // room for it: the Buy water button stands.
    plan.push_back(act("putting water on sale", [](Velk::VelkAppBase& app) {
        shown_farm(app)->set_can_buy_water(true);
        q::Game& game = game_now(app);
        const q::Water water;
        game.inventory_manager(water).remove(water, 1);
    }));
    plan.push_back(press_control("root/bouquets_screen/exit"));
    plan.push_back(wait_for_screen("ShopScreenFarm"));
    plan.push_back(check_balloon("buy_water", buy_water_button));
    // The map with a town open beyond the first.
    load_state("chapter_1");
    plan.push_back(wait_for_screen("GlobalMapScreen"));
    plan.push_back(check_balloon("global_map_show_town_baloon", [](Velk::VelkAppBase& app) {
        auto* map = stacked<q::GlobalMapScreen>(app);
        if (!map)
            return Box{};
        for (auto it = map->towns().rbegin(); it != map->towns().rend(); ++it)
            if ((*it)->button->is_enabled())
                return box_of(*(*it)->button);
        return Box{};
    }));
    // The river farm, the day after chapter_2's: a crowded shop of beds,
    // crates and barrels with water on sale; then the helper's day there.
    load_state("chapter_2");
    plan.push_back(to_town());
    shop_lessons_again();
    // The start tip waits while the water's stands: water comes on sale
    // after it.
    plan.push_back(press_control("root/shop_screen_farm/to_town"));
    plan.push_back(wait_for_screen("TownScreen"));
    plan.push_back(wait_updates(20));
    plan.push_back(water_on_sale());
    plan.push_back(press_control("root/town_screen/shop_screen_farm"));
    plan.push_back(wait_for_screen("ShopScreenFarm"));
    plan.push_back(drain_tutorials());
    plan.push_back(check_balloon("buy_water", buy_water_button));
    // A crate's buy panel opened while the water's tip stands: the tip goes
    // while the panel is open and comes back once it closes.
    plan.push_back(act("opening a buy panel", [](Velk::VelkAppBase& app) {
        auto* shop = shown_control<q::ShopControl>(app.GetWidgetManager());
        static const std::vector<std::shared_ptr<q::ShopItem>> none;
        for (const auto& item : shop ? shop->items() : none)
            if (auto* storage = dynamic_cast<q::StorageShopItemControls*>(shop->controls_of(item.get())))
                if (tavik::wendle::Control* button = storage->buy_group().button.get(); button && shown(button)) {
                    const Spot middle = centre_of(*button);
                    press_at(app, middle.x, middle.y, SDL_BUTTON_LEFT);
                    return;
                }
        throw std::runtime_error("no Buy a crate or barrel button in the shop");
    }));
    plan.push_back(wait_updates(120));
    plan.push_back(act("closing the panel", [](Velk::VelkAppBase& app) {
        if (!modal_panel(app.GetWidgetManager()))
            throw std::runtime_error("the buy panel did not open");
        shown_control<q::ShopControl>(app.GetWidgetManager())->close_panel();
        tips.state = "the end of chapter_2, water on sale, a panel just closed";
    }));
    plan.push_back(wait_updates(40));
    plan.push_back(check_balloon("buy_water", buy_water_button));
    helper_day();
    // The hill farm as chapter_3 leaves it, then on the day its well comes
    // on offer.
    load_state("chapter_3");
    plan.push_back(to_town());
    shop_lessons_again();
    plan.push_back(press_control("root/shop_screen_farm/to_town"));
    plan.push_back(wait_for_screen("TownScreen"));
    plan.push_back(wait_updates(20));
    plan.push_back(act("offering the well", [](Velk::VelkAppBase& app) {
        game_now(app).set_mark("shop_well");
        tips.state = "the end of chapter_3, the well on offer";
    }));
    shop_lessons_again();
    plan.push_back(act("looking for the well on offer", [](Velk::VelkAppBase& app) {
        const auto objects = screen_objects(app);
        if (std::none_of(objects.begin(), objects.end(), [](const auto& o) { return o.first == "the well"; }))
            throw std::runtime_error("the hill farm's shop offers no well");
    }));
    // The shore farm's day: its well fills up.
    load_state("chapter_4");
    plan.push_back(wait_for_screen("TownScreen"));
    // Hollowmere, whose balloon shows the way to the farm.
    plan.push_back(check_balloon("town_show_farm_baloon", [](Velk::VelkAppBase& app) {
        return control_box_at(app, "root/town_screen/shop_screen_farm");
    }));
    // The shop's lessons come on whichever farm first offers what they
    // speak of: here, on a farm of more beds, bought and on offer; then the
    // start tip.
    shop_lessons_again();
    // The same shop with every bed on offer bought: its lessons and the
    // start tip again.
    plan.push_back(act("buying every bed on offer", [](Velk::VelkAppBase& app) {
        q::Farm* farm = shown_farm(app);
        if (!farm || farm->offered_ridges().empty())
            throw std::runtime_error("no bed on offer to buy on this farm");
        farm->set_ridges(static_cast<int>(farm->ridges().size() + farm->offered_ridges().size()), 0);
        tips.state = "the end of chapter_4, every bed bought";
    }));
    plan.push_back(press_control("root/shop_screen_farm/to_town"));
    plan.push_back(wait_for_screen("TownScreen"));
    plan.push_back(wait_updates(20));
    shop_lessons_again();
    // The helper's tip, at the first day the helper works here.
    helper_day();
    plan.push_back(act("drying the barrels", [](Velk::VelkAppBase& app) {
        q::Game& game = game_now(app);
        const q::Water water;
        game.inventory_manager(water).remove(water, pails_of(game));
    }));
    plan.push_back(check_balloon("well_tt", [](Velk::VelkAppBase& app) {
        q::Farm* farm = shown_farm(app);
        q::DayPanels* panels = farm ? panels_of(*farm) : nullptr;
        q::WellControl* well = panels ? panels->well() : nullptr;
        return well ? box_of(*well) : Box{};
    }));
    // Read once, it does not come back at the next fill.
    plan.push_back(act("drawing from the well", [](Velk::VelkAppBase& app) {
        q::WellControl* well = panels_of(*shown_farm(app))->well();
        const Spot middle = centre_of(*well);
        press_at(app, middle.x, middle.y, SDL_BUTTON_LEFT);
    }));
    plan.push_back(wait_updates(30));
    plan.push_back(act("drying the barrels again", [](Velk::VelkAppBase& app) {
        q::Game& game = game_now(app);
        const q::Water water;
        game.inventory_manager(water).remove(water, pails_of(game));
    }));
    plan.push_back({"filling the well again", [](Velk::VelkAppBase& app) {
                        if (top_screen(app) != "GameScreen")
                            return false;
                        q::WellControl* well = panels_of(*shown_farm(app))->well();
                        return well->well().amount() == well->well().water_capacity();
                    }});
    plan.push_back({"watching the full well", [left = 60](Velk::VelkAppBase& app) mutable {
                        Velk::WidgetContainer* widgets = app.GetWidgetManager();
                        const std::string text = one_line(utf8(q::skin_text("root/tutorial/@well_tt")));
                        if (widgets && balloon_reading(widgets, text)) {
                            tips.checked["well_tt"].push_back(
                                "came back when the well filled again, after it was read");
                            return true;
                        }
                        return --left <= 0;
                    }});
    // The end: every errand done, the story won.
    load_state("chapter_5");
    plan.push_back(wait_for_screen("GlobalMapScreen"));
    plan.push_back(drain_tutorials());
    plan.push_back(act("telling the end again", [](Velk::VelkAppBase& app) {
        q::Game& game = game_now(app);
        game.reset_mark("all_quests_done");
        game.reset_mark("highscored");
        stacked<q::GlobalMapScreen>(app)->on_town_clicked("location_4");
    }));
    plan.push_back(check_message("game_quests_done", [](Velk::VelkAppBase&) { return Box{}; }));
    plan.push_back(wait_for_screen("HighScoresScreen"));
    plan.push_back(wait_updates(20));
    plan.push_back(press_control("root/highscores/ok"));
    plan.push_back(check_message("game_fin", [](Velk::VelkAppBase& app) {
        // The lit lighthouse of Hollowmere.
        auto* map = stacked<q::GlobalMapScreen>(app);
        if (!map || map->towns().size() < 4)
            return Box{};
        return box_of(*map->towns()[3]->button);
    }));
}

// The tutorial balloons shown under the container, with what they read.
void shown_balloons(Velk::WidgetContainer* container, std::vector<std::string>& out) {
    for (Velk::Widget* child : container->GetChildren()) {
        if (!child->visible)
            continue;
        // Drawn or not on this frame (only what changed is drawn again), a
        // shown balloon stands in the picture.
        if (tavik::wendle::Control* c = tavik::wendle::Control::from_widget(child);
            c && tutorial_balloon(c) && shown(c)) {
            std::string read;
            for (const SeenText& t : g.drawn)
                if (inside_widget(t.widget, child))
                    read += (read.empty() ? "" : " ") + t.text;
            out.push_back(control_path(c) + " " + to_string(box_of(*c)) +
                          (read.empty() ? "" : " \"" + one_line(read) + "\""));
            continue;
        }
        shown_balloons(child, out);
    }
}

// One box at a time: no tip stands drawn while a panel of the shop is open.
void check_one_box(Velk::VelkAppBase& app) {
    Velk::WidgetContainer* widgets = app.GetWidgetManager();
    if (!widgets || !modal_panel(widgets))
        return;
    std::vector<std::string> read;
    shown_balloons(widgets, read);
    // The shop's own tips, which take names of their own.
    std::vector<tavik::wendle::Control*> own;
    if (auto* farm_shop = stacked<q::ShopScreenFarm>(app))
        own.push_back(farm_shop->start_day_balloon());
    if (auto* shop = shown_control<q::ShopControl>(widgets))
        for (tavik::wendle::Control* tip :
             {static_cast<tavik::wendle::Control*>(shop->first_vegetation_balloon()),
              static_cast<tavik::wendle::Control*>(shop->sell_products_balloon()),
              static_cast<tavik::wendle::Control*>(shop->buy_water_balloon())})
            own.push_back(tip);
    for (tavik::wendle::Control* tip : own)
        if (tip && shown(tip) && tip->widget() && tip->widget()->GetParent())
            read.push_back(control_path(tip) + " " + to_string(box_of(*tip)));
    for (const std::string& text : read) {
        const std::string line = "a tip stands drawn while a panel is open (" + tips.state + ", screen " +
                                 screen_stack(app) + "): " + text;
        if (std::find(tips.two_boxes.begin(), tips.two_boxes.end(), line) == tips.two_boxes.end())
            tips.two_boxes.push_back(line);
    }
}

void run_tips(Velk::VelkAppBase& app) {
    if (app.GetRecording().suspended)
        return;
    check_one_box(app);
    if (tips.at >= tips.plan.size()) {
        if (!g.stopped) {
            g.stopped = true;
            app.Shutdown();
        }
        return;
    }
    TipStep& step = tips.plan[tips.at];
    bool done = false;
    try {
        done = step.done(app);
    } catch (const std::exception& e) {
        g.failures.push_back(step.what + ": " + e.what());
        tips.at = tips.plan.size();
        return;
    }
    if (done) {
        ++tips.at;
        tips.waited = 0;
        return;
    }
    if (++tips.waited > kWaitLimit) {
        g.failures.push_back(step.what + ": not done after " + std::to_string(kWaitLimit) +
                             " updates; screen " + screen_stack(app));
        write_png((g.out / "stuck.png").string(), presented(app));
        tips.at = tips.plan.size();
    }
}

int report_tips() {
    for (const std::string& id : tips.ids) {
        const auto it = tips.checked.find(id);
        if (it == tips.checked.end())
            g.failures.push_back("tip " + id + ": never raised");
        else
            for (const std::string& p : it->second)
                g.failures.push_back("tip " + id + ": " + p);
    }
    for (const auto& [id, problems] : tips.checked)
        if (std::find(tips.ids.begin(), tips.ids.end(), id) == tips.ids.end())
            g.failures.push_back("tip " + id + ": shown, but the content has no such tip");
    for (const std::string& p : tips.two_boxes)
        g.failures.push_back(p);
    std::set<std::string> states;
    for (const auto& [id, state] : tips.shown_in)
        states.insert(state);
    std::fprintf(stderr, "qv_e2e tips: %zu of %zu tips shown\n", tips.checked.size(), tips.ids.size());
    std::fprintf(stderr, "qv_e2e tips: %zu tips shown in %zu states\n", tips.shown_in.size(), states.size());
    for (const auto& [id, state] : tips.shown_in)
        std::fprintf(stderr, "qv_e2e tips:   %s in %s\n", id.c_str(), state.c_str());
    for (const std::string& line : tips.covering)
        std::fprintf(stderr, "qv_e2e tips: %s\n", line.c_str());
    for (const std::string& f : g.failures)
        std::fprintf(stderr, "qv_e2e tips: %s\n", f.c_str());
    return g.failures.empty() ? 0 : 1;
}

void after_update_steps(Velk::VelkAppBase& app) {
    if (!g.started) {
        g.started = true;
        g.demo_file = app.mDemoFile;
        if (g.mode == Mode::play) {
            // Steps come from the recording: the loop neither sleeps nor
            // waits for the real clock to fill the next step, and the pauses
            // of an unfocused window or a loading screen do not last.
            app.mAllowSleep = false;
            app.mSpeed = 1000.0;
            platform::testing::skip_own_sleeps();
        }
    }
    if (!g.pending_snap.empty())
        take_snap(app, false); // no draw came since the snap's update
    count_lost_plants(app);
    // A suspended interval lasts as long as the machine takes: it moves
    // neither the mixer nor the scenario, and holds no markers.
    if (app.GetRecording().suspended)
        return;
    if (std::getenv("QV_E2E_CONTROLS")) {
        static std::string last;
        static int settled = 0;
        const std::string stack = screen_stack(app);
        if (stack != last) {
            last = stack;
            settled = 0;
            std::fprintf(stderr, "update %d now %s\n", app.mUpdateCount, stack.c_str());
        }
        if (++settled == 20 && app.GetWidgetManager()) {
            std::fprintf(stderr, "update %d stack %s\n", app.mUpdateCount, stack.c_str());
            dump_controls(app.GetWidgetManager());
            if (const char* full = std::getenv("QV_E2E_FULL_FRAMES"))
                write_png((fs::path(full) / ("update-" + std::to_string(app.mUpdateCount) + ".png")).string(),
                          presented(app));
        }
    }
    if (std::getenv("QV_E2E_TRACE"))
        std::fprintf(stderr, "update %d step %d screen %s rand %d\n", app.mUpdateCount,
                     app.GetUpdateStepMs(), top_screen(app).c_str(), int(platform::rand_state()));
    // The mixer follows the game's steps, not the wall clock, unless the
    // audio device's own thread mixes (QV_E2E_SOUND_DEVICE).
    if (!g.manual_mix && !g.audio_thread_seen)
        g.audio_thread_seen = sdl_audio_thread_runs();
    if (g.manual_mix) {
        g.mixed_ms += uint64_t(std::max(app.GetUpdateStepMs(), 0));
        const uint64_t due = g.mixed_ms * platform::dsound::kOutputRate / 1000;
        if (due > g.mixed_frames) {
            platform::dsound::testing::mix(uint32_t(due - g.mixed_frames));
            g.mixed_frames = due;
        }
    }
    if (g.mode == Mode::record) {
        run_steps(app);
        return;
    }
    if (g.mode == Mode::tips) {
        run_tips(app);
        return;
    }
    // A damaged recording may leave the program running on its own: the
    // harness stops it at twice the recorded length.
    const int limit = 2 * std::max(app.GetRecording().recordedUpdates, 1);
    if (app.mUpdateCount > limit && !g.stopped) {
        g.stopped = true;
        g.failures.push_back("playback ran past " + std::to_string(limit) +
                             " updates, twice the recorded length; stopped");
        app.Shutdown();
        return;
    }
    const auto& markers = app.GetRecording().markers;
    while (g.next_marker < markers.size() && markers[g.next_marker].second <= app.mUpdateCount) {
        if (markers[g.next_marker].second == app.mUpdateCount)
            marker_reached(app, markers[g.next_marker].first);
        ++g.next_marker;
    }
}

void after_draw(Velk::VelkAppBase& app) {
    g.before.swap(g.drawn);
    g.drawn.swap(g.drawing);
    g.drawing.clear();
    mark_moving(g.drawn, g.before);
    if (!g.pending_snap.empty()) {
        // A snap's hashing is the harness's work, not the frame's.
        const int64_t before = frame_times.out ? thread_cpu_ns() : 0;
        take_snap(app, true);
        if (frame_times.out && frame_times.since >= 0)
            frame_times.since += thread_cpu_ns() - before;
    }
    if (g.mode == Mode::play && Velk::drawn_text::Noting() && !app.GetRecording().suspended)
        layout_when_settled(app);
}

// ---- files

// The publisher's folder under the user data folder, as the pack built from
// these sources names it.
std::string publisher_folder() {
    const std::string publisher = read_file(QV_E2E_PUBLISHER_XML);
    const std::size_t at = publisher.find("folder=\"");
    const std::size_t end = at == std::string::npos ? at : publisher.find('"', at + 8);
    if (end == std::string::npos)
        throw std::runtime_error("no publisher folder in " + std::string(QV_E2E_PUBLISHER_XML));
    return publisher.substr(at + 8, end - at - 8);
}

// The compared files of the user data folder, by path relative to it: all
// of the publisher's profiles/ (users, players, saved games, high scores) and
// the user configuration. Learned load times, logs, recordings, screenshots
// and crash reports are left out, and so is the registry file (which is not
// written while playing).
std::map<std::string, std::string> compared_files(const fs::path& root) {
    std::map<std::string, std::string> files;
    const fs::path publisher = root / publisher_folder();
    if (fs::is_directory(publisher / "profiles"))
        for (const auto& entry : fs::recursive_directory_iterator(publisher / "profiles"))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), root).generic_string()] = read_file(entry.path());
    const fs::path config = publisher / "config" / "config_user.cfg.xml";
    if (fs::is_regular_file(config))
        files[fs::relative(config, root).generic_string()] = read_file(config);
    return files;
}

const char* kStartConfig =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<root><options custom_cursor=\"false\" full_screen=\"false\"/></root>\n";

// Fresh folders for the run, the data folder filled from the start state.
void prepare_folders(const fs::path& work, const fs::path& sessions, const std::string& start) {
    fs::remove_all(work);
    for (const char* d : {"data", "config", "runtime"})
        fs::create_directories(work / d);
    ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (work / "runtime").c_str(), 1);
    g.data_home = work / "data";
    if (start == "fresh") {
        write_file(g.data_home / kUserRoot / publisher_folder() / "config/config_user.cfg.xml",
                   kStartConfig);
        return;
    }
    const fs::path from = sessions / start / "end";
    if (!fs::exists(from))
        throw std::runtime_error("start state " + from.string() + " is missing");
    // end/ holds the compared files relative to the game's own folder.
    fs::create_directories(g.data_home / kUserRoot);
    fs::copy(from, g.data_home / kUserRoot, fs::copy_options::recursive);
}

std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

int usage() {
    std::fprintf(stderr, "usage: qv_e2e record SCENARIO OUT | qv_e2e play SESSION [OUTPUT] |\n"
                         "       qv_e2e prepare SESSION WORK | qv_e2e compare SESSION WORK |\n"
                         "       qv_e2e tips SESSIONS OUT\n");
    return 2;
}

// The session's expect.txt: markers with their hashes or values, then the
// compared files with theirs.
void read_expectations() {
    std::istringstream expect(read_file(g.session / "expect.txt"));
    for (std::string line; std::getline(expect, line);) {
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        const std::size_t last = line.rfind(' ');
        if (first == "file" && last > 5)
            g.expected_files[line.substr(5, last - 5)] = line.substr(last + 1);
        else if (!first.empty()) {
            g.expected[marker_key(first, std::stoi(second))] = third;
            g.expected_markers.push_back(marker_key(first, std::stoi(second)));
        }
    }
}

// The compared files left by a run against the recorded ones: each must be
// there with the same bytes, and no other may be there.
void compare_files(const std::map<std::string, std::string>& files) {
    for (const auto& [rel, hash] : g.expected_files) {
        const auto it = files.find(rel);
        if (it == files.end()) {
            g.failures.push_back("file " + rel + " is missing");
            continue;
        }
        if (sha256_hex(it->second) == hash)
            continue;
        const std::string recorded = read_file(g.session / "end" / rel);
        std::size_t at = 0;
        while (at < recorded.size() && at < it->second.size() && recorded[at] == it->second[at])
            ++at;
        g.failures.push_back("file " + rel + " differs from the recording at offset " + std::to_string(at));
    }
    for (const auto& [rel, bytes] : files)
        if (!g.expected_files.count(rel))
            g.failures.push_back("file " + rel + " was not in the recording");
}

int report_failures(const char* mode) {
    for (const std::string& f : g.failures)
        std::fprintf(stderr, "qv_e2e %s %s: %s\n", mode, g.session.filename().c_str(), f.c_str());
    return g.failures.empty() ? 0 : 1;
}

// Another program plays the session (the product itself, with -play): the
// harness only makes its fresh folders under WORK, filled from the session's
// start state, and afterwards compares the files it left with the recording.
// The program is then run with XDG_DATA_HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR set to WORK/data, WORK/config and WORK/runtime.
// A folder named on the command line, absolute and without a trailing
// separator, so that its name and its parent (where the start state's
// session lies) are the folder's own: "sessions/chapter_1/" names chapter_1.
fs::path folder_arg(const char* arg) {
    fs::path path = fs::absolute(arg).lexically_normal();
    return path.has_filename() ? path : path.parent_path();
}

// A playback leaves the player's own files as they were: it replays over a
// copy of them, in the playback's data folder.
void check_player_files_kept(const std::map<std::string, std::string>& before,
                             const std::map<std::string, std::string>& after) {
    for (const auto& [rel, bytes] : before) {
        const auto it = after.find(rel);
        if (it == after.end())
            g.failures.push_back("the player's file " + rel + " is gone after the playback");
        else if (it->second != bytes)
            g.failures.push_back("the player's file " + rel + " was changed by the playback");
    }
    for (const auto& [rel, bytes] : after)
        if (!before.count(rel))
            g.failures.push_back("the playback wrote " + rel + " among the player's files");
}

int product_mode(const std::string& mode, const fs::path& session, const fs::path& work) {
    g.session = session;
    try {
        const std::string start = trim(read_file(g.session / "start"));
        if (mode == "prepare") {
            prepare_folders(work, g.session.parent_path(), start.empty() ? "fresh" : start);
            return 0;
        }
        read_expectations();
        const fs::path data = work / "data";
        compare_files(compared_files(fs::path(Velk::PlaybackDataHome(data.string(), kUserRoot)) / kUserRoot));
        // The start state again, beside, for what the player's files held.
        prepare_folders(work / "start_state", g.session.parent_path(), start.empty() ? "fresh" : start);
        check_player_files_kept(compared_files(work / "start_state" / "data" / kUserRoot),
                                compared_files(data / kUserRoot));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_e2e: %s\n", e.what());
        return 2;
    }
    return report_failures(mode.c_str());
}

} // namespace

int qv_harness_main(int argc, char** argv, int (*run)(int, char**)) {
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    if ((mode == "prepare" || mode == "compare") && argc == 4)
        return product_mode(mode, folder_arg(argv[2]), folder_arg(argv[3]));
    std::vector<std::string> args = {argv[0]};
    fs::path session_dir;
    try {
        if (mode == "record" && argc == 4) {
            g.mode = Mode::record;
            session_dir = folder_arg(argv[3]);
            g.out = session_dir;
            g.steps = parse_scenario(read_file(argv[2]));
            const std::string start = trim(read_file(session_dir / "start"));
            prepare_folders(session_dir / ".work", session_dir.parent_path(), start.empty() ? "fresh" : start);
            platform::testing::use_virtual_clock(kStepMs);
        } else if (mode == "tips" && argc == 4) {
            g.mode = Mode::tips;
            tips.sessions = folder_arg(argv[2]);
            g.out = folder_arg(argv[3]);
            g.session = g.out;
            prepare_folders(g.out / "work", tips.sessions, "front_end");
            if (std::getenv("QV_E2E_FULL_SCREEN"))
                for (const auto& e : fs::recursive_directory_iterator(g.data_home))
                    if (e.path().filename() == "config_user.cfg.xml") {
                        std::string config = read_file(e.path());
                        if (const std::size_t at = config.find("full_screen=\"0\"");
                            at != std::string::npos)
                            config.replace(at, 16, "full_screen=\"1\"");
                        write_file(e.path(), config);
                    }
            tips.ids = tutorial_ids(read_file(QV_E2E_LANGUAGE_XML));
            if (tips.ids.empty())
                throw std::runtime_error(std::string("no tips in ") + QV_E2E_LANGUAGE_XML);
            plan_tips();
            platform::testing::use_virtual_clock(kStepMs);
        } else if (mode == "play" && (argc == 3 || argc == 4)) {
            g.mode = Mode::play;
            g.session = folder_arg(argv[2]);
            g.out = argc == 4 ? folder_arg(argv[3]) : fs::absolute("e2e_out") / g.session.filename();
            const std::string start = trim(read_file(g.session / "start"));
            prepare_folders(g.out / "work", g.session.parent_path(), start.empty() ? "fresh" : start);
            // What an earlier run left is no report of this one.
            fs::remove(g.out / "layout.txt");
            fs::remove_all(g.out / "texts");
            read_expectations();
            read_expected_texts();
            args.push_back("-play");
            args.push_back("-demofile=" + (g.session / "session.dmo").string());
            g.readme_shots = std::getenv("QV_README_SHOTS") != nullptr;
            if (const char* times = std::getenv("QV_E2E_FRAME_TIMES"))
                frame_times.out = std::fopen(times, "w");
            g.readme_only = g.readme_shots && std::getenv("QV_README_ONLY") != nullptr;
            g.readme_left = int(std::count_if(g.expected_markers.begin(), g.expected_markers.end(),
                                              [](const std::string& m) { return m.rfind("readme:", 0) == 0; }));
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_e2e: %s\n", e.what());
        return 2;
    }
    g.manual_mix = std::getenv("QV_E2E_SOUND_DEVICE") == nullptr;
    platform::dsound::testing::use_manual_clock(g.manual_mix);
    platform::d3d9::testing::keep_presented_frames(!timing_frames());
    Velk::VelkAppBase::SetTestHooks(after_update, after_draw);
    // Playback records the texts of every frame; a timing run keeps none.
    if ((g.mode == Mode::play || g.mode == Mode::tips) && !timing_frames())
        Velk::drawn_text::SetHook(note_text);
    const std::map<std::string, std::string> player_files = compared_files(g.data_home / kUserRoot);
    std::vector<char*> program_args;
    for (std::string& a : args)
        program_args.push_back(a.data());
    program_args.push_back(nullptr);
    const int status = run(int(args.size()), program_args.data());
    Velk::VelkAppBase::SetTestHooks(nullptr, nullptr);
    Velk::drawn_text::SetHook(nullptr);
    if (frame_times.out)
        std::fclose(frame_times.out);
    frame_times.out = nullptr;

    // A playback's files are in its own data folder, the process's data home.
    const fs::path user_root = fs::path(platform::app_data_path()) / kUserRoot;
    const auto files = compared_files(user_root);
    if (g.mode == Mode::tips) {
        if (status != 0)
            g.failures.push_back("the program ended with status " + std::to_string(status));
        return report_tips();
    }
    if (g.mode == Mode::record) {
        if (status != 0 || g.next < g.steps.size()) {
            std::fprintf(stderr, "qv_e2e record: the program ended (status %d) before step %zu of %zu\n",
                         status, g.next + 1, g.steps.size());
            return 3;
        }
        // A signal ends the program as a close does: the game is saved.
        if (g.signalled) {
            const auto games = saved_games();
            if (games.empty()) {
                std::fprintf(stderr, "qv_e2e record: no saved game after the signal\n");
                return 3;
            }
            for (const fs::path& game : games)
                if (g.saved_before_signal.count(game) && fs::last_write_time(game) == g.saved_before_signal[game]) {
                    std::fprintf(stderr, "qv_e2e record: %s was not written after the signal\n", game.c_str());
                    return 3;
                }
        }
        fs::copy_file(g.demo_file, g.out / "session.dmo", fs::copy_options::overwrite_existing);
        fs::remove_all(g.out / "end");
        for (const auto& [rel, bytes] : files) {
            write_file(g.out / "end" / rel, bytes);
            g.expect_lines.push_back("file " + rel + " " + sha256_hex(bytes));
        }
        std::string text;
        for (const std::string& line : g.expect_lines)
            text += line + "\n";
        write_file(g.out / "expect.txt", text);
        fs::remove_all(g.out / ".work");
        return 0;
    }

    if (status != 0)
        g.failures.push_back("the program ended with status " + std::to_string(status));
    if (!g.manual_mix && !g.audio_thread_seen)
        g.failures.push_back("QV_E2E_SOUND_DEVICE is set, but no audio thread of SDL mixed the sound");
    if (g.readme_only && g.readme_left == 0)
        return report_failures("play"); // stopped on purpose: the rest is not checked
    for (const std::string& marker : g.expected_markers)
        g.failures.push_back("marker not reached: " + marker);
    // The layout's problems fail e2e.layout, which reads them from here.
    std::string layout;
    for (const std::string& line : g.layout_lines)
        layout += line + "\n";
    write_file(g.out / "layout.txt", layout);
    compare_files(files);
    check_player_files_kept(player_files, compared_files(g.data_home / kUserRoot));
    return report_failures("play");
}
