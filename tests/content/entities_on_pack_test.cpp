// The pack's plants, products, bugs, helper, weapons, wells, storages and
// skills read through the game's own readers: each entity finds its values
// and every picture its reader asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/bugs/BugAnimationSelecter.h"
#include "game/common/ResourceManager.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/farm/Storages.h"
#include "game/farm/WellItem.h"
#include "game/items/ItemCreator.h"
#include "game/items/Skills.h"
#include "game/items/Weapon.h"
#include "game/session/Game.h"
#include "game/session/SkillEvents.h"
#include "game/shell/App.h"
#include "game/shell/Factories.h"
#include "pack_properties.h"
#include "pack_skin.h"
#include "support/test_app.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/PropertyManagerSelecter.h"

namespace {

using namespace tavik::quorvanel;

// Shared setup for the tests below. Each test gets a fresh fixture, and the skin and property
// managers it installs are process-wide, so TearDown has to take them down again before the next
// test builds its own.
class EntitiesOnPack : public ::testing::Test {
protected:
    void SetUp() override {
        pack_test::register_pack_property_managers();
        pack_test::make_pack_skin(app_);
    }
    // Runs while app_ is still alive, since the fixture's members are destroyed only after
    // TearDown returns. The resource manager is emptied while the skin still exists, and the
    // selecter is reset last.
    void TearDown() override {
        ResourceManager::instance().clear();
        tavik::wendle::destroy_skin();
        tavik::wendle::set_property_manager_selecter(nullptr);
    }

    // Dereferences the global skin without a check, so it may be called only between SetUp and
    // TearDown.
    static tavik::wendle::Skin& skin() { return *tavik::wendle::skin(); }
    // A picture the reader loads by its file name under data/.
    static bool has_file_picture(const std::string& name) { return skin().image_ptr(name) != nullptr; }
    // A picture the reader finds by its id in the manifests.
    static bool has_id_picture(const std::string& id) { return skin().image(id) != nullptr; }

