/*
 * Shows a tutorial tip over another screen as a dark veil with a hole and a balloon. Property
 * updaters feed small setters that store a value and then rebuild the veil or the balloon from the
 * current fields. The veil image is also the hit map: alpha 0 is the hole, where input is treated
 * differently. Closing is only requested by events; `on_calculate` acts on the request later,
 * turning to the next page or popping the screen, so the balloon is not replaced while its own
 * button or content is handling an event.
 */
#include "game/screens/TutorialScreen.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "game/common/Constants.h"
#include "game/common/ResourceManager.h"
#include "game/controls/AppServices.h"
#include "game/controls/BlinkControl.h"
#include "game/controls/FieldControl.h"
#include "game/controls/FieldPanels.h"
#include "game/controls/PlaceBalloon.h"
#include "game/farm/crops/Product.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Water.h"
#include "game/items/InventoryManager.h"
#include "game/screens/GameScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "platform/text/text.h"
#include "platform/window/keys.h"
#include "velk/graphics/Graphics.h"
#include "wendle/App.h"
#include "wendle/Events.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/tooltips/Tooltip.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

// These two ids change several things together: the balloon has no button, its content watches the
// pointer, and `on_calculate` closes the tip once the action is pointless.
bool teaches_an_action(const std::string& id) { return id == "flower" || id == "water"; }

// The balloon's content: the tutorial text and, for most tutorials, a close
// button under it. For "flower" and "water" it watches the pointer for the
// action the tutorial teaches on the game's hint plant.
class TextWithButton : public wendle::Control, public Rewraps {
public:
    TextWithButton(TutorialScreen* screen, Game* game, std::string id, const std::wstring& text,
                   std::function<void()> close, bool with_button)
        : close_(std::move(close)), id_(std::move(id)), with_button_(with_button),
          blink_("root/tutorial/blink"), screen_(screen), game_(game) {
        // The general node supplies the default for the tutorial's own "text_dim". With 300 x 200
        // there and 240 x 100 under the id, the text gets 240 x 100; if neither is set it gets 300
        // x 200.
        wendle::WendlePropertyHolder holder(kLangPropertyManagerId, "root/tutorial");
        // A tutorial may give its text a width of its own.
        const math::Dimensions2<int> dimensions =
            wendle::WendlePropertyHolder(kLangPropertyManagerId, "root/tutorial/" + id_)
                .get_dimensions("text_dim", holder.get_dimensions("text_dim", {300, 200}));
        const std::string font = holder.get_string("text_font", "");
        const Velk::Color colour = holder.get_color("text_color", Velk::Color(255, 255, 255));
        wendle::Skin* skin = wendle::skin();
        // Kept apart from the text's own dimensions, which change when the text is fitted, so that
        // `wrap_width` goes on reporting the width from the data.
        box_ = dimensions;
        text_.set_dimensions(dimensions);
        text_.set_position({0, 0});
        if (skin && !font.empty())
            text_.set_font(skin->resource_font(font));
        text_.set_color(colour);
        text_.set_text(text);
        text_.fit_to_text();
        if (with_button_) {
            button_ = std::make_unique<wendle::StringButton>(this, "root/tutorial/close_button",
                                                             "root/button_styles/normal_small",
                                                             nullptr);
            // The label depends on the pages still waiting at this moment, so `turn_page` takes
            // its page off the list before the balloon is rebuilt. The last page thus gets the
            // closing label.
            if (skin)
                button_->set_text(skin->text(screen->pages().empty()
                                                 ? "root/button/tutorial_baloon_close/@label"
                                                 : "root/button/tutorial_baloon_next/@label"));
            button_->set_on_click([this] {
                if (close_)
                    close_();
            });
        }
        lay_out();
        add_control(&blink_);
    }

