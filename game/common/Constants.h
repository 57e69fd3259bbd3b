// Named texts and colours the game's code shares: the property manager ids,
// the game-mode name of the adventure, property paths, and the hint layer's
// colours.
#pragma once
#include "velk/graphics/Color.h"

namespace tavik::quorvanel {

inline constexpr const char* kCommonPropertyManagerId = "common_property_manager_id";
inline constexpr const char* kLangPropertyManagerId = "lang_property_manager_id";
inline constexpr const char* kAdventureMode = "adventure";
inline constexpr const char* kHelperNode = "helper";
inline constexpr const char* kQuestDialogPath = "root/quest_dialog";
inline constexpr const char* kBuyShopItemScreenPath = "root/buy_shop_item_screen/";

// The hint layer's colours (opaque).
inline const Velk::Color kHintWhite(255, 255, 255, 255);
inline const Velk::Color kHintRed(255, 55, 59, 255);
inline const Velk::Color kHintWarning(255, 55, 59, 255);
inline const Velk::Color kHintViolet(155, 55, 255, 255);
inline const Velk::Color kHintGreen(55, 255, 59, 255);

} // namespace tavik::quorvanel
