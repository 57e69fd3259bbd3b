/*
 * Checks how skill increments add up, how option levels are offered and taken, and how the skills'
 * record is read and written. Every Skills here is built from the one document that
 * skills_document() parses, so the limits and levels behind the numbers come from skills.xml.
 * apply_delta and apply_option change the totals, and build_choices turns the levels taken so far
 * into a map of offers, which has to be built again once a level is taken. read_record and
 * write_record pass the state through bytes in memory, which sample_record() lays out by hand.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "game/items/Skills.h"
#include "game/session/game_fixture.h"
#include "game/session/record_bytes.h"
#include "t/Stream.h"
#include "tests/support/build_paths.h"
#include "wendle/xml/PugiXmlNodeReader.h"

using tavik::quorvanel::SkillChoice;
using tavik::quorvanel::Skills;

namespace {

using qv_test::le32;
using qv_test::str;

std::string write_record(const Skills& skills) {
    return qv_test::record_of(tavik::quorvanel::write_skills, skills);
}

// A mask of 0 lets a failed read end without an exception; with Stream::program_mask the same
// failure is thrown as tavik::io::Failure.
void read_record(const std::string& record, Skills& skills, uint32_t mask = 0) {
    qv_test::read_from(tavik::quorvanel::read_skills, record, skills, mask);
}

const tavik::wendle::xml::PugiXmlNodeReader& skills_document() {
    // Parsed on the first call and kept until the program ends, so the tests share one document.
    static const tavik::wendle::xml::PugiXmlNodeReader document(std::string(QV_TEST_DATA) +
                                                                "/game/xml/locations/skills.xml");
    return document;
}

// The record of the skills: {grow_up: 1.2}, {grow_up: 0.2}, {helper_pour: 1}.
std::string sample_record() {
    // After a leading 0 come three maps, each with its count in front. Floats stand as
    // little-endian bytes: 9A99993F is 0x3F99999A, or 1.2f, and CDCC4C3E is 0x3E4CCCCD, or 0.2f.
    return le32(0) + le32(1) + str("grow_up") + game_test::hex("9A99993F") + le32(1) +
           str("grow_up") + game_test::hex("CDCC4C3E") + le32(1) + str("helper_pour") + le32(1);
}

} // namespace

TEST(Skills, IncrementsAreCappedByTheirLimits) {
    Skills s(skills_document());
    EXPECT_EQ(s.value("grow_up"), 1.0f);
    EXPECT_EQ(s.value("never_heard_of"), 1.0f);
    s.apply_delta("grow_up", 0.2f);
    EXPECT_EQ(s.value("grow_up"), 1.2f);
    EXPECT_EQ(s.totals().at("grow_up"), 0.2f);
    EXPECT_FALSE(s.limit_reached("grow_up"));
    // The limit is 0.3, so of 0.2 + 0.2 only 0.3 is kept and the value stops at 1.3.
    s.apply_delta("grow_up", 0.2f);
    EXPECT_EQ(s.totals().at("grow_up"), 0.3f);
    EXPECT_EQ(s.value("grow_up"), 1.3f);
    EXPECT_TRUE(s.limit_reached("grow_up"));
    EXPECT_EQ(s.progress("grow_up"), 1.0f);

    s.apply_delta("buy_goods", 0.1f); // decreasing: a discount
    EXPECT_EQ(s.value("buy_goods"), 0.9f);
    // The total stays positive for a falling skill; only the value subtracts it, 1 - 0.1 = 0.9.
    EXPECT_EQ(s.totals().at("buy_goods"), 0.1f);

    s.apply_delta("new_product_specific_romashka", 0.1f);
    EXPECT_EQ(s.limit("new_product_specific_romashka"), 0.5f);
    EXPECT_EQ(s.value("new_product_specific_romashka"), 0.9f);
    EXPECT_EQ(s.limit("attack_specific_beetle"), 0.1f);

    s.apply_delta("charisma", 0.4f); // no limit: cut back to nothing
    EXPECT_EQ(s.value("charisma"), 1.0f);
    EXPECT_EQ(s.totals().at("charisma"), 0.0f);
    s.apply_delta("new_product", 0.1f);
    EXPECT_EQ(s.value("new_product"), 1.0f);

    // 0.6 against the limit of 0.3 would give 2 and is held to 1; a negative amount is held to 0,
    // and a skill without a limit gives 0.
    EXPECT_EQ(s.fraction("grow_up", 0.6f), 1.0f);
    EXPECT_EQ(s.fraction("grow_up", -0.1f), 0.0f);
    EXPECT_EQ(s.fraction("charisma", 0.1f), 0.0f);
    EXPECT_EQ(s.progress("hungry"), 0.0f);
}

TEST(Skills, ChoicesOfferTheNextLevelUntilAllAreTaken) {
    Skills s(skills_document());
    EXPECT_EQ(s.taken_count("helper_pour"), 0);
    EXPECT_EQ(s.taken_count("unknown"), 0);
    std::map<std::string, SkillChoice> choices;
    s.build_choices(choices);
    ASSERT_EQ(choices.size(), 3u);
    const SkillChoice farmer = choices.at("farmer");
    // The later "grow_up" of one level replaces the earlier.
    EXPECT_EQ(farmer.next, (std::map<std::string, float>{{"grow_up", 0.2f}, {"hungry", 0.05f}}));
    EXPECT_EQ(farmer.progress, 0.0f);
    // 0.25 is the 0.2 of "grow_up" plus the 0.05 of "hungry".
    EXPECT_FLOAT_EQ(farmer.next_progress, 0.25f / 0.5f);
    // An option whose skills have no limit shows no progress.
    EXPECT_EQ(choices.at("charm").progress, 0.0f);
    EXPECT_EQ(choices.at("charm").next_progress, 0.0f);

    s.apply_option(choices.at("helper_pour"));
    // A choice describes the level after those already taken, so the second level needs a fresh
    // map.
    s.build_choices(choices);
    s.apply_option(choices.at("helper_pour"));
    s.build_choices(choices);
    const SkillChoice pour = choices.at("helper_pour");
    EXPECT_EQ(pour.level, 2);
    // The two levels taken gave 0.1 each, 0.2 of the limit 0.5; the third adds 0.2 and would bring
    // it to 0.4.
    EXPECT_EQ(pour.next, (std::map<std::string, float>{{"helper_pour_speed", 0.2f}}));
    EXPECT_FLOAT_EQ(pour.progress, 0.2f / 0.5f);
    EXPECT_FLOAT_EQ(pour.next_progress, 0.4f / 0.5f);
    EXPECT_FLOAT_EQ(s.value("helper_pour_speed"), 1.2f);

    s.apply_option(pour);
    s.apply_option(choices.at("farmer"));
    s.build_choices(choices);
    s.apply_option(choices.at("farmer"));
    s.build_choices(choices);
    // With its last level taken the option stays in the map but has nothing next, so both progress
    // figures agree.
    EXPECT_TRUE(choices.at("helper_pour").next.empty());
    EXPECT_EQ(choices.at("helper_pour").level, 3);
    EXPECT_FLOAT_EQ(choices.at("helper_pour").next_progress, choices.at("helper_pour").progress);
    EXPECT_TRUE(s.any_level_left()); // charm is left
    s.apply_option(choices.at("charm"));
    EXPECT_FALSE(s.any_level_left());
    EXPECT_EQ(s.taken_count("helper_pour"), 3);
}

TEST(Skills, RecordIsReadAndWrittenBackByteForByte) {
    Skills s(skills_document());
    read_record(sample_record(), s);
    EXPECT_EQ(s.value("grow_up"), 1.2f);
    EXPECT_EQ(s.taken_count("helper_pour"), 1);
    EXPECT_EQ(write_record(s), sample_record());
    // Options of the document that the record leaves out are neither offered
    // nor counted; levels and limits still come from the document.
    std::map<std::string, SkillChoice> choices;
    s.build_choices(choices);
    ASSERT_EQ(choices.size(), 1u);
    // One level is taken in the record, so the second one, worth 0.1, is on offer.
    EXPECT_EQ(choices.at("helper_pour").next,
              (std::map<std::string, float>{{"helper_pour_speed", 0.1f}}));
    EXPECT_EQ(s.limit("grow_up"), 0.3f);
    EXPECT_TRUE(s.any_level_left());
}

TEST(Skills, CountsBeyondTheRecordFailTheStream) {
    // The bad count stands in the first, second and third map in turn: too large, negative, and
    // too large with a single string behind it.
    for (const std::string& record : {le32(0) + le32(100000000), le32(0) + le32(0) + le32(-5),
                                      le32(0) + le32(0) + le32(0) + le32(2147483647) + str("x")}) {
        Skills s(skills_document());
        EXPECT_THROW(read_record(record, s, tavik::io::Stream::program_mask), tavik::io::Failure);
        Skills quiet(skills_document());
        read_record(record, quiet);
        EXPECT_TRUE(quiet.values().empty());
    }
}