    int wrap_width() const override { return box_.width; }
    void wrap(int width) override {
        // A box without area has no meaningful wrapping, so the content is left as it is.
        if (box_.width <= 0 || box_.height <= 0)
            return;
        // The height is made generous so that a narrower text has room for more lines before it is
        // fitted: a box 200 high gives max(800, 4000) = 4000, one 1200 high gives 4800.
        text_.set_dimensions({width, std::max(4 * box_.height, 4000)});
        text_.fit_to_text();
        lay_out();
        // The new layout has to be drawn once before `is_still` may report true again.
        drawn_ = false;
    }
    ~TextWithButton() override {
        // The blink and the button are members and die before the `Control` base does, so both
        // leave their parent first.
        blink_.remove_from_parent();
        if (button_)
            button_->remove_from_parent();
    }

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override {
        // The button takes the clicks; without one every pointer event is
        // watched, wherever it is.
        return !with_button_ && dynamic_cast<const wendle::events::CursorEvent*>(&event);
    }

    wendle::ProcessResult process_event(const wendle::events::Event& event) override {
        // Tips with other ids, or without a game, have nothing to do here; the button or the
        // screen's control closes them.
        if (!teaches_an_action(id_) || !game_)
            return {};
        Vegetation* plant = game_->hint_vegetation();
        if (!plant)
            return {};
        if (const auto* move = dynamic_cast<const wendle::PositionEvent*>(&event)) {
            if (Ridge* ridge = plant->ridge()) {
                // The plant is asked what a click at this point would do. The answer is kept as
                // well as shown, because the press branch relies on it for watering.
                const CursorKind kind = plant->hover_action(move->position(), *ridge,
                                                            game_->inventory_manager(*plant));
                // `none` becomes `normal`, so the cursor goes back to its plain form when the
                // pointer leaves the plant.
                hover_kind_ = kind == CursorKind::none ? CursorKind::normal : kind;
                if (AppServices* app = app_services(screen_->session().app()))
                    app->set_cursor(hover_kind_);
            }
        } else if (const auto* press = dynamic_cast<const wendle::SelectPressEvent*>(&event)) {
            Ridge* ridge = plant->ridge();
            if (!ridge || !close_)
                return {};
            // Picking is tried at the press position directly. Watering also needs the last move
            // to have given `pour`, so a press without such a move before it does nothing. An
            // attempt that fails leaves the tip open.
            bool done = false;
            if (id_ == "flower")
                done = plant->products().gather_at(press->position(), plant->plant_point());
            else if (hover_kind_ == CursorKind::pour)
                done = plant->on_click(press->position(), *ridge, &game_->roles());
            if (done) {
                // With the hint plant cleared, further events stop at the null check above, so the
                // action is not carried out a second time through this content.
                close_();
                game_->set_hint_vegetation(nullptr);
            }
        }
        return {};
    }

    void on_update(float seconds) override {
        wendle::Control::on_update(seconds);
        // Blinking begins once, and only after the delay has run below zero; the flag keeps later
        // updates from starting it again.
        if (!blink_started_ && screen_->delay_left() < 0) {
            blink_.start();
            blink_started_ = true;
        }
    }

    void on_draw(Velk::Graphics& g) override {
        text_.draw(g);
        drawn_ = true;
    }
    // The text stands as drawn until it is wrapped again.
    bool is_still() override { return drawn_; }

    const BlinkControl& blink() const { return blink_; }

    // The text, and the close button centred under it.
    void lay_out() {
        // A text of 300 x 80 with a button of 100 x 24 gives a content of 300 x 104 with the
        // button at (100, 80). If the button is the wider one, it stands at x = 0 and sets the
        // width.
        const math::Dimensions2<int> text_size = text_.dimensions();
        if (!button_) {
            set_dimensions(text_size);
            return;
        }
        const math::Dimensions2<int> button_size = button_->dimensions();
        const int width = std::max(text_size.width, button_size.width);
        // The qualified call runs the base `Control` version even if the button class overrides
        // `set_position`.
        button_->wendle::Control::set_position({(width - button_size.width) / 2, text_size.height});
        set_dimensions({width, text_size.height + button_size.height});
    }

private:
    std::function<void()> close_;
    std::string id_;
    wendle::TextSpot text_;
    // The box the data gives the text.
    math::Dimensions2<int> box_;
    // The action found by the last pointer move; `none` until there was one.
    CursorKind hover_kind_ = CursorKind::none;
    bool with_button_;
    std::unique_ptr<wendle::StringButton> button_;
    BlinkControl blink_;
    // Both pointers are borrowed. `game_` may be null and is checked before the pointer events use
    // it.
    TutorialScreen* screen_;
    Game* game_;
    bool blink_started_ = false;
    bool drawn_ = false;
};

