// The marks that the game data sets and resets by day: two lists in the
// language property tree ("root/set_mark_by_day/set" and ".../reset"), each
// a "marks" list of names with a "day" per name. They follow the property
// tree while the game runs and are never saved; apply repeats every entry up
// to the day, so a mark a quest changed after its day is put back the next
// day. Without a language property manager both lists are empty.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class WorldMap;

class SetMarkByDay {
public:
    struct MarkData {
        std::string name;
        int32_t day = 0;
        std::shared_ptr<wendle::WendlePropertyHolder> holder;
    };
    using DayMap = std::map<int32_t, std::list<std::shared_ptr<MarkData>>>;

    SetMarkByDay();
    ~SetMarkByDay();
    SetMarkByDay(const SetMarkByDay&) = delete;
    SetMarkByDay& operator=(const SetMarkByDay&) = delete;

    // Sets the marks of every day up to `day`, then resets theirs; then the
    // marks listed for exactly `day` are set and reset again, so today's
    // reset beats today's set, which beats any earlier reset.
    void apply(WorldMap& map, int32_t day) const;

    void on_set_list(const std::string& value);
    void on_reset_list(const std::string& value);
    // Moves the entry to the list of its new day.
    static void on_day_changed(DayMap& map, MarkData& entry, int32_t day);

    const DayMap& set_marks() const { return set_marks_; }
    const DayMap& reset_marks() const { return reset_marks_; }

private:
    void rebuild(DayMap& map, wendle::WendlePropertyHolder& holder, const std::string& value);

    DayMap set_marks_;
    DayMap reset_marks_;
    std::unique_ptr<wendle::WendlePropertyHolder> set_holder_;
    std::unique_ptr<wendle::WendlePropertyHolder> reset_holder_;
};

} // namespace tavik::quorvanel
