// A weapon: while current, its attack multiplies the damage of a click on a
// bug and its cursor name sets the mouse cursor. The inventory keeps one
// weapon at a time (unique key "weapon").
#pragma once
#include <string>

#include "game/items/InventoryItem.h"

namespace tavik::quorvanel {

class Weapon : public InventoryItem {
public:
    Weapon();
    ~Weapon() override;

    // Version 1: base record, id, attack, price, cursor (a version 0 record
    // has no cursor and leaves "attack").
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    int buy_price() const override { return price_; }
    int sell_price() const override { return price_; }
    const char* id() const override { return id_.c_str(); }
    const char* kind() const override { return "weapon"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    std::shared_ptr<InventoryItem> clone() const override;
    // Makes this weapon the game's current weapon when the game's inventory
    // holds it.
    void apply(GameRoles* game) override;
    const char* unique_key() const override { return "weapon"; }

    // Fills the weapon from "weapons/<id>" of the items document, read once
    // per id and process. An id the document does not list raises "Can't
    // find product: <id>" and leaves the weapon as it was.
    void load(const std::string& id);

    float attack() const { return attack_; }
    std::string cursor() const { return cursor_; }

private:
    std::string cursor_ = "attack";
    std::string id_;
    float attack_ = 1.0f;
    int32_t price_ = 0;
};

} // namespace tavik::quorvanel
