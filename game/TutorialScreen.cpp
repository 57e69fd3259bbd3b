/*
 * Keeps the session by reference, so it must outlive the screen, and marks the anchor as set once
 * given.
 */
#include "game/TutorialScreen.h"

namespace tavik::quorvanel {

TutorialScreen::TutorialScreen(GameSession& session, std::string id)
    : session_(session), id_(std::move(id)) {}

TutorialScreen::~TutorialScreen() = default;

void TutorialScreen::anchor_at(const math::Point2<int>& point) {
    anchor_ = point;
    anchored_ = true;
}

} // namespace tavik::quorvanel
