// When tutorial balloons open: game code queues tutorial ids per screen key,
// each game screen asks for the next one queued under its own key while it is
// the active screen, a tutorial opens at most once per player (the player's
// shown-once marks) and at most one is open at a time. A lesson is several
// tutorials queued together that show as the pages of one box.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "t/math/Vector2.h"

namespace tavik::screens {
class Screen;
}
namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class GameSession;

class TutorialManager {
public:
    using Queues = std::map<std::string, std::list<std::string>>;
    using Anchors = std::map<std::string, std::map<std::string, math::Point2<int>>>;

    TutorialManager();
    ~TutorialManager();

    // Appends the id to the key's queue unless it is queued there already;
    // true when it was appended.
    bool queue(const std::string& key, const std::string& id);
    // Queues the ids in order, as one lesson: when one of them shows, those
    // that follow it in the key's queue come as its pages.
    void queue_lesson(const std::string& key, const std::vector<std::string>& ids);
    // Where the balloon of that tutorial points when shown under the key.
    void set_anchor(const std::string& key, const std::string& id, const math::Point2<int>& point);
    // Releases the held tutorial, then shows the first queued id of the key
    // that the player has not seen, with the unseen ids of its lesson that
    // follow it in the queue as its pages; the ids before it and its pages
    // are dropped, and so is the key once its queue is empty. True when a
    // tutorial was shown.
    bool show_next(GameSession& session, const std::string& key);
    // Shows the tutorial (through the screens the shell gave the session)
    // and marks it seen by the current player; false (nothing changed)
    // without a current player or those screens, when the player has seen
    // it, or while a tutorial is held.
    bool show(GameSession& session, const std::string& key, const std::string& id,
              const std::vector<std::string>& pages = {});

    // The tutorial's screen while it is held.
    const std::shared_ptr<screens::Screen>& current() const { return current_; }
    const Queues& queued() const { return queued_; }
    const Anchors& anchors() const { return anchors_; }

private:
    friend void write_tutorials(io::OStream& out, const TutorialManager& tutorials);
    friend void read_tutorials(io::IStream& in, TutorialManager& tutorials);

    std::shared_ptr<screens::Screen> current_;
    Queues queued_;
    // Each id of a lesson to the id of its next page (not saved: the screens
    // queue their lessons anew).
    std::map<std::string, std::string> next_page_;
    Anchors anchors_;
};

// The record in the saved game: version 0, the queues, the anchors.
void write_tutorials(io::OStream& out, const TutorialManager& tutorials);
// Refills the queues and anchors (stopping at the first failed read); no
// tutorial is held afterwards.
void read_tutorials(io::IStream& in, TutorialManager& tutorials);

} // namespace tavik::quorvanel
