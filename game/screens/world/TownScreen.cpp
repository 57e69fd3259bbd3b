/*
 * Shows a town with the people who have quest steps to offer, and opens their dialogs. The quest
 * manager's active holders are mirrored into small pictures in holders_, one of which is featured
 * as a large portrait while its small picture fades out. A click on either asks the manager for
 * the holder's steps and pushes a dialog or a choice popup. featured_ and hidden_ are bare
 * pointers into holders_, so they are cleared before their picture is erased. After a popup the
 * activation passes to the day cycle, while on_calculate drives animation, menu, tutorials and
 * fades each frame.
 */
#include "game/screens/world/TownScreen.h"

#include <algorithm>
#include <set>
#include <utility>

#include "a3d/AnimationRender.h"
#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/controls/AppServices.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/PlaceBalloon.h"
#include "game/controls/ScreenTexts.h"
#include "game/farm/visuals/ChangeCapacityObject.h"
#include "game/screens/menus/NewOrContinueGameScreen.h"
#include "game/screens/world/QuestDialogScreen.h"
#include "game/screens/world/SelectQuestDialogScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/world/QuestManager.h"
#include "game/world/Town.h"
#include "t/Exception.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/ImageFont.h"
#include "velk/widgets/WidgetContainer.h"
#include "wendle/AnimationData.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/ImagePushButton.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/spots/AnimationSpot.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/tooltips/TextTooltip.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/ScreenControl.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/town_screen";
constexpr const char* kHolderPictures = "data/game/towns/quests/";
constexpr const char* kTalkers = "data/game/towns/quests/talkers/";
constexpr const char* kTooltip = "root/tooltip";
// Under a town's node of the common skin: the scene played once the game
// has the node's mark.

std::shared_ptr<Velk::Image> skin_picture(const std::string& file, bool no_cache) {
    // Null without a skin; callers take a null picture as nothing to show.
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->image_ptr(file, no_cache) : nullptr;
}

std::shared_ptr<wendle::TextTooltip> character_tooltip(const std::string& holder) {
    // The key is widened byte by byte without decoding, so holder names have to be plain ASCII. A
    // holder "smith" gives "root/characters/@smith".
    const std::string key = std::string("root/characters/@") + holder;
    return wendle::make_text_tooltip(kTooltip, std::wstring(key.begin(), key.end()));
}

void set_cursor(TownScreen* view, CursorKind kind) {
    if (AppServices* app = app_services(view->session().app()))
        app->set_cursor(kind);
}

CursorKind current_cursor(TownScreen* view) {
    // Without app services the answer is none, so the talk test in the input handler fails and the
    // cursor is left alone.
    AppServices* app = app_services(view->session().app());
    return app ? app->cursor_kind() : CursorKind::none;
}

} // namespace

// ---- input handler

wendle::AcceptResult TownScreen::InputHandler::accept_event(const wendle::events::Event& event) {
    return HolderPicture::is_pointer_event(event);
}

// Handles pointer moves that nobody has handled yet, which means that no picture claimed them.
// Presses pass accept_event too but are turned down here.
wendle::ProcessResult TownScreen::InputHandler::process_event(const wendle::events::Event& event) {
    if (event.handled() || !dynamic_cast<const wendle::PositionEvent*>(&event))
        return false;
    // The talk cursor alone is put back, so a cursor of another kind set elsewhere survives the
    // move.
    if (current_cursor(view_) == CursorKind::talk)
        set_cursor(view_, CursorKind::normal);
    return true;
}

// ---- holder pictures

TownScreen::HolderPicture::HolderPicture(TownScreen* view, std::string holder,
                                         HolderCallback on_click)
    : holder_(std::move(holder)), on_click_(std::move(on_click)), view_(view) {}

TownScreen::HolderPicture::~HolderPicture() {
    // Parents are handed a bare pointer by add_control, so the picture takes itself out before it
    // dies.
    remove_from_parent();
}

bool TownScreen::HolderPicture::is_pointer_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::SelectPressEvent*>(&event) ||
           dynamic_cast<const wendle::PositionEvent*>(&event);
}

