/*
 * Checks a program folder's content against what the program will ask of it and returns a text
 * report. Run parses the arguments, moves into the folder, registers the two paks and starts
 * Checker, which lists the names, reads files by kind and then follows the references between
 * them. The steps share parsed XML, picture sizes, resource ids, the language id and the set of
 * files something refers to. Later steps read what earlier ones filled, so their order matters.
 * Errors make the result 1, while warnings are only printed.
 */
#include "ContentCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "a3d/Animation.h"
#include "a3d/AnimationLoader.h"
#include "a3d/SceneObjects.h"
#include "a3d/SoundHooks.h"
#include "game/world/Town.h"
#include "MkFont.h"
#include "paklib/PakInterface.h"
#include "paklib/PakWriter.h"
#include "ScreenNames.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"
#include "velk/resources/ResourceManager.h"
#include "velk/sound/AudioDecoderOgg.h"
#include "velk/sound/AudioDecoderWav.h"
#include "velk/sound/DSoundManager.h"
#include "velk/text/FontData.h"
#include "velk/text/ImageFont.h"
#include "velk/video/VP8Stream.h"
#include "wendle/AnimationData.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/quests/QuestCollection.h"

namespace contentcheck {

namespace {

namespace fs = std::filesystem;

// How each kind of file is read. Rows marked "layout" are read with the XML
// reader following the file's documented layout, because the program's own
// loader for that kind is not part of the program yet.
//   kind             names                                  read by
//   configuration    config/*.cfg.xml                       ConfigFile::load
//   settings         xml/publisher.xml, xml/language_id.xml, publisher/app.xml
//                                                           ConfigAttributeMap
//   manifests        xml/resource.xml, xml/resource_LANG.xml Velk::ResourceManager (every group loaded)
//   skins            xml/LANG/skin_LANG.xml, xml/common_skin.xml   layout
//   language texts   xml/LANG/LANG.xml                      layout
//   property tables  xml/properties*.xml, vegetation, bugs, product   layout (references)
//   locations        xml/locations/*.xml                    layout (references)
//   quests           xml/locations/*_quests.xml with the language texts
//                                                           QuestCollection::load, ::load_texts
//   traders          "farm/traders" and "farm/old_shop" of the locations
//                                                           Town::load_trader
//   pictures         *.png                                  ImageLib::GetImage
//   links            *.ilnk                                 layout of the link file
//   frame data       *_anim.dat                             AnimationOptimizedData::load
//   image fonts      data/fonts/*.txt                       Velk::ImageFont
//   sounds           *.wav, *.ogg                           AudioDecoderWav / AudioDecoderOgg, whole
//   play lists       data/music/*_list.txt                  lines, as the music player reads them
//   video            *.ivf                                  Velk::VP8Stream, every frame
//   particles        *.psi                                  layout (128 bytes)
//   scenes           *.a3d with their *.snd                 a3d::load_animation, pictures and sounds
//                                                           looked up as the program does

// Names the program asks for by itself, by the code that asks.
struct Required {
    // Printed after "required by " in the error, so that a missing file leads to the code that
    // wants it.
    const char* reader;
    const char* name; // without extension for pictures (any picture kind)
};

// check_required tells the two kinds apart by a dot. "data/cursors/buy" has none and is looked up
// as a picture of any kind; "data/sounds/tick.wav" has one and must exist under that name. A
// picture entered with its extension would be accepted in that one format only.
const Required kRequired[] = {
    {"program entry", "xml/publisher.xml"},
    {"program entry", "xml/language_id.xml"},
    {"program entry", "publisher/app.xml"},
    {"program entry", "config/config.cfg.xml"},
    {"program entry", "config/config_user.cfg.xml"},
    {"program entry", "xml/properties.xml"},
    {"program entry", "xml/properties_en.xml"},
    {"program entry", "xml/vegetation.xml"},
    {"program entry", "xml/bugs.xml"},
    {"program entry", "xml/product.xml"},
    {"program entry", "data/music/menu_list.txt"},
    {"skin", "xml/resource.xml"},
    {"skin", "xml/resource_en.xml"},
    {"skin", "xml/en/skin_en.xml"},
    {"skin", "xml/common_skin.xml"},
    {"skin", "xml/en/en.xml"},
    {"day-play screen", "data/music/game_list.txt"},
    {"game resource manager", "xml/locations/items.xml"},
    {"game resource manager", "xml/locations/skills.xml"},
    {"high scores", "xml/en/default_scores_en.xml"},
    {"farm", "xml/locations/location_1.xml"},
    {"town", "xml/locations/location_1_quests.xml"},
    // The towns further up the valley, opened one by one by the story.
    {"farm", "xml/locations/location_2.xml"},
    {"town", "xml/locations/location_2_quests.xml"},
    {"farm", "xml/locations/location_3.xml"},
    {"town", "xml/locations/location_3_quests.xml"},
    {"farm", "xml/locations/location_4.xml"},
    {"town", "xml/locations/location_4_quests.xml"},
    {"quality test", "data/quality_test.ivf"},
    {"cursor manager", "data/cursors/normal"},
    {"cursor manager", "data/cursors/gather_product"},
    {"cursor manager", "data/cursors/select"},
    {"cursor manager", "data/cursors/select_helper"},
    {"cursor manager", "data/cursors/pour"},
    {"cursor manager", "data/cursors/attack"},
    {"cursor manager", "data/cursors/buy"},
    {"cursor manager", "data/cursors/sell"},
    {"cursor manager", "data/cursors/talk"},
    {"farm", "data/sounds/ridge_install.wav"},
    {"farm", "data/sounds/day_start.wav"},
    {"farm", "data/sounds/day_end.wav"},
    {"farm", "data/sounds/no_room.wav"},
    {"farm", "data/sounds/no_water.wav"},
    {"bouquets", "data/sounds/flower_get.wav"},
    {"bouquets", "data/sounds/flower_put.wav"},
    {"bouquets", "data/sounds/bouquet_submited.wav"},
    {"bouquet screen", "data/game/bouquets/bouquets_back"},
    {"sell panel", "data/sounds/sell_one.wav"},
    {"sell panel", "data/sounds/sell_all.wav"},
    {"bugs", "data/sounds/bug_hit.wav"},
    {"bugs", "data/sounds/bug_die.wav"},
    {"bugs", "data/sounds/bug_attack.wav"},
    {"bugs", "data/sounds/bug_changing.wav"},
    {"plants", "data/sounds/product_appear.wav"},
    {"plants", "data/sounds/product_harvest.wav"},
    {"plants", "data/sounds/vegetation_die.wav"},
    {"plants", "data/sounds/vegetation_hunger.wav"},
    {"plants", "data/sounds/vegetation_pour.wav"},
    {"plants", "data/sounds/vegetation_upgrade.wav"},
    {"helper", "data/sounds/whistle_to_helper.wav"},
    {"helper", "data/sounds/helper_click.wav"},
    {"helper", "data/sounds/helper_targets_product.wav"},
    {"helper", "data/sounds/helper_targets_pour.wav"},
    {"helper", "data/sounds/helper_targets_bug.wav"},
    {"day clock", "data/game/whether_time_ctrl/back"},
    {"day clock", "data/game/whether_time_ctrl/fore"},
    {"day clock", "data/game/whether_time_ctrl/small_back"},
    {"day clock", "data/game/whether_time_ctrl/small_fore"},
    {"day clock", "data/game/whether_time_ctrl/pointer"},
    {"day clock", "data/game/whether_time_ctrl/normal"},
    {"day clock", "data/game/whether_time_ctrl/sun"},
    {"day clock", "data/game/whether_time_ctrl/rain"},
    {"skills dialog", "data/game/level_up/level_up_back"},
    {"skills dialog", "data/game/level_up/girl"},
    {"skills dialog", "data/game/level_up/girl_highlight"},
    {"skills dialog", "data/game/level_up/helper"},
    {"skills dialog", "data/game/level_up/helper_highlight"},
    {"skills dialog", "data/game/level_up/selected"},
    {"skills dialog", "data/game/level_up/overed"},
    {"skills dialog", "data/game/level_up/glass"},
    {"skills dialog", "data/game/level_up/progress"},
    {"skills dialog", "data/game/level_up/exp_progress"},
    {"skills dialog", "data/game/level_up/farmer"},
    {"skills dialog", "data/game/level_up/trader"},
    {"skills dialog", "data/game/level_up/fighter"},
    {"stats panel", "data/game/stat_control"},
    {"day clock", "data/sounds/tick.wav"},
    {"well", "data/sounds/well_use.wav"},
    {"skills dialog", "data/sounds/level_up.wav"},
    {"pause screen", "data/game/pause_back"},
    {"day-play screen", "data/game/farms/location_1"},
    {"day-play screen", "data/game/farms/location_2"},
    {"day-play screen", "data/game/farms/location_3"},
    {"day-play screen", "data/game/farms/location_4"},
    {"skill-up panel", "data/game/level_up/special_skills/paper_sheet"},
    {"skill-up panel", "data/game/level_up/special_skills/progress_back"},
    // The farm shop.
    {"farm shop", "data/sounds/box_buy.wav"},
    {"farm shop", "data/sounds/bochka_buy.wav"},
    {"farm shop", "data/sounds/well_buy.wav"},
    {"farm shop", "data/sounds/vegetation_buy.wav"},
    {"farm shop", "data/sounds/vegetation_sell.wav"},
    {"farm shop", "data/sounds/buy_water.wav"},
    {"farm shop", "data/sounds/buy_water_all.wav"},
    {"farm shop", "data/game/shop/group_buy"},
    {"farm shop", "data/game/shop/group_cant_buy"},
    {"farm shop", "data/game/shop/group_sell"},
    {"global map", "data/game/global_map/global_map_back"},
    // The town's screens.
    {"quest dialog", "data/main_menu/dialog_roll"},
    // the trader's sell shop
    {"sell shop", "data/sounds/sell_one.wav"},
    {"sell shop", "data/sounds/sell_all.wav"},
    // Entities: the helper's task marks (HelperTarget), the quest book's page
    // (QuestDialogScreen) and the button state sounds of the button styles
    // (BasicButton::play_state_sound, default pattern of StringButton).
    {"helper task marks (HelperTarget)", "data/bugs/helper/product_icon"},
    {"helper task marks (HelperTarget)", "data/bugs/helper/pour_icon"},
    {"helper task marks (HelperTarget)", "data/bugs/helper/attack_icon"},
    {"quest dialog (QuestDialogScreen)", "data/sounds/turn-page.wav"},
    {"buttons (BasicButton)", "data/sounds/button_activated.wav"},
    {"buttons (BasicButton)", "data/sounds/button_deactivated.wav"},
    {"buttons (BasicButton)", "data/sounds/button_selected.wav"},
    {"buttons (BasicButton)", "data/sounds/button_deselected.wav"},
    {"buttons (StringButton)", "data/sounds/buttons/simple_button_activated.wav"},
    {"buttons (StringButton)", "data/sounds/buttons/simple_button_deactivated.wav"},
    {"buttons (StringButton)", "data/sounds/buttons/simple_button_selected.wav"},
    {"buttons (StringButton)", "data/sounds/buttons/simple_button_deselected.wav"},
};

// Animation kinds of a bug and the directions whose pictures are loaded
// (the left-facing ones are drawn mirrored).
const char* const kBugAnimations[] = {"move", "stand", "eat", "hit"};
const char* const kBugDirections[] = {"up", "right_up", "right", "right_down", "down"};

// The bugs file's entry of the farm's helper (Helper), which is no pest.
const char* const kHelper = "helper";

// Quest conditions and actions the quest engine and the game's quest
// manager know.
const std::set<std::string> kQuestCommands = {
    "add_items", "add_vegetation", "add_well", "clear_bouquets", "day_delay", "disable_buy_vegetation",
    "disable_farm", "disable_helper", "disable_sub_quest", "disable_town", "enable_bug_item",
    "enable_buy_vegetation", "enable_buy_water", "enable_buy_well", "enable_farm", "enable_helper",
    "enable_manual_work", "enable_sub_quest", "enable_town", "have_empty_ridge", "have_items", "have_mark",
    "next_sub_quest", "open_next_sub_quest", "quest_status", "remove_all_vegetations", "remove_items",
    "remove_vegetation",
    "remove_well", "reset_bug_item", "reset_mark", "restore_state", "set_barrels", "set_boxes", "set_detail",
    "set_mark", "set_max_barrels", "set_max_boxes", "set_money", "set_pests_key", "set_quest_status",
    "set_ridges", "store_state"};

// find_picture tries these in order and stops at the first that exists, so with both a .png and a
// .jpg of one name the .png is the one marked as used.
const char* const kPictureExtensions[] = {".png", ".jpg", ".webp", ".gif", ".tga"};

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The size test comes first, since the subtraction would wrap around for a text shorter than the
// tail.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// rfind with position 0 can only match at the start, so it does not search the rest of the text.
bool starts_with(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// The files under xml/locations/: a town's quests ("location_2_quests.xml"),
// a farm ("location_2.xml"), and the shared items and skills.
bool is_quest_file(const std::string& n) {
    return starts_with(n, "xml/locations/") && ends_with(n, "_quests.xml");
}

// A quests file also ends in ".xml" and must be excluded by name, as must the two shared files.
// Every other XML file in the folder counts as a farm, and its stem becomes a location name.
bool is_farm_file(const std::string& n) {
    return starts_with(n, "xml/locations/") && ends_with(n, ".xml") && !ends_with(n, "_quests.xml") &&
           n != "xml/locations/items.xml" && n != "xml/locations/skills.xml";
}

// Splits at semicolons, trims spaces and tabs, and drops empty items: " rose ; tulip;;" gives
// "rose" and "tulip". An empty text gives an empty list, so a missing attribute can be passed in
// as "".
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ';')) {
        // For an item of blanks only, the first search finds nothing and erases the whole item;
        // the second then gives npos + 1, which is 0, and erases nothing more.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

// Works on the current folder and the pak files registered by Run. It is meant for one run: its
// members collect results from step to step and are not reset.
class Checker {
public:
    // The report, one line per finding, in the order in which the checks met them, closed by the
    // line of totals.
    std::string out;
    // Run looks at errors only; the warnings are counted for the closing line.
    int errors = 0, warnings = 0;

    // Each line holds a name in the program, a tab, and the path of its source under content/.
    // Lines without a tab are skipped, and a later line for the same name replaces the earlier. It
    // must run before the checks, because places are turned into source paths as each message is
    // written.
    void load_sources(const std::string& file) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            if (tab != std::string::npos)
                sources_[line.substr(0, tab)] = "content/" + line.substr(tab + 1);
        }
    }

