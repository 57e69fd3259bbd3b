/*
 * Lays out the high-score dialog from skin and property values and paints its table by hand. The
 * constructor creates the button and the four header spots, then registers updaters with a
 * property holder that write positions, colours and the font into members. Each draw works from
 * those members: draw_table walks the records, and both its rows and the out line go through
 * draw_cell, with draw_right first turning a right edge into a left one. The -1 values of the
 * highlight and of the record's days decide together whether the out line appears.
 */
#include "game/screens/menus/HighScoresScreen.h"

#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/controls/ScreenTexts.h"
#include "t/File.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/text/DrawnText.h"
#include "velk/text/Font.h"
#include "wendle/App.h"
#include "wendle/gui/buttons/StringButton.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/gui/text/TextSpotProp.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kPath = "root/highscores";

using properties::make_property_value_updater;

} // namespace

HighScoresScreen::HighScoresScreen(wendle::App& app, const std::string& mode, int highlight,
                                   const HighScoreRecord& record)
    : QvBasicScreen(app.screen_system(), kPath), mode_name_(mode), highlight_index_(highlight),
      new_record_(record), fader_(this, app, 0.25f) {
    const std::string path = kPath;
    ok_button_ = std::make_unique<wendle::StringButton>(control(), path + "/ok",
                                                        "root/button_styles/normal", nullptr);
    ok_button_->set_text(skin_text("root/button/ok/@label"));
    ok_button_->set_on_click([this] { close(); });
    out_line_text_ = skin_text(path + "/@out_line");

    // The look path places and styles the spot, while the text comes from a separate skin entry,
    // so the two can change independently.
    auto header = [&](const char* look, const char* text) {
        auto spot = std::make_unique<wendle::TextSpotProp>(control(), path + look, "",
                                                           wendle::kLangPropertyManagerId,
                                                           wendle::kLangPropertyManagerId);
        spot->spot()->set_text(skin_text(text));
        return spot;
    };
    header_ = header("/header", "root/headers/@highscore_header");
    day_header_ = header("/day_header", "root/headers/@highscore_day_header");
    player_header_ = header("/player_header", "root/headers/@highscore_player_header");
    money_header_ = header("/money_header", "root/headers/@highscore_money_header");

    wendle::ScreenControl* root = screen_control();
    root->set_background(
        ResourceManager::instance().get_image("common", "data/highscores/highscores_background"));

    holder_ = std::make_unique<wendle::WendlePropertyHolder>(wendle::kLangPropertyManagerId, path);
    // The default size is the background picture's, or the window's when there is none, so the
    // background has to be set before this point.
    math::Dimensions2<int> size{app.mWidth, app.mHeight};
    if (root->background_image())
        size = {root->background_image()->GetWidth(), root->background_image()->GetHeight()};
    // This updater and the ones below write into this object. holder_ is the last member declared
    // and is therefore destroyed first, while the members they write to still exist.
    holder_->get_dimensions("dimensions", size,
                            make_property_value_updater<const math::Dimensions2<int>&>(
                                [this](const math::Dimensions2<int>& d) {
                                    control()->set_dimensions(d);
                                }));
    holder_->get_string("font", path + "/font",
                        make_property_value_updater<const std::string&>([this](const std::string& n) {
                            // Without a skin the font becomes null, which draw_table checks before
                            // it measures or draws anything.
                            wendle::Skin* s = wendle::skin();
                            table_font_ = s ? s->resource_font(n) : nullptr;
                        }));
    holder_->get_color("font_color", Velk::Color(0, 0, 0),
                       properties::make_value_updater(&font_color_));
    holder_->get_color("selected_color", Velk::Color(0, 0, 0),
                       properties::make_value_updater(&selected_color_));
    // Both positions are the top left of a line of text, not its baseline; draw_table adds the
    // font's ascent.
    holder_->get_position("first_line_pos", {0, 0}, properties::make_value_updater(&first_line_pos_));
    holder_->get_position("out_line_pos", {0, 0}, properties::make_value_updater(&out_line_pos_));
    // The x part is the distance from the left edge of the names to the right edge of the days,
    // and the y part is the step from one row to the next.
    holder_->get_offset("offset", {0, 0}, properties::make_value_updater(&offset_));
    holder_->get_int("money_offset_", 100, properties::make_value_updater(&money_offset_));
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs their full definitions.
HighScoresScreen::~HighScoresScreen() = default;

void HighScoresScreen::close() {
    pop_top();
}

void HighScoresScreen::draw(Velk::Graphics& g) {
    // Every caller shows the adventure; the table drawn is that one.
    draw_table(g, first_line_pos_, 0, "adventure", highlight_index_, new_record_);
    for (const auto* spot : {&header_, &day_header_, &player_header_, &money_header_})
        (*spot)->spot()->draw(g);
}

// DrawString takes a baseline but the noted rectangle needs a top, hence the subtraction: with an
// ascent of 12, a baseline of 62 gives a top of 50. The font must not be null here; draw_table has
// checked it.
void HighScoresScreen::draw_cell(Velk::Graphics& g, const std::wstring& text, int left,
                                 int baseline, const Velk::Color& colour, const std::string& part) {
    Velk::drawn_text::Note(g, text, left, baseline - table_font_->GetAscent(),
                           table_font_->StringWidth(text), table_font_->GetHeight(), part);
    table_font_->DrawString(g, left, baseline, text, colour, g.clipRect);
}

void HighScoresScreen::draw_right(Velk::Graphics& g, const std::wstring& text, int right,
                                  int baseline, const Velk::Color& colour,
                                  const std::string& part) {
    // With a right edge of 300 and a text 45 wide, the cell starts at 255, so numbers of different
    // lengths end in the same column.
    draw_cell(g, text, right - table_font_->StringWidth(text), baseline, colour, part);
}

void HighScoresScreen::draw_table(Velk::Graphics& g, const math::Point2<int>& origin, int shift,
                                  const std::string& mode, int highlight,
                                  const HighScoreRecord& record) {
    if (!table_font_)
        return;
    const HighScoreTable& table = high_score_table(mode);
    // With an origin of (40, 100), an offset of (200, 20), a money offset of 100 and no shift, the
    // row at index 2 has its top at 140, its name at 40, its days ending at 240 and its money
    // ending at 340.
    const int x = shift + origin.x;
    int y = origin.y;
    const int ascent = table_font_->GetAscent();
    for (int32_t i = 0; i < table.size(); ++i) {
        const HighScoreRecord& row = table.at(i);
        // A highlight of -1 matches no index, so all rows then take the normal colour.
        const Velk::Color& colour = i == highlight ? selected_color_ : font_color_;
        // Part names count from 1, while the table and the highlight count from 0.
        const std::string row_part = "root/highscores/row_" + std::to_string(i + 1);
        draw_cell(g, ansi_to_wstring(row.name), x, y + ascent, colour, row_part + "/name");
        draw_right(g, decimal_text(row.days), x + offset_.x, y + ascent, colour,
                   row_part + "/days");
        draw_right(g, decimal_text(row.money), x + offset_.x + money_offset_, y + ascent, colour,
                   row_part + "/money");
        y += offset_.y;
    }
    // A highlight of 0 or more means the result already has a row, and days of -1 means there is
    // no result at all, as when the main menu opens the dialog. Only a real result without a row
    // gets the out line.
    if (highlight == -1 && record.days != -1) {
        // The out line has a place of its own, independent of the origin and the number of rows,
        // but it uses the same column distances and the same shift as the table.
        const int left = shift + out_line_pos_.x;
        const int baseline = out_line_pos_.y + ascent;
        draw_cell(g, out_line_text_, left, baseline, selected_color_, "root/highscores/new_record/name");
        draw_right(g, decimal_text(record.days), left + offset_.x, baseline, selected_color_,
                   "root/highscores/new_record/days");
        draw_right(g, decimal_text(record.money), left + offset_.x + money_offset_, baseline,
                   selected_color_, "root/highscores/new_record/money");
    }
}

} // namespace tavik::quorvanel
