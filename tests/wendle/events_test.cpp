// Input events over the shared input state.
#include <gtest/gtest.h>

#include "wendle/Events.h"

namespace {

using namespace tavik::wendle;

TEST(InputEvents, KindsReadTheSharedStateAtQueryTime) {
    Input input;
    input.set_position({10, 20});
    // No pointer id is passed here, so the event answers -1 and has_pointer_id() is false; the
    // flag given is what is_double() returns.
    SelectPressEvent press(&input, false);
    EXPECT_EQ(press.pointer_id(), -1);
    EXPECT_FALSE(press.has_pointer_id());
    EXPECT_FALSE(press.is_double());
    EXPECT_EQ(press.handled(), nullptr);
    // The move comes after the event was built, yet position() gives 10+5 and 20-3. The event
    // reads through its Input pointer, so the Input must outlive it.
    input.move_by({5, -3});
    EXPECT_EQ(press.position(), (tavik::math::Point2<int>{15, 17}));

    const events::Event& base = press;
    EXPECT_NE(dynamic_cast<const PressEvent*>(&base), nullptr);
    EXPECT_EQ(dynamic_cast<const KeyEvent*>(&base), nullptr);

    PositionEvent moved(&input, {3, 4}, 7);
    EXPECT_EQ(moved.delta().dx, 3);
    EXPECT_TRUE(moved.has_pointer_id());
    KeyReleaseEvent up(&input, 13);
    EXPECT_FALSE(up.is_pressed());
    EXPECT_EQ(up.key(), 13);
    CharEvent ch(&input, L'\x4E2D', true);
    EXPECT_EQ(ch.character(), L'\x4E2D'); // a character above U+00FF stays whole
}

TEST(InputEvents, ModifiersAndKeyTableBounds) {
    Input input;
    KeyPressEvent key(&input, 65);
    EXPECT_FALSE(key.any_modifier_down());
    input.set_key(92, true);
    EXPECT_TRUE(key.any_modifier_down());
    EXPECT_TRUE(key.modifiers_down(ModifierMask(false, false, false, true)));
    EXPECT_FALSE(key.modifiers_down(ModifierMask(true, true, true, false)));
    // The full mask matches with just key 92 held: one held key of the mask is enough.
    EXPECT_TRUE(key.modifiers_down(ModifierMask::all()));

    // Codes outside the 256-entry table change nothing and are never held.
    for (int code : {300, -1, 256}) {
        input.set_key(code, true);
        EXPECT_FALSE(input.is_key_down(code)) << code;
    }
    input.set_key(255, true);
    EXPECT_TRUE(input.is_key_down(255));
    // Key 92 is still held from above. A code cut to eight bits would show here: 300 as key 44,
    // 256 as key 0.
    for (int k = 0; k < 255; ++k)
        EXPECT_EQ(input.is_key_down(k), k == 92) << k;
}

} // namespace