// Rebuilds the animation and the pointer mask together. A null picture clears both, after which
// nothing is drawn and take_pointer refuses each event.
void TownScreen::HolderPicture::set_picture(std::shared_ptr<Velk::Image> picture) {
    picture_ = std::move(picture);
    idle_.reset();
    mask_.reset();
    if (picture_) {
        auto pixels = std::make_shared<Velk::MemoryImage>();
        copy_into_memory_image(picture_.get(), *pixels);
        // The spot plays the loaded picture itself when it is one in memory
        // (its name finds its frame table), else the copy.
        auto played = std::dynamic_pointer_cast<Velk::MemoryImage>(picture_);
        idle_ = std::make_unique<wendle::AnimationSpot>();
        idle_->set_animation(played ? played : pixels);
        // The play time grows with the frame count, so a picture with twice the frames plays twice
        // as long, not twice as fast.
        idle_->set_play_time(float(idle_->frame_count()) * kIdleFrameSeconds);
        idle_->set_looped(true);
        idle_->restart();
        // The first frame at its place in the frame box takes the pointer.
        const math::Point2<int> box = idle_->frame_size();
        const wendle::AnimationFrame first =
            idle_->frame_count() > 0 ? idle_->animation_data()->frame(0) : wendle::AnimationFrame{};
        // The mask is made once from the first frame, so the clickable shape stays the same while
        // the idle animation plays.
        mask_ = std::make_shared<Velk::MemoryImage>();
        mask_->Create(std::max(box.x, 0), std::max(box.y, 0));
        uint32_t* to = mask_->GetBits();
        const uint32_t* source = pixels->GetBits();
        const int source_w = pixels->GetWidth(), source_h = pixels->GetHeight();
        // Copies the frame's rectangle, right and bottom edges excluded, to its offset in the box.
        // With left 200 and offsetX 5, source column 210 lands in mask column 15. If either pixel
        // buffer is missing, the loop does not run.
        for (int y = first.top; to && source && y < first.bottom; ++y)
            for (int x = first.left; x < first.right; ++x) {
                const int tx = x - first.left + first.offsetX, ty = y - first.top + first.offsetY;
                // Pixels that fall outside the picture or outside the box are skipped, so a frame
                // reaching over an edge is clipped.
                if (x >= 0 && y >= 0 && x < source_w && y < source_h && tx >= 0 && ty >= 0 && tx < box.x &&
                    ty < box.y)
                    to[size_t(ty) * size_t(box.x) + size_t(tx)] = source[size_t(y) * size_t(source_w) + size_t(x)];
            }
        mask_->BitsChanged();
    }
    set_hit_mask(mask_);
    mark_dirty();
}

// The size of one frame's box, not of the loaded picture, which may hold many frames side by side.
math::Dimensions2<int> TownScreen::HolderPicture::frame_box() const {
    if (!idle_)
        return {0, 0};
    const math::Point2<int> box = idle_->frame_size();
    return {box.x, box.y};
}

void TownScreen::HolderPicture::update_idle(float seconds) {
    if (!idle_)
        return;
    // Frame number and rectangle are read before the update, which can change both, so that the
    // two poses can be compared afterwards.
    const int before = idle_->current_frame();
    const Velk::Rect shown = idle_->frame_rect();
    idle_->update(seconds);
    // Frames that repeat a pose point at the same pixels: only another
    // pose is drawn again.
    const Velk::Rect now = idle_->frame_rect();
    if (idle_->current_frame() != before &&
        (now.x != shown.x || now.y != shown.y || now.width != shown.width || now.height != shown.height))
        mark_dirty();
}

int TownScreen::HolderPicture::idle_frame() const {
    return idle_ ? idle_->current_frame() : 0;
}

void TownScreen::HolderPicture::update_fade(float seconds) {
    const float opacity = std::clamp(opacity_ + fade_speed_ * seconds, 0.0f, 1.0f);
    if (opacity != opacity_) {
        opacity_ = opacity;
        mark_dirty();
    }
}

