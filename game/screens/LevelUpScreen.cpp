/*
 * Builds and runs the skills dialog: a screen owns one panel, and the panel owns one row per skill
 * choice that the game hands it. Presses on a row change the panel's single shared selection,
 * while pointer moves only change which description and highlight are drawn. The buttons just
 * record their outcome in panel flags; the screen polls those flags in its frame step and pops
 * itself at most once. The choices must be built before the rows, because each row reads its bar
 * values and its preview from them. On the way down, the panel detaches itself from its rows
 * before they are destroyed.
 */
#include "game/screens/LevelUpScreen.h"

#include <algorithm>

#include "game/bugs/BugAnimationSelecter.h"
#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/controls/ImageSpotProp.h"
#include "game/controls/PlaceBalloon.h"
#include "game/controls/ProgressSpot.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "platform/system/random.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/spots/ImageSpot.h"
#include "wendle/gui/statics/StaticImage.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kGroup = "common";

// Matches the word anywhere in the name, so a skill belongs to the helper's side purely by how it
// is named; renaming one changes its icon, its highlight and whether it can be chosen.
bool is_helper_skill(const std::string& name) {
    return name.find("helper") != std::string::npos;
}

std::wstring skin_text(const std::string& path) {
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->text(path) : std::wstring();
}

std::shared_ptr<Velk::Image> skin_picture(const std::string& path) {
    wendle::Skin* skin = wendle::skin();
    return skin ? skin->image_ptr(path) : nullptr;
}

// The box is half-open: a control at (10, 20) sized 100 by 30 contains x from 10 to 109 and y from
// 20 to 49. Controls that touch therefore share no point on their common edge.
bool contains(const wendle::Control& c, const math::Point2<int>& p) {
    const auto at = c.absolute_position();
    const auto size = c.dimensions();
    return p.x >= at.x && p.y >= at.y && p.x < at.x + size.width && p.y < at.y + size.height;
}

// The spot's font (a skin font by the name in the node's "font", none when
// empty) and colour ("color", black by default) follow its node.
void bind_text_style(wendle::PropertySpotHolder& holder, wendle::TextSpot& spot) {
    // The updaters capture this address, so the spot has to live as long as the holder can call
    // them. The classes here declare the spot before its holder, which destroys the holder first.
    wendle::TextSpot* text = &spot;
    holder.get_string(
        "font", "", properties::make_property_value_updater<std::string>([text](std::string font) {
            wendle::Skin* skin = wendle::skin();
            text->set_font(skin && !font.empty() ? skin->resource_font(font) : nullptr);
        }));
    spot.set_color(holder.get_color("color", Velk::Color(0, 0, 0, 255),
                                    properties::make_property_value_updater<Velk::Color>(
                                        [text](Velk::Color c) { text->set_color(c); })));
}

} // namespace

// ---- skill selecter ---------------------------------------------------------------

LevelUpControl::SkillSelecter::SkillSelecter(LevelUpControl* owner, const std::string& name)
    : wendle::Control(owner, ""), owner_(owner), name_(name), locked_(owner->view_only()) {
    holder_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId,
                                                             "root/level_up/progresses/" + name);
    using properties::PropertyValueUpdater;
    // The returned value places the row now, and the updater moves it again when the property
    // changes; the dimensions below work the same way.
    set_position(holder_->get_position(
        "position", {0, 0},
        std::make_shared<PropertyValueUpdater<math::Point2<int>>>(
            [this](const math::Point2<int>& p) { set_position(p); })));
    set_dimensions(holder_->get_dimensions(
        "dimensions", {0, 0},
        std::make_shared<PropertyValueUpdater<math::Dimensions2<int>>>(
            [this](const math::Dimensions2<int>& d) { set_dimensions(d); })));
    bar_ = std::make_unique<ProgressSpot>(this, name);
    // The name stands at the same place of every row, in the style of its node.
    label_ = std::make_unique<wendle::TextSpot>();
    label_holder_ = std::make_unique<wendle::PropertySpotHolder>(
        label_.get(), this, "root/level_up/skill_name", false, wendle::kLangPropertyManagerId);
    label_->set_part_name("root/level_up/progresses/" + name + "/name");
    label_->set_text(skin_text("root/skill_names/@" + name));
    label_->set_vertical_alignment(1);
    bind_text_style(*label_holder_, *label_);
    selected_image_ = ResourceManager::instance().get_image(kGroup, "data/game/level_up/selected");
    pointed_image_ = ResourceManager::instance().get_image(kGroup, "data/game/level_up/overed");
    // The pictures face the girl's side for every skill but the helper's.
    if (!is_helper_skill(name)) {
        // The mirrored picture is a copy held by this row alone and replaces only the row's own
        // pointer.
        if (selected_image_)
            selected_image_ = mirrored_image_copy(*selected_image_);
        if (pointed_image_)
            pointed_image_ = mirrored_image_copy(*pointed_image_);
    }
    set_hand_cursor(true);
}

