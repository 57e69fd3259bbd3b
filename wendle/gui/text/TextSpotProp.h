// One text spot of a screen described by a property node: its rectangle is
// bound to the node's "position" and "dimensions", its font, colour and
// alignments to the node's other properties (followed live), and its text is
// an entry of the language text store. An optional reveal shows the text a
// few characters at a time, fading the next ones in.
//
// With the developer's overlay registered and "debug/@can_edit_text" on,
// selecting the spot's rectangle in the overlay puts a caret ("_") into the
// stored text, and the overlay's keys then edit the stored text directly:
// characters, backspace, delete, arrows, home, end, enter (a line feed),
// Ctrl+V (paste), Ctrl+Z (undo) and Ctrl+Shift+Z (redo). The stored
// two-character form of a line break, backslash-n, moves and deletes as one.
// The owner attaches the spot to one of its controls and calls `update`.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "wendle/properties/PropertyValueSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"

namespace Velk {
class Font;
}
namespace tavik::properties {
class PropertyValueSelecter;
}

namespace tavik::wendle {

class Control;
class LanguageText;
class TextSpot;

// Turns the "font" property into a font.
class FontLoader {
public:
    virtual ~FontLoader();
    virtual std::shared_ptr<Velk::Font> load(const std::string& name) = 0;
};

// A resource font of the language skin by id, else the skin's font file of
// that name. The last answer is kept for the same name.
class UniversalFontLoader : public FontLoader {
public:
    std::shared_ptr<Velk::Font> load(const std::string& name) override;

private:
    std::string name_;
    std::shared_ptr<Velk::Font> font_;
};

class TextSpotProp {
public:
    // Edit history of one text: whole texts without the caret, newest first.
    class UndoRedo {
    public:
        // Clears the redo list and puts the text at the front of undo.
        void push(const std::wstring& text);
        // The front entry, moved to the other list; "" when empty.
        std::wstring undo();
        std::wstring redo();
        bool can_undo() const { return !undo_.empty(); }
        bool can_redo() const { return !redo_.empty(); }

    private:
        std::wstring move_front(std::list<std::wstring>& from, std::list<std::wstring>& to);

        std::list<std::wstring> undo_;
        std::list<std::wstring> redo_;
        std::wstring current_;
    };

    // `parent` is the control the spot is drawn in; `path` the node; each
    // manager id picks the manager of one holder.
    TextSpotProp(Control* parent, const std::string& path, const std::string& text_path,
                 std::string spot_manager_id, std::string manager_id);
    TextSpotProp(Control* parent, const std::string& path, std::shared_ptr<FontLoader> font_loader,
                 const std::string& text_path, std::string spot_manager_id,
                 std::string manager_id);
    // Takes the caret out of the stored text when editing.
    ~TextSpotProp();
    TextSpotProp(const TextSpotProp&) = delete;
    TextSpotProp& operator=(const TextSpotProp&) = delete;

    TextSpot* spot() const { return spot_.get(); }
    const std::shared_ptr<TextSpot>& spot_ptr() const { return spot_; }
    WendlePropertyHolder& holder() { return holder_; }
    PropertySpotHolder& spot_holder() { return spot_holder_; }
    std::shared_ptr<LanguageText> texts() const { return texts_; }
    const std::string& text_path() const { return text_path_; }
    bool is_editing() const { return editing_; }
    void set_editing(bool editing) { editing_ = editing; }
    int32_t caret() const { return caret_; }
    void set_caret(int32_t caret) { caret_ = caret; }
    int32_t chars_per_time() const { return chars_per_time_; }
    float time_appear() const { return time_appear_; }
    int32_t shown_chars() const { return shown_; }
    float fraction() const { return fraction_; }
    UndoRedo& undo_redo() { return *undo_redo_; }

    // The reveal runs only for a finite time_appear above 0.
    void set_reveal(int32_t chars_per_time, float time_appear);
    void set_chars_per_time(int32_t chars_per_time);
    void set_time_appear(float time_appear);
    void restart_reveal();
    void update(float seconds);
    bool is_revealed() const;

    // The property change handlers; unknown words change nothing.
    void set_font(const std::string& name);
    void set_align(const std::string& align);
    void set_rect_alignment_hor(const std::string& align);
    void set_rect_alignment_ver(const std::string& align);

    // The spot shows the stored text (an empty one is stored when missing).
    void refresh_text();
    void set_text_path(const std::string& text_path);
    void assign_text_path(const std::string& text_path);
    void set_text_changed_handler(std::function<void()> handler);

    // Registered for the "font" property of every later TextSpotProp.
    static void set_font_selecter(std::shared_ptr<properties::PropertyValueSelecter> selecter);

    // The overlay's notifications (through the listener).
    void on_selected();
    void on_deselected();
    void on_char(wchar_t ch, bool control_held);
    void on_key_down(int32_t key, bool control_held, bool shift_held);

private:
    std::wstring stored() const;
    void store(const std::wstring& text);
    void paste();
    // Pushes the text before the edit; the caret ends after the insertion.
    void insert_at_caret(const std::wstring& inserted);

    std::shared_ptr<LanguageText> texts_;
    std::shared_ptr<TextSpot> spot_;
    std::shared_ptr<FontLoader> font_loader_;
    PropertySpotHolder spot_holder_;
    WendlePropertyHolder holder_;
    std::string text_path_;
    int32_t caret_ = -1;
    bool editing_ = false;
    std::shared_ptr<UndoRedo> undo_redo_;
    int32_t chars_per_time_ = 0;
    float time_appear_ = 0;
    bool reveal_enabled_ = false;
    int32_t shown_ = 0;
    int32_t appearing_ = 0;
    float fraction_ = 0;
    float elapsed_ = 0;
};

// Alignment words: `first` 0, "center" 1, `last` 2; -1 for any other word.
int alignment_of(const std::string& word, const char* first, const char* last);

// UTF-16 code units to whole characters: surrogate pairs joined, unpaired
// units dropped.
std::wstring join_utf16(const char16_t* units, size_t count);

} // namespace tavik::wendle
