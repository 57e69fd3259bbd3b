// Bonuses: immediate effects on the current farm that a gathered product
// carries, made by name from the game's bonus catalogue.
#pragma once
#include <map>
#include <memory>
#include <string>

namespace tavik::quorvanel {

struct GameRoles;

class Bonus {
public:
    virtual ~Bonus();
    virtual void apply(GameRoles* game) = 0;
    virtual std::shared_ptr<Bonus> clone() const = 0;
    virtual const char* name() const = 0;
};

// One more portion of water for the current farm, unless its water storage
// is full.
class AddWaterBonus : public Bonus {
public:
    void apply(GameRoles* game) override;
    std::shared_ptr<Bonus> clone() const override;
    const char* name() const override { return "add_water"; }
};

// Every plant of the current farm makes its product now.
class NewProductAllBonus : public Bonus {
public:
    void apply(GameRoles* game) override;
    std::shared_ptr<Bonus> clone() const override;
    const char* name() const override { return "new_product_all"; }
};

// Every hungry plant of the current farm is watered.
class PourAllBonus : public Bonus {
public:
    void apply(GameRoles* game) override;
    std::shared_ptr<Bonus> clone() const override;
    const char* name() const override { return "pour_all"; }
};

class BonusCreator {
public:
    // Registers "pour_all", "new_product_all" and "add_water".
    BonusCreator();
    ~BonusCreator();
    BonusCreator(const BonusCreator&) = delete;
    BonusCreator& operator=(const BonusCreator&) = delete;

    // Stores the bonus's clone under its name, replacing an earlier one.
    void add(const Bonus& bonus);
    // A new bonus of the name, or an empty pointer for an unknown name.
    std::shared_ptr<Bonus> create(const std::string& name) const;

private:
    std::map<std::string, std::shared_ptr<Bonus>> prototypes_;
};

} // namespace tavik::quorvanel
