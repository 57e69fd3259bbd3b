// The bugs of one farm and the game's helper on it, as the farm drives them
// (game/farm/FarmCreatures.h).
#pragma once
#include <memory>

#include "game/farm/FarmCreatures.h"

namespace tavik::quorvanel {

class FarmBugs : public FarmCreatures {
public:
    explicit FarmBugs(Farm& farm) : farm_(farm) {}

    // The maker the program gives the farms.
    static std::unique_ptr<FarmCreatures> make(Farm& farm);

    void create_bug(const std::string& name, const Point& arrival) override;
    void update_bugs(float dt) override;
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
};

} // namespace tavik::quorvanel