    // Sets the flag even for an empty list. Without this call, the character checks of fonts,
    // skins and language texts are skipped.
    void set_chars(const std::vector<uint16_t>& chars) {
        chars_.insert(chars.begin(), chars.end());
        have_chars_ = true;
    }

    // The order carries the data. Names come first; reading each file fills the parsed documents
    // and picture sizes; the settings give the language id that later paths contain; the manifests
    // give the font, picture and resource ids that skins, entities and screens look up.
    void run() {
        collect_names();
        check_names();
        for (const std::string& n : names_)
            check_file(n);
        check_settings();
        check_manifests();
        check_skins_and_texts();
        check_tables();
        check_required();
        check_screen_names();
        // Comes last because the checks above add to referenced_ as they go. Only names under
        // data/ are held to this rule; XML and configuration files are not reported as unused.
        for (const std::string& n : names_)
            if (starts_with(n, "data/") && !referenced_.count(n))
                warn(where(n, 0), "nothing refers to this file");
        out += std::to_string(errors) + " errors, " + std::to_string(warnings) + " warnings\n";
    }

private:
    // ---- reporting ---------------------------------------------------------
    std::string where(const std::string& name, int line) const {
        // A name with no entry in the source map is printed as it stands. A line of 0 means the
        // place in the file is unknown, and the number is left out: "xml/bugs.xml:12" against
        // "xml/bugs.xml".
        const auto it = sources_.find(name);
        const std::string src = it == sources_.end() ? name : it->second;
        return line > 0 ? src + ":" + std::to_string(line) : src;
    }
    // Takes a finished place, usually from where(), or a text such as "required by farm" when the
    // fault is a file that does not exist and so has no place.
    void error(const std::string& place, const std::string& message) {
        out += place + ": " + message + "\n";
        ++errors;
    }
    // Used for findings that do not make the content unusable; the prefix sets them apart from
    // errors in the report.
    void warn(const std::string& place, const std::string& message) {
        out += "warning: " + place + ": " + message + "\n";
        ++warnings;
    }

    // ---- names -------------------------------------------------------------
    void collect_names() {
        // A missing pak is an error, but the other one is still listed, so a single run reports as
        // much as it can.
        for (const char* pak : {"xml.pak", "main.pak"}) {
            if (!fs::is_regular_file(pak)) {
                error(pak, "the pak is missing");
                continue;
            }
            try {
                // The checks use forward slashes throughout, so backslashes are replaced. The
                // spelling in the pak is kept in stored_ because the length rule in check_names
                // applies to that one.
                for (const auto& [stored, size] : paklib::ListPak(pak)) {
                    std::string n = stored;
                    std::replace(n.begin(), n.end(), '\\', '/');
                    names_.push_back(n);
                    stored_[n] = stored;
                }
            } catch (const std::exception& e) {
                error(pak, e.what());
            }
        }
        // These two folders lie beside the paks as loose files. Either may be absent without a
        // message here; the required files inside them are reported by check_required.
        for (const char* folder : {"config", "publisher"}) {
            if (!fs::is_directory(folder))
                continue;
            for (const auto& e : fs::recursive_directory_iterator(folder))
                if (e.is_regular_file()) {
                    names_.push_back(e.path().generic_string());
                    stored_[names_.back()] = names_.back();
                }
        }
        // Sorting makes the report's order the same on every run, whatever order the folders were
        // read in. It also settles which name wins in by_lower_: emplace keeps the first, so
        // "Data/a.png" comes before "data/a.png".
        std::sort(names_.begin(), names_.end());
        for (const std::string& n : names_)
            by_lower_.emplace(lower(n), n);
    }

    void check_names() {
        std::map<std::string, std::string> seen;
        for (const std::string& n : names_) {
            if (stored_[n].size() > 255)
                error(where(n, 0), "the stored name is longer than 255 bytes");
            // emplace leaves an existing entry in place, so a second name is compared with the
            // first one of the same lowercase form. Two identical names, as when both paks hold
            // one file, pass; "a/B.png" beside "a/b.png" does not.
            const auto [it, fresh] = seen.emplace(lower(n), n);
            if (!fresh && it->second != n)
                error(where(n, 0), "the name differs from " + it->second + " only in case");
        }
    }

    // Ignores case, so a reference written "Data/X.png" finds "data/x.png". This knows only the
    // names collected at the start; it does not look at the disk.
    bool exists(const std::string& name) const { return by_lower_.count(lower(name)) != 0; }
    // A picture path with or without its extension.
    std::string find_picture(const std::string& name) const {
        // The name is tried as it stands before any extension is added. The result is the spelling
        // in names_, ready for referenced_, and is empty when no picture fits.
        if (exists(name))
            return by_lower_.at(lower(name));
        for (const char* ext : kPictureExtensions)
            if (exists(name + ext))
                return by_lower_.at(lower(name + ext));
        return {};
    }

    // Returns the whole content, or an empty string when the file cannot be opened. Callers do not
    // tell the two apart: an empty result fails their own test of the format.
    std::string bytes(const std::string& name) const {
        std::string data;
        paklib::PakFileHandle* f = paklib::pak_fopen(name.c_str(), "rb");
        if (!f)
            return data;
        char block[65536];
        // Reads blocks until one comes back with no bytes. The last block is usually shorter, so
        // only the n bytes really read are added.
        for (std::size_t n; (n = paklib::pak_fread(block, 1, sizeof block, f)) > 0;)
            data.append(block, n);
        paklib::pak_fclose(f);
        return data;
    }

    // ---- one file by its kind ------------------------------------------------
    void check_file(const std::string& n) {
        // The first matching branch wins. Text files are chosen by folder as well as ending: a
        // list under data/music/ is a play list, and a .txt under data/fonts/ is an image font.
        // Names that match nothing are left to the check for unused files.
        if (ends_with(n, ".xml"))
            check_xml(n);
        else if (ends_with(n, ".wav"))
            check_wav(n);
        else if (ends_with(n, ".ogg"))
            check_decoded<Velk::AudioDecoderOgg>(n);
        else if (ends_with(n, "_list.txt") && starts_with(n, "data/music/"))
            check_play_list(n);
        else if (ends_with(n, ".ivf"))
            check_video(n);
        else if (ends_with(n, ".png") || ends_with(n, ".jpg"))
            check_picture(n);
        else if (ends_with(n, ".ilnk"))
            check_link(n);
        else if (ends_with(n, "_anim.dat"))
            check_anim(n);
        else if (ends_with(n, ".txt") && starts_with(n, "data/fonts/"))
            check_font(n);
        else if (ends_with(n, ".a3d"))
            check_scene(n);
        else if (ends_with(n, ".psi") && bytes(n).size() != 128)
            error(where(n, 0), "a particle file holds 128 bytes");
    }

