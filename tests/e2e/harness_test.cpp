// The harness's own pieces: the scenario reader, the frame hash, the
// reduced reference pictures that mismatches are shown with, and the checks
// of what a frame says and how it is laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "farm_bot.h"
#include "frames.h"
#include "scenario.h"
#include "screen_check.h"
#include "sha256.h"

using namespace qv_e2e;

TEST(E2eScenario, ReadsStepsWithLinesAndKeepsTypedTextWhole) {
    const auto steps = parse_scenario("# logo\n\nwait screen MainMenuScreen\r\n"
                                      "type  Ann Lee \nclick at 10 -2\nkey Alt+Return\nclose\n"
                                      "play day 600\nclick bug\nplay day until bugs 3\nbot human\n");
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[0].args, (std::vector<std::string>{"screen", "MainMenuScreen"}));
    EXPECT_EQ(steps[1].args, std::vector<std::string>{"Ann Lee "});
    EXPECT_EQ(steps[2].args, (std::vector<std::string>{"at", "10", "-2"}));
    EXPECT_EQ(steps[4].verb, "close");
    EXPECT_EQ(steps[5].args, (std::vector<std::string>{"day", "600"}));
    EXPECT_EQ(steps[6].args, std::vector<std::string>{"bug"});
    EXPECT_EQ(steps[7].args, (std::vector<std::string>{"day", "until", "bugs", "3"}));
    const auto text = parse_scenario("expect-text root/stats/money  1,250 coins \n");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].args, (std::vector<std::string>{"root/stats/money", "1,250 coins "}));
    EXPECT_EQ(steps[8].args, std::vector<std::string>{"human"});
}

// The day bot takes the first thing to do in a fixed order; each row takes
// away what the row before chose, so each choice shows once.
TEST(E2eFarmBot, TakesTheFirstOfItsChoicesInOrder) {
    FieldView v;
    v.bugs = {{900, 100}, {120, 130}}; // the first is outside the window
    v.lying = {{200, 210}};
    v.ripe = {{300, 310}};
    v.hungry = {{400, 410}};
    v.well = Spot{500, 510};
    v.helper = Spot{600, 610};
    v.water = 2;
    v.water_room = 8;
    v.product_room = true;
    v.can_whistle = true;
    v.updates_since_whistle = kWhistleEvery;
    const struct {
        Act act;
        int x;
        bool right;
        std::function<void(FieldView&)> then;
    } rows[] = {
        {Act::hit_bug, 120, false, [](FieldView& f) { f.bugs.clear(); }},
        {Act::pick_lying, 200, false, [](FieldView& f) { f.lying.clear(); }},
        {Act::gather, 300, false, [](FieldView& f) { f.ripe.clear(); }},
        {Act::water, 400, false, [](FieldView& f) { f.water = 0; }},
        {Act::use_well, 500, false, [](FieldView& f) { f.well.reset(); }},
        {Act::whistle, 600, true,
         [](FieldView& f) { f.updates_since_whistle = kWhistleEvery - 1; }},
        {Act::none, 0, false, nullptr},
    };
    for (const auto& row : rows) {
        const Action a = choose_action(v);
        EXPECT_EQ(a.act, row.act) << "expected x " << row.x;
        EXPECT_EQ(a.at.x, row.x);
        EXPECT_EQ(a.right, row.right);
        if (row.then)
            row.then(v);
    }
}

TEST(E2eFarmBot, LeavesWhatItCannotUse) {
    FieldView v;
    v.lying = {{200, 210}};
    v.ripe = {{300, 310}};
    v.hungry = {{400, 410}};
    v.well = Spot{500, 510};
    v.helper = Spot{600, 610};
    v.updates_since_whistle = 10 * kWhistleEvery;
    // A full storage, no water, a full water storage, a helper that cannot
    // whistle yet: nothing to do.
    v.product_room = false;
    v.water = 0;
    v.water_room = 0;
    v.can_whistle = false;
    EXPECT_EQ(choose_action(v).act, Act::none);
    // With water in hand the well waits; the hungry plant is watered.
    v.water = 1;
    v.water_room = 9;
    EXPECT_EQ(choose_action(v).act, Act::water);
    // A well with water is used only when none is left.
    v.water = 0;
    EXPECT_EQ(choose_action(v).act, Act::use_well);
}