using properties::PropertyValueUpdater;

} // namespace

// Overwrites the veil's alpha wherever the picture lies, in inverse proportion to the picture's
// own alpha. The result is computed from `fader_alpha`, not from what the pixel held, so the veil
// must already be filled with that value, and a second cut over the first would replace it instead
// of adding to it.
void cut_fader_hole(Velk::MemoryImage& fader, Velk::Image& unfade, const math::Point2<int>& origin,
                    int fader_alpha) {
    const int w = unfade.GetWidth(), h = unfade.GetHeight();
    if (w <= 0 || h <= 0)
        return;
    Velk::MemoryImage picture;
    picture.Create(w, h);
    // The ground starts fully transparent, so the alpha read back comes from the picture alone.
    std::fill(picture.GetBits(), picture.GetBits() + size_t(w) * size_t(h), 0u);
    picture.BitsChanged();
    {
        Velk::Graphics g(&picture);
        g.DrawImage(&unfade, 0, 0);
    }
    const int fw = fader.GetWidth(), fh = fader.GetHeight();
    uint32_t* bits = fader.GetBits();
    const uint32_t* source = picture.GetBits();
    for (int v = 0; v < h; ++v) {
        const int y = origin.y + v;
        // The hole may hang over an edge of the veil; rows and columns outside it are skipped,
        // since writing them would leave the buffer.
        if (y < 0 || y >= fh)
            continue;
        for (int u = 0; u < w; ++u) {
            const int x = origin.x + u;
            if (x < 0 || x >= fw)
                continue;
            const int picture_alpha = int(source[size_t(v) * size_t(w) + size_t(u)] >> 24);
            // With a veil of 128, a picture alpha of 255 gives 0 (clear), 0 gives 128 (veil
            // unchanged), and 51 gives 128 * 204 / 255 = 102.4, rounded to 102. Soft picture edges
            // thus become soft hole edges.
            const int alpha = int(float(fader_alpha) * float(255 - picture_alpha) / 255.0f + 0.5f);
            bits[size_t(y) * size_t(fw) + size_t(x)] = uint32_t(alpha) << 24;
        }
    }
    // The pixels were written directly, so the image has to be told before it is drawn again.
    fader.BitsChanged();
}

TutorialScreen::TutorialScreen(GameSession& session, std::string id, std::vector<std::string> pages)
    : QvBasicScreen(session.app().screen_system(), "", new TutorialScreenControl(this)),
      session_(session), id_(std::move(id)), pages_(std::move(pages)),
      fader_(this, session.app(), 0.25f) {
    wendle::App& app = session_.app();
    // The size must be set before the properties are read, because `update_fader` creates the veil
    // with the control's dimensions.
    control()->set_dimensions({app.mWidth, app.mHeight});
    // The veil is the tutorial's own: the widget manager draws none.
    if (wendle::ScreenControl* root = screen_control())
        root->clear_modal();
    read_properties();
    // Taken after the reading, which may have replaced the default delay with the tutorial's own.
    delay_left_ = delay_to_any_click_;
}

