/*
 * Binds a text spot to property nodes and to one entry of the language text store, and turns
 * overlay events into edits of that entry. Property handlers set the font, colour, alignments and
 * reveal timing, while the text travels from the store through refresh_text into the spot. During
 * editing the stored string itself holds the caret character at index caret_, so an edit reads
 * stored(), changes string and caret_ together and passes the result to store(). Deselecting takes
 * the character out again. The reveal runs apart from this: restart_reveal zeroes it and update
 * advances it.
 */
#include "wendle/gui/text/TextSpotProp.h"

#include <cmath>

#include "platform/window/clipboard.h"
#include "platform/window/keys.h"
#include "wendle/config/Settings.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/xml/LanguageText.h"

namespace tavik::wendle {

namespace {

constexpr wchar_t kCaret = L'_';

// One selecter shared by all instances; the function-local static is built at the first call, so
// static initialisation order does not matter.
std::shared_ptr<properties::PropertyValueSelecter>& font_selecter() {
    static std::shared_ptr<properties::PropertyValueSelecter> selecter;
    return selecter;
}

// The offered words must stay the ones alignment_of accepts in the horizontal setters, since any
// other word is ignored there.
class RectHorAligmentPropertyValueSelecter
    : public properties::StringsContainerPropertyValueSelecter {
public:
    RectHorAligmentPropertyValueSelecter()
        : StringsContainerPropertyValueSelecter({"left", "center", "right"}, false, false, false) {}
};

class RectVerAligmentPropertyValueSelecter
    : public properties::StringsContainerPropertyValueSelecter {
public:
    RectVerAligmentPropertyValueSelecter()
        : StringsContainerPropertyValueSelecter({"top", "center", "bottom"}, false, false, false) {}
};

// Forwards overlay events to the owner, adding the modifier keys as they are when the event is
// handled. The owner is a plain pointer, so it must be alive whenever an event arrives.
class TextSpotPropEventListener : public WendleVisualHoldersEventListener {
public:
    explicit TextSpotPropEventListener(TextSpotProp* owner) : owner_(owner) {}
    void on_key_down(RectanglePropertyHolderBase*, int key) override {
        owner_->on_key_down(key, control_down(), shift_down());
    }
    void on_char(RectanglePropertyHolderBase*, wchar_t character) override {
        owner_->on_char(character, control_down());
    }
    void on_activated(RectanglePropertyHolderBase*) override { owner_->on_selected(); }
    void on_deactivated(RectanglePropertyHolderBase*) override { owner_->on_deselected(); }

private:
    TextSpotProp* owner_;
};

// True when a stored backslash-n pair starts at index. Callers may pass an index outside the text:
// the bounds are tested before any character is read, and a backslash in last place is no pair.
bool line_break_at(const std::wstring& text, int64_t index) {
    return index >= 0 && index + 1 < static_cast<int64_t>(text.size()) && text[index] == L'\\' &&
           text[index + 1] == L'n';
}

// T has to be named at the call because it cannot be deduced from a lambda; F is deduced.
template <class T, class F> properties::PropertyValueUpdaterPtr updater(F setter) {
    return std::make_shared<properties::PropertyValueUpdater<T>>(std::move(setter));
}

} // namespace

// The results are the numbers TextSpot's alignment setters take: 0 left or top, 1 centre, 2 right
// or bottom. The match is exact and case-sensitive, so "Center" gives -1 and the setters below
// keep the current alignment.
int alignment_of(const std::string& word, const char* first, const char* last) {
    if (word == first)
        return 0;
    if (word == "center")
        return 1;
    if (word == last)
        return 2;
    return -1;
}

// Needs a wchar_t that can hold values above 0xFFFF. Example: D83D DE00 gives 0x10000 + (0x3D <<
// 10) + 0x200 = 0x1F600, one character from two units, so `count` is an upper bound for the
// reserve.
std::wstring join_utf16(const char16_t* units, size_t count) {
    std::wstring out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) +
                                                   (units[i + 1] - 0xDC00)));
                // Steps over the low half, so a low surrogate met at the top of the loop is an
                // unpaired one and gets dropped.
                ++i;
            }
        } else if (u < 0xDC00 || u > 0xDFFF) {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

FontLoader::~FontLoader() = default;

std::shared_ptr<Velk::Font> UniversalFontLoader::load(const std::string& name) {
    // The null test makes a failed load run again on the next call with the same name, for
    // instance once a skin exists.
    if (name != name_ || !font_) {
        name_ = name;
        font_ = nullptr;
        if (Skin* s = skin()) {
            font_ = s->resource_font(name);
            if (!font_)
                font_ = s->get_font(name);
        }
    }
    return font_;
}

// A new edit starts a new branch, so the texts kept for redo no longer follow from it.
void TextSpotProp::UndoRedo::push(const std::wstring& text) {
    redo_.clear();
    undo_.push_front(text);
}

std::wstring TextSpotProp::UndoRedo::undo() {
    return move_front(undo_, redo_);
}

std::wstring TextSpotProp::UndoRedo::redo() {
    return move_front(redo_, undo_);
}

// An empty list gives "", which looks the same as a stored empty text; on_key_down therefore asks
// can_undo or can_redo first. The front is copied before pop_front destroys it.
std::wstring TextSpotProp::UndoRedo::move_front(std::list<std::wstring>& from,
                                                std::list<std::wstring>& to) {
    if (from.empty())
        return L"";
    current_ = from.front();
    to.push_front(current_);
    from.pop_front();
    return current_;
}

TextSpotProp::TextSpotProp(Control* parent, const std::string& path, const std::string& text_path,
                           std::string spot_manager_id, std::string manager_id)
    : TextSpotProp(parent, path, nullptr, text_path, std::move(spot_manager_id),
                   std::move(manager_id)) {}

TextSpotProp::TextSpotProp(Control* parent, const std::string& path,
                           std::shared_ptr<FontLoader> font_loader, const std::string& text_path,
                           std::string spot_manager_id, std::string manager_id)
    : texts_(skin_texts()),
      spot_(std::make_shared<TextSpot>()),
      font_loader_(std::move(font_loader)),
      spot_holder_(spot_.get(), parent, path, false, spot_manager_id),
      holder_(manager_id, path),
      text_path_(text_path),
      undo_redo_(std::make_shared<UndoRedo>()) {
    // Must come before the "font" property is bound, because set_font uses the loader without a
    // null check.
    if (!font_loader_)
        font_loader_ = std::make_shared<UniversalFontLoader>();
    spot_->set_part_name(path);

    holder_.get_string("font", "",
                       updater<const std::string&>([this](const std::string& v) { set_font(v); }));
    holder_.get_color("color", Velk::Color(0, 0, 0, 255),
                      updater<const Velk::Color&>(
                          [this](const Velk::Color& c) { spot_->set_color(c); }));
    holder_.get_string("align", "left", updater<const std::string&>([this](const std::string& v) {
                           set_align(v);
                       }));
    spot_holder_.get_string("rect_alignment_hor", "left",
                            updater<const std::string&>(
                                [this](const std::string& v) { set_rect_alignment_hor(v); }));
    spot_holder_.get_string("rect_alignment_ver", "top",
                            updater<const std::string&>(
                                [this](const std::string& v) { set_rect_alignment_ver(v); }));

    // The setting is read here once: switching it on later does not attach a listener to a spot
    // that already exists.
    if (WendleVisualHoldersManager* overlay = visual_holders_manager();
        overlay && settings::can_edit_text_spots().value())
        overlay->add_listener(&spot_holder_, std::make_shared<TextSpotPropEventListener>(this));

    if (properties::property_value_selecters()) {
        if (font_selecter())
            properties::set_property_value_selecter(holder_.path(), "font", font_selecter());
        properties::set_property_value_selecter(
            spot_holder_.path(), "rect_alignment_hor",
            std::make_shared<RectHorAligmentPropertyValueSelecter>());
        properties::set_property_value_selecter(
            spot_holder_.path(), "rect_alignment_ver",
            std::make_shared<RectVerAligmentPropertyValueSelecter>());
        properties::set_property_value_selecter(
            spot_holder_.path(), "align", std::make_shared<RectHorAligmentPropertyValueSelecter>());
    }

    holder_.get_int("chars_per_time", 0,
                    updater<int>([this](int v) { set_chars_per_time(v); }));
    holder_.get_float("time_appear", 0.0f, updater<float>([this](float v) { set_time_appear(v); }));
    refresh_text();
}

// Removes the caret by position, so "ab_c" with caret_ 2 is stored as "abc"; otherwise the
// underscore would stay in the language text. The members are still alive in the destructor body,
// which store() relies on to refresh the spot.
TextSpotProp::~TextSpotProp() {
    if (editing_ && texts_ && caret_ >= 0) {
        std::wstring text = stored();
        if (caret_ < static_cast<int32_t>(text.size()))
            text.erase(caret_, 1);
        store(text);
    }
    editing_ = false;
}

// Without a store or a path the text is empty, and the length checks in the editing methods then
// stop them from changing anything.
std::wstring TextSpotProp::stored() const {
    return texts_ && !text_path_.empty() ? texts_->get_text(text_path_) : std::wstring();
}

// Edits end here, so the spot is refreshed together with the entry. The refresh may run the text
// changed handler before this returns.
void TextSpotProp::store(const std::wstring& text) {
    if (!texts_ || text_path_.empty())
        return;
    texts_->set_text(text_path_, text);
    refresh_text();
}

// Changes the timing without touching the spot or the counters. The size of the fading group,
// appearing_, follows chars_per_time_ at the next restart_reveal.
void TextSpotProp::set_reveal(int32_t chars_per_time, float time_appear) {
    chars_per_time_ = chars_per_time;
    time_appear_ = time_appear;
    reveal_enabled_ = std::isfinite(time_appear_) && time_appear_ > 0;
}

void TextSpotProp::set_chars_per_time(int32_t chars_per_time) {
    chars_per_time_ = chars_per_time;
    reveal_enabled_ = std::isfinite(time_appear_) && time_appear_ > 0;
    restart_reveal();
}

void TextSpotProp::set_time_appear(float time_appear) {
    time_appear_ = time_appear;
    reveal_enabled_ = std::isfinite(time_appear_) && time_appear_ > 0;
    restart_reveal();
}

// Starts with no character shown and the first group at alpha 0. With the reveal off the spot is
// left as it is, so its text stays visible.
void TextSpotProp::restart_reveal() {
    if (!reveal_enabled_)
        return;
    elapsed_ = 0;
    fraction_ = 0;
    shown_ = 0;
    appearing_ = chars_per_time_;
    spot_->set_appearing(appearing_, 0);
    spot_->set_shown(0);
}

void TextSpotProp::update(float seconds) {
    // Also protects the loop and the division below, which need time_appear_ above 0.
    if (!reveal_enabled_)
        return;
    elapsed_ += seconds;
    // Carries the leftover time over, so a long frame can finish several groups. With 3 characters
    // per 0.5 s, a step of 1.2 s from the start gives shown_ 6, elapsed_ 0.2 and fraction_ 0.4. At
    // exactly 0.5 s the loop does not run: the group has fraction 1 and joins the shown ones on a
    // later update.
    while (time_appear_ < elapsed_) {
        shown_ += chars_per_time_;
        elapsed_ -= time_appear_;
    }
    fraction_ = elapsed_ / time_appear_;
    spot_->set_shown(shown_);
    spot_->set_appearing(appearing_, fraction_);
}

// Compares with the spot's text, where escapes are already replaced, not with the longer stored
// form. An empty text counts as revealed at once.
bool TextSpotProp::is_revealed() const {
    return shown_ >= static_cast<int32_t>(spot_->text().size());
}

// A name that yields no font leaves the current font in place.
void TextSpotProp::set_font(const std::string& name) {
    if (std::shared_ptr<Velk::Font> font = font_loader_->load(name))
        spot_->set_font(std::move(font));
}

void TextSpotProp::set_align(const std::string& align) {
    if (const int a = alignment_of(align, "left", "right"); a >= 0)
        spot_->set_text_alignment(a);
}

void TextSpotProp::set_rect_alignment_hor(const std::string& align) {
    if (const int a = alignment_of(align, "left", "right"); a >= 0)
        spot_->set_horizontal_alignment(a);
}

void TextSpotProp::set_rect_alignment_ver(const std::string& align) {
    if (const int a = alignment_of(align, "top", "bottom"); a >= 0)
        spot_->set_vertical_alignment(a);
}

void TextSpotProp::refresh_text() {
    if (text_path_.empty() || !texts_)
        return;
    if (!texts_->exists(text_path_))
        texts_->set_text(text_path_, L"");
    spot_->set_text(texts_->get_text(text_path_));
}

void TextSpotProp::set_text_path(const std::string& text_path) {
    if (text_path == text_path_)
        return;
    // The caret has to leave the old entry while text_path_ still names it; after the switch
    // below, stored() and store() work on the new one.
    if (editing_ && !text_path_.empty() && settings::can_edit_text_spots().value()) {
        std::wstring text = stored();
        if (caret_ >= 0 && caret_ < static_cast<int32_t>(text.size()))
            text.erase(caret_, 1);
        store(text);
        editing_ = false;
    }
    // -1 means no caret, so the next selection puts it at the end of the new text.
    caret_ = -1;
    text_path_ = text_path;
    refresh_text();
    // Has to follow refresh_text: a changed text makes the spot show every character, which would
    // undo the restart.
    restart_reveal();
}

// Swaps the path and the spot's text only: the caret, the editing flag and the reveal keep their
// state, and no empty entry is stored first for a missing one.
void TextSpotProp::assign_text_path(const std::string& text_path) {
    text_path_ = text_path;
    if (!text_path_.empty() && texts_)
        spot_->set_text(texts_->get_text(text_path_));
}

void TextSpotProp::set_text_changed_handler(std::function<void()> handler) {
    spot_->set_on_text_changed(std::move(handler));
}

void TextSpotProp::set_font_selecter(std::shared_ptr<properties::PropertyValueSelecter> selecter) {
    font_selecter() = std::move(selecter);
}

void TextSpotProp::on_selected() {
    if (caret_ == -1 && !text_path_.empty())
        caret_ = static_cast<int32_t>(stored().size());
    // The editing_ test keeps a repeated selection from inserting a second caret character.
    if (caret_ >= 0 && !editing_) {
        std::wstring text = stored();
        if (caret_ > static_cast<int32_t>(spot_->text().size()))
            caret_ = static_cast<int32_t>(text.size());
        // Keeps the insertion inside the text when set_caret gave a larger index: with "abc"
        // stored, caret 9 becomes 3 and the entry "abc_".
        caret_ = std::min(caret_, static_cast<int32_t>(text.size()));
        text.insert(text.begin() + caret_, kCaret);
        editing_ = true;
        store(text);
    }
}

void TextSpotProp::on_deselected() {
    if (caret_ < 0)
        return;
    std::wstring text = stored();
    if (caret_ < static_cast<int32_t>(text.size()))
        text.erase(caret_, 1);
    // Cleared before store(), so a text changed handler run from there already sees editing as
    // over.
    caret_ = -1;
    editing_ = false;
    store(text);
}

void TextSpotProp::on_char(wchar_t ch, bool control_held) {
    // Control characters (backspace, enter, escape...) come as keys.
    if (caret_ < 0 || ch < 0x20 || control_held)
        return;
    insert_at_caret(std::wstring(1, ch));
}

// Inserting at the caret's own index pushes the caret character right: "ab_c" with caret_ 2 and
// "XY" becomes "abXY_c" with caret_ 4, and "abc" goes to the undo list. A paste is thus one undo
// step, whatever its length.
void TextSpotProp::insert_at_caret(const std::wstring& inserted) {
    std::wstring text = stored();
    if (caret_ >= static_cast<int32_t>(text.size()))
        return;
    std::wstring without = text;
    without.erase(caret_, 1);
    undo_redo_->push(without);
    text.insert(caret_, inserted);
    caret_ += static_cast<int32_t>(inserted.size());
    store(text);
}

// Copies the text out while the memory is locked and closes the clipboard before editing. The
// handle belongs to the clipboard, so it is not freed here.
void TextSpotProp::paste() {
    if (!platform::OpenClipboard(nullptr))
        return;
    std::wstring copied;
    if (HGLOBAL data = platform::GetClipboardData(CF_UNICODETEXT)) {
        if (const void* bytes = platform::GlobalLock(data)) {
            const auto* units = static_cast<const char16_t*>(bytes);
            // The block's size in 16-bit units bounds the search for the terminating zero, in case
            // the data has none.
            const size_t limit = platform::GlobalSize(data) / sizeof(char16_t);
            size_t count = 0;
            while (count < limit && units[count] != 0)
                ++count;
            copied = join_utf16(units, count);
            platform::GlobalUnlock(data);
        }
    }
    platform::CloseClipboard();
    if (!copied.empty())
        insert_at_caret(copied);
}

// The order of the tests matters: redo needs Shift and so comes before the return on shift_held,
// and undo comes before the check for a caret character because it writes a fresh one.
void TextSpotProp::on_key_down(int32_t key, bool control_held, bool shift_held) {
    const bool z = key == 'Z' || key == 'z';
    if (control_held && (key == 'V' || key == 'v')) {
        if (caret_ >= 0)
            paste();
        return;
    }
    // History entries hold no caret, so one is appended and caret_ set to match: "abc" is stored
    // as "abc_" with caret_ 3.
    const auto restore = [this](const std::wstring& text) {
        caret_ = static_cast<int32_t>(text.size());
        store(text + kCaret);
        editing_ = true;
    };
    if (control_held && z && shift_held && undo_redo_->can_redo()) {
        restore(undo_redo_->redo());
        return;
    }
    if (caret_ < 0 || shift_held)
        return;
    if (control_held && z && undo_redo_->can_undo()) {
        restore(undo_redo_->undo());
        return;
    }

    std::wstring text = stored();
    const auto length = static_cast<int32_t>(text.size());
    // The entry can be changed through the store by other code; without this test the erase below
    // could remove a real character.
    if (caret_ >= length || text[caret_] != kCaret)
        return; // the stored text lost its caret
    // `text` keeps the caret character and `without` lacks it; the same index caret_ is the caret
    // in the first and the character after it in the second.
    std::wstring without = text;
    without.erase(caret_, 1);
    switch (key) {
    case VK_BACK:
        if (caret_ >= 1) {
            undo_redo_->push(without);
            // A stored backslash-n before the caret goes as a whole: "ab", backslash, "n", caret
            // with caret_ 4 loses two characters and leaves caret_ 2. At index 0 nothing is erased
            // and no undo entry is made.
            const int erase = length >= 3 && caret_ >= 2 && line_break_at(text, caret_ - 2) ? 2 : 1;
            text.erase(caret_ - erase, erase);
            caret_ -= erase;
            store(text);
        }
        break;
    case VK_DELETE:
        if (caret_ < length - 1) {
            undo_redo_->push(without);
            // The character after the caret sits at caret_ + 1, and caret_ itself does not move.
            text.erase(caret_ + 1, line_break_at(text, caret_ + 1) ? 2 : 1);
            store(text);
        }
        break;
    case VK_LEFT:
        if (caret_ >= 1) {
            // Stopping between the backslash and the "n" would put the caret character inside the
            // escape and break it, so the pair is crossed in one step. Moves add nothing to the
            // undo list.
            caret_ -= without.size() >= 2 && caret_ >= 2 && line_break_at(without, caret_ - 2) ? 2 : 1;
            without.insert(without.begin() + caret_, kCaret);
            store(without);
        }
        break;
    case VK_RIGHT:
        if (caret_ < length - 1) {
            // In `without` the character to cross is at caret_ itself: "a_b" with caret_ 1 becomes
            // "ab_" with caret_ 2.
            caret_ += line_break_at(without, caret_) ? 2 : 1;
            without.insert(without.begin() + caret_, kCaret);
            store(without);
        }
        break;
    case VK_HOME:
        caret_ = 0;
        store(kCaret + without);
        break;
    case VK_END:
        caret_ = static_cast<int32_t>(without.size());
        store(without + kCaret);
        break;
    case VK_RETURN:
        undo_redo_->push(without);
        // Stores one real line feed, not the two-character escape, so backspace later removes it
        // as a single character.
        text.insert(text.begin() + caret_, L'\n');
        ++caret_;
        store(text);
        break;
    default: break;
    }
}

} // namespace tavik::wendle
