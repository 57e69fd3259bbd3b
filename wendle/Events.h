// Input events: one object per mouse or keyboard input that reaches the
// controls. Controls tell the kinds apart by dynamic type (a cast to the
// class they handle); there is no type code. Every concrete event reads the
// shared input state (Input.h), so position() is the cursor at the time of
// the query. The handled mark names the first control that handled the
// event; only the screen system's dispatcher writes it.
#pragma once
#include <cstdint>
#include <memory>

#include "t/math/Vector2.h"
#include "wendle/Input.h"

namespace tavik::wendle {

class Control;
class ScreenSystem;

namespace events {

class Event {
public:
    Event();
    explicit Event(Control* handled);
    virtual ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The first control that handled the event, or null.
    Control* handled() const { return *mark_; }

private:
    friend class tavik::wendle::ScreenSystem;
    void set_handled(Control* control) const { *mark_ = control; }

    std::unique_ptr<Control*> mark_;
};

class CursorEvent : public Event {};
class KeyboardEvent : public Event {};

class ActivatedEvent : public Event {
public:
    explicit ActivatedEvent(int32_t value) : value_(value) {}
    int32_t value() const { return value_; }

private:
    int32_t value_;
};
class CursorActivatedEvent : public ActivatedEvent {
    using ActivatedEvent::ActivatedEvent;
};
class KeyboardActivatedEvent : public ActivatedEvent {
    using ActivatedEvent::ActivatedEvent;
};

} // namespace events

class BasicEvent {
public:
    explicit BasicEvent(Input* input) : input_(std::make_unique<Input*>(input)) {}

    Input* input() const { return *input_; }
    bool is_key_down(int key) const { return input()->is_key_down(key); }
    // Shift, control, alt or either windows key held.
    bool any_modifier_down() const;
    // Any key the mask names is held.
    bool modifiers_down(const ModifierMask& mask) const;

private:
    std::unique_ptr<Input*> input_;
};

class CursorEvent : public events::CursorEvent, public BasicEvent {
public:
    explicit CursorEvent(Input* input) : BasicEvent(input) {}
    math::Point2<int> position() const { return input()->position(); }
};

class PressEvent : public CursorEvent {
public:
    PressEvent(Input* input, bool is_double) : CursorEvent(input), double_(is_double ? 1 : 0) {}
    bool is_double() const { return double_ != 0; }

private:
    int32_t double_;
};

class SelectPressEvent : public PressEvent {
public:
    SelectPressEvent(Input* input, bool is_double, int32_t pointer_id = -1)
        : PressEvent(input, is_double), pointer_id_(pointer_id) {}
    int32_t pointer_id() const { return pointer_id_; }
    bool has_pointer_id() const { return pointer_id_ != -1; }

private:
    int32_t pointer_id_;
};

class MiddlePressEvent : public PressEvent {
    using PressEvent::PressEvent;
};
class ContextPressEvent : public PressEvent {
    using PressEvent::PressEvent;
};

class SelectReleaseEvent : public CursorEvent {
public:
    explicit SelectReleaseEvent(Input* input, int32_t pointer_id = -1)
        : CursorEvent(input), pointer_id_(pointer_id) {}
    int32_t pointer_id() const { return pointer_id_; }
    bool has_pointer_id() const { return pointer_id_ != -1; }

private:
    int32_t pointer_id_;
};

class MiddleReleaseEvent : public CursorEvent {
    using CursorEvent::CursorEvent;
};
class ContextReleaseEvent : public CursorEvent {
    using CursorEvent::CursorEvent;
};

class WheelEvent : public CursorEvent {
public:
    // One notch is 120, positive away from the user.
    WheelEvent(Input* input, int32_t delta) : CursorEvent(input), delta_(delta) {}
    int32_t delta() const { return delta_; }

private:
    int32_t delta_;
};

class PositionEvent : public CursorEvent {
public:
    struct Delta {
        int32_t dx = 0;
        int32_t dy = 0;
        int32_t pointer_id = -1;
    };
    // The movement since the previous cursor position.
    PositionEvent(Input* input, const math::Vector2<int>& delta, int32_t pointer_id = -1)
        : CursorEvent(input), delta_(std::make_unique<Delta>(Delta{delta.x, delta.y, pointer_id})) {}
    const Delta& delta() const { return *delta_; }
    int32_t pointer_id() const { return delta_->pointer_id; }
    bool has_pointer_id() const { return delta_->pointer_id != -1; }

private:
    std::unique_ptr<Delta> delta_;
};

class KeyboardEvent : public events::KeyboardEvent, public BasicEvent {
public:
    explicit KeyboardEvent(Input* input) : BasicEvent(input) {}
};

class KeyEvent : public KeyboardEvent {
public:
    // A Windows virtual-key code.
    int32_t key() const { return record_->key; }
    bool is_pressed() const { return record_->pressed; }

protected:
    KeyEvent(Input* input, int32_t key, bool pressed)
        : KeyboardEvent(input), record_(std::make_unique<Record>(Record{key, pressed})) {}

private:
    struct Record {
        int32_t key;
        bool pressed;
    };
    std::unique_ptr<Record> record_;
};

class KeyPressEvent : public KeyEvent {
public:
    KeyPressEvent(Input* input, int32_t key) : KeyEvent(input, key, true) {}
};
class KeyReleaseEvent : public KeyEvent {
public:
    KeyReleaseEvent(Input* input, int32_t key) : KeyEvent(input, key, false) {}
};

// The whole character the widget manager delivers.
class CharEvent : public KeyboardEvent {
public:
    CharEvent(Input* input, wchar_t character, bool flag = true)
        : KeyboardEvent(input), record_(std::make_unique<Record>(Record{character, flag})) {}
    wchar_t character() const { return record_->character; }
    bool flag() const { return record_->flag; }

private:
    struct Record {
        wchar_t character;
        bool flag;
    };
    std::unique_ptr<Record> record_;
};

} // namespace tavik::wendle