LevelUpControl::SkillSelecter::~SkillSelecter() {
    // A destroyed row must not stay the panel's choice, since the panel would draw and spend
    // through a dangling pointer. The owner is null once the panel itself is going away, and then
    // there is nothing to clear.
    if (owner_ && owner_->selected_ == this)
        owner_->selected_ = nullptr;
}

// Leaves the panel's own pointer to the choice alone; select() overwrites it right after calling
// this.
void LevelUpControl::SkillSelecter::deselect() {
    bar_->clear_next();
    selected_ = false;
}

void LevelUpControl::SkillSelecter::select() {
    if (!owner_)
        return;
    // Choosing the row that is already chosen skips the deselect, so its preview is simply set
    // again.
    if (owner_->selected_ && owner_->selected_ != this)
        owner_->selected_->deselect();
    selected_ = true;
    owner_->selected_ = this;
    // The lock is copied from the panel's view mode at construction. A locked row can still be the
    // choice and show its picture, but its bar gets no preview.
    if (!locked_) {
        const auto it = owner_->progress_.find(name_);
        if (it != owner_->progress_.end())
            bar_->set_next(it->second.next_progress);
    }
}

wendle::AcceptResult
LevelUpControl::SkillSelecter::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::events::CursorEvent*>(&event) != nullptr;
}

wendle::ProcessResult
LevelUpControl::SkillSelecter::process_event(const wendle::events::Event& event) {
    // A handled event is dropped before the pointer is updated, so the row keeps its last known
    // position.
    if (event.handled())
        return false;
    if (const auto* move = dynamic_cast<const wendle::PositionEvent*>(&event)) {
        pointer_ = move->position();
        // Moves stay unhandled so that other controls can track the same pointer.
        return false;
    }
    if (const auto* press = dynamic_cast<const wendle::SelectPressEvent*>(&event)) {
        // Tests the position carried by the press, not the stored pointer, which may lag behind
        // it.
        if (!is_enabled() || !contains(*this, press->position()))
            return false;
        select();
        return true;
    }
    return false;
}

void LevelUpControl::SkillSelecter::on_draw(Velk::Graphics& g) {
    bar_->draw(g);
    label_->draw(g);
    // The chosen picture wins over the pointed one, so a row shows at most one of them, on top of
    // its bar and name.
    if (selected_) {
        if (selected_image_)
            g.DrawImage(selected_image_.get(), 0, 0);
    } else if (pointed_image_ && contains(*this, pointer_)) {
        g.DrawImage(pointed_image_.get(), 0, 0);
    }
}

// ---- panel --------------------------------------------------------------------------

