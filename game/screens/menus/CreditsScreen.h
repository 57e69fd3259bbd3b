// The credits and the comics page.
//
// CreditsScreen crawls the credit lines across a black window, each pulled
// by a bug: one new line a second in rows 50, 140, 230, 320 and 410 (even
// rows from the right edge moving left, odd rows from the left moving
// right), 100 pixels a second, at most five at a time; when five are out it
// starts the next five, and after the last line it starts again. The lines
// are the language texts "root/credits/@t0", "@t1", ... up to "%end%" (gaps
// skipped, at most index 10000). A line whose bug picture is missing gets a
// bug of size 0 x 0 and still crawls out. Escape returns to the main menu.
//
// ComicsScreen is the intro page of a new game; any click, Enter, Escape or
// its continue button closes it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/screens/QvBasicScreen.h"
#include "t/Clock.h"

namespace tavik::wendle {
class AnimationSpot;
class StaticText;
class StringButton;
class StringSpot;
class TextSpot;
}

namespace tavik::quorvanel {

class GameSession;

class CreditsScreen : public QvBasicScreen {
public:
    struct Chunk {
        Chunk(const std::wstring& line, int row);
        ~Chunk();
        // Moves by step seconds at 100 pixels a second.
        void update(float step);

        std::shared_ptr<wendle::AnimationSpot> bug;
        std::unique_ptr<wendle::TextSpot> text;
        int direction = 0; // 1 right, 0 left
        float x = 0, y = 0;
        bool finished = false;
    };

    explicit CreditsScreen(GameSession& session);
    ~CreditsScreen() override;

    void add_chunk(const std::wstring& line);
    bool all_chunks_finished() const;

    void on_escape() override;
    void draw(Velk::Graphics& g) override;

    const std::vector<std::wstring>& lines() const { return lines_; }
    const std::vector<std::shared_ptr<Chunk>>& chunks() const { return chunks_; }
    wendle::StringSpot& hint_text() const { return *hint_text_; }
    wendle::StringSpot& publisher_text() const { return *publisher_text_; }

protected:
    void on_deactivated() override;
    void on_calculate() override;

private:
    GameSession& session_;
    float step_;
    // Time since the last line came, in update steps: a replay of the run
    // brings the lines on the same updates.
    int line_elapsed_ms_ = 0;
    size_t next_line_ = 0;
    std::vector<std::wstring> lines_;
    std::unique_ptr<wendle::StringSpot> hint_text_, publisher_text_;
    std::vector<std::shared_ptr<Chunk>> chunks_;
};

// Switches to a new credits screen, kept until it is left.
void show_credits(GameSession& session);
void release_credits_screen();
// The credits screen shown now, or null.
CreditsScreen* credits_screen();

class ComicsScreen : public QvBasicScreen {
public:
    explicit ComicsScreen(GameSession& session);
    ~ComicsScreen() override;

    void on_escape() override { close_page(); }
    void on_enter() override { close_page(); }
    void on_background_click() override { close_page(); }
    void load_background(Velk::Graphics& g) override;
    // A picture, a text and a button: nothing moves by itself.
    bool is_still() override { return true; }

    wendle::StringButton& continue_button() const { return *continue_button_; }

protected:
    void on_hide() override;

private:
    void close_page();

    std::unique_ptr<wendle::StringButton> continue_button_;
    std::unique_ptr<wendle::StaticText> description_;
    std::shared_ptr<Velk::Image> background_;
};

} // namespace tavik::quorvanel
