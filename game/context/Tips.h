// The lessons the game gives its player: the tutorials queued under a farm's
// or a town's key and where their balloons point, and the tips each player
// has seen. A tip is new only to a current player who has not seen it; with
// no player every tip is neither shown nor new.
#pragma once
#include <string>

#include "t/math/Vector2.h"

namespace tavik::quorvanel {

class Tips {
public:
    virtual ~Tips() = default;

    // Queues the tutorial under the key (a farm's, a town's) unless it is
    // queued there already; true when queued.
    virtual bool queue_tutorial(const std::string& key, const std::string& id) = 0;
    // Where the queued tutorial's balloon points.
    virtual void set_tutorial_anchor(const std::string& key, const std::string& id,
                                     const math::Point2<int>& point) = 0;

    // True when there is a current player and the tip was shown to them.
    virtual bool tip_was_shown(const std::string& tip) const = 0;
    // True when there is a current player and the tip was not shown to them.
    virtual bool is_tip_new(const std::string& tip) const = 0;
    // Marks the tip shown to the current player, when there is one.
    virtual void mark_tip_shown(const std::string& tip) = 0;

protected:
    Tips() = default;
    Tips(const Tips&) = default;
    Tips& operator=(const Tips&) = default;
};

} // namespace tavik::quorvanel
