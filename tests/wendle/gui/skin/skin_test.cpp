// The skin from its files: typed values through the property tree, the
// caches by file, resources by id, texts, and what bad skin files do.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <thread>

#include "support/skin_files.h"
#include "support/test_app.h"
#include "t/Log.h"
#include "velk/resources/ResourceManager.h"
#include "velk/text/Font.h"
#include "wendle/AnimationData.h"
#include "wendle/App.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/wendle_fixture.h"

namespace {

using tavik::math::Dimensions2;
using tavik::math::Point2;
using tavik::math::Vector2;
using tavik::wendle::Skin;

// Several values are odd on purpose: a blank as separator, three numbers for an offset, five for a
// colour, and a speed that is no number. TypedValuesOfTheFixture relies on them.
const char* const kSkin =
    R"(<root title="T"><app title="Farm"/><menu><play position="10,20" dimensions="10 20" )"
    R"(offset="1,2,3" color="1,2,3,4,5" on="TRUE" off="yes" speed="abc" count="-2.7"/>)"
    R"(</menu></root>)";

using tavik::test::solid_image;

// Builds one skin per test from a full set of small files. The selecter, manifests and language
// files are global settings, and create_skin receives just the manager, so SetUp must set them
// before that call.
class SkinTest : public WendleTest {
protected:
    void SetUp() override {
        WendleTest::SetUp();
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        // Both property managers start from empty files, so a property exists only once the skin
        // or the test has put it there.
        selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId,
                                            write("common.xml", ""));
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                            write("lang.xml", ""));
        write("skin.xml", kSkin);
        write("texts.xml", "<root><menu><play>Play now</play></menu></root>");
        // Declares one image, root/blue, in the group Common. Tests must load that group before
        // they ask for the image.
        tavik::wendle::set_resource_manifest(write(
            "resources.xml", "<ResourceManifest><Resources id=\"Common\"><Image id=\"root/blue\" "
                             "path=\"" + path("blue.png") + "\"/></Resources></ResourceManifest>"));
        tavik::test::SkinFiles::write_png(path("blue.png"), *solid_image(2, 2, 0xFF0000FFu));
        // This file is never written: creating the skin has to cope with a missing language
        // manifest.
        tavik::wendle::set_language_resource_manifest(path("no_language_manifest.xml"));
        tavik::wendle::set_language_skin_file(path("skin.xml"));
        tavik::wendle::set_language_texts_file(path("texts.xml"));
        tavik::wendle::create_skin(&manager_);
    }
    void TearDown() override {
        // The skin goes first, while the selecter is still installed and the members manager_ and
        // app_ are still alive.
        tavik::wendle::destroy_skin();
        tavik::wendle::set_property_manager_selecter(nullptr);
        WendleTest::TearDown();
    }

    // Dereferences without a check, so it may be used only between create_skin in SetUp and
    // destroy_skin in TearDown.
    Skin& skin() { return *tavik::wendle::skin(); }
    static std::string property(const std::string& path, const std::string& name) {
        tavik::wendle::WendlePropertyHolder holder(path, false);
        const auto p = holder.properties() ? holder.properties()->property(name) : nullptr;
        return p ? p->effective_value() : "<none>";
    }
    static void set_property(const std::string& path, const std::string& name,
                             const std::string& text) {
        tavik::wendle::WendlePropertyHolder holder(path, false);
        // Asking with a default creates the property if it is absent; without this, the next line
        // could dereference null. set_value then replaces the text of a property that already
        // existed.
        holder.get_string(name, text);
        holder.properties()->property(name)->set_value(text);
    }

    qv_test::LayerApp app_; // with the layer's resource loaders
    // Takes the address of app_, so it must stay declared below it.
    Velk::ResourceManager manager_{&app_};
};

TEST_F(SkinTest, KeysFollowTheElementPaths) {
    EXPECT_EQ(skin().skin_value("root/app", "title", ""), "Farm");
    // The root element's own attribute is reached with a leading slash. The key root/@title,
    // checked next, counts as absent.
    EXPECT_EQ(skin().skin_value("/root", "title", ""), "T");
    EXPECT_FALSE(skin().value_exist("root/@title"));
    EXPECT_EQ(skin().skin_value("root/none", "title", "fallback"), "fallback");

    // Existence copies a skin-file value into the property tree.
    EXPECT_EQ(property("root/menu/play", "on"), "<none>");
    EXPECT_TRUE(skin().value_exist("root/menu/play/@on"));
    EXPECT_EQ(property("root/menu/play", "on"), "TRUE");
    // Preset so the failed lookup can be seen to leave the caller's string alone.
    std::string out = "kept";
    EXPECT_FALSE(skin().string_if_exist("root/menu/play", "missing", out));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(tavik::wendle::element_path("root/a/@x"), "root/a");
    EXPECT_EQ(tavik::wendle::attribute_name("root/a/@x"), "x");
}

