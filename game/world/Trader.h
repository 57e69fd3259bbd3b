// A dealer of a town: the sections of goods it deals in and, per section,
// the goods the player can buy from it and sell to it, read from the town's
// location file ("farm/traders" and "farm/old_shop") and saved with the
// town. A file, node or attribute that is missing leaves a record as it was.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class InventoryItem;
class InventoryManager;
class ItemCreator;

class Trader {
public:
    using Goods = std::set<std::pair<std::string, std::string>>; // (section, item id)
    using ItemList = std::list<std::shared_ptr<InventoryItem>>;

    void add_section(const std::string& section) { sections.insert(section); }
    bool has_buy_goods() const { return !buy.empty(); }
    bool has_sell_goods() const { return !sell.empty(); }
    // The name and the goods of the trader's sections from the town's
    // "farm/old_shop" node; nothing changes without the file or the node.
    void load_old_shop(const std::string& trader, const std::string& town);
    // A new item per good to buy, in order (null for an id the creator lacks).
    void create_buy_items(const ItemCreator& creator, ItemList& items) const;
    // The player's items of each good the trader takes, by item id.
    void collect_sellable_items(InventoryManager& inventory,
                                std::map<std::string, ItemList>& result) const;

    std::string name;
    std::set<std::string> sections;
    Goods buy;
    Goods sell;
};

using TraderMap = std::map<std::string, Trader>;

void write_trader(io::OStream& stream, const Trader& trader);
void read_trader(io::IStream& stream, Trader& trader);
void write_trader_map(io::OStream& stream, const TraderMap& traders);
void read_trader_map(io::IStream& stream, TraderMap& traders);

} // namespace tavik::quorvanel
