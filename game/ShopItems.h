// The farm shop's item prototypes by kind. So far named placeholders made for
// their game; what each sells and how comes with the farm shop.
#pragma once
#include <string>

namespace tavik::quorvanel {

class Game;

class ShopItem {
public:
    ShopItem(Game* game, std::string kind);
    virtual ~ShopItem();
    ShopItem(const ShopItem&) = delete;
    ShopItem& operator=(const ShopItem&) = delete;

    Game* game() const { return game_; }
    const std::string& kind() const { return kind_; }

private:
    Game* game_;
    std::string kind_;
};

class WellShopItem : public ShopItem {
public:
    explicit WellShopItem(Game* game) : ShopItem(game, "well") {}
};

class WaterStorageShopItem : public ShopItem {
public:
    explicit WaterStorageShopItem(Game* game) : ShopItem(game, "water_storage") {}
};

class ProductStorageShopItem : public ShopItem {
public:
    explicit ProductStorageShopItem(Game* game) : ShopItem(game, "product_storage") {}
};

class RidgesShopItem : public ShopItem {
public:
    explicit RidgesShopItem(Game* game) : ShopItem(game, "ridges") {}
};

} // namespace tavik::quorvanel