TEST(E2eFarmBot, TargetsNameTheFirstOfTheirKindWithinTheWindow) {
    FieldView v;
    v.bugs = {{-5, 10}, {30, 40}};
    v.empty_ridges = {{70, 80}};
    v.helper = Spot{810, 10};
    EXPECT_TRUE(is_farm_target("ridge"));
    EXPECT_FALSE(is_farm_target("root/shop"));
    EXPECT_EQ(farm_target(v, "bug")->x, 30);
    EXPECT_EQ(farm_target(v, "ridge")->y, 80);
    EXPECT_FALSE(farm_target(v, "helper"));
    EXPECT_FALSE(farm_target(v, "product"));
}

// A player's pace: nothing is clicked before it has been seen for the
// reaction time, a click holds the next one off, a thing that leaves the
// view is new when it comes back, and clicks land near their target.
TEST(E2eFarmBot, HumanPaceWaitsToSeeAndSpacesItsClicks) {
    int bug = 0, plant = 0;
    FieldView v;
    v.bugs = {{100, 100, &bug}};
    v.water = 3;
    HumanPace pace;
    EXPECT_EQ(choose_action(pace.noticed(v, 0)).act, Act::none);
    EXPECT_EQ(choose_action(pace.noticed(v, kReactUpdates - 1)).act, Act::none);
    const Action hit = choose_action(pace.noticed(v, kReactUpdates));
    ASSERT_EQ(hit.act, Act::hit_bug);
    int far = 0;
    for (int i = 0; i < 50; ++i) {
        const Spot at = pace.aim(hit.at, kReactUpdates);
        far = std::max({far, std::abs(at.x - 100), std::abs(at.y - 100)});
    }
    EXPECT_EQ(far, kAimSlack);
    // The plant got thirsty while the bug was seen: it waits its own time.
    const int thirsty = kReactUpdates + kClickGap - 1;
    v.hungry = {{300, 300, &plant}};
    EXPECT_EQ(choose_action(pace.noticed(v, thirsty)).act, Act::none); // too soon after the click
    EXPECT_EQ(choose_action(pace.noticed(v, thirsty + 1)).act, Act::hit_bug);
    v.bugs.clear();
    EXPECT_EQ(choose_action(pace.noticed(v, thirsty + kReactUpdates - 1)).act, Act::none);
    EXPECT_EQ(choose_action(pace.noticed(v, thirsty + kReactUpdates)).act, Act::water);
    // Watered, then thirsty again: seen anew.
    const int later = thirsty + 10 * kReactUpdates;
    EXPECT_EQ(choose_action(pace.noticed(FieldView{}, later)).act, Act::none);
    EXPECT_EQ(choose_action(pace.noticed(v, later + 1)).act, Act::none);
    EXPECT_EQ(choose_action(pace.noticed(v, later + 1 + kReactUpdates)).act, Act::water);
}

