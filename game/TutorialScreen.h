// The tutorial balloon over the game screens, for the tutorial key
// "root/tutorial/" + id. So far the screen keeps its id and the point the
// balloon points at; the fader, the balloon and its placement come with the
// front-end screens.
#pragma once
#include <string>

#include "t/math/Vector2.h"
#include "wendle/screens/ScreenSystem.h"

namespace tavik::quorvanel {

class GameSession;

class TutorialScreen : public screens::Screen {
public:
    TutorialScreen(GameSession& session, std::string id);
    ~TutorialScreen() override;

    const std::string& id() const { return id_; }
    GameSession& session() const { return session_; }

    // Sets the point the balloon points at.
    void anchor_at(const math::Point2<int>& point);
    const math::Point2<int>& anchor() const { return anchor_; }
    bool anchored() const { return anchored_; }

private:
    GameSession& session_;
    std::string id_;
    math::Point2<int> anchor_;
    bool anchored_ = false;
};

} // namespace tavik::quorvanel
