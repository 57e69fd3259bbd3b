// An item that bugs drop on the field and the player picks up; quests count
// them. It lies in the game's own inventory and is never listed.
#pragma once
#include <memory>
#include <string>

#include "game/items/InventoryItem.h"
#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
class Image;
} // namespace Velk

namespace tavik::quorvanel {

class QuestItem : public InventoryItem {
public:
    QuestItem();
    ~QuestItem() override;

    // Version 0: base record, id, position.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    int buy_price() const override { return 0; }
    int sell_price() const override { return 0; }
    const char* id() const override { return id_.c_str(); }
    const char* kind() const override { return "quest_item"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override { return nullptr; }
    std::shared_ptr<InventoryItem> clone() const override;
    bool is_listed() const override { return false; }

    void set_id(const std::string& id) { id_ = id; }
    void set_position(const math::Point2<int>& position) { position_ = position; }
    const math::Point2<int>& position() const { return position_; }
    // The reach of a click that takes the item, in pixels.
    static int radius() { return 20; }
    // Draws the skin's picture "root/quest_items/<id>" centred on the
    // position; nothing while there is no language skin.
    void draw(Velk::Graphics& graphics);

private:
    std::string id_;
    math::Point2<int> position_;
    std::shared_ptr<Velk::Image> picture_;
};

} // namespace tavik::quorvanel