    // A document enters docs_ only if its bytes and its XML are both sound. Later checks test
    // docs_ first and pass over a file that is not there, so one broken file is not reported again
    // by each of them.
    void check_xml(const std::string& n) {
        const std::string data = bytes(n);
        if (!starts_with(data, "\xEF\xBB\xBF"))
            error(where(n, 1), "the file does not start with a UTF-8 byte-order mark");
        // UTF-8, and no character above U+FFFF.
        int line = 1;
        for (std::size_t i = 0; i < data.size();) {
            const auto c = static_cast<unsigned char>(data[i]);
            // The lead byte tells how many bytes follow: 0x41 none, 0xC3 (top bits 110) one, 0xE2
            // (1110) two, 0xF0 (11110) three. A byte such as 0x80, which can only continue a
            // character, gives -1.
            const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
            // The last byte of the character must still lie inside the data. A text cut off in the
            // middle of a character fails here, before the loop below could read past the end.
            bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < data.size();
            for (int k = 1; ok && k <= extra; ++k)
                ok = (static_cast<unsigned char>(data[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80;
            if (!ok) {
                error(where(n, line), "the text is not UTF-8");
                return;
            }
            // Only characters above U+FFFF need three further bytes. The character list and the
            // font pages hold 16-bit codes and have no place for them.
            if (extra == 3) {
                error(where(n, line), "a character above U+FFFF");
                return;
            }
            if (c == '\n')
                ++line;
            i += static_cast<std::size_t>(extra) + 1;
        }
        // Held by a shared pointer because an xml_document cannot be copied, while the entry of
        // docs_ is assigned as a whole.
        auto doc = std::make_shared<pugi::xml_document>();
        // The fragment option accepts a file without a single top element. The items file needs
        // it, as its <weapons> and <items> are both read directly from the document.
        const pugi::xml_parse_result r = doc->load_buffer(data.data(), data.size(),
                                                          pugi::parse_default | pugi::parse_fragment);
        if (!r) {
            // The parser gives a byte offset, which is turned into a line by counting line feeds
            // in the same data.
            error(where(n, line_of(data, static_cast<std::size_t>(r.offset))),
                  std::string("the XML is not well-formed: ") + r.description());
            return;
        }
        // The text is kept beside the tree, since a node knows only its offset and the line has to
        // be counted from the bytes.
        docs_[n] = {doc, data};
    }

    static int line_of(const std::string& data, std::size_t offset) {
        return 1 + static_cast<int>(std::count(data.begin(), data.begin() + static_cast<long>(std::min(offset, data.size())), '\n'));
    }
    // Gives 0 for a file that was not parsed, which where() prints without a line. An empty node
    // has the offset -1; after the cast that is cut to the end of the data and gives the last
    // line, so a node that may be empty is tested before the call.
    int line_of(const std::string& n, const pugi::xml_node& node) const {
        const auto it = docs_.find(n);
        return it == docs_.end() ? 0 : line_of(it->second.data, static_cast<std::size_t>(node.offset_debug()));
    }

    // Reads the header at fixed places, so the "fmt " block must come straight after "WAVE". Only
    // a file with an accepted header goes on to be decoded.
    void check_wav(const std::string& n) {
        const std::string d = bytes(n);
        // Puts two bytes together with the low one first: 10 00 in hex gives 16. A position past
        // the end gives 0 instead of a read outside the data.
        auto u16 = [&](std::size_t at) { return at + 2 <= d.size() ? uint8_t(d[at]) | uint8_t(d[at + 1]) << 8 : 0; };
        if (d.size() < 44 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WAVE") != 0 ||
            d.compare(12, 4, "fmt ") != 0) {
            error(where(n, 0), "not a RIFF WAVE file");
            return;
        }
        // For plain PCM the bytes at 20, 22 and 34 hold the format, which must be 1, the number of
        // channels, and the bits of one sample.
        const int format = u16(20), channels = u16(22), bits = u16(34);
        if (format != 1 || bits != 16 || (channels != 1 && channels != 2)) {
            error(where(n, 0), "a sound is 16-bit PCM, mono or stereo (found " + std::to_string(bits) + "-bit, " +
                                   std::to_string(channels) + " channels, format " + std::to_string(format) + ")");
            return;
        }
        check_decoded<Velk::AudioDecoderWav>(n);
    }

    // Works for both decoder classes, since it uses only Open and decode. The sound is decoded to
    // its end rather than just opened, so a file with a good header and no samples is found too.
    template <class Decoder> void check_decoded(const std::string& n) {
        Decoder decoder;
        if (!decoder.Open(n)) {
            error(where(n, 0), "the sound cannot be decoded");
            return;
        }
        std::vector<char> buffer(65536);
        std::size_t total = 0;
        // decode returns the number of bytes it put into the buffer; 0 or less ends the loop. The
        // buffer is used again for each block because only the total matters.
        for (int got; (got = decoder.decode(buffer.data(), uint32_t(buffer.size()))) > 0;)
            total += std::size_t(got);
        if (total == 0)
            error(where(n, 0), "the sound decodes to nothing");
    }

    // Each line must be the full name of an existing track, extension included, and that track is
    // then marked as used.
    void check_play_list(const std::string& n) {
        const std::string d = bytes(n);
        std::istringstream in(d);
        int line = 0;
        for (std::string s; std::getline(in, s);) {
            ++line;
            // getline cuts at the line feed only, so the carriage return of a CRLF file has to be
            // removed, or no track would be found.
            if (!s.empty() && s.back() == '\r')
                s.pop_back();
            // The line feed at the end of the last track does not make a blank line, because
            // getline yields nothing after it. Blank lines between tracks, or doubled at the end,
            // are reported.
            if (s.empty()) {
                error(where(n, line), "a blank line in a play list is a track with no file");
                continue;
            }
            if (!exists(s))
                error(where(n, line), "no track '" + s + "'");
            else
                referenced_.insert(by_lower_.at(lower(s)));
        }
        // The counter stays 0 only for a file with no content at all, which includes one that
        // could not be opened.
        if (line == 0)
            error(where(n, 0), "the play list names no track");
    }

    void check_video(const std::string& n) {
        Velk::VP8Stream video(n);
        // Tested before the buffer is made, so that a broken header cannot lead to a size worked
        // out from a width of zero or less.
        if (video.GetFrameCount() <= 0 || video.GetWidth() <= 0) {
            error(where(n, 0), "the video cannot be read");
            return;
        }
        // One 32-bit value per pixel, hence the row length of width * 4 bytes in the copy below. A
        // 320 by 200 video needs 64000 values.
        std::vector<uint32_t> pixels(std::size_t(video.GetWidth()) * std::size_t(video.GetHeight()));
        for (int i = 0; i < video.GetFrameCount(); ++i) {
            // The frames are decoded in order from 0, and the check stops at the first one that
            // cannot be copied, so a damaged video gives a single message.
            video.DecodeToFrame(i);
            if (!video.CopyFrameToBuffer(pixels.data(), video.GetWidth() * 4, video.GetWidth(), video.GetHeight())) {
                error(where(n, 0), "frame " + std::to_string(i) + " cannot be decoded");
                return;
            }
        }
    }

    // A scene with its pictures, its sound list and its sounds, read by the
    // program's loader; what it finds is in use.
    void check_scene(const std::string& n) {
        using namespace tavik::wendle::a3d;
        // A class inside a member function may use the private members of Checker, which is how it
        // looks up pictures and marks them. Missing names are gathered here and reported after the
        // loading is over.
        struct Loader : AnimationLoaderBase {
            Checker* checker;
            std::vector<std::string> missing;
            std::shared_ptr<Velk::Image> load_image(const std::string& name) override {
                // Scenes may name a picture with or without its extension; find_picture accepts
                // both and returns the spelling to mark.
                const std::string found = checker->find_picture(name);
                if (found.empty()) {
                    missing.push_back(name);
                    return nullptr;
                }
                checker->referenced_.insert(found);
                auto image = std::make_shared<Velk::MemoryImage>();
                // A single pixel is enough here: the scene needs an image object to go on loading,
                // while the real picture is read by check_picture.
                image->Create(1, 1);
                return image;
            }
            std::string resolve_path(const std::string& path) override { return path; }
        } loader;
        register_scene_types();
        loader.checker = this;
        std::vector<std::string> sound_errors;
        SoundHooks hooks;
        // Called for each sound a scene asks for, by a path without extension. The id 0 says that
        // a file was found, and an id still at -1 afterwards means there was none. Messages are
        // gathered and written after loading.
        hooks.request = [&](const std::string& path) {
            SoundHandle sound;
            for (const char* ext : {".wav", ".ogg"})
                if (exists(path + ext)) {
                    referenced_.insert(by_lower_.at(lower(path + ext)));
                    sound.id = 0;
                }
            for (const char* ext : {".mp3", ".au"})
                if (exists(path + ext))
                    sound_errors.push_back(path + ext + ": the program has no decoder for this kind of sound");
            if (sound.id == -1)
                sound_errors.push_back("the sound entry " + path + " has no file");
            return sound;
        };
        // The hooks hold references to sound_errors and to this checker. They are replaced by
        // empty ones below, before the function returns, because a later call would otherwise
        // reach a list that no longer exists.
        set_sound_hooks(hooks);
        TextureImageCache::clear();
        Animation scene;
        // A false result and an exception both end as an error for this scene. Control then goes
        // on to the lines below, so the hooks and the picture cache are reset in either case.
        try {
            if (!load_animation(scene, n, 2, loader))
                error(where(n, 0), "the scene cannot be opened");
        } catch (const std::exception& e) {
            error(where(n, 0), std::string("the scene cannot be read: ") + e.what());
        }
        set_sound_hooks({});
        TextureImageCache::clear();
        // Either map of a material may have a video or a frame list of the same name beside its
        // picture. These are only marked as used when present; their absence is no error.
        for (const auto& o : scene.objects)
            for (const Map* map : {&o->material.primary_map(), &o->material.secondary_map()})
                for (const char* ext : {".ivf", ".frames"})
                    if (!map->name().empty() && exists(map->folder() + map->name() + ext))
                        referenced_.insert(by_lower_.at(lower(map->folder() + map->name() + ext)));
        for (const std::string& m : loader.missing)
            error(where(n, 0), "File :" + m + " not found!");
        for (const std::string& m : sound_errors)
            error(where(n, 0), m);
        // Replaces the four characters ".a3d" by ".snd", so "x/farm.a3d" marks "x/farm.snd" as
        // used. A scene without a sound list is accepted.
        const std::string snd = n.substr(0, n.size() - 4) + ".snd";
        if (exists(snd))
            referenced_.insert(by_lower_.at(lower(snd)));
    }

    // Also records the size, which the checks of links and frame data need. A picture that cannot
    // be read gets no entry.
    void check_picture(const std::string& n) {
        const ImageLib::ImagePtr image = ImageLib::GetImage(n, false);
        if (!image)
            error(where(n, 0), "the picture cannot be read");
        else
            sizes_[n] = {image->GetWidth(), image->GetHeight()};
    }

    // A link or frame file may come before its picture in the sorted names, so the picture is read
    // here when its size is not known yet. An unreadable one gives -1 by -1, in which no rectangle
    // can lie.
    std::pair<int, int> size_of(const std::string& n) {
        if (!sizes_.count(n))
            check_picture(n);
        const auto it = sizes_.find(n);
        return it == sizes_.end() ? std::pair<int, int>{-1, -1} : it->second;
    }

    // A link file has a line "texture=NAME" and a line "rect=X,Y,WIDTH,HEIGHT". Other lines are
    // ignored, and if a key repeats, the last one counts.
    void check_link(const std::string& n) {
        std::istringstream in(bytes(n));
        std::string texture;
        int rect[4] = {0, 0, 0, 0};
        bool have_rect = false;
        for (std::string s; std::getline(in, s);) {
            if (!s.empty() && s.back() == '\r')
                s.pop_back();
            // The 8 and the 5 below are the lengths of "texture=" and "rect=". The rectangle
            // counts only when all four numbers were read.
            if (starts_with(s, "texture="))
                texture = s.substr(8);
            else if (starts_with(s, "rect="))
                have_rect = std::sscanf(s.c_str() + 5, "%d,%d,%d,%d", &rect[0], &rect[1], &rect[2], &rect[3]) == 4;
        }
        const auto slash = n.rfind('/');
        // The texture is named relative to the link's own folder: "sheet.png" in
        // "data/game/a.ilnk" means "data/game/sheet.png".
        const std::string path = (slash == std::string::npos ? std::string() : n.substr(0, slash + 1)) + texture;
        if (texture.empty() || !exists(path)) {
            error(where(n, 0), "the link names no texture that exists ('" + path + "')");
            return;
        }
        referenced_.insert(by_lower_.at(lower(path)));
        // A link with an existing texture marks itself as used, so it does not appear among the
        // files nothing refers to.
        referenced_.insert(n);
        const auto [w, h] = size_of(by_lower_.at(lower(path)));
        // The last two numbers are a width and a height, so they are added to the corner. In a
        // texture 64 wide, x 48 with width 16 just fits, as 48 + 16 = 64; width 17 does not.
        if (!have_rect || rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0 || rect[0] + rect[2] > w ||
            rect[1] + rect[3] > h)
            error(where(n, 0), "the link's rectangle does not lie in its texture");
    }

    void check_anim(const std::string& n) {
        tavik::wendle::AnimationOptimizedData data;
        // The ending "_anim.dat" has nine characters, so "x/walk_anim.dat" belongs to the picture
        // "x/walk" of any kind.
        const std::string picture = find_picture(n.substr(0, n.size() - 9));
        if (!data.load(n) || data.frame_count() <= 0) {
            error(where(n, 0), "the frame data cannot be read");
            return;
        }
        if (picture.empty()) {
            error(where(n, 0), "the frame data has no picture beside it");
            return;
        }
        // Marked only when its picture exists. The picture itself is not marked here; something
        // else has to ask for it.
        referenced_.insert(n);
        const auto [w, h] = size_of(picture);
        for (int i = 0; i < data.frame_count(); ++i) {
            const auto& f = data.frame(i);
            // Right and bottom lie just past the frame and may equal the picture's size, while the
            // left and top edges start at 0. A frame without width or height is an error as well.
            // Only the first bad frame is named.
            if (f.left < 0 || f.top < 0 || f.right > w || f.bottom > h || f.right <= f.left || f.bottom <= f.top) {
                error(where(n, 0), "frame " + std::to_string(i) + " lies outside its picture");
                return;
            }
        }
    }

    void check_font(const std::string& n) {
        // The font is loaded by the program's own class, which needs an application object; app_
        // serves all fonts.
        Velk::ImageFont font(&app_, n);
        if (!font.GetFontData() || !font.GetFontData()->initialized) {
            error(where(n, 0), "the image font cannot be read");
            return;
        }
        if (!have_chars_)
            return;
        // Made from the pack's one character list: each layer holds exactly
        // its characters.
        for (const Velk::FontLayer& layer : font.GetFontData()->fontLayerList) {
            // Glyphs lie in pages of 256, and a character's high byte is its page: U+041F is page
            // 4, entry 0x1F, and 4 << 8 | 0x1F gives 0x041F back. A page may be absent, and an
            // entry of width 0 counts as not held.
            std::set<uint16_t> held;
            for (std::size_t page = 0; page < layer.charData.size(); ++page)
                if (layer.charData[page])
                    for (std::size_t i = 0; i < 256; ++i)
                        if ((*layer.charData[page])[i].width > 0)
                            held.insert(static_cast<uint16_t>(page << 8 | i));
            // This loop finds listed characters that the layer lacks, the next one finds
            // characters that are not in the list. Each returns at its first find, so a font gives
            // one message and not one for each character.
            for (uint16_t c : chars_)
                if (!held.count(c)) {
                    error(where(n, 0), "the font lacks " + code_point(c) + " of the pack's character list");
                    return;
                }
            for (uint16_t c : held)
                if (!chars_.count(c)) {
                    error(where(n, 0), "the font holds " + code_point(c) + ", which is not in the pack's character list");
                    return;
                }
        }
    }

    // Pads to four hex digits: 0xE9 becomes "U+00E9". The buffer has room for the largest 32-bit
    // value, which takes eight digits.
    static std::string code_point(uint32_t c) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", c);
        return hex;
    }

    // ---- settings and configuration --------------------------------------------
    void check_settings() {
        // A file that does not exist is left to check_required, so that its absence is reported
        // only once.
        for (const char* f : {"config/config.cfg.xml", "config/config_user.cfg.xml"}) {
            tavik::wendle::ConfigFile file;
            if (exists(f) && !file.load(f))
                error(where(f, 0), "the configuration file cannot be read");
        }
        const tavik::wendle::ConfigAttributeMap publisher("xml/publisher.xml");
        const tavik::wendle::ConfigAttributeMap app("publisher/app.xml");
        const tavik::wendle::ConfigAttributeMap language("xml/language_id.xml");
        // Both settings files must name the same publisher folder. The comparison is made only
        // when the first one has a value, since an empty one already has its own message.
        if (publisher.get("path/@folder").empty())
            error(where("xml/publisher.xml", 0), "no publisher folder at path/@folder");
        else if (app.get("path/@folder") != publisher.get("path/@folder"))
            error(where("publisher/app.xml", 0), "the publisher folder differs from xml/publisher.xml's");
        // Replaces the initial "en". The paths of the language's manifest, skin, texts and
        // properties are built from it: "de" leads to "xml/de/skin_de.xml" and
        // "xml/properties_de.xml".
        language_ = language.get("language/@lang");
        if (language_.empty())
            error(where("xml/language_id.xml", 0), "no language id at language/@lang");
    }

    // ---- manifests -------------------------------------------------------------
    void check_manifests() {
        // The resource manager below works on app_, so its sound manager is put in place before
        // any group is loaded.
        app_.soundManager = std::make_unique<Velk::DSoundManager>();
        Velk::ResourceManager manager(&app_);
        std::vector<std::string> groups;
        // The first name is written as std::string because both entries of such a list must have
        // the same type, and the second is a joined string.
        for (const std::string& file : {std::string("xml/resource.xml"), "xml/resource_" + language_ + ".xml"}) {
            if (!exists(file) || !docs_.count(file))
                continue;
            if (!manager.ReadManifestFile(file)) {
                loader_error(file, manager.ErrorText());
                return; // the manager keeps its first error: nothing more to learn from it
            }
            // Starts empty for each manifest and is kept from one section to the next, so a
            // default path holds until another SetDefaults replaces it.
            std::string prefix;
            for (pugi::xml_node section : docs_[file].doc->child("ResourceManifest").children("Resources")) {
                const std::string group = section.attribute("id").value();
                // Keeps each group once, in the order of first mention, though its sections may be
                // spread over both manifests.
                if (std::find(groups.begin(), groups.end(), group) == groups.end())
                    groups.push_back(group);
                for (pugi::xml_node r : section.children()) {
                    const std::string kind = r.name();
                    if (kind == "SetDefaults" && r.attribute("path")) {
                        prefix = r.attribute("path").value();
                        // Brings the path to exactly one slash at the end, whatever it was written
                        // with: "data/game\\" and "data/game" both give "data/game/".
                        while (!prefix.empty() && (prefix.back() == '/' || prefix.back() == '\\'))
                            prefix.pop_back();
                        prefix += "/";
                        continue;
                    }
                    if (kind != "Image" && kind != "Sound" && kind != "Font")
                        continue;
                    const std::string path = r.attribute("path").value();
                    std::string id = r.attribute("id").value();
                    // A resource without an id takes its file name without folder and extension:
                    // "fonts/main.txt" becomes "main". With no slash in the path, npos + 1 is 0
                    // and the whole path is used.
                    if (id.empty()) {
                        id = path.substr(path.find_last_of("/\\") + 1);
                        id = id.substr(0, id.rfind('.'));
                    }
                    if (kind == "Font")
                        font_ids_.insert(id);
                    if (kind == "Image")
                        image_ids_.insert(id);
                    // Holds the ids of all three kinds, for screens that ask for a resource
                    // without saying which kind. Fonts and pictures also have sets of their own,
                    // because a skin's font must not be satisfied by a sound.
                    resource_ids_.insert(id);
                    // A path that begins with "!" is not looked up as a file. The id was recorded
                    // above, so references to it are still found.
                    if (path.empty() || path[0] == '!')
                        continue;
                    mark_manifest_path(prefix + path, file, line_of(file, r));
                    // A picture may name a second file for its transparency by either attribute.
                    // It is looked up under the same prefix and must exist too.
                    for (const char* alpha : {"alphaimage", "alphagrid"})
                        if (r.attribute(alpha))
                            mark_manifest_path(prefix + r.attribute(alpha).value(), file, line_of(file, r));
                }
            }
        }
        // Loading starts only after both manifests have been read, since a group may have
        // resources in each of them.
        for (const std::string& g : groups)
            if (!manager.LoadGroup(g))
                error(where("xml/resource.xml", 0), "the group \"" + g + "\" does not load: " + manager.ErrorText());
    }

    // The manager's error text names its place as " on Line N in File 'F'".
    void loader_error(const std::string& file, const std::string& text) {
        const std::string mark = " on Line ";
        const auto at = text.find(mark);
        // The search starts at the line mark when there is one. The choice of 0 keeps npos from
        // being used as a start position.
        const auto quote = text.find(" in File '", at == std::string::npos ? 0 : at);
        if (at == std::string::npos || quote == std::string::npos) {
            error(where(file, 0), text);
            return;
        }
        const int line = std::atoi(text.c_str() + at + mark.size());
        // The 10 is the length of " in File '". The name runs from there to the next quote.
        const std::string named = text.substr(quote + 10, text.find('\'', quote + 10) - quote - 10);
        error(where(named, line), text.substr(0, at));
    }

    void mark_manifest_path(const std::string& path, const std::string& file, int line) {
        // Manifests may use backslashes, while the collected names have forward slashes only.
        std::string p = path;
        std::replace(p.begin(), p.end(), '\\', '/');
        // find_picture serves sounds and fonts as well, because it first tries the name as it
        // stands. Only a path without extension depends on the picture kinds.
        const std::string found = find_picture(p);
        if (found.empty()) {
            error(where(file, line), "no file '" + p + "'");
            return;
        }
        referenced_.insert(found);
        // A font's description and its sheet share one name: "main.txt" also marks "main.png", or
        // any other picture kind that exists.
        if (ends_with(found, ".txt")) // an image font's sheets
            for (const char* ext : kPictureExtensions)
                if (exists(found.substr(0, found.size() - 4) + ext))
                    referenced_.insert(by_lower_.at(lower(found.substr(0, found.size() - 4) + ext)));
    }

    // ---- skins and texts ---------------------------------------------------------
    void check_skins_and_texts() {
        const std::string lang_skin = "xml/" + language_ + "/skin_" + language_ + ".xml";
        // A skin that failed to parse or is not there is passed over; its own message has already
        // been written or comes from check_required.
        for (const std::string& skin : {lang_skin, std::string("xml/common_skin.xml")}) {
            if (!docs_.count(skin))
                continue;
            // The attribute names decide what is checked, on whichever element they stand. The
            // document element is the start, and walk goes on from it to the elements below.
            walk(docs_[skin].doc->document_element(), [&](const pugi::xml_node& e) {
                for (pugi::xml_attribute a : e.attributes()) {
                    const std::string name = a.name();
                    const int line = line_of(skin, e);
                    // In a skin, "id" names a font, so it is compared with the fonts of the
                    // manifests and not with the wider set of all resources.
                    if (name == "id" && !font_ids_.count(a.value()))
                        error(where(skin, line), std::string("no font '") + a.value() + "' in the manifests");
                    // These two are written relative to data/, so "game/x" is looked up as
                    // "data/game/x". The backdrop below already contains its full path.
                    if (name == "path" || name == "psi") {
                        const std::string found = find_picture(std::string("data/") + a.value());
                        if (found.empty())
                            error(where(skin, line), "no file 'data/" + std::string(a.value()) + "'");
                        else
                            referenced_.insert(found);
                    }
                    // The picture a town's scene moves over, named whole.
                    if (name == "backdrop") {
                        const std::string found = find_picture(a.value());
                        if (found.empty())
                            error(where(skin, line), "no picture '" + std::string(a.value()) + "'");
                        else
                            referenced_.insert(found);
                    }
                }
            });
            check_text_characters(skin);
        }
        const std::string texts = "xml/" + language_ + "/" + language_ + ".xml";
        // The language file gets both checks, the characters and the repeated names; skins may
        // repeat element names freely.
        check_text_characters(texts);
        check_repeated_text_elements(texts);
    }

    // A text path names the first element of each name, so a name that
    // repeats under one parent hides the texts of the later elements.
    void check_repeated_text_elements(const std::string& file) {
        // The set is made anew for each parent, so the same name may appear under different
        // parents. Insertion fails from the second child of a name on, and each such child is
        // reported with its own line.
        if (!docs_.count(file))
            return;
        walk(docs_[file].doc->document_element(), [&](const pugi::xml_node& e) {
            std::set<std::string> seen;
            for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element && !seen.insert(c.name()).second)
                    error(where(file, line_of(file, c)), "a second <" + std::string(c.name()) +
                                                             "> under <" + e.name() +
                                                             ">: its texts cannot be reached");
        });
    }

    // Visits the given node, its later siblings and everything below them, parents before
    // children. Declarations and texts are skipped. An empty node ends the loop at once, so it can
    // be called on the first child of a document or element that has none.
    static void walk(const pugi::xml_node& node, const std::function<void(const pugi::xml_node&)>& visit) {
        for (pugi::xml_node e = node; e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element)
                continue;
            visit(e);
            walk(e.first_child(), visit);
        }
    }