void TownScreen::HolderPicture::fade_in() {
    // Sets the direction alone; going through the absolute value makes a repeated call harmless
    // where a plain sign flip would turn the fade around.
    fade_speed_ = std::abs(fade_speed_);
}

void TownScreen::HolderPicture::fade_out() {
    fade_speed_ = -std::abs(fade_speed_);
}

// The pointer handling shared by small pictures and the portrait. An event is claimed when the
// point lies on a visible pixel of the mask; a claimed move also switches to the talk cursor, and
// a claimed press runs the click callback.
wendle::ProcessResult TownScreen::HolderPicture::take_pointer(const wendle::events::Event& event) {
    if (event.handled() || !mask_)
        return false;
    const auto* cursor = dynamic_cast<const wendle::CursorEvent*>(&event);
    if (!cursor)
        return false;
    const math::Point2<int> point = cursor->position();
    // The event's point is absolute and the mask's pixels are local: a picture at (300, 200) and a
    // pointer at (310, 225) test mask pixel (10, 25).
    const math::Point2<int> origin = absolute_position();
    // The hit test comes first, so the mask is looked up only for points that passed it.
    if (!hit_test(point) || is_pixel_transparent(*mask_, point.x - origin.x, point.y - origin.y))
        return false;
    if (dynamic_cast<const wendle::PositionEvent*>(&event)) {
        set_cursor(view_, CursorKind::talk);
        return true;
    }
    if (dynamic_cast<const wendle::SelectPressEvent*>(&event)) {
        // The callback may drop this control: it works on copies.
        const HolderCallback callback = on_click_;
        const std::string name = holder_;
        if (callback)
            callback(name);
        return true;
    }
    return false;
}

void TownScreen::HolderPicture::on_draw(Velk::Graphics& g) {
    if (!idle_)
        return;
    const int alpha = g.GetColor().alpha;
    idle_->set_color(Velk::Color(255, 255, 255, opacity_ != 1.0f ? int(float(alpha) * opacity_ + 0.5f) : 255));
    idle_->draw(g);
}

// Draws an extra image with the picture's fade. At opacity 0.5 an alpha of 255 becomes 128 after
// rounding; at full opacity the graphics' own colour and tint apply. Both are read beforehand and
// put back, so later drawing is not tinted.
void TownScreen::HolderPicture::draw_faded(Velk::Graphics& g, Velk::Image& image, int x, int y) const {
    const Velk::Color colour = g.GetColor();
    const bool tint = g.GetTintImages();
    if (opacity_ != 1.0f) {
        g.SetTintImages(true);
        g.SetColor(Velk::Color(255, 255, 255, int(float(colour.alpha) * opacity_ + 0.5f)));
    }
    g.DrawImage(&image, x, y);
    g.SetTintImages(tint);
    g.SetColor(colour);
}

// ---- small holder

TownScreen::QuestHolderControl::QuestHolderControl(TownScreen* view, const std::string& town,
                                                   const std::string& holder,
                                                   HolderCallback on_click)
    : HolderPicture(view, holder, std::move(on_click)) {
    // The node path contains the town, so the same holder can have another place and picture in
    // each town.
    holder_node_ = std::make_unique<wendle::PropertyControlHolder>(
        this, "root/locations/" + town + "/quest_holders/" + holder, math::Point2<int>{0, 0},
        math::Dimensions2<int>{0, 0}, wendle::kLangPropertyManagerId);
    const std::string image = holder_node_->get_string(
        "image", "",
        properties::make_property_value_updater<std::string>(
            [this](const std::string& file) { set_image(file); }));
    // Applies the starting value; the updater above calls the same method with a new file name.
    set_image(image);
}

TownScreen::QuestHolderControl::~QuestHolderControl() {
    // The node was built on this control and its updater calls back into it, so it goes first,
    // while the control is still whole.
    holder_node_.reset();
}

