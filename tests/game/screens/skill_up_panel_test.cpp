// The skill-progress panel of the day screen: the sentence and colour key by
// skill name, the bar's two parts, the fade-in of its one-time rendering and
// its size without the paper sheet.
#include <filesystem>
#include <memory>
#include <string>

#include "game/bugs/bug_fixture.h"
#include "game/common/ResourceManager.h"
#include "game/items/Skills.h"
#include "game/screens/SkillUpControl.h"
#include "support/colour_match.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/xml/PugiXmlNodeReader.h"

using namespace bug_test;
using SkillUpControl = tavik::quorvanel::GameScreen::SkillUpControl;

namespace {

// Limits of 1 so that the fractions are the amounts.
const char* const kSkills = R"(<?xml version="1.0" encoding="utf-8"?>
<character><skills/>
  <skill_limits charisma="1" attack_specific="1" new_product_specific="1"/>
</character>)";

// The panel's own numbers, used by the tests below: the node gives position 10; 20 and size 120 x
// 60, and red is the colour of the gained part. The children of progress are named by colour key,
// and there is none for "luck", so that skill shows what a missing colour gives.
const char* const kLanguage = R"(<?xml version="1.0" encoding="utf-8"?>
<root><game_screen><special_skill_up position="10; 20" dimensions="120; 60">
  <text position="0; 0" dimensions="200; 20"/>
  <progress position="0; 50" dimensions="100; 10" next_progress_color="255; 0; 0">
    <attack_specific progress_color="0; 255; 0"/>
    <new_product_specific progress_color="0; 0; 255"/>
    <charisma progress_color="255; 255; 0"/>
  </progress>
</special_skill_up></game_screen></root>)";

class SkillUpPanelTest : public BugTest {
protected:
    // The order matters: the pictures and images are found by relative path, so the working folder
    // is switched before a test writes a picture or makes a panel.
    void SetUp() override {
        BugTest::SetUp();
        auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
        tavik::wendle::set_property_manager_selecter(selecter);
        selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId,
                                            file("lang.xml", kLanguage));
        selecter->close_files();
        // No skill has progress at the start of a test, so the amounts a test applies are the
        // whole of what the panel finds.
        const tavik::wendle::xml::PugiXmlNodeReader document(file("skills.xml", kSkills));
        skills_ = tavik::quorvanel::Skills(document);
        skin_files_->add_sys_font("root/font/default", "Sans", 12);
        auto& skin = *tavik::wendle::skin();
        // The word between percent signs is replaced by a second text, looked up by the rest of
        // the skill's name: "attack_specific_snail" takes "snail" from root/bug_names and gives
        // "Against snails".
        skin.set_text("root/skill_up/@text", L"Better %skill_characteristic_name%");
        skin.set_text("root/skill_up/@attack_specific_text", L"Against %bug%");
        skin.set_text("root/skill_up/@new_product_specific_text", L"More %vegetation_name%");
        skin.set_text("root/bug_names/@snail", L"snails");
        skin.set_text("root/item_names/@romashka", L"daisies");
        skin.set_text("root/skill_characteristic_names/@charisma", L"charm");
        // The image cache is one instance shared by the tests, which use the same paths with and
        // without pictures, so an image left by an earlier test would change the result here.
        tavik::quorvanel::ResourceManager::instance().clear();
        // The image cache reads "data/..." from the working folder.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        tavik::quorvanel::ResourceManager::instance().clear();
        // The working folder belongs to the whole process, so it is put back before the base class
        // tears down and later tests do not start in this test's folder.
        std::filesystem::current_path(old_);
        BugTest::TearDown();
    }
    // Takes the path without its extension and relative to the working folder, so it must be
    // called after SetUp.
    static void picture(const std::string& path, int w, int h, uint32_t argb) {
        tavik::test::SkinFiles::write_png(path + ".png", *solid_image(w, h, argb));
    }
    // The panel drawn alone over a black field.
    static std::shared_ptr<Velk::MemoryImage> drawn(SkillUpControl& panel) {
        // Opaque black is what a pixel reads where the panel drew nothing.
        auto field = solid_image(300, 200, 0xFF000000u);
        Velk::Graphics g(field.get());
        panel.on_draw(g);
        return field;
    }


    tavik::quorvanel::Skills skills_;
    std::filesystem::path old_;
};

} // namespace

TEST_F(SkillUpPanelTest, TheSentenceAndTheColourKeyFollowTheSkillName) {
    const struct {
        const char* skill;
        const wchar_t* text;
        const char* key;
        uint32_t colour;
    } cases[] = {
        {"attack_specific_snail", L"Against snails", "attack_specific", 0xFF00FF00u},
        {"new_product_specific_romashka", L"More daisies", "new_product_specific", 0xFF0000FFu},
        {"charisma", L"Better charm", "charisma", 0xFFFFFF00u},
        // A name without a language text shows the text's path.
        {"luck", L"Better root/skill_characteristic_names/@luck", "luck", 0xFFFFFFFFu},
    };
    for (const auto& row : cases) {
        // Making a panel changes skills_, but each row names another skill, so the rows do not
        // affect one another.
        SkillUpControl panel(skills_, row.skill, 0.1f);
        EXPECT_EQ(panel.text(), row.text) << row.skill;
        EXPECT_EQ(panel.key(), row.key);
        EXPECT_EQ(panel.progress().progress_color().ToArgb(), row.colour) << row.skill;
    }
}

