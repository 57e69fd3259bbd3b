// The world map as the story moves it: which towns and farms are open, the
// marks the quests and the shop set, and where the player is. Quests open
// and close places through this; a farm asks it whether the player is on it.
#pragma once
#include <string>

namespace tavik::quorvanel {

class WorldMap {
public:
    virtual ~WorldMap() = default;

    virtual bool is_town_enabled(const std::string& name) const = 0;
    virtual bool is_farm_enabled(const std::string& name) const = 0;
    virtual void enable_town(const std::string& name) = 0;
    virtual void enable_farm(const std::string& name) = 0;
    // Closes the town; the player in it leaves it.
    virtual void disable_town(const std::string& name) = 0;
    virtual void disable_farm(const std::string& name) = 0;

    virtual bool has_mark(const std::string& name) const = 0;
    virtual void set_mark(const std::string& name) = 0;
    virtual void reset_mark(const std::string& name) = 0;

    virtual const std::string& current_location() const = 0;
    virtual bool is_on_farm() const = 0;
    // The player leaves the farm, and the helper with them.
    virtual void leave_farm() = 0;

protected:
    WorldMap() = default;
    WorldMap(const WorldMap&) = default;
    WorldMap& operator=(const WorldMap&) = default;
};

} // namespace tavik::quorvanel