void TownScreen::QuestHolderControl::set_image(const std::string& file) {
    set_picture(file.empty() ? nullptr : skin_picture(kHolderPictures + file, true));
    // The node takes the size of one frame. Without a picture the former size stays, and
    // accept_event refuses the pointer anyway.
    if (held_picture())
        holder_node_->set_dimensions(frame_box());
}

wendle::AcceptResult TownScreen::QuestHolderControl::accept_event(const wendle::events::Event& event) {
    // Takes the pointer only above half opacity, so a featured person's small picture stops
    // reacting midway through its fade.
    return is_pointer_event(event) && opacity_ > 0.5f && held_picture() != nullptr;
}

wendle::ProcessResult TownScreen::QuestHolderControl::process_event(const wendle::events::Event& event) {
    return take_pointer(event);
}

// ---- large portrait

TownScreen::LargeQuestHolderControl::LargeQuestHolderControl(TownScreen* view,
                                                             const std::string& holder,
                                                             HolderCallback on_click)
    : HolderPicture(view, holder, std::move(on_click)) {
    // This path has no holder name in it, so all portraits share one place in the skin.
    holder_node_ = std::make_unique<wendle::PropertyControlHolder>(
        this, std::string(kPath) + "/large_quest_holder", wendle::kLangPropertyManagerId);
    const std::string idle = holder_node_->get_string("idle", "");
    std::shared_ptr<Velk::Image> portrait = idle.empty() ? nullptr : skin_picture(kTalkers + holder + idle, false);
    // Falls back to the plain portrait when the idle one is not named or not found: with idle
    // "_idle", a holder "smith" tries "smith_idle", then "smith".
    set_picture(portrait ? portrait : skin_picture(kTalkers + holder, false));
    const auto load_mark = [this](const std::string& file) {
        mark_ = file.empty() ? nullptr : skin_picture(kHolderPictures + file, false);
        mark_dirty();
    };
    load_mark(holder_node_->get_string("mark", "",
                                       properties::make_property_value_updater<std::string>(load_mark)));
}

void TownScreen::LargeQuestHolderControl::on_draw(Velk::Graphics& g) {
    HolderPicture::on_draw(g);
    // The mark is drawn over the portrait, flush with the top right corner of its box: a box 180
    // wide and a mark 24 wide put it at x 156.
    if (mark_ && held_picture())
        draw_faded(g, *mark_, frame_box().width - mark_->GetWidth(), 0);
}

TownScreen::LargeQuestHolderControl::~LargeQuestHolderControl() {
    holder_node_.reset();
}

void TownScreen::LargeQuestHolderControl::set_opacity(float opacity) {
    opacity_ = std::clamp(opacity, 0.0f, 1.0f);
    mark_dirty();
}

bool TownScreen::LargeQuestHolderControl::is_fully_shown() const {
    return is_visible() && opacity_ == 1.0f;
}

wendle::AcceptResult
TownScreen::LargeQuestHolderControl::accept_event(const wendle::events::Event& event) {
    // The portrait reacts only once it is fully faded in. The exact comparison works because
    // update_fade and set_opacity both clamp to 1.0f.
    return is_pointer_event(event) && opacity_ == 1.0f && held_picture() != nullptr;
}

wendle::ProcessResult
TownScreen::LargeQuestHolderControl::process_event(const wendle::events::Event& event) {
    if (!parent())
        return false;
    return take_pointer(event);
}

// ---- the view

