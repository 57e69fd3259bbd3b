// The abstract thing an inventory holds: one product, plant, portion of
// water, weapon, well, farm upgrade, storage upgrade or quest item. Items are
// serialisable objects held by std::shared_ptr; the kind string names the
// inventory group that holds an item, the id names it within its group and in
// the item catalogue.
#pragma once
#include <memory>
#include <string>

#include "t/Registry.h"

namespace tavik::wendle {
class AnimationSpot;
}

namespace tavik::quorvanel {

struct GameRoles;

class InventoryItem : public io::Object {
public:
    InventoryItem();
    ~InventoryItem() override;

    // The base record: int32 version 0 and the removed flag (one byte).
    // Kinds write their own version first, then this, then their fields.
    void write(io::OStream& stream) const override;
    // Reads the base record; any version is accepted.
    void read(io::IStream& stream) override;

    virtual int buy_price() const = 0;
    virtual int sell_price() const = 0;
    // Valid as long as the item lives.
    virtual const char* id() const = 0;
    // A constant.
    virtual const char* kind() const = 0;
    // A new picture of the item for shop and inventory lists; empty when the
    // kind has none.
    virtual std::shared_ptr<wendle::AnimationSpot> create_icon() const = 0;
    // A new item of the same kind and id, as the kind's data makes a fresh one.
    virtual std::shared_ptr<InventoryItem> clone() const = 0;
    // The item's effect when an inventory of the game takes it in.
    virtual void apply(GameRoles* game);
    // Called on every held item when a day starts.
    virtual void on_new_day(GameRoles* game);
    // Items of one group and id with equal keys count as the same item;
    // null: never matched.
    virtual const char* unique_key() const;
    // True: the item lives in the current farm's inventory; false: in the
    // game's own.
    virtual bool is_farm_item() const;
    // True when the game has no room for one more item of this kind.
    virtual bool is_full(GameRoles* game) const;
    virtual bool is_listed() const;
    virtual bool is_storage_upgrade() const;

    void mark_removed() { removed_ = true; }
    void clear_removed() { removed_ = false; }
    bool is_removed() const { return removed_; }

protected:
    // A new animation spot set up from the skin path.
    static std::shared_ptr<wendle::AnimationSpot> icon_from_skin(const std::string& skin_path);

private:
    bool removed_ = false;
};

using InventoryItemPtr = std::shared_ptr<InventoryItem>;

// A shared item in an object stream as a shared reference (an empty pointer
// as two bare references), so an item held by several owners is written once
// per stream and read back as one object. Reading gives an empty pointer for
// an object whose class has no factory.
void write_item(io::OStream& stream, const std::shared_ptr<InventoryItem>& item);
void read_item(io::IStream& stream, std::shared_ptr<InventoryItem>& item);

} // namespace tavik::quorvanel