LevelUpControl::LevelUpControl(GameSession* session, bool view_only, Game* game)
    : wendle::Control(), session_(session),
      game_(game ? game : (session ? session->game() : nullptr)), view_only_(view_only) {
    background_ = skin_picture("data/game/level_up/level_up_back");
    girl_ = std::make_unique<ImageSpotProp>(this, "root/level_up/girl", kGroup);
    helper_ = std::make_unique<ImageSpotProp>(this, "root/level_up/helper", kGroup);
    // The highlighted figures use the same nodes as the plain ones, so drawing one instead of the
    // other swaps the picture in place.
    girl_highlight_ = std::make_unique<ImageSpotProp>(this, "root/level_up/girl", kGroup);
    helper_highlight_ = std::make_unique<ImageSpotProp>(this, "root/level_up/helper", kGroup);
    level_up_button_ = std::make_unique<wendle::StringButton>(
        this, "root/level_up/level_up_button", "root/button_styles/normal_small", nullptr);
    ok_button_ = std::make_unique<wendle::StringButton>(this, "root/level_up/ok",
                                                        "root/button_styles/normal_small", nullptr);
    description_ = std::make_unique<wendle::TextSpot>();
    description_holder_ = std::make_unique<wendle::PropertySpotHolder>(
        description_.get(), this, "root/level_up/description", false,
        wendle::kLangPropertyManagerId);
    description_->set_part_name("root/level_up/description");
    girl_highlight_->set_image("data/game/level_up/girl_highlight");
    helper_highlight_->set_image("data/game/level_up/helper_highlight");
    level_up_button_->set_on_click([this] { on_level_up(); });
    level_up_button_->set_text(skin_text("root/button/level_up/@label"));
    ok_button_->set_on_click([this] { on_ok(); });
    ok_button_->set_text(skin_text("root/button/ok/@label"));
    if (background_)
        set_dimensions({background_->GetWidth(), background_->GetHeight()});

    // Without a game the choices stay empty, and the dialog then has no rows and no selection.
    if (game_)
        game_->skills().build_choices(progress_);
    const bool helper = has_helper();
    std::vector<SkillSelecter*> candidates;
    // The map iterates in name order, which fixes the order of the icons, the icon paths and the
    // candidates for the random first choice.
    for (const auto& [name, record] : progress_) {
        auto selecter = std::make_shared<SkillSelecter>(this, name);
        selecters_[name] = selecter;
        const bool disabled_icon = !helper && is_helper_skill(name);
        auto icon = std::make_shared<wendle::StaticImage>(this, "root/level_up/icons/" + name,
                                                          wendle::kCommonPropertyManagerId);
        // Without a helper, a skill named helper_x would get data/game/level_up/helper_x_disabled;
        // this applies in view mode too.
        const std::string icon_path =
            "data/game/level_up/" + name + (disabled_icon ? "_disabled" : "");
        icon->set_image(ResourceManager::instance().get_image(kGroup, icon_path));
        icons_.push_back(icon);
        icon_paths_.push_back(icon_path);
        // Current and next start equal, so no preview shows until select() sets the next value.
        selecter->bar().set_current(record.progress);
        selecter->bar().set_next(record.progress);
        // A skill whose next level brings no progress is disabled in both modes. A helper skill
        // without a helper is disabled only in level-up mode; in view mode it remains a candidate.
        if (record.next_progress == record.progress || (!view_only_ && disabled_icon))
            selecter->disable();
        else
            candidates.push_back(selecter.get());
    }
    // The check also keeps the modulo from dividing by zero. With 3 candidates and a drawn 7, 7 %
    // 3 = 1 picks the second in name order. View mode draws a number as well.
    if (!candidates.empty())
        candidates[static_cast<std::size_t>(platform::rand()) % candidates.size()]->select();
    level_up_button_->set_visible(!view_only_);
    ok_button_->set_visible(view_only_);
    if (!view_only_)
        wendle::play_sound("data/sounds/level_up");
    bind_text_style(*description_holder_, *description_);
}

LevelUpControl::~LevelUpControl() {
    // The chosen-row pointer is declared after the row map, so it is gone before the map destroys
    // the rows. Cutting the link here keeps their destructors from touching it, and also covers a
    // row still shared elsewhere.
    for (auto& [name, selecter] : selecters_)
        selecter->forget_owner();
}

bool LevelUpControl::has_helper() const {
    return game_ && game_->helper() != nullptr;
}

std::vector<std::string> LevelUpControl::icon_paths() const {
    return icon_paths_;
}

void LevelUpControl::on_level_up() {
    // One dialog spends one point, however often the button is pressed.
    if (accepted_)
        return;
    if (!game_)
        return;
    // The point is spent even when no row is chosen, for instance when every skill is disabled;
    // only applying the option depends on a selection.
    game_->spend_skill_points(1);
    if (selected_) {
        const auto it = progress_.find(selected_->skill());
        if (it != progress_.end())
            game_->skills().apply_option(it->second);
    }
    // The screen closes on this flag, so it is set only after the point and the option have gone
    // through.
    accepted_ = true;
}

wendle::AcceptResult LevelUpControl::accept_event(const wendle::events::Event& event) {
    return dynamic_cast<const wendle::PositionEvent*>(&event) != nullptr;
}

wendle::ProcessResult LevelUpControl::process_event(const wendle::events::Event& event) {
    // Unlike a row, the panel records the position without checking whether the event was handled.
    if (const auto* move = dynamic_cast<const wendle::PositionEvent*>(&event))
        pointer_ = move->position();
    return false;
}