TownScreen::TownScreen(GameSession& session, DayCycle& story)
    : QvBasicScreen(session.app().screen_system(), kPath), session_(session), story_(story),
      game_(session.game()), town_(nullptr),
      step_(float(double(std::max<int64_t>(session.app().update_step(), 1)) / 1000.0)) {
    // The rest of the view uses game_ without testing it again.
    if (!game_)
        throw Exception("A town needs a game");
    // Kept as a bare pointer and used unchecked, so the game must have a current town and keep it
    // alive as long as this view.
    town_ = game_->current_town().get();
    const std::string path = kPath;
    wendle::Control* root = control();
    to_map_button_ = std::make_unique<wendle::StringButton>(root, path + "/to_global_map",
                                                            "root/button_styles/normal", nullptr);
    shop_button_ = std::make_unique<wendle::StringButton>(root, path + "/shop_screen_farm",
                                                          "root/button_styles/normal", nullptr);
    quest_info_button_ = std::make_unique<wendle::ImagePushButton>(root, path + "/quest_info",
                                                                   wendle::kLangPropertyManagerId);
    quest_info_holder_ = std::make_unique<wendle::PropertyControlHolder>(
        quest_info_button_.get(), path + "/quest_info", wendle::kLangPropertyManagerId);

    input_handler_ = std::make_shared<InputHandler>(this);
    root->add_control(input_handler_.get());
    root->set_dimensions({session.app().mWidth, session.app().mHeight});

    if (const std::shared_ptr<Velk::Image>& normal = quest_info_button_->normal_image())
        quest_info_holder_->set_dimensions({normal->GetWidth(), normal->GetHeight()});

    root->add_control(quest_info_button_.get());
    root->add_control(to_map_button_.get());
    root->add_control(shop_button_.get());
    to_map_button_->use_widget_hand_cursor();
    shop_button_->use_widget_hand_cursor();

    quest_info_button_->set_on_click([this] { show_quest_info(); });
    to_map_button_->set_on_click([this] { to_global_map(); });
    shop_button_->set_on_click([this] { open_farm_shop(); });
    to_map_button_->set_text(skin_text("root/button/town_to_global_map/@label"));
    shop_button_->set_text(skin_text("root/button/shop_screen_farm/@label"));

    shop_button_->set_enabled(game_->is_farm_enabled(game_->current_location()));

    // The quests are brought up to date first, because update_quest_holders reads the active
    // holders from the manager.
    town_->quest_manager().update_quests();
    quest_info_button_->hide();
    update_quest_holders();
    stats_panel_ = std::make_unique<ItemStatControl>(root, game_);
    show_scene();
}

// The balloon, the portrait and the small pictures detach themselves from the root control, so
// they are released here, while it still exists.
TownScreen::~TownScreen() {
    remove_balloon();
    large_.reset();
    holders_.clear();
}

void TownScreen::push(const std::shared_ptr<screens::Screen>& screen) {
    push_screen(screen);
}

void TownScreen::to_global_map() {
    story_.leave_town(*this);
}

void TownScreen::open_farm_shop() {
    story_.open_farm_shop(*this);
}

void TownScreen::leaving() {
    // The panel is gone from here on, so on_calculate tests the pointer before each use.
    stats_panel_.reset();
    hidden_ = nullptr;
}

void TownScreen::show_quest_info() {
    quest_popup_ = std::make_shared<QuestInfoScreen>(session_.app(), &town_->quest_manager());
    push(quest_popup_);
    hidden_ = nullptr;
}

void TownScreen::on_escape() {
    // Only leaves a request; on_calculate opens the menu in a frame in which this screen is on
    // top.
    town_->request_menu();
}

// Returns true only if a dialog was pushed. A step without a dialog, or with an empty one, runs
// its actions at once, and the false tells the caller that nothing covers the town.
bool TownScreen::open_step(wendle::quests::SubQuest* step, QuestManager& manager) {
    if (!step->dialog || step->dialog->size() == 0) {
        step->apply_actions(manager);
        return false;
    }
    quest_popup_ = std::make_shared<QuestDialogScreen>(session_.app(), step, &manager);
    push(quest_popup_);
    return true;
}

// Without steps the click does nothing, a single step opens directly, and otherwise a choice popup
// is pushed and kept in choice_ for open_chosen_step. Once something covers the town, the portrait
// and the clicked person's small picture are hidden, and hidden_ remembers who that was for
// show_people.
void TownScreen::on_quest_holder_clicked(const std::string& holder) {
    QuestManager& manager = town_->quest_manager();
    SubQuestSet steps;
    if (!manager.holder_sub_quests(holder, steps))
        return;
    if (steps.size() == 1) {
        if (!open_step(*steps.begin(), manager))
            return;
    } else {
        choice_ = std::make_shared<SelectQuestDialogScreen>(session_.app(), steps);
        push(choice_);
    }
    if (large_)
        large_->hide();
    hidden_ = nullptr;
    for (const auto& h : holders_)
        if (h->holder_name() == holder) {
            hidden_ = h.get();
            hidden_->hide();
            break;
        }
}

