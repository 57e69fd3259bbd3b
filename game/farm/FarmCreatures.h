// What a farm asks of the creatures on its field, its bugs and the game's
// helper, which live above it (game/bugs/): the creatures keep the bug list,
// and the farm makes, moves, hits, draws, clears, saves and reads the bugs
// through this, never touching a bug itself. Each farm gets its own from the
// maker it is made with (its game's, game/session/GameMakers.h); a farm made
// without one has no creatures.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/common/CursorKind.h"
#include "game/farm/WayMap.h"
#include "game/farm/visuals/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Farm;

class FarmCreatures {
public:
    using Point = math::Point2<int>;
    using Maker = std::unique_ptr<FarmCreatures> (*)(Farm& farm);

    virtual ~FarmCreatures() = default;

    // A bug of the kind joins the farm's bugs at the arrival point; a kind
    // whose data cannot be read is reported in a message box and left out.
    virtual void create_bug(const std::string& name, const Point& arrival) = 0;
    // The bugs that may be removed leave the list; the others move on.
    virtual void update_bugs(float dt) = 0;
    // Whether a bug is on the field (one killed stays until the next
    // update_bugs).
    virtual bool has_bugs() const = 0;
    // Every bug leaves the field (a field reset for the next day).
    virtual void clear_bugs() = 0;
    // Whether the object a view keeps (perhaps gone since) is one of the
    // bugs on the field now; compared by address only.
    virtual bool has_bug(const void* object) const = 0;
    // The paths the bugs walk, in the list's order (what the field's debug
    // view draws).
    virtual std::vector<const WayMap::Path*> bug_paths() const = 0;
    // The helper drops its task at the start of a day.
    virtual void begin_day() = 0;
    virtual void update_helper(float dt) = 0;
    // Where the helper stands; false without a helper.
    virtual bool helper_position(math::Point2<float>& at) const = 0;
    // The helper on this farm marks its place again after the field's
    // grid was rebuilt.
    virtual void mark_helper_again() = 0;

    // The cursor kind over a bug (attack; the first bug pointed at asks for
    // its tutorial once) while the player works the field by hand, else over
    // the helper when it can be selected (select_helper); none over neither.
    virtual CursorKind cursor_kind_at(const Point& point, bool manual_work) = 0;
    // Hits the bugs under the point with the current weapon while the player
    // works by hand (a bug killed counts and gives its experience); with no
    // bug hit, selects the helper under it. The helper whistles on the
    // context press.
    virtual void on_select_press(const Point& point, bool manual_work) = 0;
    virtual void on_context_press() = 0;

    // The field objects of the bugs, and of the helper (when there is one).
    virtual void gather_bugs(VisualObjectList& objects) = 0;
    virtual void gather_helper(VisualObjectList& objects) = 0;

    // The bug list of the farm record: the count, then each bug.
    virtual void write_bugs(io::OStream& s) const = 0;
    // Empties the bug list, then reads it; a damaged list leaves it empty.
    virtual void read_bugs(io::IStream& s) = 0;

protected:
    FarmCreatures() = default;
};

} // namespace tavik::quorvanel