// A slow player hits a bug at a player's pace but waters a thirsty plant
// only eight seconds after its drop shows; "bot NAME" names the styles.
TEST(E2eFarmBot, SlowPaceWatersOnlyAfterEightSeconds) {
    int bug = 0, plant = 0;
    FieldView v;
    v.water = 3;
    v.hungry = {{300, 300, &plant}};
    HumanPace pace = pace_of(bot_style("slow"));
    EXPECT_EQ(choose_action(pace.noticed(v, 0)).act, Act::none);
    v.bugs = {{100, 100, &bug}};
    EXPECT_EQ(choose_action(pace.noticed(v, 1)).act, Act::none);
    EXPECT_EQ(choose_action(pace.noticed(v, 1 + kReactUpdates)).act, Act::hit_bug);
    v.bugs.clear();
    EXPECT_EQ(choose_action(pace.noticed(v, 200)).act, Act::none) << "6.4 s after the drop";
    EXPECT_EQ(choose_action(pace.noticed(v, kSlowThirstUpdates - 1)).act, Act::none);
    EXPECT_EQ(choose_action(pace.noticed(v, kSlowThirstUpdates)).act, Act::water);
    // The human player waters the same plant half a second after its drop.
    HumanPace human = pace_of(bot_style("human"));
    human.noticed(v, 0);
    EXPECT_EQ(choose_action(human.noticed(v, kReactUpdates)).act, Act::water);
    EXPECT_EQ(bot_style("dry"), BotStyle::dry);
    EXPECT_EQ(bot_style("quick"), BotStyle::quick);
    EXPECT_EQ(bot_style("other"), BotStyle::quick);
}

TEST(E2eFarmBot, DryStyleNeverWaters) {
    FieldView v;
    v.hungry = {{400, 410}};
    v.well = Spot{500, 510};
    v.water = 0;
    v.water_room = 5;
    EXPECT_EQ(choose_action(styled_view(v, BotStyle::human)).act, Act::use_well);
    EXPECT_EQ(choose_action(styled_view(v, BotStyle::dry)).act, Act::none);
    v.water = 2;
    EXPECT_EQ(choose_action(styled_view(v, BotStyle::human)).act, Act::water);
    EXPECT_EQ(choose_action(styled_view(v, BotStyle::dry)).act, Act::none);
}

