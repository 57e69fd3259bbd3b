/*
 * Runs two pages: credits that crawl by themselves and a still comics page. The credits read all
 * their lines when built; each update then releases a line when one is due, as a chunk of a text
 * and its bug, and moves the chunks already out by a fixed step. A chunk reports itself finished
 * once its text has left the window, and only when all are finished are they dropped together to
 * free the rows. The credits screen is held in one global pointer, set when it is shown and
 * cleared when it is left.
 */
#include "game/screens/menus/CreditsScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/common/ResourceManager.h"
#include "game/controls/ScreenTexts.h"
#include "game/session/GameSession.h"
#include "velk/app/VelkAppBase.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/spots/AnimationSpot.h"
#include "wendle/gui/statics/StaticText.h"
#include "wendle/gui/text/StringSpot.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

namespace {

constexpr int kLastIndex = 10000;
constexpr int kMaxChunks = 5;
constexpr const char* kGroup = "credits";

std::shared_ptr<CreditsScreen>& credits_global() {
    static std::shared_ptr<CreditsScreen> screen;
    return screen;
}

int app_width() {
    return Velk::gVelkApp ? Velk::gVelkApp->mWidth : 800;
}

int app_height() {
    return Velk::gVelkApp ? Velk::gVelkApp->mHeight : 600;
}

// Null without a skin, so callers can pass the result on without checking for one.
std::shared_ptr<Velk::Font> skin_font(const std::string& path) {
    wendle::Skin* s = wendle::skin();
    return s ? s->font_at(path) : nullptr;
}

// A white one-line text centred across the window at the property's y.
std::unique_ptr<wendle::StringSpot> centred_text(const char* font, const char* text,
                                                 const char* node, int default_y) {
    // Font and text are set before the size is asked for, since the centring depends on it: a text
    // 200 wide in a window of 800 starts at 400 - 100 = 300. The holder lives only in this
    // function, so y is read once.
    auto spot = std::make_unique<wendle::StringSpot>();
    spot->set_font(skin_font(font));
    spot->set_color(Velk::Color(255, 255, 255));
    spot->set_text(skin_text(text));
    spot->set_dimensions(spot->text_size());
    wendle::WendlePropertyHolder holder(wendle::kLangPropertyManagerId, node);
    const int y = holder.get_int("y", default_y);
    spot->set_position({app_width() / 2 - spot->text_size().width / 2, y});
    return spot;
}

// One of the bugs of "root/loading/@bugs", "snail" when the list is empty.
std::string random_bug() {
    wendle::WendlePropertyHolder holder(std::string("root/loading"), true);
    std::vector<std::string> bugs;
    split_semicolon_list(bugs, holder.get_string("bugs", "snail"));
    // Keeps the modulo below from dividing by zero when the property is there but lists nothing.
    if (bugs.empty())
        return "snail";
    return bugs[size_t(std::rand()) % bugs.size()];
}

} // namespace

// -------------------------------------------------------------------- chunk

CreditsScreen::Chunk::Chunk(const std::wstring& line, int row)
    : bug(std::make_shared<wendle::AnimationSpot>()), text(std::make_unique<wendle::TextSpot>()),
      direction(row % 2), y(float(row * 90 + 50)) {
    // The same name picks both the animation properties and the picture, so the frame grid matches
    // the bug that is drawn.
    const std::string name = random_bug();
    wendle::WendlePropertyHolder move("bugs", "root/bugs/" + name + "/anims/move");
    const float play_time = move.get_float("play_time", 1.0f);
    const int cols = move.get_int("anim_cols", 1), rows = move.get_int("anim_rows", 1);
    auto picture = std::dynamic_pointer_cast<Velk::MemoryImage>(
        ResourceManager::instance().get_image(kGroup, "data/bugs/" + name + "/move/right"));
    if (picture) {
        picture->columns = cols;
        picture->rows = rows;
        bug->set_animation(picture);
        bug->set_play_time(play_time);
        bug->set_looped(true);
        // The picture loaded is the one facing right, so bugs that go left show it mirrored.
        bug->set_mirrored(direction == 0);
        bug->restart();
    }
    text->set_font(skin_font("root/credits/font"));
    text->set_color(Velk::Color(255, 255, 255));
    text->set_text(line);
    text->set_dimensions({app_width(), 0});
    text->fit_to_text();
    // The text is placed from the bug's position, so the bug must have its start before the first
    // real step. The update by 0 puts it there without moving it.
    x = direction == 1 ? -100.0f : 900.0f;
    update(0);
}

CreditsScreen::Chunk::~Chunk() = default;

// Places the text from where the bug stood before this step and moves the bug last, so the text
// trails by one step: 1 pixel at 10 ms. Text and bug are centred on each other vertically: a frame
// 60 high and a text 20 high put the text 20 below the bug's top.
void CreditsScreen::Chunk::update(float step) {
    const math::Point2<int> at = bug->position();
    const math::Point2<int> frame = bug->frame_size();
    const math::Dimensions2<int> size = text->dimensions();
    const int top = at.y + (frame.y - size.height) / 2;
    if (direction == 1) {
        x += step * 100;
        const int left = at.x - size.width;
        text->set_position({left, top});
        // Stricter than being out of sight: in a window of 800, a text 300 wide is finished once
        // its left edge is past 1100.
        finished = left - app_width() > size.width;
    } else {
        x -= step * 100;
        const int left = at.x + frame.x;
        text->set_position({left, top});
        // The text follows on the bug's right, so it is out when its right edge passes 0: with a
        // text 300 wide and a frame 60 wide, once the bug is left of -360.
        finished = left < -size.width;
    }
    bug->update(step);
    bug->set_position(math::Point2<float>{x, y});
}

// ------------------------------------------------------------------ credits

