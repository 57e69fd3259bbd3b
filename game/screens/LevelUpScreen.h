// The skills dialog. In level-up mode (pushed by the play screen while skill
// points are left) it shows one row per skill, its name and its glass bar
// with a red preview of the chosen skill's next level, the description of
// the pointed (else the chosen) skill, and the level-up button spends one
// point on it; a second press before the dialog closes spends nothing more. In view
// mode (from the stats panel) it only shows the skills and closes with OK,
// Escape or Enter. Without a helper the helper skills show their disabled
// icons and are never chosen in level-up mode. The starting choice is the
// game's rand() % candidates, in name order.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/items/Skills.h"
#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"
#include "wendle/gui/Control.h"

namespace Velk {
class Image;
}
namespace tavik::wendle {
class PropertySpotHolder;
class StaticImage;
class StringButton;
class TextSpot;
class Tooltip;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class Game;
class GameSession;
class ImageSpotProp;
class ProgressSpot;

class LevelUpControl : public wendle::Control {
public:
    class SkillSelecter : public wendle::Control {
    public:
        SkillSelecter(LevelUpControl* owner, const std::string& name);
        ~SkillSelecter() override;

        // Deselects the previous choice and shows this skill's preview
        // (none in view mode).
        void select();
        void deselect();
        bool is_selected() const { return selected_; }
        const std::string& skill() const { return name_; }
        ProgressSpot& bar() { return *bar_; }
        const math::Point2<int>& pointer() const { return pointer_; }
        // The skill's name, drawn in its row.
        wendle::TextSpot& label() { return *label_; }
        // The panel goes first.
        void forget_owner() { owner_ = nullptr; }

        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;
        void on_draw(Velk::Graphics& g) override;

    private:
        LevelUpControl* owner_;
        std::string name_;
        std::unique_ptr<wendle::WendlePropertyHolder> holder_;
        std::unique_ptr<ProgressSpot> bar_;
        std::unique_ptr<wendle::TextSpot> label_;
        std::unique_ptr<wendle::PropertySpotHolder> label_holder_;
        math::Point2<int> pointer_{-1, -1};
        bool selected_ = false;
        bool locked_;
        std::shared_ptr<Velk::Image> selected_image_;
        std::shared_ptr<Velk::Image> pointed_image_;
    };

    // The game is the session's unless one is given.
    LevelUpControl(GameSession* session, bool view_only, Game* game = nullptr);
    ~LevelUpControl() override;

    // Spends one point, on the chosen skill when there is one; once.
    void on_level_up();
    void on_ok() { ok_pressed_ = true; }
    bool accepted() const { return accepted_; }
    bool ok_pressed() const { return ok_pressed_; }
    bool view_only() const { return view_only_; }
    SkillSelecter* selected() const { return selected_; }
    const std::map<std::string, std::shared_ptr<SkillSelecter>>& selecters() const {
        return selecters_;
    }
    const std::map<std::string, SkillChoice>& progress() const { return progress_; }
    // The icon picture path of each skill, in name order.
    std::vector<std::string> icon_paths() const;
    wendle::StringButton& level_up_button() { return *level_up_button_; }
    wendle::StringButton& ok_button() { return *ok_button_; }
    void release_background() { background_.reset(); }
    wendle::TextSpot& description() { return *description_; }
    // The pointer as the panel last saw it: a disabled row takes no event,
    // yet pointing at it shows its description.
    const math::Point2<int>& pointer() const { return pointer_; }

    wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
    wendle::ProcessResult process_event(const wendle::events::Event& event) override;
    void on_draw(Velk::Graphics& g) override;

private:
    friend class SkillSelecter;
    friend class LevelUpScreen;
    bool has_helper() const;

    GameSession* session_;
    Game* game_;
    std::shared_ptr<Velk::Image> background_;
    std::unique_ptr<ImageSpotProp> girl_, helper_, girl_highlight_, helper_highlight_;
    std::vector<std::shared_ptr<wendle::StaticImage>> icons_;
    std::vector<std::string> icon_paths_;
    std::map<std::string, std::shared_ptr<SkillSelecter>> selecters_;
    SkillSelecter* selected_ = nullptr;
    std::map<std::string, SkillChoice> progress_;
    std::unique_ptr<wendle::StringButton> level_up_button_;
    std::unique_ptr<wendle::StringButton> ok_button_;
    bool accepted_ = false;
    bool ok_pressed_ = false;
    bool view_only_;
    std::unique_ptr<wendle::TextSpot> description_;
    std::unique_ptr<wendle::PropertySpotHolder> description_holder_;
    math::Point2<int> pointer_{-1, -1};
};

class LevelUpScreen : public QvBasicScreen {
public:
    LevelUpScreen(GameSession* session, bool view_only, Game* game = nullptr);
    ~LevelUpScreen() override;

    LevelUpControl& panel() { return *panel_; }

    void on_hide() override;
    // Pops the dialog once its point is spent or OK was pressed.
    void on_calculate() override;
    // Close the dialog in view mode only.
    void on_escape() override;
    void on_enter() override;
    wendle::ScreenEffect* get_push_effect() override { return &push_effect_; }

    wendle::Tooltip* balloon() const { return balloon_.get(); }

private:
    // The one-time tutorial balloon of the user.
    void show_balloon();
    void close_once();

    std::unique_ptr<wendle::Tooltip> balloon_;
    std::unique_ptr<wendle::WendlePropertyHolder> balloon_holder_;
    GameSession* session_;
    std::unique_ptr<LevelUpControl> panel_;
    FaderPushScreenEffect push_effect_;
    bool closing_ = false;
};

} // namespace tavik::quorvanel
