// The dialog of one quest step, played over the town on the dialog roll.
//
// Each level of the dialog is a page: the talker's portrait, the text, and
// either paging buttons with an OK button (phrases) or one button per
// answer offered now (questions). An answer runs its actions first; then it
// opens its nested dialog as a child page, returns from a nested dialog to
// the parent's question (rebuilt from the answers offered now), or, on the
// step's own dialog, runs the step's actions and closes the screen. The OK
// button of any last phrase runs the step's actions and closes the screen.
// Closing queues a pop, so the dispatcher drops a second click of the same
// frame and the step's actions run once. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"
#include "t/math/Vector2.h"
#include "wendle/quests/QuestsEvents.h"

namespace Velk {
class Image;
}

namespace tavik::wendle {
class App;
class BasicButton;
class ImagePushButton;
class ImageSpot;
class PropertyControlHolder;
class PropertySpotHolder;
class TextSpotProp;
class WendlePropertyHolder;
namespace quests {
class QuestDialog;
class QuestDialogAnswer;
class SubQuest;
} // namespace quests
} // namespace tavik::wendle

namespace tavik::quorvanel {

class QuestManager;

class QuestDialogScreen : public QvBasicScreen {
public:
    class DialogPage : public wendle::quests::QuestDialogEvents {
    public:
        DialogPage(QuestDialogScreen* screen, const wendle::quests::QuestDialog* dialog, int entry,
                   DialogPage* parent);
        ~DialogPage() override;

        void on_phrase(wendle::quests::QuestDialogPhrase* phrase) override;
        void on_question(wendle::quests::QuestDialogQuestion* question) override;

        void next_entry();
        void previous_entry();
        void on_answer(wendle::quests::QuestDialogAnswer* answer);
        // Paging buttons: hidden for a one-entry dialog; "/prev" enabled
        // past the first entry, "/next" before the last.
        void update_paging();
        void hide_page();
        void show_page();
        // Plays the current entry again, then the paging.
        void replay_entry();

        int entry() const { return entry_; }
        DialogPage* parent() const { return parent_; }
        DialogPage* child() const { return child_.get(); }
        wendle::ImageSpot& talker_spot() { return *talker_; }
        wendle::TextSpotProp& text_spot() { return *text_; }
        wendle::ImagePushButton& next_button() { return *next_; }
        wendle::ImagePushButton& prev_button() { return *prev_; }
        // The OK button of a phrase, or the answer buttons of a question.
        const std::vector<std::shared_ptr<wendle::BasicButton>>& entry_buttons() const {
            return entry_buttons_;
        }

    private:
        friend class QuestDialogScreen;
        void set_talker(const std::string& talker, const std::wstring& text);
        void release_entry_buttons();

        DialogPage* parent_;
        std::shared_ptr<DialogPage> child_;
        QuestDialogScreen* screen_;
        const wendle::quests::QuestDialog* dialog_;
        int entry_;
        std::unique_ptr<wendle::ImageSpot> talker_;
        std::unique_ptr<wendle::PropertySpotHolder> talker_holder_;
        std::unique_ptr<wendle::TextSpotProp> text_;
        std::vector<std::shared_ptr<wendle::BasicButton>> entry_buttons_;
        std::vector<std::shared_ptr<wendle::WendlePropertyHolder>> style_holders_;
        std::unique_ptr<wendle::ImagePushButton> next_, prev_;
        std::unique_ptr<wendle::PropertyControlHolder> next_holder_, prev_holder_;
        math::Point2<int> bottom_line_{0, 0};
        std::unique_ptr<wendle::WendlePropertyHolder> layout_;
    };

    QuestDialogScreen(wendle::App& app, wendle::quests::SubQuest* sub_quest, QuestManager* manager);
    ~QuestDialogScreen() override;

    // The OK button: the step's actions, then the pop.
    void close_dialog();

    DialogPage* root_page() const { return root_page_.get(); }
    QuestManager& quest_manager() const { return *manager_; }
    wendle::quests::SubQuest* sub_quest() const { return sub_quest_; }

    void on_activated() override;
    // The roll centred, then the spots of the page chain from the root.
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

private:
    QuestManager* manager_;
    wendle::quests::SubQuest* sub_quest_;
    const wendle::quests::QuestDialog* dialog_;
    std::shared_ptr<DialogPage> root_page_;
    std::shared_ptr<Velk::Image> roll_;
    FaderPushScreenEffect fader_;
};

} // namespace tavik::quorvanel