// Serves both the first page and each later one, so every value is put back to its default before
// the new node is read; otherwise a hole or target of the previous page could remain. The anchor
// is dropped too and has to be given again through `anchor_at`. The old holder goes first,
// together with its updaters.
void TutorialScreen::read_properties() {
    holder_.reset();
    unfade_path_.clear();
    unfade_pos_ = {0, 0};
    fader_alpha_ = 0.5f;
    balloon_pos_ = {0, 0};
    balloon_x_offset_ = 20;
    anchor_ = {0, 0};
    anchored_ = false;
    target_ = {{0, 0}, {0, 0}};
    holder_ = std::make_unique<wendle::WendlePropertyHolder>(kCommonPropertyManagerId,
                                                             "root/tutorial/" + id_);
    wendle::WendlePropertyHolder& h = *holder_;
    // The returned values are ignored here and in the similar calls below: the setters called by
    // the updaters store the value and rebuild what depends on it.
    h.get_string("baloon_base", "root/tutorial/baloon",
                 std::make_shared<PropertyValueUpdater<const std::string&>>(
                     [this](const std::string& v) { set_baloon_base(v); }));
    h.get_position("baloon_pos", {0, 0},
                   std::make_shared<PropertyValueUpdater<math::Point2<int>>>(
                       [this](const math::Point2<int>& p) { set_baloon_pos(p); }));
    h.get_string("unfade_img_path", "",
                 std::make_shared<PropertyValueUpdater<const std::string&>>(
                     [this](const std::string& v) { set_unfade_img_path(v); }));
    h.get_position("unfade_img_pos", {0, 0},
                   std::make_shared<PropertyValueUpdater<math::Point2<int>>>(
                       [this](const math::Point2<int>& p) { set_unfade_img_pos(p); }));
    h.get_float("fader_alpha", 0.5f,
                std::make_shared<PropertyValueUpdater<float>>([this](float a) { set_fader_alpha(a); }));
    // These two values need no rebuilding, so they are assigned directly and the updaters write to
    // the same members.
    any_click_to_skip_ = h.get_bool("any_click_to_skip", false,
                                    std::make_shared<properties::ValueUpdater<bool>>(&any_click_to_skip_));
    delay_to_any_click_ = h.get_float(
        "delay_to_any_click", 0.5f,
        std::make_shared<properties::ValueUpdater<float>>(&delay_to_any_click_));
    // The object the balloon explains, which it must leave in sight; without
    // a size of its own it is the hole's picture.
    h.get_position("target_pos", {0, 0},
                   std::make_shared<PropertyValueUpdater<math::Point2<int>>>(
                       [this](const math::Point2<int>& p) {
                           // The target decides where the balloon may stand, so a change of its
                           // position or size places the balloon again.
                           target_.position = p;
                           place_balloon_now();
                       }));
    h.get_dimensions("target_dim", {0, 0},
                     std::make_shared<PropertyValueUpdater<math::Dimensions2<int>>>(
                         [this](const math::Dimensions2<int>& d) {
                             target_.dimensions = d;
                             place_balloon_now();
                         }));
    h.get_int("baloon_x_offset", 20,
              std::make_shared<PropertyValueUpdater<int>>([this](int d) { set_baloon_x_offset(d); }));
}

// Needs at least one waiting page, which `on_calculate` checks. The id must change first: the
// property node, the balloon's text and the choice of button all follow from it.
void TutorialScreen::turn_page() {
    id_ = pages_.front();
    pages_.erase(pages_.begin());
    if (User* user = session_.user().get())
        user->mark_shown(id_);
    read_properties();
    // A new box under the pointer, as far as the player's clicks go.
    if (wendle::ScreenSystem* screens = session_.app().screen_system())
        mark_shown(screens->shown_mark_now());
    control()->mark_dirty();
}

TutorialScreen::~TutorialScreen() {
    // The updaters capture this screen, so their holder goes before anything else. The balloon is
    // then taken off the control, which holds it by plain pointer.
    holder_.reset();
    if (balloon_)
        balloon_->remove_from_parent();
}

void TutorialScreen::anchor_at(const math::Point2<int>& point) {
    anchor_ = point;
    anchored_ = true;
    // Setting the position to its present value is done for its effect: the balloon is placed
    // again, now with the anchor added. The hole moves by the same anchor.
    set_baloon_pos(balloon_pos_);
    update_fader();
}

