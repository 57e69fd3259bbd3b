// The content checker over small broken copies of the built pack: each copy
// differs from the pack in one file, and the checker names that file's
// source (and line), fails, and writes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "paklib/PakWriter.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

// Holds one folder of files for each pak and, beside it, a list of that pak's stored names: the
// folder xml goes with xml.list.
const std::string kStage = std::string(QV_PROGRAM_DIR) + "/content/stage";
const std::string kSources = std::string(QV_PROGRAM_DIR) + "/content/content_sources.txt";

// Binary mode keeps byte-order marks, line ends and picture data as they are. A file that cannot
// be opened gives an empty string and no failure, so callers that need content must check for it.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A change to one pak: the stored name (with "/") and its new bytes.
using Edit = std::function<void(std::map<std::string, std::string>& files)>;

// Gives each test a program folder of its own, with the loose folders copied in by SetUp and the
// two paks written by check(). The staged files are only read: edits work on maps in memory, so
// one test may call check() many times and each call starts again from the pack as built.
class ContentCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qv_content_check_" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, since a stray file there
        // would become part of the checked folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* loose : {"config", "publisher"})
            fs::copy(fs::path(QV_PROGRAM_DIR) / loose, dir / loose, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The pak's files as built (its list names them).
    static std::map<std::string, std::string> staged(const std::string& pak) {
        std::map<std::string, std::string> files;
        // The names in the list are relative to the pak's folder and use "/". A list that cannot
        // be opened gives an empty map, as the loop then never runs.
        std::ifstream list(kStage + "/" + pak + ".list");
        for (std::string name; std::getline(list, name);)
            if (!name.empty())
                files[name] = slurp(kStage + "/" + pak + "/" + name);
        return files;
    }

    // Writes dir/PAK.pak from the map. Edits use "/" in names while the pak stores backslashes, so
    // "xml/en/en.xml" goes in as "xml\en\en.xml"; the conversion is made on a copy because the
    // map's keys are const.
    void write_pak(const std::string& pak, const std::map<std::string, std::string>& files) {
        std::vector<paklib::PakWriteEntry> entries;
        for (const auto& [name, bytes] : files) {
            std::string stored = name;
            for (char& c : stored)
                if (c == '/')
                    c = '\\';
            entries.emplace_back(stored, bytes, 0);
        }
        paklib::WritePak((dir / (pak + ".pak")).string(), std::move(entries));
    }

    // Builds the copy with the edits and runs the checker; its output.
    int check(const Edit& xml_edit, const Edit& main_edit, std::string& output,
              const std::string& chars = QV_CONTENT_CHARS) {
        // Read afresh on every call, so the edits of one case cannot reach the next.
        auto xml = staged("xml");
        auto main = staged("main");
        // A null edit leaves its pak as built. The test is needed because calling an empty
        // std::function throws.
        if (xml_edit)
            xml_edit(xml);
        if (main_edit)
            main_edit(main);
        write_pak("xml", xml);
        write_pak("main", main);
        // Taken after both paks are written and just before the checker starts, so a difference
        // found afterwards comes from the checker's run and not from the set-up.
        const auto before = listing();
        const std::string cmd = std::string(QV_CONTENTCHECK) + " --sources " + kSources + " --chars " + chars + " " +
                                dir.string();
        // Only the checker's standard output comes through this pipe, so the texts the tests look
        // for must be printed there.
        FILE* p = ::popen(cmd.c_str(), "r");
        output.clear();
        char buf[4096];
        // Reads until the checker closes its end. Stopping earlier could cut off the summary or
        // leave the checker blocked on a full pipe.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            output.append(buf, n);
        // Waits for the checker to end and gives a wait status, not the exit code itself, hence
        // the macros below.
        const int status = ::pclose(p);
        EXPECT_EQ(listing(), before) << "the checker wrote into the program folder";
        // A checker ended by a signal gives -1, which matches neither the 0 nor the 1 that the
        // tests expect, so a crash is not taken for a reported error.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Maps each path under the folder to its size, with 0 for directories. Comparing two listings
    // shows files that were added, removed or resized; a file rewritten at the same length looks
    // unchanged.
    std::map<std::string, std::uintmax_t> listing() const {
        std::map<std::string, std::uintmax_t> files;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            files[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
        return files;
    }

    fs::path dir;
};

// Changes the first occurrence only. The ASSERT needs a void function and leaves just this helper:
// the rest of the edit and the checker still run, but the test is marked as failed. A case whose
// text is no longer in the pack is thus reported here with that text.
void replace(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// "content/NAME:LINE" of the first line of a staged xml.pak file that
// holds the text.
std::string line_with(const std::string& name, const std::string& text) {
    // Reads the staged file, not the edited copy, so callers pass the text as it stood before the
    // edit. The result holds for the copy as long as the edit adds or removes no line break above
    // that place.
    const std::string data = slurp(kStage + "/xml/" + name);
    const auto at = data.find(text);
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. When the text
    // is absent, the min() below keeps the count inside the data.
    EXPECT_NE(at, std::string::npos) << name << ": " << text;
    return "content/" + name + ":" +
           std::to_string(1 + std::count(data.begin(), data.begin() + static_cast<long>(std::min(at, data.size())), '\n'));
}

// The baseline for the other tests: unless the unedited pack passes, an error in a broken copy
// need not come from its edit. The line break in front of "0 errors" keeps a summary such as "10
// errors" from matching.
TEST_F(ContentCheckTest, ThePackAsBuiltHasNoErrors) {
    std::string out;
    EXPECT_EQ(check(nullptr, nullptr, out), 0) << out;
    EXPECT_NE(out.find("\n0 errors, "), std::string::npos) << out;
}

// A quest may let the bugs drop an item that no bug's entry lists: the
// quest can still end another way, so it is a warning at the quest's line.
TEST_F(ContentCheckTest, AQuestItemNoBugDropsIsAWarning) {
    std::string out;
    const Edit pebbles = [](auto& f) {
        std::string& quests = f["xml/locations/location_3_quests.xml"];
        // Renames every occurrence, so no quest in this file still asks for the old item. The loop
        // ends because the new name does not contain the old one.
        for (std::size_t at; (at = quests.find("snail_shell")) != std::string::npos;)
            quests.replace(at, std::string("snail_shell").size(), "moon_pebble");
    };
    // The exit code stays 0, as a warning alone does not fail the check.
    EXPECT_EQ(check(pebbles, nullptr, out), 0) << out;
    EXPECT_NE(out.find(line_with("xml/locations/location_3_quests.xml", "<enable_bug_item") +
                       ": no bug drops 'moon_pebble'"),
              std::string::npos)
        << out;
}

TEST_F(ContentCheckTest, FontsMadeFromAnotherCharacterListFail) {
    std::string out;
    // The paks stay as built and only the list given to the checker changes. Ending at 125 drops
    // 126, which is U+007E, so the font holds one character too many.
    EXPECT_EQ(check(nullptr, nullptr, out, "32-125"), 1) << out;
    EXPECT_NE(out.find("content/fonts/body.font: the font holds U+007E, which is not in the pack's character list"),
              std::string::npos)
        << out;
    // The other direction: 169 is U+00A9, which the list now asks for and the font does not have.
    EXPECT_EQ(check(nullptr, nullptr, out, "32-126,169"), 1) << out;
    EXPECT_NE(out.find("content/fonts/body.font: the font lacks U+00A9 of the pack's character list"),
              std::string::npos)
        << out;
}

// Runs a table of copies, each with one thing broken, through the same three checks. The pieces of
// the WAV are built with explicit lengths because they contain zero bytes, where a plain literal
// would end.
TEST_F(ContentCheckTest, EachBrokenCopyNamesItsSourceAndFails) {
    // An 8-bit mono WAV of four samples.
    std::string wav8 = std::string("RIFF") + std::string("\x28\0\0\0", 4) + "WAVEfmt " +
                       std::string("\x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x22\x56\0\0\x01\0\x08\0", 20) + "data" +
                       std::string("\x04\0\0\0\x80\x90\xa0\xb0", 8);
    // One broken copy: xml edits the files of xml.pak, main those of main.pak, and nullptr leaves
    // that pak alone. The edits run later, inside check(), while line_with() in a row is evaluated
    // as the table is built; both start from the staged text.
    struct Case {
        const char* what;
        Edit xml, main;
        // A piece of the checker's output, not a whole line. Some rows stop after the file name
        // and colon, as for the XML file cut in half, where the line depends on the file's length.
        std::string expected;
    } cases[] = {
        {"an XML file cut in the middle",
         [](auto& f) { f["xml/locations/items.xml"].resize(f["xml/locations/items.xml"].size() / 2); }, nullptr,
         "content/xml/locations/items.xml:"},
        {"an XML file without its byte-order mark", [](auto& f) { f["xml/product.xml"].erase(0, 3); }, nullptr,
         "content/xml/product.xml:1: the file does not start with a UTF-8 byte-order mark"},
        {"a manifest path with no file",
         [](auto& f) {
             // The new record goes in front of an existing one without a line break, so the
             // records after it keep their lines.
             replace(f["xml/resource.xml"], "<Image id=\"logo_back\"",
                     "<Image id=\"gone\" path=\"backgrounds/gone.png\"/><Image id=\"logo_back\"");
         },
         nullptr, "no file 'data/backgrounds/gone.png'"},
        {"two records with one id",
         [](auto& f) {
             // Both records end up on one line, so the expected line is the same whichever of the
             // two is reported.
             replace(f["xml/resource.xml"], "<Image id=\"logo_back\"",
                     "<Image id=\"logo_back\" path=\"backgrounds/map.png\"/><Image id=\"logo_back\"");
         },
         nullptr, "content/xml/resource.xml:18: Resource already defined."},
        {"an alpha picture of another size",
         [](auto& f) {
             replace(f["xml/resource.xml"], "path=\"backgrounds/logo.png\"",
                     "path=\"backgrounds/logo.png\" alphaimage=\"cursors/normal.png\"");
         },
         nullptr, "the group \"Common\" does not load"},
        {"a town's scene over a backdrop picture that is not there",
         [](auto& f) {
             replace(f["xml/common_skin.xml"], "backdrop=\"data/game/towns/location_2_base\"",
                     "backdrop=\"data/game/towns/location_2_gone\"");
         },
         nullptr, "no picture 'data/game/towns/location_2_gone'"},
        {"a skin font id in no manifest",
         [](auto& f) { replace(f["xml/en/skin_en.xml"], "<title id=\"title\"/>", "<title id=\"headline\"/>"); },
         nullptr, "content/xml/en/skin_en.xml:6: no font 'headline' in the manifests"},
        {"a play list with a blank line", nullptr,
         [](auto& f) { f["data/music/menu_list.txt"] += "\n"; },
         "content/music/menu_list.txt:2: a blank line in a play list is a track with no file"},
        {"an 8-bit WAV", nullptr, [&wav8](auto& f) { f["data/sounds/slider.wav"] = wav8; },
         "content/sounds/slider.sfx: a sound is 16-bit PCM, mono or stereo (found 8-bit, 1 channels, format 1)"},
        {"a quest action named give_cow",
         [](auto& f) {
             // The command is swapped in place, so the line found for the old text in the staged
             // file is also the line of give_cow.
             replace(f["xml/locations/location_1_quests.xml"], "<enable_farm name=\"location_1\"/>",
                     "<give_cow name=\"location_1\"/>");
         },
         nullptr,
         line_with("xml/locations/location_1_quests.xml", "<enable_farm name=\"location_1\"/>") +
             ": unknown quest command 'give_cow'"},
        {"a quest step whose first line has no text in the language file",
         [](auto& f) {
             replace(f["xml/en/en.xml"],
                     "<phrase_1 text=\"Welcome to Bramblewick, dear! The meadow farm has stood empty all winter.\"/>",
                     "");
         },
         nullptr, "no text for the first dialog line of 'harvest_table/ask' of location_1"},
        {"a quest without a header in the language file",
         [](auto& f) {
             // Only the attribute goes. The element and its phrases stay, so the header is the one
             // text the quest loses.
             replace(f["xml/en/en.xml"], "<harvest_table header=\"The harvest table\">", "<harvest_table>");
         },
         nullptr, "no header for the quest 'harvest_table' of location_1"},
        {"a quests file without quests",
         [](auto& f) {
             // The opening and closing tags are renamed together to keep the XML well formed;
             // otherwise the case would test a parse error and not the absence of quests.
             replace(f["xml/locations/location_1_quests.xml"], "<quests>", "<quest_list>");
             replace(f["xml/locations/location_1_quests.xml"], "</quests>", "</quest_list>");
         },
         nullptr, "content/xml/locations/location_1_quests.xml: the quests cannot be read"},
        {"a trader of an unknown item",
         [](auto& f) {
             // The buy list holds two names split by a semicolon, and the expected message picks
             // out pumpkin and names the trader by its attribute, T.
             replace(f["xml/locations/location_1.xml"], "</farm>",
                     "<traders T=\"seeds\"/><old_shop><seeds buy=\"pumpkin; romashka\"/></old_shop></farm>");
         },
         nullptr, "the trader 'T' deals in no item 'pumpkin'"},
        {"a wave naming an unknown bug",
         [](auto& f) {
             // A known bug stands before the unknown one, so the checker has to look past the
             // first name of the list to find slug.
             replace(f["xml/properties.xml"], "bugs=\"snail; snail; snail; snail\"", "bugs=\"snail; slug\"");
         },
         nullptr, line_with("xml/properties.xml", "bugs=\"snail; snail; snail; snail\"") + ": no bug 'slug'"},
        {"a skill option without levels",
         [](auto& f) { replace(f["xml/locations/skills.xml"], "<farmer>", "<gardener/><farmer>"); }, nullptr,
         "content/xml/locations/skills.xml:19: the skill option 'gardener' has no levels"},
        {"a plant left out of the catalogue's list",
         [](auto& f) { replace(f["xml/vegetation.xml"], "; starcluster\"", "\""); }, nullptr,
         "content/xml/vegetation.xml:29: the plant 'starcluster' is not in the list of <vegetations>"},
        {"a language text element repeated under one parent",
         [](auto& f) { replace(f["xml/en/en.xml"], "<delimiter text=", "<people x=\"y\"/><delimiter text="); },
         nullptr, "a second <people> under <root>: its texts cannot be reached"},
        {"a text character outside the character list",
         [](auto& f) { replace(f["xml/en/en.xml"], "Mother Ilse", "M\xC3\xA8re Ilse"); }, nullptr,
         "the character U+00E8 is not in the pack's character list"},
        {"a scene picture missing", nullptr, [](auto& f) { f.erase("data/main_menu/bee.png"); },
         "content/scenes/main_menu/meadow.scene.xml: File :data/main_menu/bee not found!"},
        {"a scene cut short", nullptr,
         [](auto& f) { f["data/main_menu/meadow.a3d"].resize(f["data/main_menu/meadow.a3d"].size() / 2); },
         "content/scenes/main_menu/meadow.scene.xml: the scene cannot be read: "},
        {"a sound entry without a file", nullptr, [](auto& f) { f.erase("data/main_menu/bee_0.wav"); },
         "content/scenes/main_menu/meadow.scene.xml: the sound entry data/main_menu/bee has no file"},
        {"an MP3 sound", nullptr,
         [](auto& f) {
             // Copied before the erase: afterwards, operator[] would add an empty entry under the
             // old name. The bytes are still those of the WAV, so only the extension makes this an
             // MP3.
             f["data/main_menu/birds_loop_1.mp3"] = f["data/main_menu/birds_loop_1.wav"];
             f.erase("data/main_menu/birds_loop_1.wav");
         },
         "content/scenes/main_menu/meadow.scene.xml: data/main_menu/birds_loop_1.mp3: the program has no decoder"},
        {"a world map button naming a state picture that is not there",
         [](auto& f) {
             replace(f["xml/properties_en.xml"], "<town_2 position=\"300; 300\" normal_image=\"town_2_normal\"",
                     "<town_2 position=\"300; 300\" normal_image=\"town_gone\"");
         },
         nullptr, "no picture 'data/game/global_map/town_gone'"},
        {"the world map without its background", nullptr,
         [](auto& f) { f.erase("data/game/global_map/global_map_back.png"); },
         "required by global map: no picture 'data/game/global_map/global_map_back'"},
        // The story's files: items, plants and places a quest names, every
        // command used, and each location's buttons on the world map.
        {"a quest that names an unknown item",
         [](auto& f) {
             // The new name keeps the form of the old one, p_NAME_1, and changes only the part in
             // the middle.
             replace(f["xml/locations/location_4_quests.xml"], "<have_items name=\"p_sunbell_1\"",
                     "<have_items name=\"p_pumpkin_1\"");
         },
         nullptr,
         line_with("xml/locations/location_4_quests.xml", "<have_items name=\"p_sunbell_1\"") +
             ": no item 'p_pumpkin_1'"},
        {"a quest that plants an unknown plant",
         [](auto& f) {
             // The expected line is that of the first <add_vegetation in the file, so this step
             // has to stay the first one; a different plant step placed above it would break the
             // row.
             replace(f["xml/locations/location_2_quests.xml"], "<add_vegetation name=\"romashka\"/>",
                     "<add_vegetation name=\"pumpkin\"/>");
         },
         nullptr, line_with("xml/locations/location_2_quests.xml", "<add_vegetation") + ": no plant 'pumpkin'"},
        {"a quest that plants a plant the item catalogue does not list",
         [](auto& f) {
             // This row needs a plant that exists but is not listed, unlike the unknown plant
             // above. Sunbell's own entry stays in the file, and only the list in the opening tag
             // is cut down to romashka.
             std::string& plants = f["xml/vegetation.xml"];
             const auto at = plants.find("<vegetations");
             // Returns from the lambda only, which skips the edits below; the checker still runs
             // on the copy and the test is marked as failed.
             ASSERT_NE(at, std::string::npos);
             // Replaces the whole opening tag, including its ">". With the tag at 100 and the ">"
             // at 140, the length is 140 + 1 - 100 = 41.
             plants.replace(at, plants.find('>', at) + 1 - at, "<vegetations vegetations=\"romashka\">");
             replace(f["xml/locations/location_2_quests.xml"], "<add_vegetation name=\"romashka\"/>",
                     "<add_vegetation name=\"sunbell\"/>");
         },
         nullptr,
         line_with("xml/locations/location_2_quests.xml", "<add_vegetation") +
             ": the plant 'sunbell' is not in the item catalogue"},
        {"a quest that opens an unknown town",
         [](auto& f) {
             // The known town stays in the list, so the step still opens location_4 and location_5
             // is the only wrong name.
             replace(f["xml/locations/location_3_quests.xml"], "<enable_town name=\"location_4\"/>",
                     "<enable_town name=\"location_4; location_5\"/>");
         },
         nullptr,
         line_with("xml/locations/location_3_quests.xml", "<enable_town name=\"location_4\"/>") +
             ": no location 'location_5'"},
        {"a quest command that no quest uses any more",
         [](auto& f) { replace(f["xml/locations/location_3_quests.xml"], "<set_pests_key key=\"storm\"/>", ""); },
         nullptr, "content/xml/locations/*_quests.xml: no quest uses the quest command 'set_pests_key'"},
        {"a location without its map button pictures",
         [](auto& f) {
             // Takes out active_image alone; the button keeps its place and its normal picture, so
             // the message has to name the one attribute that is gone.
             replace(f["xml/properties_en.xml"],
                     "<farm_3 position=\"580; 440\" normal_image=\"farm_3_normal\" active_image=\"farm_3_active\"",
                     "<farm_3 position=\"580; 440\" normal_image=\"farm_3_normal\"");
         },
         nullptr,
         line_with("xml/properties_en.xml", "<farm_3 ") + ": the world map button 'farm_3' of 'location_3' names no active_image"},
        {"a location without its town on the world map",
         [](auto& f) { replace(f["xml/properties_en.xml"], "<town_4 ", "<harbour_4 "); }, nullptr,
         line_with("xml/properties_en.xml", "<global_map ") + ": the location 'location_4' has no world map button 'town_4'"},
        // Names the screens ask for, one of each kind.
        {"a stats panel title without its text",
         [](auto& f) { replace(f["xml/en/en.xml"], " day_title=\"Day\"", ""); }, nullptr,
         "required by game/controls/FieldPanels.cpp (ItemStatControl): no text 'root/stats/@day_title' in xml/en/en.xml"},
        {"a town without the node of its quest button",
         [](auto& f) { replace(f["xml/properties_en.xml"], "<quest_info position=", "<quest_list position="); },
         nullptr, "required by game/screens/world/TownScreen.cpp (TownScreen): no property 'root/town_screen/quest_info'"},
        {"a pause screen without its skin",
         [](auto& f) { replace(f["xml/en/skin_en.xml"], "<pause_screen>", "<paused_screen>");
                       // The closing tag follows the opening one, so the skin file stays well
                       // formed and only the pause screen's values are gone.
                       replace(f["xml/en/skin_en.xml"], "</pause_screen>", "</paused_screen>"); },
         nullptr,
         "required by game/screens/menus/PauseScreen.cpp (PauseScreen): no skin value 'root/pause_screen/text/@dimensions'"},
        {"a quest list font in no manifest",
         [](auto& f) { replace(f["xml/resource.xml"], "<Font id=\"root/quests/font\" path=\"!ref:body\"/>", ""); },
         nullptr,
         "required by game/screens/world/SelectQuestDialogScreen.cpp (QuestInfoScreen): no resource 'root/quests/font'"},
        {"a tutorial without its place in the common properties (the language ones do not count)",
         [](auto& f) { replace(f["xml/properties.xml"], "<start_day baloon_pos=\"595; 548\"", "<start_day"); },
         nullptr,
         "required by game/screens/TutorialScreen.cpp (TutorialScreen: farm shop): no property "
         "'root/tutorial/start_day/@baloon_pos' in xml/properties.xml"},
        {"the dialog's page sound missing", nullptr, [](auto& f) { f.erase("data/sounds/turn-page.wav"); },
         "required by game/screens/world/QuestDialogScreen.cpp (QuestDialogScreen): no sound 'data/sounds/turn-page'"},
        {"two names that differ only in case", [](auto& f) { f["data/music/Menu_List.txt"] = "x"; }, nullptr,
         "content/music/menu_list.txt: the name differs from data/music/Menu_List.txt only in case"},
    };
    // The checks are EXPECTs, so a failing row does not stop the ones after it, and each message
    // carries the row's description to tell them apart.
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(check(c.xml, c.main, out), 1) << c.what << "\n" << out;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.what << "\n" << out;
        // Guards against a finding that is printed only as a warning: its text would be in the
        // output, but the summary would still count no errors.
        EXPECT_EQ(out.find("\n0 errors"), std::string::npos) << c.what;
    }
}

} // namespace