CreditsScreen::CreditsScreen(GameSession& session)
    : QvBasicScreen(session.app().screen_system(), ""), session_(session),
      step_(float(session.app().update_step()) / 1000.0f) {
    control()->set_dimensions({app_width(), app_height()});
    wendle::Skin* s = wendle::skin();
    // Without a skin the loop does not run and the credits stay empty. A missing index is skipped,
    // so lines can be removed without renumbering the rest; only the end mark or the last index
    // stops the search.
    for (int i = 0; i <= kLastIndex && s; ++i) {
        char attribute[32];
        std::snprintf(attribute, sizeof attribute, "t%d", i);
        if (!s->text_exists("root/credits", attribute))
            continue;
        const std::string path = std::string("root/credits/@") + attribute;
        std::wstring line = s->text(path);
        if (line == L"%end%")
            break;
        lines_.push_back(std::move(line));
    }
    // Paired with the release in on_deactivated; the chunks fetch their bug pictures under the
    // same group.
    if (s)
        s->load_resources(kGroup);
    // The first line comes at the first step.
    line_elapsed_ms_ = 100000;
    publisher_text_ = centred_text("root/font/default", "root/publisher/@text",
                                   "root/credits_screen/publisher_text", 580);
    hint_text_ = centred_text("root/credits/font", "root/credits/@back",
                              "root/credits_screen/hint_text", 550);
}

CreditsScreen::~CreditsScreen() = default;

void CreditsScreen::add_chunk(const std::wstring& line) {
    // The count before the push is the new chunk's row, so rows start again at 0 after chunks_ is
    // cleared.
    chunks_.push_back(std::make_shared<Chunk>(line, int(chunks_.size())));
}

bool CreditsScreen::all_chunks_finished() const {
    // True for an empty list as well, which lets on_calculate start over when there are no chunks.
    return std::all_of(chunks_.begin(), chunks_.end(), [](const auto& c) { return c->finished; });
}

void CreditsScreen::on_calculate() {
    // Adding a line zeroes the timer and so ends the loop. Clearing five finished chunks leaves
    // the timer alone, so the loop goes round again and adds the next line in the same update.
    // While five are still crawling the timer runs on, and the next line comes as soon as the last
    // of them is finished.
    while (next_line_ < lines_.size() && line_elapsed_ms_ > 1000) {
        if (chunks_.size() < size_t(kMaxChunks)) {
            line_elapsed_ms_ = 0;
            add_chunk(lines_[next_line_++]);
        } else if (all_chunks_finished()) {
            chunks_.clear();
        } else {
            break;
        }
    }
    // The timer is not reset here: it has been running since the last line came, so the first line
    // returns at the next update.
    if (next_line_ >= lines_.size() && all_chunks_finished()) {
        next_line_ = 0;
        chunks_.clear();
    }
    // Rounded, because a float product just under 10 would be cut to 9 and slow the lines down. At
    // 10 ms a step lines come 101 updates apart, as the test above needs more than 1000.
    line_elapsed_ms_ += int(std::lround(step_ * 1000.0f));
    control()->mark_dirty();
    for (const auto& chunk : chunks_)
        chunk->update(step_);
    QvBasicScreen::on_calculate();
}

void CreditsScreen::draw(Velk::Graphics& g) {
    // The state is restored after the fill so that its black does not carry over to the texts. The
    // bug is drawn after its text and lies on top where they overlap.
    g.PushState();
    g.SetColor(Velk::Color(0, 0, 0, 255));
    g.FillRect(0, 0, app_width(), app_height());
    g.PopState();
    for (const auto& chunk : chunks_) {
        chunk->text->draw(g);
        chunk->bug->draw(g);
    }
    hint_text_->draw(g);
    publisher_text_->draw(g);
}

void CreditsScreen::on_escape() {
    pop_top();
}

void CreditsScreen::on_deactivated() {
    QvBasicScreen::on_deactivated();
    // Ends the use of the group that the constructor loaded.
    ResourceManager::instance().release(kGroup);
    // The stack keeps the screen alive through its own hooks.
    if (credits_global().get() == this)
        credits_global().reset();
}

void show_credits(GameSession& session) {
    // The global is replaced before the switch, so credits_screen() already answers with the new
    // screen while the switch runs.
    credits_global() = std::make_shared<CreditsScreen>(session);
    if (wendle::ScreenSystem* system = session.app().screen_system())
        system->switch_to(credits_global());
}

void release_credits_screen() {
    credits_global().reset();
}

CreditsScreen* credits_screen() {
    return credits_global().get();
}

// ------------------------------------------------------------------- comics

ComicsScreen::ComicsScreen(GameSession& session)
    : QvBasicScreen(session.app().screen_system(), "root/first_comics") {
    const std::string path = "root/first_comics";
    continue_button_ = std::make_unique<wendle::StringButton>(control(), path + "/ok",
                                                              "root/button_styles/normal", nullptr);
    description_ = std::make_unique<wendle::StaticText>(control(), path + "/description");
    description_->set_text(skin_text("root/first_comics/@description"));
    continue_button_->set_text(skin_text("root/button/continue_game/@label"));
    // The button ends in the same close_page() as Escape, Enter and a click on the background.
    continue_button_->set_on_click([this] { close_page(); });
    control()->set_dimensions({app_width(), app_height()});
}

ComicsScreen::~ComicsScreen() = default;

void ComicsScreen::close_page() {
    pop_top();
}

void ComicsScreen::load_background(Velk::Graphics&) {
    load_background_once("data/main_menu/first_comics", background_);
}

// Gives up the picture while the page is hidden; load_background fills the same pointer.
void ComicsScreen::on_hide() {
    QvBasicScreen::on_hide();
    drop_background(background_);
}

} // namespace tavik::quorvanel