void TownScreen::show_scene() {
    // The scene is looked up per town, so a town named "north" uses "root/town_screen/north".
    show_backdrop_scene(std::string(kPath) + "/" + town_->name(), game_);
}

void TownScreen::load_background(Velk::Graphics&) {
    wendle::ScreenControl* root = screen_control();
    // An existing background is kept. on_hide clears it, so the picture is loaded afresh when the
    // town is shown again.
    if (!root || root->background_image())
        return;
    // A scene plays its moving things over the backdrop its node names; the
    // still picture is for a town whose scene is missing.
    std::string picture = "data/game/towns/" + town_->name();
    if (root->background_animation() && root->background_animation()->has_animation()) {
        wendle::Skin* common = wendle::common_skin();
        picture = common ? common->string_value(root->path(), "backdrop", "") : std::string();
        // A running scene without a backdrop name needs no still picture behind it.
        if (picture.empty())
            return;
    }
    background_ = skin_picture(picture, true);
    root->set_background(background_);
}

void TownScreen::on_hide() {
    QvBasicScreen::on_hide();
    // The control lets go of the picture before the view drops its own share.
    if (wendle::ScreenControl* root = screen_control())
        root->set_background(nullptr);
    background_.reset();
}

void TownScreen::on_deactivated() {
    QvBasicScreen::on_deactivated();
    remove_balloon();
    // The wait starts over, so after a popup the balloon needs a full period to come back.
    balloon_countdown_ = balloon_period_;
}

void TownScreen::on_activated() {
    QvBasicScreen::on_activated();
    // A mark set while the town was covered (a dialog's actions) may call
    // for the town's later scene.
    show_scene();
    story_.town_shown(*this);
}

// Drops the view's shares in the popups it pushed. The shop button is refreshed as well, since a
// dialog's actions may have changed whether the farm is enabled.
void TownScreen::forget_closed_dialogs() {
    quest_popup_.reset();
    game_menu_.reset();
    const bool farm_enabled = game_->is_farm_enabled(game_->current_location());
    shop_button_->set_visible(farm_enabled);
    shop_button_->set_enabled(farm_enabled);
}

bool TownScreen::open_chosen_step() {
    if (!choice_)
        return false;
    // Moved out of the member so that a choice is used once: a second call finds none and returns
    // false. The local share keeps the popup alive while its choice is read.
    std::shared_ptr<SelectQuestDialogScreen> choice = std::move(choice_);
    choice_.reset();
    const wendle::quests::SubQuest* chosen = choice->chosen_sub_quest();
    // The choice screen hands back one of the steps the manager gave it.
    return chosen && open_step(const_cast<wendle::quests::SubQuest*>(chosen), town_->quest_manager());
}

// Brings the people up to date after a popup; the quests must be updated before the holders are
// matched against them.
void TownScreen::show_people() {
    town_->quest_manager().update_quests();
    update_quest_holders();
    // hidden_ is still set at this point, because feature_next_talker uses it to pass over the
    // person just talked to when someone else has a step to offer.
    if (hidden_ || !large_)
        feature_next_talker();
    if (hidden_)
        hidden_->set_visible(true);
    if (large_)
        large_->set_visible(true);
}

