// The view of a town: its scene (the common skin's "root/town_screen/" +
// town, played by the view's control over the backdrop picture the node
// names; the town's still picture where the scene is missing), one picture
// per inhabitant who offers
// quest steps now (a quest holder), the large portrait of one featured
// inhabitant, the town's stats panel, a button back to the world map and one
// to the farm shop of the town's location.
//
// A press on an opaque pixel of a holder opens the dialog of its step, or a
// choice when it offers several. The featured inhabitant changes round-robin
// each time the view comes back after a dialog; its small picture fades out
// while the portrait fades in. A step opened by the quests opens its
// holder's dialog by itself.
//
// Each time the view comes back with no dialog of its own to open, it tells
// the adventure's story (DayCycle in game/session/DayCycle.h), which decides
// what shows next: the all-quests-done message, the way back to the map (the
// player leaves, a won game not yet in the high scores, a new location with
// nothing to open at once, the session's exit), the day asked for in the
// farm shop, or the shop again after the day; the view then shows its
// people. Its buttons ask the story for the map and the farm shop.
//
// Every timer advances by the application's update step read once at
// construction, at least 1 ms. The people's idles run while the view is
// shown, also under a tip or a dialog; the rest only while it is on top. Dialogs the view opens are held until its
// next activation. Main thread only.
#pragma once
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "game/screens/QvBasicScreen.h"
#include "game/session/DayCycle.h"
#include "wendle/gui/Control.h"

namespace Velk {
class Image;
class MemoryImage;
} // namespace Velk

namespace tavik::wendle {
class AnimationSpot;
class ImagePushButton;
class PropertyControlHolder;
class StringButton;
class Tooltip;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::wendle::quests {
class SubQuest;
} // namespace tavik::wendle::quests

namespace tavik::quorvanel {

class Game;
class GameMenuScreen;
class GameSession;
class ItemStatControl;
class QuestManager;
class SelectQuestDialogScreen;
class Town;

class TownScreen : public QvBasicScreen, public StoryTown {
public:
    using HolderCallback = std::function<void(const std::string& holder)>;

    // Turns the pointer back to normal once it left every holder.
    class InputHandler : public wendle::Control {
    public:
        explicit InputHandler(TownScreen* view) : view_(view) {}
        // It draws nothing: the frame need not be drawn again for it.
        bool is_still() override { return true; }
        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;

    private:
        TownScreen* view_;
    };

    // What both holder pictures share: the holder's name, the click
    // callback, the picture with its mask, the fade, and the idle: the
    // picture is played as an animation spot, looping over the frames of its
    // frame table (breathing, blinking, a shift of weight) one every
    // kIdleFrameSeconds; a still picture is its own single frame.
    class HolderPicture : public wendle::Control {
    public:
        ~HolderPicture() override;

        const std::string& holder_name() const { return holder_; }
        float opacity() const { return opacity_; }
        float fade_speed() const { return fade_speed_; }
        // opacity += fade speed x seconds, clamped to 0 ... 1.
        void update_fade(float seconds);
        // The fade speed made positive (negative), keeping its magnitude.
        void fade_in();
        void fade_out();
        // Moves the idle on by the seconds; a new frame marks the control.
        void update_idle(float seconds);
        // The idle's frame shown now (0 without a picture).
        int idle_frame() const;
        static constexpr float kIdleFrameSeconds = 0.125f;

        // The picture drawn at the control's origin, tinted below opacity 1.
        void on_draw(Velk::Graphics& g) override;
        // What it draws changes with its picture and its opacity, each of
        // which marks it.
        bool is_still() override { return true; }
        // A select press or a pointer move.
        static bool is_pointer_event(const wendle::events::Event& event);

    protected:
        HolderPicture(TownScreen* view, std::string holder, HolderCallback on_click);
        // Draws `image` at x, y of the control, tinted below opacity 1.
        void draw_faded(Velk::Graphics& g, Velk::Image& image, int x, int y) const;
        // Keeps the picture, starts its idle and makes its first frame, in
        // the frame box, the hit mask (null clears them).
        void set_picture(std::shared_ptr<Velk::Image> picture);
        const std::shared_ptr<Velk::Image>& held_picture() const { return picture_; }
        // The frame box: the picture's size for a still picture, (0, 0)
        // without one.
        math::Dimensions2<int> frame_box() const;
        // A move onto an opaque pixel of the picture shows the talk cursor, a
        // press there runs the callback; both are handled.
        wendle::ProcessResult take_pointer(const wendle::events::Event& event);

        float fade_speed_ = 1.0f;
        float opacity_ = 1.0f;

    private:
        std::string holder_;
        HolderCallback on_click_;
        std::shared_ptr<Velk::Image> picture_;
        std::unique_ptr<wendle::AnimationSpot> idle_;
        std::shared_ptr<Velk::MemoryImage> mask_;
        TownScreen* view_;
    };

    // The small picture of an inhabitant, placed by the property node
    // "root/locations/<town>/quest_holders/<holder>" ("image", "position",
    // "dimensions", followed live). It takes the pointer only on its opaque
    // pixels and only while more than half shown.
    class QuestHolderControl : public HolderPicture {
    public:
        QuestHolderControl(TownScreen* view, const std::string& town, const std::string& holder,
                           HolderCallback on_click);
        ~QuestHolderControl() override;

        // Loads "data/game/towns/quests/" + file outside the skin's cache;
        // its frame box sizes the holder ("dimensions"), its first frame
        // becomes the mask.
        void set_image(const std::string& file);
        const std::shared_ptr<Velk::Image>& picture() const { return held_picture(); }

        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;