    void check_text_characters(const std::string& file) {
        // Needs the character list and a parsed file; without either there is nothing to compare.
        if (!have_chars_ || !docs_.count(file))
            return;
        walk(docs_[file].doc->first_child(), [&](const pugi::xml_node& e) {
            // Only attribute values are examined. Text between tags is not looked at.
            for (pugi::xml_attribute a : e.attributes()) {
                const std::string v = a.value();
                for (std::size_t i = 0; i < v.size();) {
                    // Decodes UTF-8 by the lead byte, taking 7 bits from a single byte and 5, 4 or
                    // 3 bits from the lead of a longer one, and len is the step to the next
                    // character.
                    const auto c = static_cast<unsigned char>(v[i]);
                    uint32_t cp = c;
                    std::size_t len = 1;
                    if (c >= 0xF0)
                        cp = c & 7u, len = 4;
                    else if (c >= 0xE0)
                        cp = c & 15u, len = 3;
                    else if (c >= 0xC0)
                        cp = c & 31u, len = 2;
                    // Each further byte adds six bits. For C3 A9 the lead gives 3, and 3 << 6 |
                    // 0x29 is 0xE9.
                    for (std::size_t k = 1; k < len && i + k < v.size(); ++k)
                        cp = cp << 6 | (static_cast<unsigned char>(v[i + k]) & 63u);
                    // A character reference can still bring in a code above U+FFFF that the check
                    // of the raw bytes did not see. It is tested first, as the cast to 16 bits
                    // would turn it into another character.
                    if (cp > 0xFFFF || !chars_.count(static_cast<uint16_t>(cp))) {
                        error(where(file, line_of(file, e)),
                              "the character " + code_point(cp) + " is not in the pack's character list");
                        // Leaves only the visit of this element, so each element gives at most one
                        // message and the walk goes on.
                        return;
                    }
                    i += len;
                }
            }
        });
    }

