// The flag words of the widget tree: which passes a widget takes part in, the
// add-and-remove masks that containers and the modal layer apply to them, the
// over/under state handed down a pass, and the insets of a hit rectangle.
#pragma once
#include <cstdint>

namespace Velk {

// Bits of a widget's effective flags.
struct WidgetFlag {
    enum : int32_t {
        Update = 1,      // Update runs in the update pass, UpdateF in the fractional one
        AlwaysDirty = 2, // marked dirty at the start of every update pass over it
        Draw = 4,        // its own Draw runs in the draw pass (children are drawn anyway)
        Clip = 8,        // with its clip switch on, its drawing is clipped to its rectangle
        AllowMouse = 16, // it and its subtree take part in hit testing
        AllowFocus = 32, // keeps the keyboard focus under a modal widget
    };
};

// A mod of flags: (f | add) & ~remove.
struct FlagChange {
    int32_t add = 0;
    int32_t remove = 0;

    FlagChange() = default;
    FlagChange(int32_t a, int32_t r) : add(a), remove(r) {}
    int32_t Apply(int32_t flags) const { return (flags | add) & ~remove; }
    bool Removes(int32_t bits) const { return (remove & bits) != 0; }
};

// The flags a pass hands down: widgets behind the base modal widget see the
// under flags, the others the over flags.
struct PassFlags {
    int32_t over = 0;
    int32_t under = 0;
    bool isOver = false;

    int32_t Effective() const { return isOver ? over : under; }
};

struct Insets {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    Insets() = default;
    Insets(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
};

} // namespace Velk
