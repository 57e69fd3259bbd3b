// What the player has learned and carries: the skills that scale prices,
// growth and blows, the table of experience levels, and the current weapon.
#pragma once
#include <memory>

namespace tavik::quorvanel {

class ExperienceLevels;
class Skills;
class Weapon;

class Equipment {
public:
    virtual ~Equipment() = default;

    virtual Skills& skills() = 0;
    virtual ExperienceLevels& experience_levels() = 0;
    virtual Weapon* weapon() const = 0;
    virtual void set_weapon(const std::shared_ptr<Weapon>& weapon) = 0;

protected:
    Equipment() = default;
    Equipment(const Equipment&) = default;
    Equipment& operator=(const Equipment&) = default;
};

} // namespace tavik::quorvanel