    private:
        std::unique_ptr<wendle::PropertyControlHolder> holder_node_;
    };

    // The featured inhabitant's portrait ("data/game/towns/quests/talkers/"
    // + holder + the node's "idle", its idle frames, else the still
    // portrait the dialogs show: "talkers/" + holder; through the skin's
    // cache), placed by "root/town_screen/large_quest_holder", whose bust
    // runs off the window's bottom edge. It takes the pointer only when
    // fully shown, and only while attached. The node's "mark" names the
    // errand mark ("data/game/towns/quests/" + mark) drawn at the
    // portrait's top right, as the small pictures carry it, so that a
    // featured inhabitant is marked like the others.
    class LargeQuestHolderControl : public HolderPicture {
    public:
        LargeQuestHolderControl(TownScreen* view, const std::string& holder,
                                HolderCallback on_click);
        ~LargeQuestHolderControl() override;

        const std::shared_ptr<Velk::Image>& portrait() const { return held_picture(); }
        const std::shared_ptr<Velk::Image>& mark() const { return mark_; }
        void on_draw(Velk::Graphics& g) override;
        // Clamped to 0 ... 1.
        void set_opacity(float opacity);
        bool is_fully_shown() const;

        wendle::AcceptResult accept_event(const wendle::events::Event& event) override;
        wendle::ProcessResult process_event(const wendle::events::Event& event) override;

    private:
        std::unique_ptr<wendle::PropertyControlHolder> holder_node_;
        std::shared_ptr<Velk::Image> mark_;
    };

    // The session must have a game; the story outlives the view.
    TownScreen(GameSession& session, DayCycle& story);
    ~TownScreen() override;

    // Buttons and holders.
    void to_global_map();
    void open_farm_shop();
    void show_quest_info();
    void on_quest_holder_clicked(const std::string& holder);

    GameSession& session() const { return session_; }
    Town& town() const { return *town_; }
    float step_seconds() const { return step_; }
    const std::list<std::shared_ptr<QuestHolderControl>>& holders() const { return holders_; }
    QuestHolderControl* featured_holder() const { return featured_; }
    QuestHolderControl* hidden_holder() const { return hidden_; }
    LargeQuestHolderControl* large_portrait() const { return large_.get(); }
    wendle::StringButton& to_map_button() const { return *to_map_button_; }
    wendle::StringButton& farm_shop_button() const { return *shop_button_; }
    wendle::ImagePushButton& quest_info_button() const { return *quest_info_button_; }
    wendle::Tooltip* farm_balloon() const { return balloon_.get(); }
    // What the view holds until its next activation.
    const std::shared_ptr<screens::Screen>& quest_popup() const { return quest_popup_; }
    const std::shared_ptr<SelectQuestDialogScreen>& choice_screen() const { return choice_; }
    const std::shared_ptr<GameMenuScreen>& game_menu() const { return game_menu_; }
    // The stats panel, from the screen's making until it leaves the town.
    ItemStatControl* stats_panel() const { return stats_panel_.get(); }

    void on_escape() override;
    wendle::ScreenEffect* get_push_effect() override { return nullptr; }
    // Its people, buttons and background tell their own changes; the screen
    // draws nothing of its own.
    bool is_still() override { return true; }
    // Once, outside the skin's cache: under the town's scene the picture its
    // node names ("backdrop"), else the still picture "data/game/towns/" +
    // town.
    void load_background(Velk::Graphics& g) override;

    // What the story asks of the view.
    bool on_top() const override { return is_top(); }
    void forget_closed_dialogs() override;
    bool open_chosen_step() override;
    bool has_step_to_open() const override;
    void show_people() override;
    void covered_by_shop() override { hidden_ = nullptr; }
    void leaving() override;

protected:
    void on_hide() override;
    void on_activated() override;
    void on_deactivated() override;
    void on_calculate() override;

private:
    // Gives the view's control the scene path when it changed.
    void show_scene();
    void update_quest_holders();
    void feature_next_talker();
    void show_farm_balloon();
    void remove_balloon();
    void push(const std::shared_ptr<screens::Screen>& screen);
    // Opens the step's dialog; a step with nothing to show (no dialog, or
    // one without entries) opens no screen: its actions run at once, as when
    // a dialog closes, and false is returned.
    bool open_step(wendle::quests::SubQuest* step, QuestManager& manager);

    GameSession& session_;
    DayCycle& story_;
    Game* game_;
    Town* town_;
    float step_;
    float balloon_period_ = 10.0f;
    float balloon_countdown_ = 10.0f;
    std::unique_ptr<wendle::StringButton> to_map_button_;
    std::unique_ptr<wendle::StringButton> shop_button_;
    std::unique_ptr<wendle::ImagePushButton> quest_info_button_;
    std::unique_ptr<wendle::PropertyControlHolder> quest_info_holder_;
    std::shared_ptr<screens::Screen> quest_popup_;
    std::shared_ptr<SelectQuestDialogScreen> choice_;
    std::shared_ptr<GameMenuScreen> game_menu_;
    std::shared_ptr<LargeQuestHolderControl> large_;
    std::list<std::shared_ptr<QuestHolderControl>> holders_;
    QuestHolderControl* featured_ = nullptr;
    QuestHolderControl* hidden_ = nullptr;
    std::unique_ptr<wendle::Tooltip> balloon_;
    std::unique_ptr<wendle::WendlePropertyHolder> balloon_look_;
    std::shared_ptr<InputHandler> input_handler_;
    std::shared_ptr<Velk::Image> background_;
    std::unique_ptr<ItemStatControl> stats_panel_;
};

} // namespace tavik::quorvanel