int TutorialScreen::fader_alpha_at(const math::Point2<int>& p) const {
    // Points outside the veil read as 0, just like the hole, so the control treats presses and
    // moves there as if they were in it.
    if (p.x < 0 || p.y < 0 || p.x >= fader_image_.GetWidth() || p.y >= fader_image_.GetHeight())
        return 0;
    // The cast is needed because `GetBits` is not callable on a const image; the pixels are only
    // read.
    auto& image = const_cast<Velk::MemoryImage&>(fader_image_);
    return int(image.GetBits()[size_t(p.y) * size_t(image.GetWidth()) + size_t(p.x)] >> 24);
}

void TutorialScreen::set_baloon_base(const std::string& path) {
    // Each setter rebuilds from all the fields, so the properties may arrive in any sequence:
    // earlier calls work with defaults for the rest, and the last one sees every value.
    balloon_base_ = path;
    place_balloon_now();
}

void TutorialScreen::set_baloon_pos(const math::Point2<int>& point) {
    balloon_pos_ = point;
    place_balloon_now();
}

void TutorialScreen::set_baloon_x_offset(int offset) {
    balloon_x_offset_ = offset;
    place_balloon_now();
}

void TutorialScreen::set_unfade_img_path(const std::string& path) {
    unfade_path_ = path;
    update_fader();
}

void TutorialScreen::set_unfade_img_pos(const math::Point2<int>& point) {
    unfade_pos_ = point;
    update_fader();
}

void TutorialScreen::set_fader_alpha(float alpha) {
    fader_alpha_ = alpha;
    // The alpha is part of the hole's soft edges as well, so the whole veil is filled and cut
    // again.
    update_fader();
}

void TutorialScreen::rebuild_balloon() {
    // The old balloon leaves the root, or it would go on being drawn.
    if (balloon_)
        balloon_->remove_from_parent();
    balloon_ = std::make_shared<wendle::Tooltip>(balloon_base_, kCommonPropertyManagerId);
    wendle::Skin* skin = wendle::skin();
    // Without a skin the text's path itself is shown, so the balloon is not empty.
    const std::wstring text =
        skin ? skin->text("root/tutorial/@" + id_) : platform::utf8_to_wide("root/tutorial/@" + id_);
    balloon_->set_content(std::make_shared<TextWithButton>(
        this, session_.game(), id_, text, [this] { request_close(); }, !teaches_an_action(id_)));
}

void TutorialScreen::place_balloon_now() {
    // The balloon has to exist before it can be placed, and it joins the control only once it
    // stands in its place. The objects are remembered so that `follow_screen_below` can tell
    // whether anything has changed since.
    rebuild_balloon();
    placed_objects_ = objects_below();
    place_among(placed_objects_);
    control()->add_control(balloon_.get());
}

void TutorialScreen::place_among(const std::vector<BalloonObstacle>& objects) {
    math::Point2<int> point = balloon_pos_;
    // With an anchor the position is an offset from it: (20, -10) at the anchor (400, 300) gives
    // (420, 290).
    if (anchored_)
        point = {point.x + anchor_.x, point.y + anchor_.y};
    place_balloon_clear_of(*balloon_, point, balloon_x_offset_, target(), objects);
}

const wendle::BasicScreen* TutorialScreen::screen_below() const {
    // The screen the tutorial stands over: the top one but itself.
    wendle::ScreenSystem* screens = session_.app().screen_system();
    // The last match in the list wins, so the result is right only while nothing stands above the
    // tutorial. It also works before the tutorial has been pushed, when it is not in the list at
    // all.
    const wendle::BasicScreen* below = nullptr;
    if (screens)
        for (const auto& s : screens->screens())
            if (s.get() != this)
                if (const auto* basic = dynamic_cast<const wendle::BasicScreen*>(s.get()))
                    below = basic;
    return below;
}

std::vector<BalloonObstacle> TutorialScreen::objects_below() const {
    const wendle::BasicScreen* below = screen_below();
    // With no screen below, the balloon simply has nothing to keep clear of.
    if (!below || !below->control())
        return {};
    std::vector<BalloonObstacle> objects = objects_drawn_under(*below->control());
    // A screen that draws objects of its own, outside its controls.
    if (const auto* drawer = dynamic_cast<const DrawsObjects*>(below))
        drawer->add_drawn_objects(objects);
    return objects;
}