TEST(E2eScenario, ExpectMatchesTextOrANumberAbove) {
    const struct {
        const char* value;
        const char* wanted;
        bool holds;
    } cases[] = {
        {"2", "2", true}, {"2", "3", false}, {"3", ">2", true}, {"2", ">2", false},
        {"-1", ">-2", true}, {"none", ">0", false}, {">0", ">0", false}, {">", ">", true},
        {"GameScreen", "GameScreen", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expect_holds(c.value, c.wanted), c.holds) << c.value << " " << c.wanted;
}

TEST(E2eScenario, BadStepsNameTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"jump 3", "line 1: unknown step \"jump\""},
        {"\nwait updates 0",
         "line 2: wait: wants \"screen CLASS\", \"state QUERY VALUE\" or \"updates N\""},
        {"wait updates x",
         "line 1: wait: wants \"screen CLASS\", \"state QUERY VALUE\" or \"updates N\""},
        {"wait", "line 1: wait: wants screen, state or updates"},
        {"click at 3", "line 1: click: wants a skin path or \"at X Y\""},
        {"click", "line 1: click: wants a skin path or \"at X Y\""},
        {"drag 1 2 3", "line 1: drag: wants X1 Y1 X2 Y2 or \"flower X2 Y2\""},
        {"drag rose 2 3", "line 1: drag: wants X1 Y1 X2 Y2 or \"flower X2 Y2\""},
        {"type", "line 1: type: wants a text"},
        {"expect screen", "line 1: expect: wants QUERY VALUE"},
        {"snap", "line 1: snap: wants one name"},
        {"close now", "line 1: close: takes nothing"},
        {"play", "line 1: play: wants \"day\", \"day N\" or \"day until QUERY VALUE\""},
        {"play week", "line 1: play: wants \"day\", \"day N\" or \"day until QUERY VALUE\""},
        {"play day until bugs",
         "line 1: play: wants \"day\", \"day N\" or \"day until QUERY VALUE\""},
        {"play day 0", "line 1: play: wants \"day\", \"day N\" or \"day until QUERY VALUE\""},
        {"expect-text root/stats", "line 1: expect-text: wants PATH TEXT"},
        {"expect-text", "line 1: expect-text: wants PATH TEXT"},
        {"bot", "line 1: bot: wants quick, human, slow or dry"},
        {"bot lazy", "line 1: bot: wants quick, human, slow or dry"},
    };
    for (const auto& c : cases) {
        try {
            parse_scenario(c.text);
            ADD_FAILURE() << c.text;
        } catch (const ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

TEST(E2eFrames, Sha256MatchesKnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks of padding: the length does not fit after 56 bytes.
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(E2eFrames, HashTakesWordsLittleEndian) {
    Picture p{1, 1, {0x11223344}};
    EXPECT_EQ(frame_hash(p), sha256_hex(std::string("\x44\x33\x22\x11", 4)));
}

TEST(E2eFrames, ReducedReferenceAndDifferences) {
    Picture frame{4,
                  2,
                  {0xFF000000, 0xFF000003, 0xFF0000FF, 0xFF0000FF, //
                   0xFF000001, 0xFF000001, 0xFF0000FF, 0x000000FF}};
    const Picture small = box_reduce(frame, 2);
    ASSERT_EQ(small.width, 2);
    ASSERT_EQ(small.height, 1);
    // (0 + 3 + 1 + 1) / 4 rounds to 1; alpha (3 × 255 + 0) / 4 rounds to 191.
    EXPECT_EQ(small.words, (std::vector<uint32_t>{0xFF000001, 0xBF0000FF}));

    Picture other = small;
    EXPECT_EQ(first_difference(small, other), -1);
    other.words[1] ^= 1;
    EXPECT_EQ(first_difference(small, other), 1);
    EXPECT_EQ(first_difference(small, Picture{1, 1, {0}}), 0);
    const Picture diff = difference_picture(small, other);
    EXPECT_EQ(diff.words[1], 0xFFFF00FFu);
    EXPECT_NE(diff.words[0], 0xFFFF00FFu);
}

namespace {

SeenText seen(std::string control, std::string part, std::string text, Box rect,
              Box control_rect = {0, 0, 800, 600}) {
    SeenText t;
    t.control = std::move(control);
    t.part = std::move(part);
    t.text = std::move(text);
    t.rect = rect;
    t.control_rect = control_rect;
    return t;
}

// The text at its control's place in the frame's drawing order.
SeenText at(SeenText t, int order) {
    t.order = order;
    return t;
}

} // namespace

// A path names a control (its own texts) or a named part; its texts are
// joined as the lines of a wrapped text read.
TEST(E2eScreenTexts, ExpectedTextsAreReadFromTheirControlOrPart) {
    const std::vector<SeenText> frame = {
        seen("root/tip", "", "Click the bloom", {10, 10, 90, 20}),
        seen("root/tip", "", "to pick it.", {10, 30, 60, 20}),
        seen("root/stats", "root/stats/money", "1,250", {0, 0, 40, 20}),
        seen("root/stats", "root/stats/day", "3", {0, 20, 10, 20}),
    };
    const struct {
        const char* path;
        const char* text;
        const char* why;
    } cases[] = {
        {"root/tip", "Click the bloom to pick it.", ""},
        {"root/stats/money", "1,250", ""},
        {"root/stats/money", "1,251", "expected \"1,251\", shown \"1,250\""},
        {"root/stats", "3", "expected \"3\", nothing drawn there"}, // its texts are its parts'
        {"root/shop/price", "10", "expected \"10\", nothing drawn there"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_expected(frame, {7, c.path, c.text}), c.why) << c.path << " " << c.text;
}

TEST(E2eLayout, TextsStayInTheirControlAndTheWindow) {
    LayoutInput in;
    in.texts = {
        seen("root/ok", "", "OK", {110, 110, 20, 20}, {100, 100, 60, 40}),
        seen("root/title", "", "Welcome", {790, 0, 60, 20}, {700, 0, 100, 20}),
        seen("root/label", "", "Too long", {100, 200, 80, 20}, {100, 200, 50, 20}),
    };
    in.texts[2].button = true;
    SeenText cut = seen("root/list", "", "Bartholomew", {300, 300, 90, 20}, {300, 300, 120, 20});
    cut.clip = {300, 300, 60, 20};
    in.texts.push_back(cut);
    SeenText sliding = seen("root/credits", "", "Thanks", {-50, 300, 60, 20});
    sliding.moving = true;
    in.texts.push_back(sliding);
    const auto problems = layout_problems(in);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], "control root/title, rect (790, 0, 60 x 20), text \"Welcome\": runs out "
                           "of the 800x600 window");
    EXPECT_EQ(problems[1],
              "control root/label, rect (100, 200, 80 x 20), text \"Too long\": the label does not "
              "fit its button (100, 200, 50 x 20)");
    EXPECT_EQ(problems[2],
              "control root/list, rect (300, 300, 90 x 20), text \"Bartholomew\": cut by its clip "
              "(300, 300, 60 x 20)");
}

// A text or picture with a frame of its own stays whole inside it: the
// loading text inside its bar, the picture of a buy panel's goods within
// the panel's picture.
TEST(E2eLayout, FramedTextsAndPicturesStayInsideTheirFrames) {
    LayoutInput in;
    in.framed = {
        {"loading", "text \"Loading 2%\"", {212, 504, 80, 16}, {200, 500, 400, 24}},
        {"loading", "text \"Loading 28%\"", {650, 504, 87, 16}, {200, 500, 400, 24}},
        {"loading", "the snail", {150, 446, 64, 48}, {200, 0, 400, 600}},
        {"root/buy_shop_item_screen", "the picture of the well", {0, 0, 96, 120}, {0, 0, 40, 40}},
        {"root/buy_shop_item_screen", "the picture of the box", {0, 0, 50, 40}, {0, 0, 50, 40}},
    };
    EXPECT_EQ(layout_problems(in),
              (std::vector<std::string>{
                  "control loading, rect (650, 504, 87 x 16), text \"Loading 28%\": runs out of its "
                  "frame (200, 500, 400 x 24)",
                  "control loading, rect (150, 446, 64 x 48), the snail: runs out of its frame "
                  "(200, 0, 400 x 600)",
                  "control root/buy_shop_item_screen, rect (0, 0, 96 x 120), the picture of the well: "
                  "runs out of its frame (0, 0, 40 x 40)"}));
}

Clickable clickable(std::string path, Box rect, std::vector<const void*> chain,
                    std::function<bool(int, int)> hits = nullptr) {
    Clickable c;
    c.path = std::move(path);
    c.rect = rect;
    c.chain = std::move(chain);
    c.hits = std::move(hits);
    return c;
}

// Controls that take clicks may overlap only when one holds the other, or
// where one of them lets the point through (its mask).
TEST(E2eLayout, ClickTakingControlsDoNotOverlap) {
    const int panel = 0, buy = 0, cancel = 0, sell = 0, corner = 0;
    LayoutInput in;
    in.clickables = {
        clickable("root/panel", {100, 100, 200, 100}, {&panel}),
        clickable("root/panel/buy", {110, 150, 60, 30}, {&buy, &panel}),
        clickable("root/panel/cancel", {160, 150, 60, 30}, {&cancel, &panel}),
        clickable("root/sell", {250, 190, 60, 30}, {&sell}),
        // A round button whose square corner lies under the panel.
        clickable("root/round", {290, 60, 50, 50}, {&corner},
                  [](int x, int y) { return x >= 300 || y < 100; }),
    };
    const auto problems = layout_problems(in);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "control root/panel, rect (100, 100, 200 x 100): overlaps control "
                           "root/sell, rect (250, 190, "
                           "60 x 30), both taking clicks");
    EXPECT_EQ(problems[1], "control root/panel/buy, rect (110, 150, 60 x 30): overlaps control "
                           "root/panel/cancel, rect "
                           "(160, 150, 60 x 30), both taking clicks");
}

TEST(E2eLayout, TipsStayOffTheirTargetAndThePointerPictureOnThePointer) {
    LayoutInput in;
    in.tips = {{"root/tutorial/tip", {100, 100, 200, 60}, {300, 100, 40, 40}},  // touching: fine
               {"root/tutorial/tip", {100, 100, 200, 60}, {290, 150, 40, 40}}}; // covers a corner
    in.pointer = PointerState{400, 300, Box{400, 300, 0, 0}, 0, 0};
    auto problems = layout_problems(in);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(
        problems[0],
        "control root/tutorial/tip, rect (100, 100, 200 x 60): the tip covers what it points at "
        "(290, 150, 40 x 40)");
    in.tips.clear();
    in.pointer->drawn = Box{0, 0, 0, 0};
    problems = layout_problems(in);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "pointer, rect (0, 0, 0 x 0): drawn with its hot spot at (0, 0), the "
                           "pointer is at (400, 300)");
    in.pointer->drawn.reset(); // no image cursor: the system pointer shows
    EXPECT_TRUE(layout_problems(in).empty());
}