TEST_F(SkinTest, TypedValuesOfTheFixture) {
    const std::string play = "root/menu/play";
    EXPECT_EQ(skin().position(play), (Point2<int>{10, 20}));
    // After 10 the blank is skipped and one character is consumed as the separator, whatever it
    // is. That takes the 2 and leaves 0 for the height.
    EXPECT_EQ(skin().dimensions(play), (Dimensions2<int>{10, 0})); // the 2 is the separator
    EXPECT_EQ(skin().offset(play), (Vector2<int>{0, 0}));          // three numbers
    // The fifth number is dropped, whereas a surplus number made the offset above invalid.
    EXPECT_EQ(skin().color(play), Velk::Color(1, 2, 3, 4));
    EXPECT_TRUE(skin().bool_value(play, "on", false));
    // The text "yes" is present but not accepted as true, so the result is false and the default
    // of true is not used.
    EXPECT_FALSE(skin().bool_value(play, "off", true));
    EXPECT_TRUE(skin().bool_value(play, "absent", true));
    // Uses another name than the line above, so a default stored by that lookup could not answer
    // this one.
    EXPECT_FALSE(skin().bool_value(play, "absent2", false));
    // The text -2.7 is truncated toward zero, not rounded to -3.
    EXPECT_EQ(skin().int_variator(play, "count"), -2);
    try {
        skin().float_variator(play, "speed");
        // By default FAIL returns from the test body and does not throw, so the handler below
        // cannot take it for the expected error.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Attempt to read incorrect value of parameter 'speed' on a path 'root/menu/play'");
    }
    // The same unreadable text gives the default when the caller supplies one; the throw above
    // belongs to the call without a default.
    EXPECT_EQ(skin().float_variator(play, "speed", 2.0f), 2.0f);
}

TEST_F(SkinTest, ThePropertyTreeTakesTheValueAndWinsAfterwards) {
    const std::string play = "root/menu/play";
    EXPECT_EQ(skin().position(play), (Point2<int>{10, 20}));
    // Reading stored the value in the tree in its normal form, "10; 20", not in the file's
    // spelling "10,20".
    EXPECT_EQ(property(play, "position"), "10; 20");
    set_property(play, "position", "5; 6");
    EXPECT_EQ(skin().position(play), (Point2<int>{5, 6}));
    // Texts the property system cannot take give the getters' defaults.
    set_property(play, "position", "7");
    // The skin file still holds 10,20, but a bad text in the tree leads to the default point and
    // not back to the file.
    EXPECT_EQ(skin().position(play), (Point2<int>{0, 0}));
    set_property(play, "color", "1");
    EXPECT_EQ(skin().color(play), Velk::Color(0, 0, 0, 255));
    // A valid number in the tree hides the file's "abc", so the call without a default no longer
    // throws.
    set_property(play, "speed", "0.5");
    EXPECT_EQ(skin().float_variator(play, "speed"), 0.5f);
}

