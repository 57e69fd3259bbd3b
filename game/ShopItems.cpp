/*
 * Stores the kind and the game pointer as given, without owning the game.
 */
#include "game/ShopItems.h"

#include <utility>

namespace tavik::quorvanel {

ShopItem::ShopItem(Game* game, std::string kind) : game_(game), kind_(std::move(kind)) {}

ShopItem::~ShopItem() = default;

} // namespace tavik::quorvanel