// A tip may stand over no control that takes clicks, its own close button
// aside; one that shows no target is judged the same way.
TEST(E2eLayout, TipsCoverNoEnabledControl) {
    const int balloon = 0, close = 0, back = 0, sell = 0;
    LayoutInput in;
    in.tips = {{"root/tutorial/baloon", {20, 480, 220, 90}, {}, &balloon}};
    in.under_tips = {
        clickable("root/tutorial/close_button", {80, 530, 100, 28}, {&close, &balloon}),
        clickable("root/bouquets/back", {20, 548, 150, 40}, {&back}),
        clickable("root/bouquets/sell", {240, 480, 80, 30}, {&sell}), // touching: fine
    };
    EXPECT_EQ(layout_problems(in),
              std::vector<std::string>{
                  "control root/tutorial/baloon, rect (20, 480, 220 x 90): the tip covers control "
                  "root/bouquets/back, rect (20, 548, 150 x 40), which takes clicks"});
}

// A tutorial balloon is judged by its tail and what it covers; a message
// box, which has no tail and closes off its screen, only by the window and
// by what it speaks of, which it must leave in sight.
TEST(E2eTips, BalloonsPointAtTheirTargetAndMessageBoxesLeaveItInSight) {
    TipView balloon;
    balloon.id = "tip";
    balloon.balloon = {100, 100, 200, 60};
    balloon.tail_x = 280;
    balloon.tail_y = 160;
    balloon.target = {270, 160, 40, 40};
    balloon.objects = {{"town 1", {150, 120, 40, 40}}};
    EXPECT_EQ(tip_problems(balloon, 800, 600),
              std::vector<std::string>{"tip tip, rect (100, 100, 200 x 60): covers town 1 "
                                       "(150, 120, 40 x 40)"});
    balloon.tail_x = 200;
    EXPECT_EQ(tip_problems(balloon, 800, 600).size(), 2u);

    TipView box;
    box.id = "end";
    box.balloon = {190, 180, 420, 240};
    box.target = {650, 150, 60, 60};
    box.objects = {{"town 1", {300, 300, 40, 40}}};
    box.message_box = true;
    EXPECT_TRUE(tip_problems(box, 800, 600).empty());
    box.target = {580, 380, 60, 60};
    EXPECT_EQ(tip_problems(box, 800, 600),
              std::vector<std::string>{"tip end, rect (190, 180, 420 x 240): hides what it speaks "
                                       "of (580, 380, 60 x 60)"});
    box.target = {};
    box.balloon = {500, 500, 420, 240};
    EXPECT_EQ(tip_problems(box, 800, 600),
              std::vector<std::string>{
                  "tip end, rect (500, 500, 420 x 240): runs out of the 800x600 window"});
}