    // Constructed before SetUp, which hands it to make_pack_skin, and destroyed after TearDown.
    qv_test::InFolder<App> app_;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using EntitiesOnPackThreads = EntitiesOnPack;

TEST_F(EntitiesOnPackThreads, EveryPlantIsInTheCatalogueWithItsPicturesPricesAndGrowth) {
    struct Case {
        const char* id;
        int buy, sell;
        const char* grows_into;
        // May be empty: emberrose_bud yields nothing itself but grows into emberrose, so the
        // product loop below does not run for it.
        std::vector<const char*> products;
    } cases[] = {
        {"romashka", 10, 5, "", {"p_romashka_1"}},
        {"sunbell", 18, 9, "", {"p_sunbell_1"}},
        {"moonpetal", 24, 12, "", {"p_moonpetal_1"}},
        {"emberrose_bud", 30, 15, "emberrose", {}},
        {"emberrose", 40, 22, "", {"p_emberrose_1"}},
        {"starcluster", 45, 20, "", {"p_starcluster_1", "p_starcluster_2"}},
    };
    Game game("adventure", game_makers());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto item = game.item_creator().create(c.id);
        // The cast gives null both when the creator returns nothing and when it returns another
        // kind of item, so the one assertion covers both. item keeps ownership, and plant is valid
        // only within this pass of the loop.
        auto* plant = dynamic_cast<Vegetation*>(item.get());
        ASSERT_NE(plant, nullptr) << "the catalogue does not make the plant";
        EXPECT_EQ(plant->buy_price(), c.buy);
        EXPECT_EQ(plant->sell_price(), c.sell);
        EXPECT_EQ(plant->upgrade_to(), c.grows_into);
        EXPECT_NE(plant->image(), nullptr);
        EXPECT_TRUE(has_id_picture(std::string("root/shop_items/") + c.id));
        // Copies each name into a std::string so that the path prefixes can be joined to it. For
        // p_romashka_1 the ids are root/products/p_romashka_1 and root/shop_items/p_romashka_1,
        // and the files are data/products/p_romashka_1_shadow and
        // data/bouquet_products/p_romashka_1.
        for (const std::string p : c.products) {
            EXPECT_TRUE(has_id_picture("root/products/" + p)) << p;
            EXPECT_TRUE(has_id_picture("root/shop_items/" + p)) << p;
            EXPECT_TRUE(has_file_picture("data/products/" + p + "_shadow")) << p;
            EXPECT_TRUE(has_file_picture("data/bouquet_products/" + p)) << p;
        }
    }
}

TEST_F(EntitiesOnPackThreads, EveryBugKindAndTheHelperHaveTheirStripsInEveryDirection) {
    // Frames of each strip, 48 pixels wide each: the bugs file's anim_cols
    // must cut the strip into exactly these, or a frame shows two halves.
    struct Anim {
        const char* name;
        int frames;
    };
    // The animations differ by kind: only the caterpillar has reincorn, and the helper has just
    // move and stand. An animation added to the pack is not checked until it is listed here.
    struct Case {
        const char* bug;
        std::vector<Anim> anims;
    } cases[] = {
        {"snail", {{"move", 6}, {"stand", 6}, {"eat", 4}, {"hit", 4}}},
        {"beetle", {{"move", 4}, {"stand", 4}, {"eat", 4}, {"hit", 4}}},
        {"caterpillar", {{"move", 6}, {"stand", 4}, {"eat", 4}, {"hit", 4}, {"reincorn", 4}}},
        {"moth", {{"move", 4}, {"stand", 4}, {"eat", 4}, {"hit", 4}}},
        {"helper", {{"move", 6}, {"stand", 4}}},
    };
    for (const Case& c : cases)
        for (const Anim& anim : c.anims) {
            SCOPED_TRACE(std::string(c.bug) + " " + anim.name);
            BugAnimationSelecter selecter(anim.name);
            const BugAnimationSelecter::Strips strips = selecter.images(c.bug, c.bug);
            // One strip per direction. The assertion ends the whole test, so a wrong count also
            // stops the kinds listed after this one.
            ASSERT_EQ(strips.size(), 8u);
            for (const auto& strip : strips) {
                ASSERT_NE(strip, nullptr);
                // The column count and the picture's width are both compared with the table, so a
                // change to only one of them fails. The snail's move needs 6 columns and 288
                // pixels; with 4 columns over the same picture each frame would be 72 pixels wide
                // and show one and a half drawings.
                EXPECT_EQ(strip->columns, anim.frames);
                EXPECT_EQ(strip->rows, 1);
                EXPECT_EQ(strip->GetWidth(), anim.frames * 48);
                EXPECT_EQ(strip->GetHeight(), 48);
            }
        }
    for (const char* icon : {"product_icon", "pour_icon", "attack_icon"})
        EXPECT_TRUE(has_file_picture(std::string("data/bugs/helper/") + icon)) << icon;
    for (const char* dropped : {"snail_shell", "amber_bead"})
        EXPECT_TRUE(has_id_picture(std::string("root/quest_items/") + dropped)) << dropped;
}

TEST_F(EntitiesOnPackThreads, EveryPlantReadsOnItsDarkBed) {
    // On a bed of dark soil a plant must be broad and light enough to tell
    // apart: its drawing spans most of its 80 pixel wide picture, and its
    // drawn pixels are light on average (a dark green plant is lost there).
    for (const char* id : {"romashka", "sunbell", "moonpetal", "emberrose_bud", "emberrose", "starcluster"}) {
        SCOPED_TRACE(id);
        auto* picture = dynamic_cast<Velk::MemoryImage*>(skin().image_ptr(std::string("data/vegetations/") + id).get());
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->GetWidth(), 80);
        const uint32_t* bits = picture->GetBits();
        // Starting values lie outside the picture, left at 80 and right at -1, so the first drawn
        // pixel sets both whatever its column.
        int left = picture->GetWidth(), right = -1, drawn = 0;
        double light = 0;
        for (int y = 0; y < picture->GetHeight(); ++y)
            for (int x = 0; x < picture->GetWidth(); ++x) {
                const uint32_t c = bits[y * picture->GetWidth() + x];
                // The top byte is the alpha; pixels less than half opaque count as background and
                // affect neither the span nor the average.
                if ((c >> 24) < 128)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                ++drawn;
                // Weighted brightness of red, green and blue. The weights add up to 1, so the
                // result stays within 0 to 255. A dark green of 0, 100, 0 gives 58.7, well under
                // the 120 asked for below.
                light += 0.299 * ((c >> 16) & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * (c & 0xFF);
            }
        // Must come before the two checks below: with nothing drawn the average would divide by
        // zero and the span would be meaningless.
        ASSERT_GT(drawn, 0);
        // Both end columns are included, hence the + 1: drawing from column 10 to column 69 gives
        // exactly 60 and passes. Gaps between the ends are not subtracted.
        EXPECT_GE(right - left + 1, 60) << "too narrow to read on its bed";
        EXPECT_GE(light / drawn, 120.0) << "too dark to read on its bed";
    }
}

TEST_F(EntitiesOnPackThreads, NoTwoFramesOfTheHelpersWalkAreNearCopies) {
    // A walk whose frames repeat reads as a sliding picture: in every
    // direction each two of the six frames differ in a sixth of their
    // 48 x 48 pixels at least.
    constexpr int kFrame = 48, kLeast = kFrame * kFrame / 6;
    BugAnimationSelecter selecter("move");
    const BugAnimationSelecter::Strips strips = selecter.images("helper", "helper");
    ASSERT_EQ(strips.size(), 8u);
    for (std::size_t s = 0; s < strips.size(); ++s) {
        auto* strip = dynamic_cast<Velk::MemoryImage*>(strips[s].get());
        ASSERT_NE(strip, nullptr);
        // The index arithmetic below takes 6 * 48 = 288 pixels as the length of a row, so the
        // width has to be settled first.
        ASSERT_EQ(strip->GetWidth(), 6 * kFrame);
        const uint32_t* bits = strip->GetBits();
        // b starts after a, so each pair is compared once and no frame with itself: 15 pairs per
        // strip.
        for (int a = 0; a < 6; ++a)
            for (int b = a + 1; b < 6; ++b) {
                int differing = 0;
                // Compares the same spot in two frames lying side by side in one strip. Pixel x 5,
                // y 1 of frame 2 is at 288 + 96 + 5 = 389. Each comparison adds 0 or 1, and a
                // difference in any bit counts, alpha included.
                for (int y = 0; y < kFrame; ++y)
                    for (int x = 0; x < kFrame; ++x)
                        differing += bits[y * 6 * kFrame + a * kFrame + x] != bits[y * 6 * kFrame + b * kFrame + x];
                EXPECT_GE(differing, kLeast) << "strip " << s << ", frames " << a << " and " << b;
            }
    }
}

TEST_F(EntitiesOnPackThreads, WeaponsAndWellsReadTheirValuesAndFindTheirPictures) {
    struct Weapons {
        const char* id;
        float attack;
        int price;
    } weapons[] = {{"simple_sword", 1, 0}, {"iron_sword", 2, 250}, {"star_sword", 3, 600}};
    for (const auto& w : weapons) {
        SCOPED_TRACE(w.id);
        Weapon weapon;
        weapon.load(w.id);
        EXPECT_FLOAT_EQ(weapon.attack(), w.attack);
        EXPECT_EQ(weapon.buy_price(), w.price);
        // The cursor's name is expected to equal the weapon's id; the picture is then looked up by
        // the name that was read, not by the id.
        EXPECT_EQ(weapon.cursor(), w.id);
        EXPECT_TRUE(has_file_picture("data/cursors/" + weapon.cursor()));
    }
    struct Wells {
        const char* id;
        const char* pail;
        int capacity;
    } wells[] = {{"well_1", "pail_1", 3}, {"well_2", "pail_2", 5}};
    for (const auto& w : wells) {
        SCOPED_TRACE(w.id);
        WellItem well;
        well.load(w.id);
        EXPECT_EQ(well.pail(), w.pail);
        EXPECT_EQ(well.water_capacity(), w.capacity);
        EXPECT_TRUE(has_id_picture(std::string("root/obstacles/") + w.id));
        // A well's pictures sit in two places: its own under root/obstacles, and its pail's under
        // the pail's name, such as root/pail_1/water for well_1.
        for (const char* part : {"/pail", "/water", "/mask"})
            EXPECT_TRUE(has_id_picture(std::string("root/") + w.pail + part)) << part;
    }
}

// Every farm has three levels of each storage, each level a farm object
// with its three pictures.
TEST_F(EntitiesOnPackThreads, EveryFarmHasThreeStorageLevelsWithTheirPictures) {
    Game game("adventure", game_makers());
    for (const char* location : {"location_1", "location_2", "location_3", "location_4"}) {
        SCOPED_TRACE(location);
        // Holds the farm for the whole pass, as the reference below is taken from it.
        const std::shared_ptr<Farm> made = game.farm(location);
        ASSERT_NE(made, nullptr);
        Farm& farm = *made;
        // The level counts are asserted before the loop indexes levels 0 to 2.
        ASSERT_EQ(farm.water_storage().level_count(), 3);
        ASSERT_EQ(farm.product_storage().level_count(), 3);
        for (int i = 0; i < 3; ++i) {
            // The level's object name forms the middle of the picture id, so a level naming an
            // object without pictures fails here.
            const std::string barrel = "root/water_storage/" + farm.water_storage().level(i).object + "/";
            const std::string box = "root/product_storage/" + farm.product_storage().level(i).object + "/";
            for (const char* part : {"barrel", "water", "mask"})
                EXPECT_TRUE(has_id_picture(barrel + part)) << barrel << part;
            for (const char* part : {"storage", "content", "mask"})
                EXPECT_TRUE(has_id_picture(box + part)) << box << part;
            EXPECT_GT(farm.product_storage().level(i).capacity, 0);
        }
    }
}

// Each option taken to its last level moves every skill it names off 1.0
// (a skill without a limit would stay there), and each has its level-up
// pictures in both forms.
TEST_F(EntitiesOnPackThreads, EverySkillOptionRaisesItsSkillsToTheEnd) {
    Skills skills;
    std::map<std::string, SkillChoice> choices;
    skills.build_choices(choices);
    // The names are copied out because the loop below refills choices on each pass, which must not
    // happen to a map being iterated.
    std::set<std::string> names;
    for (const auto& [name, choice] : choices)
        names.insert(name);
    // An exact match, so adding or renaming an option means updating this set. The outer
    // parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(names, (std::set<std::string>{"farmer", "trader", "fighter", "helper_attack", "helper_product",
                                            "helper_pour"}));
    std::set<std::string> raised;
    for (const std::string& option : names) {
        SCOPED_TRACE(option);
        EXPECT_TRUE(has_file_picture("data/game/level_up/" + option));
        EXPECT_TRUE(has_file_picture("data/game/level_up/" + option + "_disabled"));
        // Takes one level per pass and has no bound of its own: it ends only when the option
        // offers nothing more, so apply_option must bring it nearer to its end each time. The
        // choices are rebuilt on every pass because the previous one was made before the last
        // level was applied.
        for (int taken = 0;; ++taken) {
            skills.build_choices(choices);
            const SkillChoice choice = choices.at(option);
            if (choice.next.empty()) {
                // taken is the number of levels already applied. An option with three levels
                // applies them at 0, 1 and 2 and arrives here with 3.
                EXPECT_GE(taken, 3);
                EXPECT_FLOAT_EQ(choice.progress, 1.0f) << "the levels do not reach the limits";
                break;
            }
            // Gathers the skills over all options; a skill named by several levels or options
            // counts once.
            for (const auto& [skill, k] : choice.next)
                raised.insert(skill);
            skills.apply_option(choice);
        }
    }
    for (const char* skill : {"grow_up", "vegetation_life", "hungry", "sell_goods", "attack", "helper_attack",
                              "helper_attack_speed", "helper_product_speed", "helper_pour_speed"})
        EXPECT_GT(skills.value(skill), 1.0f) << skill;
    // These two improve by shrinking, so they must end below 1.0. With the nine above they make up
    // the eleven skills counted next.
    for (const char* skill : {"new_product", "buy_goods"})
        EXPECT_LT(skills.value(skill), 1.0f) << skill;
    EXPECT_EQ(raised.size(), 11u);
    EXPECT_FALSE(skills.any_level_left());
}