TEST_F(SkinTest, NumberTextsAsTheStreamsReadThem) {
    // A point needs exactly two numbers with one separating character, around which blanks may
    // stand. One number or three give (0, 0), and in "-4;+2" the semicolon separates while both
    // signs are read.
    struct Case {
        const char* text;
        Point2<int> position;
    } cases[] = {
        {"10,20", {10, 20}},  {"10 , 20", {10, 20}}, {" 10,20", {10, 20}}, {"10 20", {10, 0}},
        {"1,2,3", {0, 0}},    {"", {0, 0}},          {"7", {0, 0}},        {"-4;+2", {-4, 2}},
        {"99999999999,1", {0, 0}}, // beyond int32: invalid
    };
    std::string xml = "<root>";
    for (size_t i = 0; i < std::size(cases); ++i)
        xml += "<p" + std::to_string(i) + " position=\"" + cases[i].text + "\"/>";
    // Made directly, without a resource manager, as plain values need none. Each text sits on its
    // own element, so a value stored for one path cannot answer for another.
    Skin s(nullptr, write("numbers.xml", xml + "</root>"), "en", false);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(s.position("root/p" + std::to_string(i)), cases[i].position) << cases[i].text;

    // Three numbers leave alpha at 255, and two are too few and give opaque black. A fifth number
    // is ignored.
    struct Colour {
        const char* text;
        Velk::Color color;
    } colours[] = {{"255,0,0", Velk::Color(255, 0, 0, 255)},
                   {"0,0,0,128", Velk::Color(0, 0, 0, 128)},
                   {"1,2", Velk::Color(0, 0, 0, 255)},
                   {"1,2,3,4,5", Velk::Color(1, 2, 3, 4)}};
    xml = "<root>";
    for (size_t i = 0; i < std::size(colours); ++i)
        xml += "<c" + std::to_string(i) + " color=\"" + colours[i].text + "\"/>";
    Skin c(nullptr, write("colours.xml", xml + "</root>"), "en", false);
    for (size_t i = 0; i < std::size(colours); ++i)
        EXPECT_EQ(c.color("root/c" + std::to_string(i)), colours[i].color) << colours[i].text;
}

TEST_F(SkinTest, VariatorsTakeWhatALexicalCastTakesAndSaturate) {
    // The whole text must be a number: blanks, hex digits and doubled signs are rejected. Valid
    // values are cut toward zero, NaN becomes 0, and infinities or numbers beyond int stop at
    // INT_MIN or INT_MAX.
    struct Case {
        const char* text;
        bool valid;
        int truncated;
    } cases[] = {
        {"0.5", true, 0},        {"-2.7", true, -2},        {"1e2", true, 100},
        {"+1.5", true, 1},       {"nan", true, 0},          {"NaN", true, 0},
        {"inf", true, INT_MAX},  {"-Infinity", true, INT_MIN}, {"1e20", true, INT_MAX},
        {"-1e20", true, INT_MIN}, {" 1", false, 0},         {"1 ", false, 0},
        {"abc", false, 0},       {"", false, 0},            {"0x10", false, 0},
        {"+-1", false, 0},
    };
    std::string xml = "<root><v";
    for (size_t i = 0; i < std::size(cases); ++i)
        xml += " a" + std::to_string(i) + "=\"" + cases[i].text + "\"";
    Skin s(nullptr, write("numbers.xml", xml + "/></root>"), "en", false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "a" + std::to_string(i);
        if (cases[i].valid)
            EXPECT_EQ(s.int_variator("root/v", name), cases[i].truncated) << cases[i].text;
        else
            EXPECT_THROW(s.int_variator("root/v", name), std::runtime_error) << cases[i].text;
        // An absent attribute yields the given default, whatever the neighbouring attribute of
        // this case holds.
        EXPECT_EQ(s.int_variator("root/v", name + "_missing", 9), 9);
    }
}

TEST_F(SkinTest, ErrorsCarryTheirTextsAndSites) {
    const std::string log = path("log.txt");
    // Sends the log to a file in the test directory, where the checks below can read it.
    tavik::reset_log_state_for_tests(log);
    try {
        skin().image("root/x");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Image resource not found: root/x");
    }
    try {
        // A key without an "/@" part names no attribute. That is an error and throws, whereas a
        // well-formed key of a missing attribute returns false.
        skin().value_exist("root/a");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid path at attempt to check up existence of attribute");
    }
    EXPECT_THROW(skin().font("root/f"), std::runtime_error);
    tavik::reset_log_state_for_tests(log);
    const std::string text = read(log);
    // The number in brackets is part of the logged text being compared, so the logging call has to
    // go on producing exactly this string.
    EXPECT_NE(text.find("wendle/gui/Skin(594) : tavik::wendle::Skin::image"), std::string::npos)
        << text;
    EXPECT_NE(text.find("wendle/gui/Skin(988)"), std::string::npos) << text;
    tavik::reset_log_state_for_tests("");
}