// A balloon standing apart from its target stretches its tail: the tail is
// judged as the balloon is (it covers nothing the balloon may not), enters
// its target only at its tip's end, and leaves its balloon outward, never
// back over it or along its edge. No place counts as free whose tail could
// reach the target only across what must stay in sight.
TEST(E2eTips, StretchedTailsCrossNothingAndLeaveTheirBalloonOutward) {
    // A balloon at (100, 300), 200 x 60, its tail hung from (280, 360) on its
    // bottom edge and stretched to its tip.
    const struct {
        const char* what;
        Box target;
        int tail_x, tail_y;
        std::vector<std::pair<std::string, Box>> objects;
        const char* problem; // nothing when sound
    } cases[] = {
        {"down and right onto its target", {400, 450, 60, 60}, 404, 454, {}, nullptr},
        {"across a plant",
         {400, 450, 60, 60},
         404,
         454,
         {{"the plant of bed 3", {330, 390, 20, 20}}},
         "covers with its tail the plant of bed 3 (330, 390, 20 x 20)"},
        {"through its target to the far corner", {400, 450, 60, 60}, 456, 506, {},
         "its tail runs across what it explains (400, 450, 60 x 60)"},
        {"2 pixels out", {400, 340, 60, 60}, 404, 362, {}, "its tail runs back over its own balloon"},
        {"12 pixels out, too short a needle to point", {280, 368, 60, 60}, 284, 372, {},
         "its tail runs back over its own balloon"},
        {"100 along for 40 out, lying across the screen", {376, 396, 60, 60}, 380, 400, {},
         "its tail runs along its balloon's edge"},
        {"80 along for 40 out", {356, 396, 60, 60}, 360, 400, {}, nullptr},
    };
    for (const auto& c : cases) {
        TipView tip;
        tip.id = "tip";
        tip.balloon = {100, 300, 200, 60};
        tip.tail_root = std::pair{280, 360};
        tip.target = c.target;
        tip.tail_x = c.tail_x;
        tip.tail_y = c.tail_y;
        tip.objects = c.objects;
        std::vector<std::string> expected;
        if (c.problem)
            expected.push_back(std::string("tip tip, rect (100, 300, 200 x 60): ") + c.problem);
        EXPECT_EQ(tip_problems(tip, 800, 600), expected) << c.what;
    }

    // A target at the top of a corridor too narrow for the balloon: it
    // stands below the corridor, its tail up the corridor, unless a plant
    // stands in the corridor's way.
    TipView narrow;
    narrow.id = "narrow";
    narrow.balloon = {0, 400, 200, 100};
    narrow.target = {380, 0, 40, 40};
    narrow.objects = {{"the left bed", {0, 0, 380, 300}}, {"the right bed", {420, 0, 380, 300}}};
    const std::optional<Box> free = free_place(narrow, 800, 600);
    ASSERT_TRUE(free);
    EXPECT_GE(free->y, 300);
    narrow.objects.push_back({"the plant", {380, 100, 40, 40}});
    EXPECT_FALSE(free_place(narrow, 800, 600));
}

