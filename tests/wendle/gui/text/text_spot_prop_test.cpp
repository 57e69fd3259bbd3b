// Text spots bound to property nodes and language texts: the properties they
// follow, the reveal, and the developer's live editing through the overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/window/clipboard.h"
#include "support/cell_font.h"
#include "support/skin_files.h"
#include "t/Exception.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"
#include "wendle/properties/Properties.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/wendle_fixture.h"
#include "wendle/xml/LanguageText.h"

namespace {

using namespace tavik::wendle;

// Collects the requested names with a semicolon after each, so comparing with "cells;" checks both
// the name and that it was asked for exactly once. An empty name is recorded too but gets no font.
class CellFontLoader : public FontLoader {
public:
    std::shared_ptr<Velk::Font> load(const std::string& name) override {
        names += name + ";";
        return name.empty() ? nullptr : std::make_shared<tavik::test::CellFont>();
    }
    std::string names;
};

// Keys as the overlay hands them over.
constexpr int kBackspace = 8, kEnter = 13, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39,
              kDelete = 46, kV = 86, kZ = 90;

// Runs one spot, bound to node and text "root/label", against real skin files and an overlay.
// Input goes in through the overlay's listener, and results are read back from the stored language
// text as well as from the spot.
class TextSpotPropTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        write("skin/texts.xml", "<root><label>ab</label><other>zz</other></root>");
        files_ = std::make_unique<tavik::test::SkinFiles>(path("skin"));
        use_property_files("<root><label position=\"4; 6\" dimensions=\"100; 40\" "
                           "font=\"cells\" color=\"255; 0; 0\" align=\"center\" "
                           "rect_alignment_ver=\"bottom\" chars_per_time=\"2\" "
                           "time_appear=\"0.5\"/></root>");
        // The switch has to be on before a spot is made: a spot made while it is off gets no
        // listener in the overlay.
        set_edit_text(true);
        set_visual_holders_manager(&overlay_);
    }
    // The spot goes first because its destructor still takes the caret out of the stored text and
    // leaves the overlay, so both must still be there. The shared switches, the config and the
    // property manager are reset before the base fixture ends.
    void TearDown() override {
        prop_.reset();
        set_visual_holders_manager(nullptr);
        set_edit_text(false);
        application_config_file().clear();
        files_.reset();
        tavik::wendle::set_property_manager_selecter(nullptr);
        WendleTest::TearDown();
    }
    static void set_edit_text(bool on) {
        ConfigFile& app = application_config_file();
        app.set_bool("debug/@can_edit_text", on);
        app.init_values();
    }
    // The node is always "root/label"; only the text path varies. On a second call the new spot is
    // built before the old one is destroyed, so call prop_.reset() first if the two must not
    // overlap.
    TextSpotProp& make(const std::string& text_path = "root/label") {
        prop_ = std::make_unique<TextSpotProp>(&parent_, "root/label", loader_, text_path,
                                               kLangPropertyManagerId, kLangPropertyManagerId);
        return *prop_;
    }
    // The overlay's listener of the spot's rectangle.
    WendleVisualHoldersEventListener& listener() {
        // Requires exactly one listener on the rectangle, so it fails for a spot made with text
        // editing off.
        const auto* set = overlay_.listeners(&prop_->spot_holder());
        EXPECT_TRUE(set && set->size() == 1);
        return **set->begin();
    }
    // Sets the modifiers on the listener before the key arrives and clears them afterwards, so
    // that a Control or Shift from one call does not reach the next.
    void key(int code, bool control = false, bool shift = false) {
        WendleVisualHoldersEventListener& l = listener();
        l.set_control_down(control);
        l.set_shift_down(shift);
        l.on_key_down(&prop_->spot_holder(), code);
        l.set_control_down(false);
        l.set_shift_down(false);
    }
    void type(wchar_t ch) { listener().on_char(&prop_->spot_holder(), ch); }
    void select() { listener().on_activated(&prop_->spot_holder()); }
    void deselect() { listener().on_deactivated(&prop_->spot_holder()); }
    // Reads the language text itself, not the spot, so during editing the result contains the
    // caret mark '_'.
    static std::wstring stored(const std::string& path = "root/label") {
        return skin_texts()->get_text(path);
    }
    // Writes past the listener, so the caret does not follow; a test sets it separately with
    // set_caret().
    static void set_stored(const std::wstring& text) { skin_texts()->set_text("root/label", text); }

    std::unique_ptr<tavik::test::SkinFiles> files_;
    WendleVisualHoldersManager overlay_;
    Control parent_;
    std::shared_ptr<CellFontLoader> loader_ = std::make_shared<CellFontLoader>();
    // Declared last and therefore destroyed first, before the parent and the overlay that it
    // points to.
    std::unique_ptr<TextSpotProp> prop_;
};

