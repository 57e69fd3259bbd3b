/*
 * Saves, clones and draws an item lying on the field. The picture is not part of the record; draw
 * fetches it by id when first needed.
 */
#include "game/items/QuestItem.h"

#include "game/saving/StreamBindings.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::quorvanel {

QuestItem::QuestItem() = default;
QuestItem::~QuestItem() = default;

void QuestItem::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    InventoryItem::write(stream);
    io::write_string(stream, id_);
    io::write_int32(stream, position_.x);
    io::write_int32(stream, position_.y);
}

// Must follow the order of write: version, base record, id, then x and y.
void QuestItem::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    InventoryItem::read(stream);
    io::read_string(stream, id_);
    read_field_point(stream, position_, "dropped item position");
}

// Copies the id alone; the clone starts with a default position and loads its own picture.
std::shared_ptr<InventoryItem> QuestItem::clone() const {
    auto item = std::make_shared<QuestItem>();
    item->set_id(id_);
    return item;
}

void QuestItem::draw(Velk::Graphics& graphics) {
    if (!picture_) {
        wendle::Skin* s = wendle::skin();
        if (!s)
            return;
        // Kept once found; until then each draw tries again.
        picture_ = s->image("root/quest_items/" + id_);
        if (!picture_)
            return;
    }
    // A picture 40 pixels wide at x 100 is drawn from x 80.
    graphics.DrawImage(picture_, position_.x - picture_->GetWidth() / 2,
                       position_.y - picture_->GetHeight() / 2);
}

} // namespace tavik::quorvanel
