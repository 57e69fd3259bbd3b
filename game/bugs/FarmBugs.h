// The bugs of one farm and the game's helper on it, as the farm drives them
// (game/farm/FarmCreatures.h). It keeps the farm's bug list: the bugs on the
// field in the order they came, which is the order they move, are hit, are
// drawn and are saved in.
#pragma once
#include <list>
#include <memory>

#include "game/farm/FarmCreatures.h"

namespace tavik::quorvanel {

class Bug;

class FarmBugs : public FarmCreatures {
public:
    using BugList = std::list<std::shared_ptr<Bug>>;

    explicit FarmBugs(Farm& farm) : farm_(farm) {}

    // The maker the program gives the farms.
    static std::unique_ptr<FarmCreatures> make(Farm& farm);
    // The bugs of a farm whose creatures this maker made; null for a farm
    // made with another maker or none.
    static FarmBugs* of(const Farm& farm);

    BugList& bugs() { return bugs_; }
    const BugList& bugs() const { return bugs_; }

    void create_bug(const std::string& name, const Point& arrival) override;
    void update_bugs(float dt) override;
    bool has_bugs() const override { return !bugs_.empty(); }
    void clear_bugs() override { bugs_.clear(); }
    bool has_bug(const void* object) const override;
    std::vector<const WayMap::Path*> bug_paths() const override;
    void begin_day() override;
    void update_helper(float dt) override;
    bool helper_position(math::Point2<float>& at) const override;
    void mark_helper_again() override;
    CursorKind cursor_kind_at(const Point& point, bool manual_work) override;
    void on_select_press(const Point& point, bool manual_work) override;
    void on_context_press() override;
    void gather_bugs(VisualObjectList& objects) override;
    void gather_helper(VisualObjectList& objects) override;
    void write_bugs(io::OStream& s) const override;
    void read_bugs(io::IStream& s) override;

private:
    Farm& farm_;
    BugList bugs_;
};

} // namespace tavik::quorvanel