void LevelUpControl::on_draw(Velk::Graphics& g) {
    // Hiding the screen releases the background, so it is fetched again here when the panel is
    // next drawn.
    if (!background_)
        background_ = skin_picture("data/game/level_up/level_up_back");
    if (background_)
        g.DrawImage(background_.get(), 0, 0);
    // The pointed row takes the description without becoming the choice; once the pointer leaves,
    // the text returns to the chosen skill. Should rows overlap, the first in name order wins.
    SkillSelecter* focus = nullptr;
    for (const auto& [name, selecter] : selecters_)
        if (contains(*selecter, pointer_)) {
            focus = selecter.get();
            break;
        }
    if (!focus)
        focus = selected_;
    if (focus) {
        std::wstring text = skin_text("root/level_desc/@" + focus->skill());
        // A helper skill cannot be learned before a helper works the farm.
        if (is_helper_skill(focus->skill()) && !has_helper() && !view_only_)
            text += L" " + skin_text("root/level_desc/@no_helper");
        description_->set_text(text);
        description_->draw(g);
        (is_helper_skill(focus->skill()) ? girl_ : girl_highlight_)->spot()->draw(g);
    } else {
        girl_highlight_->spot()->draw(g);
    }
    // Only one figure is highlighted at a time. With a helper skill in focus but no helper, the
    // girl is drawn plain and nobody is highlighted.
    if (has_helper()) {
        const bool helper_focus = focus && is_helper_skill(focus->skill());
        (helper_focus ? helper_highlight_ : helper_)->spot()->draw(g);
    }
}

// ---- screen -------------------------------------------------------------------------

LevelUpScreen::LevelUpScreen(GameSession* session, bool view_only, Game* game)
    : QvBasicScreen(nullptr, ""), session_(session),
      panel_(std::make_unique<LevelUpControl>(session, view_only, game)),
      push_effect_(this, session->app(), 0.25f) {
    control()->add_control(panel_.get());
    // The parent needs its size before the panel is centred: a panel of 400 by 300 would land at
    // (200, 150).
    control()->set_dimensions({800, 600});
    panel_->center_in_parent();
}

// The screen owns the balloon and the panel but attached them by raw pointer, so both leave the
// control tree before they are destroyed. The balloon is null if it was not shown.
LevelUpScreen::~LevelUpScreen() {
    if (balloon_)
        balloon_->remove_from_parent();
    panel_->remove_from_parent();
}

void LevelUpScreen::on_hide() {
    QvBasicScreen::on_hide();
    panel_->release_background();
}

void LevelUpScreen::close_once() {
    if (closing_)
        return;
    // Set before the pop, because the panel's flags stay true and later frames would otherwise pop
    // again.
    closing_ = true;
    if (wendle::ScreenSystem* system = screen_system())
        system->pop(this);
}

void LevelUpScreen::show_balloon() {
    Game* game = panel_->game_;
    User* user = game ? game->current_user() : (session_ ? session_->user().get() : nullptr);
    if (!user || user->was_shown("level_up_tt_showed"))
        return;
    // Marked before the balloon is built; this runs on each frame while the dialog is on top, and
    // the mark makes later calls return at once.
    user->mark_shown("level_up_tt_showed");
    balloon_ = make_tutorial_balloon("root/tutorial/@level_up");
    balloon_->mirror_horizontally();
    balloon_holder_ = std::make_unique<wendle::WendlePropertyHolder>(
        wendle::kLangPropertyManagerId, "root/tutorial/level_up");
    wendle::Tooltip* balloon = balloon_.get();
    balloon_holder_->get_position(
        "level_up_tt_pos", {0, 0},
        std::make_shared<properties::PropertyValueUpdater<math::Point2<int>>>(
            [balloon](const math::Point2<int>& p) { place_balloon(*balloon, p, 20); }));
    control()->add_control(balloon_.get());
}

void LevelUpScreen::on_calculate() {
    if (is_top())
        show_balloon();
    QvBasicScreen::on_calculate();
    // Polling here means the pop happens in the frame step and not inside the button's own click
    // callback.
    if (panel_->accepted() || panel_->ok_pressed())
        close_once();
}

// In level-up mode the key does nothing, so the dialog stays until the level-up button has spent
// the point.
void LevelUpScreen::on_escape() {
    if (panel_->view_only())
        close_once();
}

void LevelUpScreen::on_enter() {
    if (panel_->view_only())
        close_once();
}

} // namespace tavik::quorvanel