    // ---- property tables, locations, quests --------------------------------------
    pugi::xml_node root_of(const std::string& file, const char* child) {
        // Gives an empty node when the file or the element is missing. pugixml allows further
        // look-ups on an empty node, and loops over its children do nothing, so callers need no
        // test of their own.
        if (!docs_.count(file))
            return {};
        return docs_[file].doc->child("root").child(child);
    }

    void check_tables() {
        // "money" is an item of trade and quests that no table lists, so it is entered by hand.
        // The other names are added below as their tables are read.
        std::set<std::string> products, plants, bugs, items = {"money"};
        // Products come first because the plants that follow are checked against them.
        for (pugi::xml_node p : root_of("xml/product.xml", "products").children()) {
            products.insert(p.name());
            items.insert(p.name());
            require_picture("product pictures", std::string("data/products/") + p.name());
        }
        // The name of an element is the plant's id. It enters both sets: plants for references to
        // plants only, and items because plants can be traded and asked for in quests.
        for (pugi::xml_node v : root_of("xml/vegetation.xml", "vegetations").children()) {
            plants.insert(v.name());
            items.insert(v.name());
            require_picture("plant pictures", std::string("data/vegetations/") + v.name());
            for (pugi::xml_node p : v.child("products").children())
                if (p.attribute("product") && !products.count(p.attribute("product").value()))
                    error(where("xml/vegetation.xml", line_of("xml/vegetation.xml", p)),
                          std::string("no product '") + p.attribute("product").value() + "'");
        }
        for (pugi::xml_node b : root_of("xml/bugs.xml", "bugs").children()) {
            if (std::string(b.name()) == kHelper)
                continue; // walks the field with its own strips: check_entities
            bugs.insert(b.name());
            // A bug without "folder" uses its own name, and several bugs may share one folder.
            // Four animations in five directions make twenty strips for each bug, from "move/up"
            // to "hit/down".
            const std::string folder = b.attribute("folder") ? b.attribute("folder").value() : b.name();
            for (const char* anim : kBugAnimations)
                for (const char* dir : kBugDirections)
                    require_picture("bug strips", "data/bugs/" + folder + "/" + anim + "/" + dir);
        }
        // Bug names: the loading screen's, and every wave of every location.
        const std::string lang_props = "xml/properties_" + language_ + ".xml";
        for (const std::string& props : {std::string("xml/properties.xml"), lang_props})
            if (docs_.count(props))
                walk(docs_[props].doc->first_child(), [&](const pugi::xml_node& e) {
                    // Any element may carry this list, wherever it stands in the file. An empty or
                    // missing one gives no names.
                    if (e.attribute("bugs"))
                        for (const std::string& b : split_list(e.attribute("bugs").value()))
                            if (!bugs.count(b))
                                error(where(props, line_of(props, e)), "no bug '" + b + "'");
                });
        if (docs_.count(lang_props))
            check_global_map_pictures(lang_props);
        // Items: weapons and their cursors, wells and their pails.
        std::set<std::string> wells, pails;
        const std::string items_file = "xml/locations/items.xml";
        // Weapons, wells and water enter the items here, before the traders and quests that refer
        // to them are checked.
        if (docs_.count(items_file)) {
            pugi::xml_document& d = *docs_[items_file].doc;
            for (pugi::xml_node w : d.child("weapons").children()) {
                items.insert(w.name());
                if (w.attribute("cursor"))
                    require_picture("cursor manager (weapon cursor)", std::string("data/cursors/") +
                                                                          w.attribute("cursor").value());
            }
            for (pugi::xml_node w : d.child("items").child("wells").children()) {
                wells.insert(w.name());
                items.insert(w.name());
                // Only wells that name a pail add one. The set is used later for the well objects
                // of the farms.
                if (w.attribute("pail"))
                    pails.insert(w.attribute("pail").value());
            }
            if (d.child("items").child("water"))
                items.insert("water");
        }
        const std::set<std::string> locations = location_names();
        // A quest asking for or planting a plant the catalogue lacks finds nothing.
        const std::set<std::string> catalogue = catalogue_plants();
        // Quests get a set of their own. Plants missing from the catalogue are taken out and the
        // items dropped by bugs are put in, while traders are still checked against the full table
        // in items.
        std::set<std::string> quest_items = items;
        for (const std::string& v : plants)
            if (!catalogue.count(v))
                quest_items.erase(v);
        // Goes through all the quest files before any is checked, so an item made known in one
        // file is accepted in the others.
        collect_quest_items(quest_items);
        if (docs_.count(lang_props))
            check_location_map_buttons(lang_props, locations);
        // Kept only to name the folder in messages about commands that no quest uses.
        std::string first_quests;
        // names_ is sorted, so locations are handled in the order of their names. Files that
        // failed to parse are passed over.
        for (const std::string& n : names_) {
            if (!docs_.count(n))
                continue;
            if (is_quest_file(n)) {
                check_quests(n, quest_items);
                check_quest_names(n, plants, catalogue, locations);
                if (first_quests.empty())
                    first_quests = n;
            } else if (is_farm_file(n)) {
                check_location(n, plants, wells, pails);
                check_traders(n, items);
            }
        }
        // Needs the counts from every quest file, so it stands after the loop. With no quest file
        // read at all it is left out, which avoids one message for each command.
        if (!first_quests.empty())
            check_quest_commands_used(first_quests);
        check_entities(products, plants, bugs);
    }

    // The plants the item catalogue makes: the list of <vegetations> in
    // xml/vegetation.xml, "romashka" when the list is absent, as
    // ItemCreator::init reads it.
    std::set<std::string> catalogue_plants() {
        // The default applies only when the attribute is absent. A list that is present but empty
        // gives an empty catalogue.
        const pugi::xml_attribute list = root_of("xml/vegetation.xml", "vegetations").attribute("vegetations");
        std::set<std::string> out;
        for (const std::string& v : split_list(list ? list.value() : "romashka"))
            out.insert(v);
        return out;
    }

    // ---- the story over the quest files --------------------------------------
    // The locations: every farm file under xml/locations/ ("location_2.xml").
    std::set<std::string> location_names() const {
        // The stem of the file is the location's name: "xml/locations/location_2.xml" gives
        // "location_2".
        std::set<std::string> out;
        for (const std::string& n : names_)
            if (is_farm_file(n))
                out.insert(fs::path(n).stem().string());
        return out;
    }

