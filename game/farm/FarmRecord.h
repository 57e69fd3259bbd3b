// The containers of the farm record: the items dropped by bugs (by their
// way-map id) and the bugs. The bouquet orders are Farm::write_bouquet_orders.
#pragma once
#include <list>
#include <map>
#include <memory>

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class QuestItem;

// An int32 count, then per entry in key order the int32 key and the item as
// a shared reference; stops after a failure.
void write_quest_item_map(io::OStream& s, const std::map<int32_t, std::shared_ptr<QuestItem>>& m);
// Empties the map; the count takes no -2. An entry without an item fails
// the stream.
void read_quest_item_map(io::IStream& s, std::map<int32_t, std::shared_ptr<QuestItem>>& m);

} // namespace tavik::quorvanel