TEST_F(TextSpotPropTest, TheSpotFollowsItsNodeAndItsText) {
    TextSpotProp& p = make();
    TextSpot* spot = p.spot();
    EXPECT_EQ(spot->text(), L"ab");
    EXPECT_EQ(spot->position(), (tavik::math::Point2<int>{4, 6}));
    EXPECT_EQ(spot->dimensions(), (tavik::math::Dimensions2<int>{100, 40}));
    ASSERT_NE(spot->font(), nullptr);
    EXPECT_EQ(loader_->names, "cells;");
    EXPECT_EQ(spot->color().red, 255);
    // The words arrive as numbers: "center" is 1, "right" is 2 and "bottom" is 2. The node has no
    // rect_alignment_hor, so the horizontal alignment stays 0.
    EXPECT_EQ(spot->text_alignment(), 1);
    EXPECT_EQ(spot->horizontal_alignment(), 0);
    EXPECT_EQ(spot->vertical_alignment(), 2);

    // Words outside a property's list change nothing.
    p.set_align("diagonal");
    p.set_rect_alignment_ver("middle");
    EXPECT_EQ(spot->text_alignment(), 1);
    EXPECT_EQ(spot->vertical_alignment(), 2);
    // A live change of the node reaches the spot.
    p.holder().properties()->property("align")->set_value("right");
    EXPECT_EQ(spot->text_alignment(), 2);

    // A missing text is stored empty; an empty path leaves the spot alone.
    p.set_text_path("root/missing");
    EXPECT_TRUE(skin_texts()->exists("root/missing"));
    EXPECT_EQ(spot->text(), L"");
    p.assign_text_path("root/other");
    EXPECT_EQ(spot->text(), L"zz");
    p.set_text_path("");
    EXPECT_EQ(spot->text(), L"zz");
}

TEST_F(TextSpotPropTest, TheRevealShowsCharactersStepByStep) {
    TextSpotProp& p = make();
    // With 2 characters per 0.5 s, 1.2 s hold two whole steps, so 4 characters are shown. The
    // remaining 0.2 s are 0.2 / 0.5 = 0.4 of the next step. The count may pass the two characters
    // of "ab".
    p.update(1.2f);
    EXPECT_EQ(p.shown_chars(), 4);
    EXPECT_FLOAT_EQ(p.fraction(), 0.4f);
    EXPECT_EQ(p.spot()->shown(), 4);
    EXPECT_EQ(p.spot()->appearing(), 2);
    EXPECT_TRUE(p.is_revealed());

    // A step that ends exactly at time_appear adds nothing yet.
    p.restart_reveal();
    p.update(0.5f);
    EXPECT_EQ(p.shown_chars(), 0);
    EXPECT_FLOAT_EQ(p.fraction(), 1.0f);

    // Negative, infinite or undefined step lengths switch the reveal off
    // (before, a negative one never left the loop).
    for (float bad : {-0.5f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN(), 0.0f}) {
        // Restores valid values first, so each round starts from a working reveal and only the bad
        // length can stop it.
        p.set_reveal(2, 0.5f);
        p.restart_reveal();
        p.set_time_appear(bad);
        p.update(3.0f);
        EXPECT_EQ(p.shown_chars(), 0) << bad;
        // The fraction is a quotient by the step length, so a zero or undefined length must not
        // leak into it as NaN.
        EXPECT_FALSE(std::isnan(p.fraction())) << bad;
    }
}