    // Items only quests and bugs know: what a bug drops ("items" of its
    // entry) and what a quest lets the bugs drop (enable_bug_item and
    // reset_bug_item register the item with the game).
    // A quest item no bug drops is only a warning: the quest may end
    // another way.
    void collect_quest_items(std::set<std::string>& items) {
        // Filled completely before the quests are walked, because the warning below depends on
        // what any bug drops.
        std::set<std::string> dropped;
        for (pugi::xml_node b : root_of("xml/bugs.xml", "bugs").children())
            for (const std::string& id : split_list(b.attribute("items").value()))
                dropped.insert(id);
        items.insert(dropped.begin(), dropped.end());
        for (const std::string& n : names_)
            if (is_quest_file(n) && docs_.count(n))
                walk(docs_[n].doc->first_child(), [&](const pugi::xml_node& e) {
                    const std::string kind = e.name();
                    const std::string item = e.attribute("item").value();
                    // Other elements and commands without an item are passed over. Both commands
                    // make the item known; only the one that enables a drop leads to a warning
                    // when no bug has it.
                    if ((kind != "enable_bug_item" && kind != "reset_bug_item") || item.empty())
                        return;
                    items.insert(item);
                    if (kind == "enable_bug_item" && !dropped.count(item))
                        warn(where(n, line_of(n, e)),
                             "no bug drops '" + item + "' (\"items\" of a bug in xml/bugs.xml)");
                });
    }

    // Every location's town and farm have their world map buttons
    // ("town_N", "farm_N" of "root/global_map"), each naming a picture for
    // the four states.
    void check_location_map_buttons(const std::string& n, const std::set<std::string>& locations) {
        // May be an empty node. Every look-up below then fails, and each location reports both of
        // its buttons as missing, without a line number.
        const pugi::xml_node map = docs_[n].doc->child("root").child("global_map");
        for (const std::string& l : locations) {
            if (!starts_with(l, "location_"))
                continue;
            for (const std::string kind : {"town_", "farm_"}) {
                // Replaces the front of the name: "location_2" gives "town_2" and "farm_2".
                const std::string id = kind + l.substr(std::string("location_").size());
                const pugi::xml_node button = map.child(id.c_str());
                if (!button) {
                    error(where(n, map ? line_of(n, map) : 0),
                          "the location '" + l + "' has no world map button '" + id + "'");
                    continue;
                }
                for (const char* state : {"normal_image", "active_image", "selected_image", "disabled_image"})
                    if (!*button.attribute(state).value())
                        error(where(n, line_of(n, button)), "the world map button '" + id + "' of '" + l +
                                                                "' names no " + state);
            }
        }
    }

    // The line of a quest command: the first element of its name with the
    // command's attributes.
    int line_of_command(const std::string& n, const tavik::wendle::quests::QuestCommand& c) {
        // The loaded command does not know its line, so the document is searched again. Every
        // attribute of the element must be in the command with the same value, and the counts must
        // agree, so neither side has one more. Of several equal commands the first is found; if
        // none fits, the first element of that name is taken.
        int line = 0;
        walk(docs_[n].doc->first_child(), [&](const pugi::xml_node& e) {
            // The walk cannot be stopped from inside, so once a line is known the remaining visits
            // return at once.
            if (line || c.name != e.name())
                return;
            std::size_t count = 0;
            for (pugi::xml_attribute a : e.attributes()) {
                const auto found = c.attributes.find(a.name());
                if (found == c.attributes.end() || found->second != a.value())
                    return;
                ++count;
            }
            if (count == c.attributes.size())
                line = line_of(n, e);
        });
        return line ? line : line_of_element(n, c.name);
    }

    // Plants and locations the quest commands name; counts each command
    // used, for the story's coverage.
    void check_quest_names(const std::string& n, const std::set<std::string>& plants,
                           const std::set<std::string>& catalogue, const std::set<std::string>& locations) {
        static const std::set<std::string> kPlantCommands = {"add_vegetation", "remove_vegetation",
                                                              "enable_buy_vegetation", "disable_buy_vegetation"};
        static const std::set<std::string> kLocationCommands = {"enable_farm", "enable_town", "disable_farm",
                                                                "disable_town"};
        walk(docs_[n].doc->first_child(), [&](const pugi::xml_node& e) {
            const std::string kind = e.name();
            // The sets are looked up by element name, so elements that are no commands end here.
            // Unknown commands are reported by check_quests, which works on the loaded quests.
            if (!kQuestCommands.count(kind))
                return;
            const pugi::xml_node parent = e.parent();
            const std::string under = parent.name();
            // A known name counts as a command only directly under one of these three parents.
            // Elsewhere the same word may be an ordinary element.
            if (under != "actions" && under != "active_if" && under != "enable_condition")
                return;
            // Counted before the names are examined, so a command with a wrong plant still counts
            // as used.
            ++quest_commands_used_[kind];
            const bool plant = kPlantCommands.count(kind) != 0, place = kLocationCommands.count(kind) != 0;
            if (!plant && !place)
                return;
            // The order of the tests gives one message for each name. An unknown plant is reported
            // as such and not also as missing from the catalogue, which matters to add_vegetation
            // alone.
            for (const std::string& name : split_list(e.attribute("name").value()))
                if (plant && !plants.count(name))
                    error(where(n, line_of(n, e)), "no plant '" + name + "'");
                else if (kind == "add_vegetation" && !catalogue.count(name))
                    error(where(n, line_of(n, e)), "the plant '" + name +
                                                       "' is not in the item catalogue (\"vegetations\" of "
                                                       "root/vegetations in xml/vegetation.xml)");
                else if (place && !locations.count(name))
                    error(where(n, line_of(n, e)), "no location '" + name + "'");
        });
    }

    // The story uses every condition and action the quest engine and the
    // game know, each at least once somewhere in the quest files.
    void check_quest_commands_used(const std::string& first_quests) {
        // The message concerns all quest files together, so the place is their folder with a
        // pattern, worked out from the source path of one of them.
        const std::string place = fs::path(where(first_quests, 0)).parent_path().string() + "/*_quests.xml";
        for (const std::string& c : kQuestCommands)
            if (!quest_commands_used_.count(c))
                error(place, "no quest uses the quest command '" + c + "'");
    }

    // ---- the entities' own readers ---------------------------------------------------------
    // A skin picture id the game asks for must be an Image of the manifests.
    void require_image_id(const std::string& reader, const std::string& id) {
        // image_ids_ is filled by check_manifests, which therefore has to run before the checks of
        // tables and entities. Unlike require_picture this looks up an id and marks no file.
        if (!image_ids_.count(id))
            error("required by " + reader, "no picture id '" + id + "' in the manifests");
    }

    void check_entities(const std::set<std::string>& products, const std::set<std::string>& plants,
                        const std::set<std::string>& bugs) {
        const std::string veg = "xml/vegetation.xml", bug_file = "xml/bugs.xml";
        for (const std::string& p : products) {
            // A product needs three more pictures besides the one required in check_tables: one by
            // manifest id, a shadow beside its own picture, and one for the bouquets.
            require_image_id("products (Product::image)", "root/products/" + p);
            require_picture("bouquet basket (ProductBouquetItem)", "data/products/" + p + "_shadow");
            require_picture("bouquet basket (ProductBouquetItem)", "data/bouquet_products/" + p);
        }
        // The catalogue makes only the plants its list names (ItemCreator::init).
        const pugi::xml_node vegetations = root_of(veg, "vegetations");
        // The table of plants and the list of plants to make are compared both ways: here for
        // plants the list leaves out, and in the loop after it for listed names that have no
        // entry.
        const std::set<std::string> listed = catalogue_plants();
        for (pugi::xml_node v : vegetations.children()) {
            const std::string id = v.name();
            require_image_id("plants (Vegetation::image)", "root/vegetations/" + id);
            if (!listed.count(id))
                error(where(veg, line_of(veg, v)), "the plant '" + id + "' is not in the list of <vegetations>: "
                                                   "the game never makes it");
            const pugi::xml_attribute next = v.attribute("upgrade_to_vegetation");
            // An absent attribute means that the plant does not grow further. When present it must
            // name a plant of the table, and an empty value is an error.
            if (next && !plants.count(next.value()))
                error(where(veg, line_of(veg, v)), std::string("the plant grows into no plant '") + next.value() + "'");
        }
        for (const std::string& v : listed)
            if (!plants.count(v))
                error(where(veg, line_of(veg, vegetations)), "the list names no plant '" + v + "'");
        // Bugs: what a beaten bug becomes and what it drops.
        for (pugi::xml_node b : root_of(bug_file, "bugs").children()) {
            const std::string name = b.name();
            const std::string folder = b.attribute("folder") ? b.attribute("folder").value() : name;
            if (name == kHelper)
                continue;
            // An absent or empty value means that the bug simply dies. Otherwise its strips for
            // the change lie in the folder of the bug that changes, not in that of the one it
            // becomes.
            if (const pugi::xml_attribute next = b.attribute("reincorn"); next && *next.value()) {
                if (!bugs.count(next.value()))
                    error(where(bug_file, line_of(bug_file, b)), std::string("the bug turns into no bug '") +
                                                                    next.value() + "'");
                for (const char* dir : kBugDirections)
                    require_picture("bug strips (Bug::load_animations)",
                                    "data/bugs/" + folder + "/reincorn/" + dir);
            }
            // Every dropped item is drawn by a picture id of the manifests; the bug "ant" with
            // items "key" needs "root/quest_items/key".
            for (const std::string& item : split_list(b.attribute("items").value()))
                require_image_id("dropped items (QuestItem::draw)", "root/quest_items/" + item);
        }
        // The helper's strips, under its bug entry's folder.
        const pugi::xml_node helper = root_of(bug_file, "bugs").child(kHelper);
        const std::string helper_folder = helper.attribute("folder") ? helper.attribute("folder").value() : kHelper;
        for (const char* anim : {"move", "stand"})
            for (const char* dir : kBugDirections)
                require_picture("helper (Helper::load_spots)", "data/bugs/" + helper_folder + "/" + anim + "/" + dir);
        check_items_pictures();
        check_skills(plants, bugs);
    }