// A text is hidden by a button or balloon drawn after it, or by another
// control's text over it; what its own control or a control drawn before it
// paints does not hide it.
TEST(E2eLayout, TextsDrawnUnderAnotherControlAreFound) {
    LayoutInput in;
    in.texts = {
        at(seen("root/notice", "", "growing sunbells", {100, 140, 200, 20}), 3),
        at(seen("root/map/tip_text", "", "This place is open", {300, 300, 180, 20}), 5),
        at(seen("root/map/town_2", "", "Mossford", {400, 310, 90, 20}), 8),
        at(seen("root/ok", "", "OK", {110, 400, 20, 20}), 6),
        at(seen("root/unknown", "", "Drawn by no known control", {100, 140, 200, 20}), -1),
        // A bed's price under the shop's open panel, its button and text.
        at(seen("root/shop/sell_price", "", "5", {278, 376, 12, 22}), 9),
        at(seen("root/buy_shop_item_screen/text", "", "Garden bed", {280, 370, 90, 20}), 11),
    };
    in.covers = {
        {"root/panel_button", {90, 390, 100, 40}, 2},   // drawn before: under the text
        {"root/notice/progress", {100, 150, 200, 16}, 4}, // over the notice's last line
        {"root/ok", {100, 400, 40, 20}, 6},             // the text's own button
        {"root/buy_shop_item_screen/buy", {270, 342, 110, 40}, 10},
    };
    const std::vector<std::string> hidden = {
        "control root/notice, rect (100, 140, 200 x 20), text \"growing sunbells\": drawn under "
        "control root/notice/progress, rect (100, 150, 200 x 16)",
        "control root/map/tip_text, rect (300, 300, 180 x 20), text \"This place is open\": drawn "
        "under the text \"Mossford\" of control root/map/town_2, rect (400, 310, 90 x 20)"};
    EXPECT_EQ(layout_problems(in), hidden);
}