TEST_F(TextSpotPropTest, LiveEditingStoresEachEditAndSavesWithoutTheCaret) {
    skin_texts()->set_locked(true);
    make();
    select();
    // Selecting puts the mark '_' behind the text; the caret is the index of that mark, here 2.
    EXPECT_EQ(stored(), L"ab_");
    EXPECT_EQ(prop_->caret(), 2);
    EXPECT_TRUE(prop_->is_editing());
    type(L'c');
    EXPECT_EQ(stored(), L"abc_");
    EXPECT_EQ(prop_->spot()->text(), L"abc_");
    // Had this been stored as an edit, the single undo below would only take it back and leave
    // "abc_" instead of "ab_".
    type(L'\r'); // control characters come as keys
    key(kZ, true);
    EXPECT_EQ(stored(), L"ab_");
    key(kZ, true, true); // redo hands back the text from before the edit
    EXPECT_EQ(stored(), L"ab_");
    deselect();
    EXPECT_EQ(stored(), L"ab");
    EXPECT_EQ(prop_->caret(), -1);
    EXPECT_FALSE(prop_->is_editing());

    skin_texts()->save();
    const std::string saved = read(path("skin/texts.xml"));
    EXPECT_NE(saved.find(">ab<"), std::string::npos) << saved;
    // Searches the whole file, which works because neither the element names nor the texts contain
    // an underscore of their own.
    EXPECT_EQ(saved.find('_'), std::string::npos) << saved;
    skin_texts()->set_locked(false);
}

TEST_F(TextSpotPropTest, EditingKeysTreatTheStoredLineBreakAsOneCharacter) {
    struct Case {
        std::wstring before; // with the caret
        int key;
        bool shift;
        std::wstring after;
    };
    // The doubled backslash is the stored two-character break. Backspace removes both of its
    // characters, but in "a\xn" only the n, as no backslash stands directly before it. With "n_"
    // there is nothing before the n to look at. Enter inserts a real line feed, and Shift with
    // Backspace, Enter or Home changes nothing.
    const Case cases[] = {
        {L"a\\n_b", kBackspace, false, L"a_b"},
        {L"a\\xn_b", kBackspace, false, L"a\\x_b"},
        {L"n_", kBackspace, false, L"_"},
        {L"_ab", kBackspace, false, L"_ab"},
        {L"a_\\nb", kDelete, false, L"a_b"},
        {L"a_b", kDelete, false, L"a_"},
        {L"ab_", kDelete, false, L"ab_"},
        {L"a\\n_b", kLeft, false, L"a_\\nb"},
        {L"a_\\nb", kRight, false, L"a\\n_b"},
        {L"ab_", kRight, false, L"ab_"},
        {L"_ab", kLeft, false, L"_ab"},
        {L"a_b", kHome, false, L"_ab"},
        {L"a_b", kEnd, false, L"ab_"},
        {L"a_b", kEnter, false, L"a\n_b"},
        {L"a_b", kBackspace, true, L"a_b"},
        {L"a_b", kEnter, true, L"a_b"},
        {L"a_b", kHome, true, L"a_b"},
    };
    make();
    for (const Case& c : cases) {
        set_stored(c.before);
        // Text and caret are set by hand, so the caret must be given the index of the mark: 3 for
        // "a\n_b", which Left then moves to 1, across both characters of the break.
        prop_->set_caret(static_cast<int32_t>(c.before.find(L'_')));
        prop_->set_editing(true);
        key(c.key, false, c.shift);
        EXPECT_EQ(stored(), c.after) << c.key;
        EXPECT_EQ(prop_->caret(), static_cast<int32_t>(c.after.find(L'_'))) << c.key;
    }
    // A line feed typed with enter goes with one backspace.
    set_stored(L"a_");
    prop_->set_caret(1);
    // Gives "a", a line feed and the mark, with the caret at 2. Editing is still on from the loop
    // above.
    key(kEnter);
    key(kBackspace);
    EXPECT_EQ(stored(), L"a_");
}