void TutorialScreen::follow_screen_below() {
    if (!balloon_)
        return;
    std::vector<BalloonObstacle> objects = objects_below();
    // Runs with each calculation, so an unchanged screen ends it here. Otherwise the balloon is
    // only moved, not rebuilt, which keeps its content's blinking and hover state.
    if (same_objects(objects, placed_objects_))
        return;
    // The balloon, placed again, shows itself where it moved or changed
    // (the veil under it does not depend on its place).
    placed_objects_ = std::move(objects);
    place_among(placed_objects_);
}

BalloonTarget TutorialScreen::target() const {
    // Where the screen below says what it speaks of stands now.
    if (const auto* explains = dynamic_cast<const ExplainsTips*>(screen_below()))
        if (const std::optional<BalloonTarget> there = explains->tip_target(id_))
            return *there;
    BalloonTarget target = target_;
    if (target.dimensions.width <= 0 || target.dimensions.height <= 0) {
        target = {unfade_pos_, {0, 0}};
        if (!unfade_path_.empty())
            if (auto unfade = ResourceManager::instance().get_image("common", unfade_path_))
                target.dimensions = {unfade->GetWidth(), unfade->GetHeight()};
    }
    if (anchored_)
        target.position = {target.position.x + anchor_.x, target.position.y + anchor_.y};
    return target;
}

void TutorialScreen::update_fader() {
    const math::Dimensions2<int> size = control()->dimensions();
    fader_image_.Create(size.width, size.height);
    // The byte is clamped first: the hole is cut from it too.
    const int alpha = int(std::clamp(fader_alpha_, 0.0f, 1.0f) * 255.0f + 0.5f);
    // The pixels are black with only the alpha set: 0.5 gives 128, stored as 0x80000000.
    std::fill(fader_image_.GetBits(),
              fader_image_.GetBits() + size_t(size.width) * size_t(size.height),
              uint32_t(alpha) << 24);
    fader_image_.BitsChanged();
    std::shared_ptr<Velk::Image> unfade = ResourceManager::instance().get_image("common", unfade_path_);
    // Without a picture the veil stays whole.
    if (!unfade)
        return;
    math::Point2<int> origin = unfade_pos_;
    if (anchored_)
        origin = {origin.x + anchor_.x, origin.y + anchor_.y};
    cut_fader_hole(fader_image_, *unfade, origin, alpha);
}

// The effect is a member, so the pointer is good only as long as this screen lives.
wendle::ScreenEffect* TutorialScreen::get_push_effect() { return &fader_; }

// A tutorial that teaches watering or picking has no button: it closes when
// its plant is watered or picked through it. When that is no longer wanted
// or cannot be done (the plant gone, watered or picked before the tutorial
// came up, no water in hand, no room in the storage), nothing could close it
// and the day would stand still under it for good.
static bool taught_action_moot(const std::string& id, Game* game) {
    if (!teaches_an_action(id) || !game)
        return false;
    const Vegetation* plant = game->hint_vegetation();
    // A plant without a ridge counts as gone, as the balloon's content also needs the ridge to act
    // on a press.
    if (!plant || !plant->ridge())
        return true;
    if (id == "water") {
        const Water water;
        return !plant->is_hungry() || game->inventory_manager(water).count_of(water) == 0;
    }
    // A plant with nothing to pick, or a storage with no room for it, ends the picking lesson.
    return !plant->has_products() || Product().is_full(&game->roles());
}

void TutorialScreen::on_calculate() {
    wendle::BasicScreen::on_calculate();
    // Under another screen the tutorial stands still: its delay does not run, and a close request
    // waits until it is on top again.
    if (!is_top())
        return;
    // A bed bought, a panel closed: the screen below changed under the tip.
    follow_screen_below();
    // Checked before the request is handled, so a pointless lesson ends in this same pass.
    if (!close_requested_ && taught_action_moot(id_, session_.game()))
        close_requested_ = true;
    if (close_requested_) {
        // Cleared before the page turns, or the new page would be closed at the next calculation.
        // Waiting pages are shown before the screen is popped.
        close_requested_ = false;
        if (!pages_.empty())
            turn_page();
        else if (wendle::ScreenSystem* screens = session_.app().screen_system())
            screens->pop();
    }
    // The step is in milliseconds: 20 takes 0.02 seconds off. The count goes on below zero, which
    // the blink's start waits for.
    delay_left_ -= float(session_.app().update_step()) / 1000.0f;
}

