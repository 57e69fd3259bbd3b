/*
 * Queues tutorial ids per screen key and opens them one at a time through the session's screens.
 * Ids come in through queue or queue_lesson; show_next releases the held screen, takes ids off the
 * key's queue, gathers the pages of a lesson and hands them to show, which makes the final checks,
 * marks the id and opens the balloon. What the player has seen is kept in the User, not here, so
 * an id can still be queued after it was seen and is skipped when its turn comes.
 */
#include "game/session/TutorialManager.h"

#include <algorithm>

#include "game/saving/StreamBindings.h"
#include "game/session/GameSession.h"
#include "game/session/profiles/UserProfiles.h"
#include "game/session/SessionScreens.h"
#include "t/Stream.h"

namespace tavik::quorvanel {

TutorialManager::TutorialManager() = default;
TutorialManager::~TutorialManager() = default;

bool TutorialManager::queue(const std::string& key, const std::string& id) {
    std::list<std::string>& ids = queued_[key];
    if (std::find(ids.begin(), ids.end(), id) != ids.end())
        return false;
    ids.push_back(id);
    return true;
}

void TutorialManager::queue_lesson(const std::string& key, const std::vector<std::string>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
        queue(key, ids[i]);
        // A lesson of a, b, c stores a to b and b to c. The links go by id alone, not by key, so a
        // later lesson that gives a another successor replaces the link under every key.
        if (i + 1 < ids.size())
            next_page_[ids[i]] = ids[i + 1];
    }
}

void TutorialManager::set_anchor(const std::string& key, const std::string& id,
                                 const math::Point2<int>& point) {
    anchors_[key][id] = point;
}

bool TutorialManager::show(GameSession& session, const std::string& key, const std::string& id,
                           const std::vector<std::string>& pages) {
    User* user = session.user().get();
    SessionScreens* screens = session.screens();
    // All refusals come before mark_shown, so a tutorial that could not open here is not marked as
    // seen.
    if (!user || !screens || user->was_shown(id) || current_)
        return false;
    user->mark_shown(id);
    const math::Point2<int>* anchor = nullptr;
    if (!key.empty()) {
        // Looked up with find, since indexing would add empty entries to the anchors, which are
        // saved with the game.
        const auto by_key = anchors_.find(key);
        if (by_key != anchors_.end()) {
            const auto point = by_key->second.find(id);
            if (point != by_key->second.end())
                anchor = &point->second;
        }
    }
    current_ = screens->show_tutorial(session, id, anchor, pages);
    return true;
}

bool TutorialManager::show_next(GameSession& session, const std::string& key) {
    // Must come first: show refuses while a tutorial is held. The release happens even when
    // nothing is queued under the key.
    current_.reset();
    const auto found = queued_.find(key);
    if (found == queued_.end())
        return false;
    bool shown = false;
    std::list<std::string>& ids = found->second;
    User* user = session.user().get();
    while (!ids.empty() && !shown) {
        const std::string id = ids.front();
        ids.pop_front();
        if (!user || user->was_shown(id))
            continue;
        // The rest of its lesson, as far as the queue holds it next.
        std::vector<std::string> pages;
        // Follows the links while the queue's front is the next page. With a, b, c, x queued and
        // a, b, c a lesson, a takes b and c as pages and x stays. If b was already seen it is
        // removed and left out, but the chain goes on through it to c.
        for (std::string last = id;;) {
            const auto next = next_page_.find(last);
            if (next == next_page_.end() || ids.empty() || ids.front() != next->second)
                break;
            last = ids.front();
            ids.pop_front();
            if (!user->was_shown(last))
                pages.push_back(last);
        }
        shown = show(session, key, id, pages);
    }
    // The list lives inside the map entry, so it must not be used after this erase.
    if (ids.empty())
        queued_.erase(found);
    return shown;
}

void write_tutorials(io::OStream& out, const TutorialManager& tutorials) {
    io::write_int32(out, 0);
    io::write_map(
        out, tutorials.queued_, io::ValueWriter{},
        [](io::OStream& o, const std::list<std::string>& ids) { io::write_container(o, ids); });
    io::write_map(out, tutorials.anchors_, io::ValueWriter{},
                  [](io::OStream& o, const std::map<std::string, math::Point2<int>>& points) {
                      io::write_map(o, points, io::ValueWriter{}, io::write_point);
                  });
}

void read_tutorials(io::IStream& in, TutorialManager& tutorials) {
    // Releasing the held screen lets show open a tutorial again after loading. The page links are
    // not touched here.
    tutorials.current_.reset();
    tutorials.queued_.clear();
    tutorials.anchors_.clear();
    int32_t version = 0;
    io::read_int32(in, version);
    if (!in)
        return;
    io::read_map(in, tutorials.queued_, io::ValueReader{}, io::read_string_list);
    // The anchors follow the queues in the stream, so they cannot be located once the queues
    // failed to read; they stay empty.
    if (!in)
        return;
    io::read_map(in, tutorials.anchors_, io::ValueReader{},
                 [](io::IStream& i, std::map<std::string, math::Point2<int>>& points) {
                     io::read_map(i, points, io::ValueReader{}, io::read_point);
                 });
}

} // namespace tavik::quorvanel