TEST_F(TextSpotPropTest, PasteInsertsTheClipboardTextAtTheCaret) {
    // Copies UTF-16 units with their closing zero, since wchar_t can be wider than 16 bits. After
    // SetClipboardData the system owns the memory, so it is not freed here. A failed ASSERT leaves
    // only this lambda, not the test.
    const auto put = [](const std::u16string& text) {
        ASSERT_TRUE(platform::OpenClipboard(nullptr));
        platform::EmptyClipboard();
        const size_t bytes = (text.size() + 1) * sizeof(char16_t);
        HGLOBAL memory = platform::GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(platform::GlobalLock(memory), text.c_str(), bytes);
        platform::GlobalUnlock(memory);
        platform::SetClipboardData(CF_UNICODETEXT, memory);
        platform::CloseClipboard();
    };
    make();
    select();
    key(kLeft);
    put(u"xy");
    key(kV); // without Control it is no paste
    EXPECT_EQ(stored(), L"a_b");
    key(kV, true);
    EXPECT_EQ(stored(), L"axy_b");
    // The caret stood at 1 and moves behind the two pasted characters.
    EXPECT_EQ(prop_->caret(), 3);
    key(kZ, true);
    // Undo brings back the text, but with the caret at the end and not between a and b, where it
    // was before the paste.
    EXPECT_EQ(stored(), L"ab_");

    // An open clipboard pastes nothing.
    ASSERT_TRUE(platform::OpenClipboard(nullptr));
    key(kV, true);
    platform::CloseClipboard();
    EXPECT_EQ(stored(), L"ab_");
}

TEST_F(TextSpotPropTest, ClipboardUnitsJoinPairsAndDropUnpairedOnes) {
    // D83D and DE00 form one pair: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. The literal with "b"
    // is split because b is a hex digit and would otherwise be read into the escape.
    const struct {
        std::u16string units;
        std::wstring text;
    } cases[] = {
        {u"xy", L"xy"},
        {u"\xD83D\xDE00", L"\U0001F600"},
        {u"a\xD83D" u"b", L"ab"},
        {u"a\xDE00\xD83D", L"a"},
        {u"\xDE00\xD83D\xDE00", L"\U0001F600"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_utf16(c.units.data(), c.units.size()), c.text);
}

TEST_F(TextSpotPropTest, TheOverlayListensOnlyWithTextEditingOn) {
    make();
    EXPECT_NE(overlay_.listeners(&prop_->spot_holder()), nullptr);
    // Destroying the spot must also remove its rectangle from the overlay, or the overlay would
    // keep a holder that is gone.
    prop_.reset();
    EXPECT_TRUE(overlay_.holders().empty());

    set_edit_text(false);
    make();
    EXPECT_EQ(overlay_.listeners(&prop_->spot_holder()), nullptr);
}

TEST_F(TextSpotPropTest, DestroyingAnEditedSpotTakesTheCaretOut) {
    make();
    select();
    type(L'c');
    EXPECT_EQ(stored(), L"abc_");
    // The spot is destroyed while still selected, without a deselect, so the destructor has to
    // remove the mark and keep the typed c.
    prop_.reset();
    EXPECT_EQ(stored(), L"abc");
}

TEST_F(TextSpotPropTest, TheSelecterRegistryGetsTheAlignmentChoosers) {
    // The registry is made before the spot, which enters its choosers under the node's path and
    // the property's name.
    tavik::properties::make_property_value_selecters();
    make();
    const auto hor = std::dynamic_pointer_cast<tavik::properties::StringListPropertyValueSelecter>(
        tavik::properties::property_value_selecter("root/label", "rect_alignment_hor"));
    const auto ver = std::dynamic_pointer_cast<tavik::properties::StringListPropertyValueSelecter>(
        tavik::properties::property_value_selecter("root/label", "rect_alignment_ver"));
    ASSERT_TRUE(hor && ver);
    EXPECT_NE(tavik::properties::property_value_selecter("root/label", "align"), nullptr);
    // The index in the list equals the alignment number the spot uses: 2 is right or bottom. With
    // three items, index 3 is the first that throws.
    EXPECT_STREQ(hor->item(2), "right");
    EXPECT_STREQ(ver->item(2), "bottom");
    EXPECT_THROW(ver->item(3), tavik::Exception);
    EXPECT_EQ(hor->count(), 3);
    tavik::properties::destroy_property_value_selecters();
}

} // namespace