TEST_F(SkillUpPanelTest, MakingThePanelAppliesTheProgress) {
    skills_.apply_delta("charisma", 0.4f);
    SkillUpControl panel(skills_, "charisma", 0.2f);
    EXPECT_FLOAT_EQ(panel.progress_before(), 0.4f);
    EXPECT_FLOAT_EQ(panel.progress_after(), 0.6f);
    EXPECT_FLOAT_EQ(skills_.progress("charisma"), 0.6f);
}

TEST_F(SkillUpPanelTest, TheBarShowsTheOldPartThenTheGainedPart) {
    // The progress picture is white so that the tint shows unchanged, while the back has a blue of
    // its own that differs from both tints.
    picture("data/game/level_up/progress", 100, 10, 0xFFFFFFFFu);
    picture("data/game/level_up/special_skills/progress_back", 100, 10, 0xFF0000FFu);
    skills_.apply_delta("charisma", 0.4f);
    SkillUpControl panel(skills_, "charisma", 0.2f);
    auto field = solid_image(120, 20, 0xFF000000u);
    {
        Velk::Graphics g(field.get());
        // The node puts the bar at y = 50, outside this field 20 pixels high, so it is moved to
        // the top; y = 5 is then the middle of its 10 rows.
        panel.progress().set_position({0, 0});
        panel.progress().draw(g);
    }
    // The bar is 100 pixels wide, so 0.4 ends the old part at x = 40 and 0.6 ends the gained part
    // at x = 60. The pixels tested lie on both sides of these edges.
    for (int x : {0, 39})
        EXPECT_TRUE(near(tavik::test::pixel(*field, x, 5), 0xFFFFFF00u)) << x;
    for (int x : {40, 59})
        EXPECT_TRUE(near(tavik::test::pixel(*field, x, 5), 0xFFFF0000u)) << x;
    for (int x : {60, 99})
        EXPECT_TRUE(near(tavik::test::pixel(*field, x, 5), 0xFF0000FFu)) << x;

    // Progress carried into the next level (after below before) shows no
    // gained part, and no progress at all shows only the back.
    const struct {
        float before, after;
        uint32_t at30, at50;
    } ranges[] = {{0.4f, 0.1f, 0xFFFFFF00u, 0xFF0000FFu}, {0.0f, 0.0f, 0xFF0000FFu, 0xFF0000FFu}};
    for (const auto& row : ranges) {
        auto again = solid_image(120, 20, 0xFF000000u);
        Velk::Graphics g(again.get());
        // The bar keeps its place from above. With 0.4 before and 0.1 after, x = 30 is still
        // yellow although 0.1 would end at x = 10: the old part is measured by the first value.
        panel.progress().set_range(row.before, row.after);
        panel.progress().draw(g);
        EXPECT_TRUE(near(tavik::test::pixel(*again, 30, 5), row.at30)) << row.after;
        EXPECT_TRUE(near(tavik::test::pixel(*again, 50, 5), row.at50)) << row.after;
    }
}

TEST_F(SkillUpPanelTest, ThePaperSheetFadesInOverOneSecondOfSteps) {
    picture("data/game/level_up/special_skills/paper_sheet", 200, 100, 0xFFFFFFFFu);
    // The sheet must be on disk before the panel is made, because the panel has the sheet's size,
    // not the node's, as soon as it is constructed.
    SkillUpControl panel(skills_, "charisma", 0.1f);
    EXPECT_EQ(panel.dimensions(), (tavik::math::Dimensions2<int>{200, 100}));
    // The first draw renders at appear 0 and shows nothing.
    EXPECT_EQ(tavik::test::pixel(*drawn(panel), 190, 90), 0xFF000000u);
    ASSERT_TRUE(panel.rendering());
    // 50 steps of 0.01 make half a second, so white at half strength over black gives about 128,
    // or 0x80, in each channel. The pixel at 190, 90 is clear of the text and the bar, so it shows
    // the sheet alone.
    for (int i = 0; i < 50; ++i)
        panel.advance(0.01f);
    EXPECT_TRUE(tavik::test::near_colour(tavik::test::pixel(*drawn(panel), 190, 90), 0xFF808080u));
    // 60 steps rather than 50 go past the full second, since a sum of rounded floats could stop
    // just short of it; the exact comparison with 1.0 holds because the value is capped there.
    for (int i = 0; i < 60; ++i)
        panel.advance(0.01f);
    EXPECT_EQ(panel.appear(), 1.0f);
    EXPECT_TRUE(tavik::test::near_colour(tavik::test::pixel(*drawn(panel), 190, 90), 0xFFFFFFFFu));
    // A time step far beyond the fade only completes it.
    panel.advance(1000.0f);
    EXPECT_EQ(panel.appear(), 1.0f);
}

TEST_F(SkillUpPanelTest, WithoutThePaperSheetThePanelKeepsItsNodesSize) {
    SkillUpControl panel(skills_, "charisma", 0.1f);
    EXPECT_EQ(panel.dimensions(), (tavik::math::Dimensions2<int>{120, 60}));
    EXPECT_EQ(panel.position(), (tavik::math::Point2<int>{10, 20}));
    // Five seconds is well past the fade, so the black pixel is not just a sheet that has yet to
    // appear.
    panel.advance(5.0f);
    EXPECT_EQ(tavik::test::pixel(*drawn(panel), 5, 5), 0xFF000000u);
}
