// A small dialog asking the player to vote for the game: a picture, a text,
// a vote button and a close button. Nothing in the game opens it; a caller
// holds and pushes it like any dialog. Vote (and Enter) closes it and shows
// the vote link's placeholder box; close (and Escape) just closes it.
//
// The link boxes are placeholders: a system message box with an OK button
// and the caption "Quorvanel" (headless: a log line and the default answer).
#pragma once
#include <memory>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"

namespace tavik::wendle {
class ImagePushButton;
class TextSpotProp;
}

namespace tavik::quorvanel {

class VoteScreen : public QvBasicScreen {
public:
    explicit VoteScreen(wendle::App& app);
    ~VoteScreen() override;

    void on_escape() override;
    void on_enter() override;
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

    wendle::ImagePushButton& vote_button() const { return *vote_button_; }
    wendle::ImagePushButton& close_button() const { return *close_button_; }

private:
    std::unique_ptr<wendle::ImagePushButton> vote_button_, close_button_;
    std::unique_ptr<wendle::TextSpotProp> text_;
    FaderPushScreenEffect fader_;
};

void show_support_message();
void show_vote_message();
void show_news_message();
void show_tell_a_friend_message();

} // namespace tavik::quorvanel