    // Wells and their pails, and the pictures of every storage level.
    void check_items_pictures() {
        const std::string items_file = "xml/locations/items.xml";
        if (docs_.count(items_file))
            for (pugi::xml_node w : docs_[items_file].doc->child("items").child("wells").children()) {
                require_image_id("well (WellShopItem)", std::string("root/obstacles/") + w.name());
                // The value of a missing attribute is an empty text, never null, so testing the
                // first character is enough. A pail "pail_1" needs "root/pail_1/pail",
                // "root/pail_1/water" and "root/pail_1/mask".
                if (const char* pail = w.attribute("pail").value(); *pail)
                    for (const char* part : {"/pail", "/water", "/mask"})
                        require_image_id("well (Well)", std::string("root/") + pail + part);
            }
        for (const std::string& n : names_) {
            if (!is_farm_file(n) || !docs_.count(n))
                continue;
            // Each storage level names a farm object, and each needs three pictures: barrel, water
            // and mask for water, or storage, content and mask for products. That the object
            // stands on the farm is checked in check_location.
            const pugi::xml_node farm = docs_[n].doc->child("farm");
            for (pugi::xml_node level : farm.child("water_storage").children("level"))
                for (const char* part : {"barrel", "water", "mask"})
                    require_image_id("storages (Storage pictures)", std::string("root/water_storage/") +
                                                                        level.attribute("object").value() + "/" + part);
            for (pugi::xml_node level : farm.child("product_storage").children("level"))
                for (const char* part : {"storage", "content", "mask"})
                    require_image_id("storages (Storage pictures)", std::string("root/product_storage/") +
                                                                        level.attribute("object").value() + "/" + part);
        }
    }

    // The skill options as Skills reads them: each with its levels, its
    // level-up pictures, and the event keys SkillEvents counts.
    void check_skills(const std::set<std::string>& plants, const std::set<std::string>& bugs) {
        const std::string n = "xml/locations/skills.xml";
        if (!docs_.count(n))
            return;
        pugi::xml_document& d = *docs_[n].doc;
        // Collects the option names, so that the three the helper depends on can be looked for
        // after the loop.
        std::set<std::string> options;
        for (pugi::xml_node option : d.child("character").child("skills").children()) {
            const std::string name = option.name();
            options.insert(name);
            int levels = 0;
            for (pugi::xml_node level : option.children()) {
                if (level.type() != pugi::node_element)
                    continue; // every element is a level, whatever its name
                ++levels;
                // A level must have at least one child with the attribute "k". Its presence is
                // enough; the value is not examined.
                bool gives = false;
                for (pugi::xml_node skill : level.children())
                    gives = gives || skill.attribute("k");
                if (!gives)
                    error(where(n, line_of(n, level)), "a level of the skill option '" + name + "' raises no skill");
            }
            if (levels == 0)
                error(where(n, line_of(n, option)), "the skill option '" + name + "' has no levels");
            // Every option has two pictures, the second for its disabled state:
            // "data/game/level_up/NAME" and the same with "_disabled".
            require_picture("level-up panel (LevelUpControl)", "data/game/level_up/" + name);
            require_picture("level-up panel (LevelUpControl)", "data/game/level_up/" + name + "_disabled");
        }
        for (const char* option : {"helper_attack", "helper_product", "helper_pour"})
            if (!options.count(option))
                error("required by helper tasks (HelperTargetSelector)", std::string("no skill option '") + option + "'");
        for (pugi::xml_node event : d.child("character").child("events").children()) {
            const std::string key = event.name();
            // The numbers are the lengths of the two prefixes, 16 and 21, so "attack_specific_ant"
            // is looked up as the bug "ant". The length is safe to cut because the prefix was
            // tested first.
            const bool known = key == "kill_bugs_specific" || key == "gather_product" ||
                               (starts_with(key, "attack_specific_") && bugs.count(key.substr(16))) ||
                               (starts_with(key, "new_product_specific_") && plants.count(key.substr(21)));
            if (!known)
                error(where(n, line_of(n, event)), "no skill event is counted under '" + key + "'");
        }
    }

    // The world map's buttons name their state pictures by file name under
    // "data/game/global_map/" ("normal_image", "active_image", ...).
    void check_global_map_pictures(const std::string& n) {
        pugi::xml_node map = docs_[n].doc->child("root").child("global_map");
        for (pugi::xml_node button : map.children())
            for (pugi::xml_attribute a : button.attributes()) {
                // Any attribute ending in "_image" names a picture; empty ones are skipped. For
                // the buttons of locations, check_location_map_buttons reports those.
                if (!ends_with(a.name(), "_image") || !*a.value())
                    continue;
                const std::string name = std::string("data/game/global_map/") + a.value();
                const std::string found = find_picture(name);
                if (found.empty())
                    error(where(n, line_of(n, button)), "no picture '" + name + "'");
                else
                    referenced_.insert(found);
            }
    }

    void check_location(const std::string& n, const std::set<std::string>& plants,
                        const std::set<std::string>& wells, const std::set<std::string>& pails) {
        pugi::xml_node farm = docs_[n].doc->child("farm");
        // The objects are gathered in a loop of their own, because wells and storages may stand
        // before the obstacles they name.
        std::set<std::string> objects;
        for (pugi::xml_node o : farm.children("dynamic_obstacle"))
            objects.insert(o.attribute("name").value());
        for (pugi::xml_node c : farm.children()) {
            const std::string kind = c.name();
            const int line = line_of(n, c);
            if (kind == "buy_vegetation_set")
                for (const std::string& v : split_list(c.attribute("vegetations").value()))
                    if (!plants.count(v))
                        error(where(n, line), "no plant '" + v + "'");
            if (kind == "well_object") {
                const std::string well = c.attribute("well").value(), pail = c.attribute("pail").value();
                // A well must be known twice: as an item of the shared items file, and as an
                // object placed on this farm. The same holds for its pail.
                if (!wells.count(well) || !objects.count(well))
                    error(where(n, line), "no well '" + well + "' in the items and on the farm");
                if (!pails.count(pail) || !objects.count(pail))
                    error(where(n, line), "no pail '" + pail + "' in the items and on the farm");
            }
            // Each level shows its storage by an object of the farm, so that object has to be
            // among the obstacles gathered above.
            if (kind == "water_storage" || kind == "product_storage")
                for (pugi::xml_node level : c.children("level"))
                    if (!objects.count(level.attribute("object").value()))
                        error(where(n, line_of(n, level)),
                              std::string("no farm object '") + level.attribute("object").value() + "'");
        }
    }

    // The first element of that name in the document, for its line.
    int line_of_element(const std::string& n, const std::string& name) {
        // Gives 0 when there is no such element, and the message is then printed without a line.
        int line = 0;
        walk(docs_[n].doc->first_child(), [&](const pugi::xml_node& e) {
            if (!line && name == e.name())
                line = line_of(n, e);
        });
        return line;
    }

    // Read as the town reads them: the quests file, then the language texts.
    void check_quests(const std::string& n, const std::set<std::string>& items) {
        namespace q = tavik::wendle::quests;
        // Loaded a second time by the program's own class, although the XML is already in docs_:
        // the commands and dialogs are examined as the game will see them.
        q::QuestCollection quests;
        if (!quests.load(n)) {
            error(where(n, 0), "the quests cannot be read (no \"quests\" element, or a damaged file)");
            return;
        }
        // Used for conditions and for actions alike. An unknown command is reported and its
        // attributes are left alone, since their meaning is not known.
        const auto check_commands = [&](const q::QuestCommandList& commands) {
            for (const q::QuestCommand& c : commands) {
                if (!kQuestCommands.count(c.name)) {
                    error(where(n, line_of_command(n, c)), "unknown quest command '" + c.name + "'");
                    continue;
                }
                const auto name = c.attributes.find("name");
                // The "name" of these three commands is a list of items. Other commands use the
                // same attribute for other things; plants and locations are handled in
                // check_quest_names.
                if (name != c.attributes.end() &&
                    (c.name == "add_items" || c.name == "remove_items" || c.name == "have_items"))
                    for (const std::string& item : split_list(name->second))
                        if (!items.count(item))
                            error(where(n, line_of_command(n, c)), "no item '" + item + "'");
            }
        };
        // A std::function, because the body calls itself and a lambda held by auto could not name
        // itself. Dialogs nest through the answers of a question, and the recursion follows them.
        std::function<void(const q::QuestDialog&)> check_dialog = [&](const q::QuestDialog& dialog) {
            for (const q::QuestDialog::Entry& entry : dialog.entries)
                if (entry.question)
                    for (const auto& answer : entry.question->answers) {
                        check_commands(answer->active_if);
                        check_commands(answer->actions);
                        if (answer->dialog)
                            check_dialog(*answer->dialog);
                    }
        };
        // Commands are found in three places: the conditions that enable a quest, the actions of
        // its steps, and the answers inside the dialogs.
        for (const auto& [name, quest] : quests.quests()) {
            check_commands(quest->enable_conditions);
            for (const auto& [step_name, step] : quest->sub_quests) {
                check_commands(step->actions);
                if (step->dialog)
                    check_dialog(*step->dialog);
            }
        }

        // The texts the player sees come from the language file: with the
        // file's own texts taken away, a quest or step without a header, or
        // a step that starts empty (which blocks its quest), lacks its text.
        const std::string town = fs::path(n).filename().string().substr(
            0, fs::path(n).filename().string().size() - std::string("_quests.xml").size());
        const std::string texts = "xml/" + language_ + "/" + language_ + ".xml";
        // Empties the phrases, questions and answers of a dialog and of the dialogs under its
        // answers. Talkers and commands stay as they are.
        std::function<void(q::QuestDialog&)> clear_dialog = [&](q::QuestDialog& dialog) {
            for (const q::QuestDialog::Entry& entry : dialog.entries) {
                if (entry.phrase)
                    entry.phrase->text.clear();
                if (entry.question) {
                    entry.question->text.clear();
                    for (const auto& answer : entry.question->answers) {
                        answer->text.clear();
                        if (answer->dialog)
                            clear_dialog(*answer->dialog);
                    }
                }
            }
        };
        for (const auto& [name, quest] : quests.quests()) {
            quest->header.clear();
            for (const auto& [step_name, step] : quest->sub_quests) {
                step->header.clear();
                if (step->dialog)
                    clear_dialog(*step->dialog);
            }
        }
        // Uses only holders and talkers, which the clearing above leaves in place.
        check_town_pictures(n, town, quests);
        // Fills the emptied texts from the language file, under a path such as
        // "root/quests/location_2". What is still empty afterwards has no text there.
        if (!quests.load_texts(texts, "root/quests/" + town)) {
            error(where(texts, 0), "the language texts cannot be read");
            return;
        }
        for (const auto& [name, quest] : quests.quests()) {
            // The messages point to the language file without a line, because the missing text has
            // no place in it.
            if (quest->header.empty())
                error(where(texts, 0), "no header for the quest '" + name + "' of " + town);
            for (const auto& [step_name, step] : quest->sub_quests) {
                if (step->header.empty())
                    error(where(texts, 0), "no header for the step '" + name + "/" + step_name + "' of " + town);
                if (step->starts_empty())
                    error(where(texts, 0), "no text for the first dialog line of '" + name + "/" + step_name +
                                               "' of " + town + ": the quest could never start");
            }
        }
    }