TEST_F(SkinTest, ResourcesAndTexts) {
    // Without this the lookup of root/blue would find nothing, as the manifest merely declares the
    // image.
    skin().load_resources("Common");
    ASSERT_TRUE(skin().image("root/blue"));
    EXPECT_EQ(skin().image("root/blue")->GetWidth(), 2);
    // A missing id gives null here, while image() throws for one.
    EXPECT_EQ(skin().resource_image("root/none"), nullptr);

    EXPECT_EQ(skin().text("root/menu/play"), L"Play now");
    // A missing text comes back as its own path.
    EXPECT_EQ(skin().text("root/menu/missing"), L"root/menu/missing");
    EXPECT_TRUE(skin().text_exists("root/menu/play"));
    tavik::TextParameters parameters;
    // The key is replaced as it stands inside "Play now"; it needs no marker characters around it.
    parameters[L"now"] = L"later";
    EXPECT_EQ(skin().text_with_parameters("root/menu/play", parameters), L"Play later");
}

TEST_F(SkinTest, ImagesByFileAreLoadedOnceAndShared) {
    const std::string file = path("pic.png");
    // The file does not exist yet, and this miss is stored as the answer for its name.
    EXPECT_EQ(skin().get_image(file), nullptr);
    tavik::test::SkinFiles::write_png(file, *solid_image(3, 1, 0xFF00FF00u));
    EXPECT_EQ(skin().get_image(file), nullptr); // the miss was cached

    const std::string other = path("other.png");
    // With true as second argument the miss is not stored, so the later call looks at the disk
    // again and finds the file.
    EXPECT_EQ(skin().get_image(other, true), nullptr);
    tavik::test::SkinFiles::write_png(other, *solid_image(3, 1, 0xFF00FF00u));
    const auto loaded = skin().get_image(other);
    ASSERT_NE(loaded, nullptr); // nothing was stored by the first call
    EXPECT_EQ(skin().image_ptr(other), loaded);
    // Clearing forgets stored misses along with loaded images, so the next line reads the file
    // that has existed since the second step.
    skin().clear_image_cache();
    EXPECT_NE(skin().get_image(file), nullptr);
}

TEST_F(SkinTest, FontsByFileShareOneEntryWhateverTheSpelling) {
    std::filesystem::create_directories(path("Data/Fonts"));
    tavik::test::SkinFiles::write_png(path("Data/Fonts/sheet.png"), *solid_image(8, 6, 0xFFFFFFFFu));
    // The 8 x 6 sheet holds two 4 x 6 glyph cells side by side, for a and b.
    write("Data/Fonts/Big.txt", "CreateLayer Main;\nLayerSetImage Main 'sheet.png';\n"
                                "LayerSetImageMap Main ('a' 'b') ((0 0 4 6) (4 0 4 6));\n"
                                "LayerSetCharWidths Main ('a' 'b') (5 5);\n"
                                "LayerSetAscent Main 6;\n");
    std::string windows = path("Data\\Fonts\\Big.txt");
    // Turns the slashes of the test directory round as well, so the path is written with
    // backslashes throughout.
    std::replace(windows.begin(), windows.end(), '/', '\\');
    const auto first = skin().get_font(windows);
    ASSERT_NE(first, nullptr);
    // Where the file system distinguishes case, this spelling names no file, so getting the same
    // font shows that case and slashes are evened out before the cache is searched.
    EXPECT_EQ(skin().get_font(path("data/fonts/big.txt")), first);
    EXPECT_EQ(skin().get_font(""), nullptr);
}

TEST_F(SkinTest, LocalizedNamesAndParameters) {
    // The language goes before the last dot of the last path component. In "a.b/c" the dot belongs
    // to a folder, so the suffix goes at the end, and a backslash separates folders too.
    struct Case {
        const char* path;
        const char* localized;
    } cases[] = {{"xml/resource.xml", "xml/resource_en.xml"},
                 {"a.b/c", "a.b/c_en"},
                 {"a\\b.c.xml", "a\\b.c_en.xml"},
                 {"plain", "plain_en"}};
    for (const Case& c : cases)
        EXPECT_EQ(tavik::wendle::localized_file_name(c.path, "en"), c.localized) << c.path;
    // 300 + 1 + 300 + 4 = 605 characters: long names must come out whole, longer by just the 3 of
    // "_en".
    const std::string long_path = std::string(300, 'f') + "/" + std::string(300, 'n') + ".xml";
    EXPECT_EQ(tavik::wendle::localized_file_name(long_path, "en").size(), long_path.size() + 3);

    Skin s(nullptr, write("paths.xml", "<root><i path=\"img/%n%.png\"/></root>"), "en", false);
    // A trailing backslash becomes a slash, and further down a folder without any separator gains
    // one.
    tavik::wendle::set_data_folder("data\\");
    EXPECT_EQ(s.path_value("root/i"), "data/img/%n%.png");
    // A value holding its own key is inserted once.
    EXPECT_EQ(s.path_value("root/i", {{"%n%", "a%n%"}}), "data/img/a%n%.png");
    // With no path attribute the result is the data folder alone.
    EXPECT_EQ(s.path_value("root/none"), "data/");
    tavik::wendle::set_data_folder("data");
    EXPECT_EQ(tavik::wendle::data_folder(), "data/");
}

