/*
 * Fills traders from a town's location file, turns their goods into items and saves them. A trader
 * first gets its section names, and these then select which shop sections supply its buy and sell
 * goods. Goods are pairs of section and item name; buying creates new items from them, while
 * selling looks them up in the inventory.
 */
#include "game/world/Trader.h"

#include <vector>

#include "game/common/DataFilePaths.h"
#include "game/items/InventoryGroup.h"
#include "game/items/InventoryManager.h"
#include "game/items/ItemCreator.h"
#include "game/world/Town.h"
#include "platform/text/text.h"
#include "t/Stream.h"
#include "wendle/SplitList.h"
#include "wendle/xml/XmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

std::vector<std::string> split_attribute(const wendle::xml::NodeAttribute& attribute) {
    std::vector<std::string> pieces;
    split_semicolon_list(pieces, platform::wide_to_utf8(attribute.value));
    return pieces;
}

// One attribute lists several items: buy="x;y" in section a adds (a, x) and (a, y). A section
// without the attribute adds nothing.
void add_goods(const wendle::xml::Node& section, const char* key, Trader::Goods& goods) {
    if (const wendle::xml::NodeAttribute* attribute = section.find_attribute(key))
        for (const std::string& item : split_attribute(*attribute))
            goods.emplace(section.name, item);
}

void write_goods(io::OStream& s, const Trader::Goods& goods) {
    io::write_container(s, goods, [](io::OStream& o, const auto& good) {
        io::write_string(o, good.first);
        io::write_string(o, good.second);
    });
}

void read_goods(io::IStream& s, Trader::Goods& goods) {
    io::read_set(s, goods, [](io::IStream& i, auto& good) {
        io::read_string(i, good.first);
        io::read_string(i, good.second);
    });
}

} // namespace

void Town::load_trader(Trader& trader, const std::string& town, const std::string& name) {
    const wendle::xml::XmlNodeReader file(location_file_path(town));
    const wendle::xml::NodePtr traders = file.find("farm/traders");
    // The trader's own name is the attribute key, and its value is the semicolon list of sections.
    // Without it the record stays as it was passed in.
    const wendle::xml::NodeAttribute* sections = traders ? traders->find_attribute(name) : nullptr;
    if (!sections)
        return;
    for (const std::string& section : split_attribute(*sections))
        trader.add_section(section);
    // Must follow the loop above, since load_old_shop takes only sections the trader already has.
    trader.load_old_shop(name, town);
}

void Trader::load_old_shop(const std::string& trader, const std::string& town) {
    const wendle::xml::XmlNodeReader file(location_file_path(town));
    const wendle::xml::NodePtr shop = file.find("farm/old_shop");
    if (!shop)
        return;
    // Reached only when the file has an old_shop node; otherwise the name and the goods keep their
    // former values. The clearing makes a repeated load replace the goods instead of adding to
    // them.
    name = trader;
    buy.clear();
    sell.clear();
    for (const wendle::xml::NodePtr& section : shop->children) {
        if (!sections.count(section->name))
            continue;
        add_goods(*section, "buy", buy);
        add_goods(*section, "sell", sell);
    }
}

void Trader::create_buy_items(const ItemCreator& creator, ItemList& items) const {
    items.clear();
    // Makes one item per pair, so an item listed in two sections appears twice.
    for (const auto& [section, item] : buy)
        items.push_back(creator.create(item));
}

void Trader::collect_sellable_items(InventoryManager& inventory,
                                    std::map<std::string, ItemList>& result) const {
    result.clear();
    for (const auto& [section, item] : sell) {
        const InventoryGroup* group = inventory.find_group(section.c_str());
        if (!group)
            continue;
        // Only goods the inventory holds at the moment are offered: an unknown item and an empty
        // stack are both passed over.
        const auto found = group->items().find(item);
        if (found == group->items().end() || found->second.empty())
            continue;
        // The key is the item name without its section, so if two sections yield the same item,
        // the later one replaces the earlier.
        result[item] = found->second;
    }
}

void write_trader(io::OStream& stream, const Trader& trader) {
    io::write_int32(stream, 0);
    io::write_string(stream, trader.name);
    io::write_container(stream, trader.sections);
    write_goods(stream, trader.buy);
    write_goods(stream, trader.sell);
}

void read_trader(io::IStream& stream, Trader& trader) {
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_string(stream, trader.name);
    io::read_set(stream, trader.sections);
    read_goods(stream, trader.buy);
    read_goods(stream, trader.sell);
}

void write_trader_map(io::OStream& stream, const TraderMap& traders) {
    io::write_map(stream, traders, io::ValueWriter{}, write_trader);
}

void read_trader_map(io::IStream& stream, TraderMap& traders) {
    io::read_map(stream, traders, io::ValueReader{}, read_trader);
}

} // namespace tavik::quorvanel