    // The pictures the town view and the quest dialog ask for: the town's
    // background, each holder's picture (its node's "image" under
    // "root/locations/<town>/quest_holders/" of the language properties) and
    // large portrait, and the portrait of every talker.
    void check_town_pictures(const std::string& n, const std::string& town,
                             const tavik::wendle::quests::QuestCollection& quests) {
        namespace q = tavik::wendle::quests;
        require_picture("town screen", "data/game/towns/" + town);
        const std::string lang_props = "xml/properties_" + language_ + ".xml";
        // If the file or any step of this path is missing, the result is an empty node, and each
        // holder below is then reported as having no picture.
        const pugi::xml_node holders = root_of(lang_props, "locations").child(town.c_str()).child("quest_holders");
        // Sets, so that a person who appears in many steps is looked up and reported once.
        std::set<std::string> names, talkers;
        std::function<void(const q::QuestDialog&)> collect = [&](const q::QuestDialog& dialog) {
            for (const q::QuestDialog::Entry& entry : dialog.entries) {
                if (entry.phrase)
                    talkers.insert(entry.phrase->talker);
                if (entry.question) {
                    talkers.insert(entry.question->talker);
                    for (const auto& answer : entry.question->answers)
                        if (answer->dialog)
                            collect(*answer->dialog);
                }
            }
        };
        for (const auto& [name, quest] : quests.quests())
            for (const auto& [step_name, step] : quest->sub_quests) {
                names.insert(step->holder);
                if (step->dialog)
                    collect(*step->dialog);
            }
        for (const std::string& holder : names) {
            // The small picture is named in the language properties, while the large portrait
            // follows from the holder's name alone. The portrait is required even when the first
            // is missing.
            const pugi::xml_attribute image = holders.child(holder.c_str()).attribute("image");
            if (!image || !*image.value())
                error(where(n, 0), "no picture named for the holder '" + holder + "' under root/locations/" +
                                       town + "/quest_holders in " + lang_props);
            else
                require_picture("town screen", std::string("data/game/towns/quests/") + image.value());
            require_picture("town screen", "data/game/towns/quests/talkers/" + holder);
        }
        for (const std::string& talker : talkers)
            require_picture("quest dialog", "data/game/towns/quests/talkers/" + talker);
    }

    // Traders as a town reads them: the trader list of the location file,
    // then each trader's goods from its old shop.
    void check_traders(const std::string& n, const std::set<std::string>& items) {
        pugi::xml_node traders = docs_[n].doc->child("farm").child("traders");
        const std::string town = fs::path(n).stem().string();
        // Each attribute of <traders> stands for one trader, and its name is the trader's id. A
        // farm without the element has no attributes, so nothing is loaded.
        for (pugi::xml_attribute a : traders.attributes()) {
            // A new object for every trader, so the goods of one do not mix with those of the
            // next.
            tavik::quorvanel::Trader trader;
            tavik::quorvanel::Town::load_trader(trader, town, a.name());
            // Both lists hold pairs of a section and an item. Only the item is checked, against
            // the full set, plants outside the catalogue included.
            for (const auto* goods : {&trader.buy, &trader.sell})
                for (const auto& [section, item] : *goods)
                    if (!items.count(item))
                        error(where(n, line_of(n, traders)),
                              "the trader '" + std::string(a.name()) + "' deals in no item '" + item + "'");
        }
    }

    // ---- names the program asks for --------------------------------------------------
    void require_picture(const std::string& reader, const std::string& name) {
        // The usual way to demand a picture: it accepts any picture kind, reports a missing one,
        // and marks a found one as used. It adds "required by " itself, so callers pass the bare
        // name.
        const std::string found = find_picture(name);
        if (found.empty())
            error("required by " + reader, "no picture '" + name + "'");
        else
            referenced_.insert(found);
    }

    void check_required() {
        for (const Required& r : kRequired) {
            const std::string name = r.name;
            // No dot anywhere in the name means a picture without extension; a dot in a folder
            // name would make it a plain file.
            const bool picture = name.find('.') == std::string::npos;
            if (picture) {
                require_picture(r.reader, name);
            } else if (!exists(name)) {
                error(std::string("required by ") + r.reader, "no file '" + name + "'");
            } else {
                referenced_.insert(by_lower_.at(lower(name)));
            }
        }
    }

    // ---- names the screens ask for -------------------------------------------------
    // The element a path "root/a/b" names in a file whose top element is
    // <root>: the first child of each name, as the program's look-ups take it.
    pugi::xml_node element_at(const std::string& file, const std::string& path) {
        if (!docs_.count(file))
            return {};
        pugi::xml_node node = docs_[file].doc->document_element();
        std::istringstream parts(path);
        std::string part;
        // The first part has to be the name of the top element itself, so "root/a" finds nothing
        // in a file that starts with <farm>.
        if (!std::getline(parts, part, '/') || part != node.name())
            return {};
        // Stops as soon as a part is not found, and the empty node is returned as the answer.
        while (node && std::getline(parts, part, '/'))
            node = node.child(part.c_str());
        return node;
    }

    bool found_in(const std::vector<std::string>& files, const std::string& name) {
        // Splits a name at "/@": "root/menu/@font" asks for the attribute "font" of "root/menu".
        // Without that mark the element alone is enough.
        const auto at = name.find("/@");
        const std::string path = at == std::string::npos ? name : name.substr(0, at);
        const std::string attribute = at == std::string::npos ? "" : name.substr(at + 2);
        // A name may be in any one of the files. If the element is found in the first but lacks
        // the attribute, the next file is still tried.
        for (const std::string& file : files)
            if (const pugi::xml_node node = element_at(file, path))
                if (attribute.empty() || node.attribute(attribute.c_str()))
                    return true;
        return false;
    }

    void check_screen_names() {
        const std::string texts = "xml/" + language_ + "/" + language_ + ".xml";
        const std::vector<std::string> properties = {"xml/properties.xml",
                                                     "xml/properties_" + language_ + ".xml"};
        // A skin value may come from the two skins or from the properties, so the list holds all
        // four files.
        std::vector<std::string> skins = {"xml/" + language_ + "/skin_" + language_ + ".xml",
                                          "xml/common_skin.xml"};
        skins.insert(skins.end(), properties.begin(), properties.end());
        for (std::size_t i = 0; i < kScreenNameCount; ++i) {
            // The kind of each entry decides where its name is looked up: files for texts,
            // properties and skins, the ids of the manifests for resources, and the collected
            // names for pictures and sounds.
            const ScreenName& r = kScreenNames[i];
            const std::string reader = std::string("required by ") + r.reader;
            const std::string name = r.name;
            switch (r.kind) {
            case Asks::text:
                if (!found_in({texts}, name))
                    error(reader, "no text '" + name + "' in " + texts);
                break;
            case Asks::property:
                if (!found_in(properties, name))
                    error(reader, "no property '" + name + "'");
                break;
            case Asks::common:
                // This kind accepts only the properties shared by all languages, which is the
                // first entry of the list.
                if (!found_in({properties.front()}, name))
                    error(reader, "no property '" + name + "' in " + properties.front());
                break;
            case Asks::skin:
                if (!found_in(skins, name))
                    error(reader, "no skin value '" + name + "'");
                break;
            case Asks::resource:
                if (!resource_ids_.count(name))
                    error(reader, "no resource '" + name + "' in the manifests");
                break;
            case Asks::picture:
                // Gets the bare reader, since require_picture writes "required by " in front of
                // it.
                require_picture(r.reader, name);
                break;
            // The braces give the variable a scope of its own, without which a declaration could
            // not stand between case labels that follow it.
            case Asks::sound: {
                std::string found;
                // The sound is named without extension. A .wav is taken before an .ogg, and only
                // the one taken is marked as used.
                for (const char* ext : {".wav", ".ogg"})
                    if (found.empty() && exists(name + ext))
                        found = by_lower_.at(lower(name + ext));
                if (found.empty())
                    error(reader, "no sound '" + name + "'");
                else
                    referenced_.insert(found);
                break;
            }
            }
        }
    }

    // A parsed file together with the bytes it was parsed from; the two must match, because lines
    // are counted from node offsets.
    struct Doc {
        std::shared_ptr<pugi::xml_document> doc;
        std::string data;
    };

    Velk::VelkAppBase app_;
    std::map<std::string, std::string> sources_;
    std::set<uint16_t> chars_;
    bool have_chars_ = false;
    // Every file of the paks and the two loose folders, with forward slashes, sorted once
    // collected.
    std::vector<std::string> names_;
    // From the name with forward slashes to the spelling in the pak. For loose files the two are
    // the same.
    std::map<std::string, std::string> stored_;
    // From the lowercase form to the collected spelling. Look-ups by at() are made only after
    // exists() or find_picture() has found the name, as at() throws otherwise.
    std::map<std::string, std::string> by_lower_;
    // Holds names in the spelling of names_, because the final search for unused files compares
    // them exactly.
    std::set<std::string> referenced_;
    std::map<std::string, int> quest_commands_used_; // quest command -> times used
    // Only files that passed check_xml are in here; the subscript would add an empty entry for
    // another name, so count() is asked first.
    std::map<std::string, Doc> docs_;
    // Width and height of each picture that could be read.
    std::map<std::string, std::pair<int, int>> sizes_;
    std::set<std::string> font_ids_;
    std::set<std::string> image_ids_;
    std::set<std::string> resource_ids_;
    std::string language_ = "en";
};

} // namespace

// Returns 0 when there are no errors, and 1 for errors, wrong arguments, an unreadable character
// list or a missing folder. The text goes to out in every case. It changes the working folder of
// the process and does not change it back.
int Run(const std::vector<std::string>& args, std::string& out) {
    std::string sources, chars, folder;
    // Both options take the next argument as their value. An unknown option, an option without a
    // value, or a second folder clears the folder and ends the loop, which leads to the usage text
    // below.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Made absolute here because the map may be read at a time when relative paths no longer
        // mean the same; the working folder changes further down.
        if (args[i] == "--sources" && i + 1 < args.size())
            sources = fs::absolute(args[++i]).string();
        else if (args[i] == "--chars" && i + 1 < args.size())
            chars = args[++i];
        else if (folder.empty() && !starts_with(args[i], "--"))
            folder = args[i];
        else
            folder.clear(), i = args.size();
    }
    if (folder.empty()) {
        out = "usage: contentcheck [--sources MAP] [--chars LIST] PROGRAM_FOLDER\n";
        return 1;
    }
    Checker checker;
    if (!sources.empty())
        checker.load_sources(sources);
    if (!chars.empty()) {
        std::vector<uint16_t> list;
        std::string message;
        // Read before the change of folder, so a relative path to the list still counts from where
        // the tool was started.
        if (!mkfont::ParseCharList(chars, list, message)) {
            out = "contentcheck: " + message + "\n";
            return 1;
        }
        checker.set_chars(list);
    }
    // From here on, names such as "xml.pak" and "config" are relative to the program's folder, as
    // the checks expect.
    if (::chdir(folder.c_str()) != 0) {
        out = "contentcheck: no folder " + folder + "\n";
        return 1;
    }
    // As the program does: both paks, then the list of the folder's files.
    paklib::get_pak_interface()->AddPakFile("xml.pak");
    paklib::get_pak_interface()->AddPakFile("main.pak");
    paklib::ScanFolderFiles(fs::current_path().string());
    // Comes after the paks and the folder are registered, since the checks open files through the
    // pak interface.
    checker.run();
    out = checker.out;
    return checker.errors ? 1 : 0;
}

} // namespace contentcheck