TEST_F(SkinTest, BadSkinFilesKeepWhatWasRead) {
    // Puts an ordinary element before 10,000 nested ones and another at the bottom, so one text
    // serves both nesting cases below.
    const std::string nested = [] {
        std::string open, close;
        for (int i = 0; i < 10000; ++i) {
            open += "<e>";
            close += "</e>";
        }
        return "<root><a x=\"1\"/>" + open + "<deep x=\"1\"/>" + close + "</root>";
    }();
    std::string deep_path = "root";
    for (int i = 0; i < 10000; ++i)
        deep_path += "/e";
    const std::string big(1 << 20, 'v');
    std::string utf16 = "\xFF\xFE";
    // The two bytes above are the little-endian byte-order mark, and here each ASCII character
    // gets a zero high byte. The braces matter: with parentheses the string constructor would take
    // the first argument as a repeat count.
    for (char c : std::string("<root><a x=\"1\"/></root>"))
        utf16 += std::string{c, '\0'};

    struct Case {
        const char* name;
        std::string bytes;
        std::string path;
        std::string expected;
    } cases[] = {
        {"cut short", "<root><a x=\"1\"/><b y=\"2\"", "root/a", "1"},
        {"not well-formed", "<root><a x=\"1\"/><<<>>", "root/a", "1"},
        {"utf-16 with a byte-order mark", utf16, "root/a", "1"},
        {"a megabyte value", "<root><a x=\"" + big + "\"/></root>", "root/a", big},
        {"10,000 nested elements: what came before", nested, "root/a", "1"},
        {"10,000 nested elements: nothing past the nesting bound", nested, deep_path + "/deep",
         "none"},
    };
    for (const Case& c : cases) {
        // The same file name is rewritten for every case, so the constructor has to read it
        // afresh; otherwise the megabyte case would still answer "1".
        Skin s(nullptr, write("bad.xml", c.bytes), "en", false);
        EXPECT_EQ(s.skin_value(c.path, "x", "none"), c.expected) << c.name;
    }
    Skin missing(nullptr, path("no_such_skin.xml"), "en", false);
    EXPECT_EQ(missing.skin_value("root/a", "x", "none"), "none");
    // A language skin whose manifests are missing is made all the same.
    tavik::wendle::set_resource_manifest(path("no_manifest.xml"));
    Skin language(&manager_, write("ok.xml", "<root><a x=\"2\"/></root>"), "en");
    EXPECT_EQ(language.skin_value("root/a", "x", ""), "2");
}

TEST_F(SkinTest, LoadersShareImagesAcrossThreads) {
    const std::string file = path("shared.png");
    tavik::test::SkinFiles::write_png(file, *solid_image(4, 4, 0xFF102030u));
    std::shared_ptr<Velk::Image> a, b;
    std::shared_ptr<tavik::wendle::AnimationData> da, db;
    // Both threads make the same four calls on one skin, and the missing .a3d file brings failed
    // lookups into the race as well. Each thread writes variables of its own, which are compared
    // after the join.
    std::thread loader([&] {
        skin().load_resources("Common");
        a = skin().get_image(file);
        da = skin().animation_data(file);
        skin().get_a3d_animation(path("none.a3d"));
    });
    skin().load_resources("Common");
    b = skin().get_image(file);
    db = skin().animation_data(file);
    skin().get_a3d_animation(path("none.a3d"));
    // No ASSERT may come between starting the thread and this join: returning early would destroy
    // a joinable thread, which terminates the program.
    loader.join();
    // Checked first, since two failed loads would also compare equal.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(da, db);
}

} // namespace
