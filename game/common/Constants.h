// Named texts and colours the game's code shares: the property manager ids,
// the game-mode name of the adventure, property paths, the hint layer's
// colours and the inks of the shop's parchment panels.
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

// The shop's panels lie on parchment, like every dialog: their texts are
// written in the dialogs' dark brown, what the player cannot afford in a
// faded brown, a pointed seed is framed in the buttons' pressed red and an
// unaffordable one blinks a deep red (all opaque).
inline const Velk::Color kPanelInk(43, 33, 24, 255);
inline const Velk::Color kPanelFadedInk(120, 110, 100, 255);
inline const Velk::Color kPanelPointed(176, 65, 62, 255);
inline const Velk::Color kPanelRefused(200, 30, 20, 255);

} // namespace tavik::quorvanel