// Idle animation runs even under a popup; menu, tutorials, balloon, town update and fades wait
// until the screen is on top. step_ is the app's update step in seconds, at least 0.001, so a step
// of 10 ms gives 0.01.
void TownScreen::on_calculate() {
    wendle::BasicScreen::on_calculate();
    // The people breathe on under a tip or a dialog.
    if (large_)
        large_->update_idle(step_);
    for (const auto& h : holders_)
        h->update_idle(step_);
    if (!is_top())
        return;
    if (town_->menu_requested()) {
        // Both requests are cleared before the push. A flag left set in the panel would ask for
        // the menu again once the player is back in the town.
        town_->clear_menu_request();
        if (stats_panel_)
            stats_panel_->clear_menu_request();
        game_menu_ = std::make_shared<GameMenuScreen>(session_);
        push(game_menu_);
        return;
    }
    const bool tutorial = game_->tutorials().show_next(session_, "town_" + town_->name());
    // The countdown stands still, without being reset, during a tutorial, while a balloon is up or
    // while the shop button is disabled. A period of 10 s at 0.02 s a step takes about 500 such
    // frames.
    if (!tutorial && !balloon_ && shop_button_->is_enabled()) {
        balloon_countdown_ -= step_;
        if (balloon_countdown_ <= 0.0f) {
            balloon_countdown_ = balloon_period_;
            show_farm_balloon();
        }
    }
    town_->update(step_);
    // The panel's menu button asks for the game menu at the next frame.
    if (stats_panel_ && stats_panel_->menu_requested() && !town_->menu_requested())
        town_->request_menu();
    if (large_)
        large_->update_fade(step_);
    for (const auto& h : holders_)
        h->update_fade(step_);
}

// Matches the pictures to the holders who have steps now and leaves unchanged ones alone. With
// pictures for A and B and names B and C, A is removed, B stays and C is created.
void TownScreen::update_quest_holders() {
    QuestManager& manager = town_->quest_manager();
    std::set<std::string> names = manager.active_holders();
    for (auto it = names.begin(); it != names.end();) {
        SubQuestSet steps;
        it = manager.holder_sub_quests(*it, steps) ? std::next(it) : names.erase(it);
    }
    for (auto it = holders_.begin(); it != holders_.end();) {
        QuestHolderControl* h = it->get();
        // Erasing the name marks it as already shown, so the names left after this loop are those
        // that need a new picture.
        if (names.erase(h->holder_name()) != 0) {
            ++it;
            continue;
        }
        // The portrait belongs to the featured person and goes with them; the bare pointers are
        // cleared before the erase frees the picture.
        if (featured_ == h) {
            featured_ = nullptr;
            large_.reset();
        }
        if (hidden_ == h)
            hidden_ = nullptr;
        it = holders_.erase(it);
    }
    for (const std::string& name : names) {
        auto holder = std::make_shared<QuestHolderControl>(
            this, town_->name(), name, [this](const std::string& n) { on_quest_holder_clicked(n); });
        holder->set_tooltip(character_tooltip(name));
        control()->add_control(holder.get());
        holders_.push_back(std::move(holder));
    }
}

// Turns the list of people like a wheel and gives the portrait to the next one with a step to
// offer. Afterwards, if some person has an opened step, the first such one is handled as if
// clicked.
void TownScreen::feature_next_talker() {
    if (holders_.empty())
        return;
    QuestManager& manager = town_->quest_manager();
    const auto offers = [&manager](const QuestHolderControl& h) {
        SubQuestSet steps;
        return manager.holder_sub_quests(h.holder_name(), steps) && !steps.empty();
    };
    int count = 0;
    for (const auto& h : holders_)
        count += offers(*h) ? 1 : 0;
    // The number of passes is fixed beforehand, so each person is looked at no more than once
    // although the list is reordered on the way.
    for (size_t pass = 0, passes = holders_.size(); pass < passes; ++pass) {
        const std::shared_ptr<QuestHolderControl> h = holders_.front();
        bool found = false;
        // The person just talked to is passed over unless nobody else has a step to offer.
        if ((h.get() != hidden_ || count == 1) && offers(*h)) {
            // With several people offering, a portrait that already shows this person is kept, so
            // its fade does not start again.
            if (!(count != 1 && large_ && large_->holder_name() == h->holder_name())) {
                auto portrait = std::make_shared<LargeQuestHolderControl>(
                    this, h->holder_name(),
                    [this](const std::string& n) { on_quest_holder_clicked(n); });
                portrait->set_tooltip(character_tooltip(h->holder_name()));
                h->set_tooltip(nullptr);
                // A person coming back from their own dialog is shown at once; a new face fades in
                // from nothing.
                portrait->set_opacity(h.get() == hidden_ ? 1.0f : 0.0f);
                portrait->fade_in();
                large_ = std::move(portrait);
                control()->add_control(large_.get());
                h->fade_out();
                if (featured_ && featured_ != h.get())
                    featured_->fade_in();
                featured_ = h.get();
            }
            // large_ is set on both ways here: either it was just built, or the test above found
            // it showing this person.
            large_->set_visible(true);
            found = true;
        }
        // Moves the front entry to the back without copying it, so bare pointers to the picture
        // stay valid. From A, B, C with B the first to offer, the list ends as C, A, B and the
        // next call starts with C.
        holders_.splice(holders_.end(), holders_, holders_.begin());
        if (found)
            break;
    }
    for (const auto& h : holders_)
        if (manager.holder_has_opened_sub_quest(h->holder_name())) {
            on_quest_holder_clicked(h->holder_name());
            break;
        }
}