void TutorialScreen::draw(Velk::Graphics& g) {
    drawn_ = true;
    // The veil is left out as soon as closing is requested or another screen is on top. What was
    // drawn is recorded for `is_still`.
    drawn_veil_ = is_top() && !close_requested_;
    drawn_veil_changes_ = fader_image_.GetChangeCount();
    if (drawn_veil_)
        g.DrawImage(&fader_image_, 0, 0);
}

bool TutorialScreen::is_still() {
    // A new drawing is needed if the veil should now appear or vanish, or if its pixels changed
    // since; the change count shows the latter without comparing pixels.
    return drawn_ && drawn_veil_ == (is_top() && !close_requested_) &&
           drawn_veil_changes_ == fader_image_.GetChangeCount();
}

TutorialScreenControl::TutorialScreenControl(TutorialScreen* screen)
    : wendle::ScreenControl("", screen), tutorial_(screen) {}

TutorialScreenControl::~TutorialScreenControl() = default;

wendle::AcceptResult TutorialScreenControl::accept_event(const wendle::events::Event&) {
    // Everything is accepted here, and `process_event` then decides what is kept from the screen
    // below.
    return true;
}

// Escape closes every tutorial, and so does a press on its balloon: the
// player always has a way on, even when the action a tutorial waits for
// cannot be seen or done.
bool TutorialScreenControl::closes(const wendle::events::Event& event) const {
    // Escape works at once, even during the delay, while a press on the balloon has to wait for it
    // to run out.
    if (const auto* key = dynamic_cast<const wendle::KeyPressEvent*>(&event))
        return key->key() == VK_ESCAPE;
    const auto* press = dynamic_cast<const wendle::SelectPressEvent*>(&event);
    const std::shared_ptr<wendle::Tooltip>& balloon = tutorial_->balloon();
    if (!press || !balloon || tutorial_->delay_left() > 0)
        return false;
    const math::Point2<int> at = balloon->absolute_position(), p = press->position();
    const math::Dimensions2<int> size = balloon->dimensions();
    // The right and lower edges do not belong to the balloon: at x = 100 with a width of 50, 149
    // hits and 150 misses.
    return p.x >= at.x && p.y >= at.y && p.x < at.x + size.width && p.y < at.y + size.height;
}

wendle::ProcessResult TutorialScreenControl::process_event(const wendle::events::Event& event) {
    // Tested first, so a press on the balloon closes the tip even where the veil under it would
    // have swallowed the press.
    if (closes(event)) {
        tutorial_->request_close();
        return true;
    }
    // Moves over the veil are taken, while those over the hole are left unprocessed. Even a faint
    // soft edge counts as veil, since any alpha but 0 does.
    if (const auto* move = dynamic_cast<const wendle::PositionEvent*>(&event))
        return tutorial_->fader_alpha_at(move->position()) != 0;
    if (const auto* press = dynamic_cast<const wendle::SelectPressEvent*>(&event)) {
        // During the delay a press neither closes the tip nor is reported as processed.
        if (tutorial_->delay_left() > 0)
            return false;
        if (tutorial_->any_click_to_skip()) {
            tutorial_->request_close();
            return true;
        }
        // A press on the veil is swallowed and leaves the tip open.
        if (tutorial_->fader_alpha_at(press->position()) != 0)
            return true;
        // A press in the hole asks for closing but is reported as unprocessed, so it is not used
        // up by the tip.
        tutorial_->request_close();
        return false;
    }
    // All other events stop here, including keys other than Escape.
    return true;
}

} // namespace tavik::quorvanel
