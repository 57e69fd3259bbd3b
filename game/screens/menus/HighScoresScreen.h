// The high-score dialog: the "adventure" table, one row per record (name,
// then days and money right-aligned in their columns), the row of a new
// record in the selected colour, and below the table an "out line" with a
// result that missed it. Numbers are plain decimal digits, never grouped.
// Without the table font only the four headers draw. OK, Enter and Escape
// close it. The table is read at every draw, so it shows the current rows.
#pragma once
#include <memory>
#include <string>

#include "game/screens/FaderPushScreenEffect.h"
#include "game/screens/QvBasicScreen.h"
#include "game/session/profiles/HighScores.h"
#include "velk/graphics/Color.h"

namespace Velk {
class Font;
}

namespace tavik::wendle {
class App;
class StringButton;
class TextSpotProp;
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class HighScoresScreen : public QvBasicScreen {
public:
    // highlight: the new record's row, or -1.
    HighScoresScreen(wendle::App& app, const std::string& mode, int highlight,
                     const HighScoreRecord& record);
    ~HighScoresScreen() override;

    void close();
    void on_escape() override { close(); }
    void on_enter() override { close(); }
    void draw(Velk::Graphics& g) override;
    wendle::ScreenEffect* get_push_effect() override { return &fader_; }

    // The table of the mode with its origin at `origin` shifted right by
    // `shift`, and the out line for a result that missed it.
    void draw_table(Velk::Graphics& g, const math::Point2<int>& origin, int shift,
                    const std::string& mode, int highlight, const HighScoreRecord& record);

    const std::string& mode_name() const { return mode_name_; }
    wendle::StringButton& ok_button() const { return *ok_button_; }
    void set_table_font(std::shared_ptr<Velk::Font> font) { table_font_ = std::move(font); }

private:
    // A cell's text; `part` names it in the record of drawn texts
    // ("root/highscores/row_2/money", "root/highscores/new_record/days").
    void draw_cell(Velk::Graphics& g, const std::wstring& text, int left, int baseline,
                   const Velk::Color& colour, const std::string& part);
    void draw_right(Velk::Graphics& g, const std::wstring& text, int right, int baseline,
                    const Velk::Color& colour, const std::string& part);

    std::string mode_name_;
    std::unique_ptr<wendle::StringButton> ok_button_;
    int highlight_index_;
    HighScoreRecord new_record_;
    std::shared_ptr<Velk::Font> table_font_;
    Velk::Color font_color_, selected_color_;
    math::Point2<int> first_line_pos_, out_line_pos_;
    math::Vector2<int> offset_;
    int money_offset_ = 100;
    std::wstring out_line_text_;
    FaderPushScreenEffect fader_;
    std::unique_ptr<wendle::TextSpotProp> header_, day_header_, player_header_, money_header_;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
};

} // namespace tavik::quorvanel