// Tests the condition that makes feature_next_talker open a step by itself, without opening
// anything.
bool TownScreen::has_step_to_open() const {
    const QuestManager& manager = town_->quest_manager();
    return std::any_of(holders_.begin(), holders_.end(), [&manager](const auto& h) {
        return manager.holder_has_opened_sub_quest(h->holder_name());
    });
}

void TownScreen::show_farm_balloon() {
    remove_balloon();
    balloon_ = std::make_unique<wendle::Tooltip>("root/tutorial/baloon",
                                                 wendle::kCommonPropertyManagerId);
    const std::string node = std::string(kPath) + "/show_farm_tt";
    balloon_look_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId, node);
    // Only the offset is read from the common properties; font and colour come from the language's
    // own at the same node. This holder is needed just for that read, while balloon_look_ lives on
    // with the balloon.
    wendle::WendlePropertyHolder offsets(wendle::kCommonPropertyManagerId, node);
    const std::string font = balloon_look_->get_string("font", "");
    auto text = std::make_shared<wendle::StaticText>();
    if (!font.empty())
        text->set_font(ResourceManager::instance().get_font("common", font));
    wendle::StaticText* spot = text.get();
    text->set_color(balloon_look_->get_color(
        "color", Velk::Color(0, 0, 0, 255),
        properties::make_property_value_updater<Velk::Color>(
            [spot](const Velk::Color& c) { spot->set_color(c); })));
    const math::Vector2<int> offset = offsets.get_offset("offset", {-10, 0});
    text->set_text(skin_text("root/tutorial/@town_show_farm_baloon"));
    text->set_dimensions({session_.app().mWidth, 0});
    text->fit_to_text();
    balloon_->mirror_vertically();
    balloon_->set_content(text);
    control()->add_control(balloon_.get());
    // Neither the text nor the balloon takes the mouse, so clicks reach what lies beneath them.
    text->widget()->flagsMod.remove |= Velk::WidgetFlag::AllowMouse;
    balloon_->widget()->flagsMod.remove |= Velk::WidgetFlag::AllowMouse;
    const math::Point2<int> at = shop_button_->absolute_position();
    const math::Dimensions2<int> size = shop_button_->dimensions();
    // Points at the middle of the shop button's lower edge, moved by the offset. A button at (400,
    // 10) sized 120 by 40 with offset (-10, 0) gives (450, 50).
    place_balloon(*balloon_, {at.x + size.width / 2 + offset.x, at.y + size.height + offset.y}, 20);
}

// Works without a balloon too. The balloon leaves its parent before it is freed, since the parent
// was given a bare pointer.
void TownScreen::remove_balloon() {
    if (balloon_)
        balloon_->remove_from_parent();
    balloon_.reset();
    balloon_look_.reset();
}

} // namespace tavik::quorvanel