// Texts on one line keep clearly more than a word's space from the texts
// and labelled buttons beside them; lines of one block, lines one above the
// other, a button's own label and a picture button are left alone.
TEST(E2eLayout, TextsKeepTheirDistanceFromTheirNeighboursOnALine) {
    LayoutInput in;
    in.texts = {
        // The seed chooser's names, 5 pixels apart.
        at(seen("root/seeds", "root/seeds/romashka", "Daisy: 6", {100, 500, 60, 14}), 1),
        at(seen("root/seeds", "root/seeds/sunbell", "Sunbell: 12", {165, 500, 80, 14}), 1),
        at(seen("root/seeds", "root/seeds/moonpetal", "Moonpetal: 20", {251, 500, 90, 14}), 1),
        // A line of a block right after another: its own control.
        at(seen("root/tip", "", "Click the", {400, 100, 60, 14}), 2),
        at(seen("root/tip", "", "bloom", {462, 100, 40, 14}), 2),
        // One above the other, meeting at the font's spacing.
        at(seen("root/water", "", "Water: 4 of 10", {400, 200, 100, 17}), 3),
        at(seen("root/money", "", "Coins: 285", {400, 217, 80, 17}), 4),
        // Beside a button that is not its own, 2 pixels off.
        at(seen("root/price", "", "12 coins", {400, 300, 58, 14}), 5),
        at(seen("root/buy", "", "Buy", {470, 300, 30, 14}), 6),
        // Sliding in: judged where it comes to rest.
        at(seen("root/credits", "", "Thanks", {102, 500, 60, 14}), 7),
        // Under a dialog (no place in the drawing order): not looked at.
        at(seen("root/stats", "", "Level", {338, 500, 40, 14}), -1),
    };
    in.texts[9].moving = true;
    in.covers = {{"root/buy", {460, 296, 60, 22}, 6},
                 // A picture button with no label, its clear margin by the text.
                 {"root/map/town_3", {60, 20, 76, 68}, 8}};
    in.texts.push_back(at(seen("root/map/tip", "", "meet its people.", {0, 60, 58, 14}), 7));
    EXPECT_EQ(layout_problems(in),
              (std::vector<std::string>{
                  "control root/seeds part root/seeds/romashka, rect (100, 500, 60 x 14), text "
                  "\"Daisy: 6\": 5 px from the text \"Sunbell: 12\" of control root/seeds, rect "
                  "(165, 500, 80 x 14)",
                  "control root/price, rect (400, 300, 58 x 14), text \"12 coins\": 2 px from "
                  "control root/buy, rect (460, 296, 60 x 22)"}));
}

TEST(E2eLayout, MovingTextsAreThoseThatStoodElsewhere) {
    std::vector<SeenText> now = {seen("root/credits", "", "Thanks", {10, 300, 60, 20}),
                                 seen("root/credits", "", "Music", {10, 330, 60, 20})};
    mark_moving(now, {seen("root/credits", "", "Thanks", {20, 300, 60, 20}),
                      seen("root/credits", "", "Music", {10, 330, 60, 20})});
    EXPECT_TRUE(now[0].moving);
    EXPECT_FALSE(now[1].moving);
}