// The beetle is learnt from its own queue, other bugs and plants from the
// templates.
TEST_F(EntitiesOnPackThreads, SkillEventsCountFromTheirOwnQueueOrTheTemplate) {
    Skills skills;
    SkillEvents events;
    events.load();
    // The beetle and the moth pass the same template but expect 3 and 5 events, and the two plants
    // likewise 6 and 10, so the count cannot come from the template's name alone.
    struct Case {
        const char* key;
        const char* template_key;
        int events_for_first_step;
    } cases[] = {
        {"attack_specific_beetle", "kill_bugs_specific", 3},
        {"attack_specific_moth", "kill_bugs_specific", 5},
        {"new_product_specific_emberrose", "gather_product", 6},
        {"new_product_specific_moonpetal", "gather_product", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Stops one event short: for the beetle two events are counted and nothing may be pending
        // yet, then the third one below must make the step appear.
        for (int i = 1; i < c.events_for_first_step; ++i)
            events.count_event(c.key, c.template_key, skills);
        EXPECT_EQ(events.pending().count(c.key), 0u);
        events.count_event(c.key, c.template_key, skills);
        // Asserted, not just expected, because at() on the next line throws when the key is
        // absent.
        ASSERT_EQ(events.pending().count(c.key), 1u);
        EXPECT_GT(events.pending().at(c.key), 0.0f);
        EXPECT_GT(skills.limit(c.key), 0.0f);
    }
}

} // namespace
