// One tutorial over the game screens: a window-sized dark veil with a bright
// hole in the shape of an "unfade" picture, so that what is explained stays
// visible and clickable, and a text balloon beside it, mostly with a close
// button. All its settings are common properties under "root/tutorial/" +
// key and follow live changes; its text is the language text
// "root/tutorial/@" + key.
//
// Input: for "delay_to_any_click" seconds every press passes to the screens
// below and closes nothing. Then a press on the veil is swallowed (or closes
// the tutorial with "any_click_to_skip"), and a press into the hole closes it
// and also acts below. Moves over the hole reach the screens below. The
// tutorials "flower" and "water" have no button: they close when the player
// harvests or waters the plant the game's hint points at. Escape, and a
// press on the balloon once the delay is over, close every tutorial.
//
// The balloon never covers its target: "target_pos" and "target_dim" (from
// the anchor when anchored), or else the hole's picture; where the screen
// below knows where what it speaks of stands now (ExplainsTips), that. "baloon_pos" is
// only its first choice: it takes the first place around the target that
// covers nothing the screen below draws (its buttons, texts and field
// objects), and finds it again whenever that screen changes.
//
// A lesson of several tutorials comes as one box with pages: the button of
// every page but the last says "Next" and turns the page in place (the next
// tutorial's text, hole and balloon, marked seen as it shows), so no box
// closes and another opens under a click aimed at the screen below. A page
// turned counts as a box just shown: a click queued behind the one on
// "Next", or one in the new page's first half second, does not turn the
// next page unseen.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/controls/PlaceBalloon.h"
#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"
#include "t/math/Vector2.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/screens/ScreenControl.h"

namespace tavik::wendle {
class BasicScreen;
class Tooltip;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class GameSession;

class TutorialScreen : public QvBasicScreen {
public:
    // `pages`: the tutorials that follow this one in the same box.
    TutorialScreen(GameSession& session, std::string id, std::vector<std::string> pages = {});
    ~TutorialScreen() override;

    const std::string& id() const { return id_; }
    GameSession& session() const { return session_; }

    // Moves the balloon and the hole by the point.
    void anchor_at(const math::Point2<int>& point);
    const math::Point2<int>& anchor() const { return anchor_; }
    bool anchored() const { return anchored_; }

    // The screen turns to its next page, or pops itself after the last, at
    // its next calculate.
    void request_close() { close_requested_ = true; }
    // The pages still to come.
    const std::vector<std::string>& pages() const { return pages_; }
    bool close_requested() const { return close_requested_; }
    float delay_left() const { return delay_left_; }
    bool any_click_to_skip() const { return any_click_to_skip_; }
    const Velk::MemoryImage& fader_image() const { return fader_image_; }
    // Alpha of the veil at the point; 0 outside it.
    int fader_alpha_at(const math::Point2<int>& point) const;
    const std::shared_ptr<wendle::Tooltip>& balloon() const { return balloon_; }
    // The window's rectangle the balloon stays off.
    BalloonTarget target() const;

    void set_baloon_base(const std::string& path);
    void set_baloon_pos(const math::Point2<int>& point);
    void set_unfade_img_path(const std::string& path);
    void set_unfade_img_pos(const math::Point2<int>& point);
    void set_fader_alpha(float alpha);
    void set_baloon_x_offset(int offset);

    wendle::ScreenEffect* get_push_effect() override;
    // While its delay to any click runs, a press the tip cannot have been
    // seen for goes to the screens below, as every press then does; after
    // it (a page just turned) such a press stops at the tip.
    bool lets_unseen_presses_through() const override { return delay_left_ > 0; }
    // Still while the veil it would draw is the one it drew last: a tip at
    // rest does not draw the window again at every update.
    bool is_still() override;

protected:
    void on_calculate() override;
    void draw(Velk::Graphics& g) override;

private:
    // Reads the tutorial's properties under "root/tutorial/" + id, from
    // their defaults.
    void read_properties();
    void turn_page();
    void update_fader();
    void rebuild_balloon();
    void place_balloon_now();
    void place_among(const std::vector<BalloonObstacle>& objects);
    const wendle::BasicScreen* screen_below() const;
    // What the screen under the tutorial draws: the balloon keeps off it.
    std::vector<BalloonObstacle> objects_below() const;
    // Places the balloon again when what lies under it changed.
    void follow_screen_below();

    GameSession& session_;
    std::string id_;
    std::vector<std::string> pages_;
    std::string unfade_path_;
    math::Point2<int> unfade_pos_{0, 0};
    float fader_alpha_ = 0.5f;
    bool close_requested_ = false;
    Velk::MemoryImage fader_image_;
    math::Point2<int> balloon_pos_{0, 0};
    int balloon_x_offset_ = 20;
    math::Point2<int> anchor_{0, 0};
    bool anchored_ = false;
    std::string balloon_base_;
    BalloonTarget target_{{0, 0}, {0, 0}};
    std::shared_ptr<wendle::Tooltip> balloon_;
    std::vector<BalloonObstacle> placed_objects_;
    FaderPushScreenEffect fader_;
    bool any_click_to_skip_ = false;
    float delay_to_any_click_ = 0.5f;
    float delay_left_ = 0.5f;
    // What the last draw showed: whether the veil, and of which picture.
    bool drawn_ = false;
    bool drawn_veil_ = false;
    int32_t drawn_veil_changes_ = 0;
    // Last: its updaters write the members above.
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
};

// The tutorial's root control: it takes every event and decides by the
// veil's alpha whether the screens below see it.
class TutorialScreenControl : public wendle::ScreenControl {
public:
    explicit TutorialScreenControl(TutorialScreen* screen);
    ~TutorialScreenControl() override;

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;

private:
    bool closes(const wendle::events::Event& event) const;

    TutorialScreen* tutorial_;
};

// Cuts the unfade picture out of the veil at the origin: each veil pixel under
// the picture gets alpha fader_alpha x (255 - picture alpha) / 255, rounded
// half up, and stays black. Pixels outside the veil are left alone.
void cut_fader_hole(Velk::MemoryImage& fader, Velk::Image& unfade, const math::Point2<int>& origin,
                    int fader_alpha);

} // namespace tavik::quorvanel
