// The day play screen's panels that the farm creates and feeds: the weather
// and time indicator, the stats panel and the well. So far each keeps what
// the farm gives it; their pictures, texts, sounds and the well's work come
// with the play screen.
#pragma once
#include <string>

#include "game/VisualObject.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io
namespace tavik::wendle {
class Control;
}

namespace tavik::quorvanel {

class Farm;
class Game;

class WhetherTimeControl {
public:
    WhetherTimeControl(wendle::Control* screen, const std::string& skin_path);
    ~WhetherTimeControl();

    void set_day_length(float seconds) { day_length_ = seconds; }
    void set_time_left(float seconds) { time_left_ = seconds; }
    void set_weather_kind(int kind) { weather_kind_ = kind; }
    void mark_dirty() { ++dirty_count_; }

    const std::string& skin_path() const { return skin_path_; }
    float day_length() const { return day_length_; }
    float time_left() const { return time_left_; }
    int weather_kind() const { return weather_kind_; }
    int dirty_count() const { return dirty_count_; }

private:
    wendle::Control* screen_;
    std::string skin_path_;
    float day_length_ = 0;
    float time_left_ = 0;
    int weather_kind_ = -1;
    int dirty_count_ = 0;
};

class ItemStatControl {
public:
    ItemStatControl(wendle::Control* screen, Game* game);
    ~ItemStatControl();

    // True after the panel's menu button was pressed.
    bool menu_requested() const { return menu_requested_; }
    void request_menu() { menu_requested_ = true; }
    void clear_menu_request() { menu_requested_ = false; }

private:
    wendle::Control* screen_;
    Game* game_;
    bool menu_requested_ = false;
};

class WellControl : public VisualObject {
public:
    // Before reading its record.
    explicit WellControl(Farm* farm);
    WellControl(Farm* farm, std::string pail, int delay, int fill_time, int water_capacity,
                int pail_height);
    ~WellControl() override;

    // The pause after a use runs down, then the well fills up over
    // fill_time seconds.
    void update(float dt) override;
    // Between days: full, no pause.
    void day_reset();
    // Picks "root/game_screen/well_ctrl/" + name for its place.
    std::string name() const { return "well"; }

    int32_t draw_order() const override { return 0; }
    void draw(Velk::Graphics* graphics) override;

    const std::string& pail() const { return pail_; }
    int delay() const { return delay_; }
    int fill_time() const { return fill_time_; }
    int water_capacity() const { return water_capacity_; }
    int pail_height() const { return pail_height_; }
    float run_time() const { return run_time_; }
    float delay_left() const { return delay_left_; }
    float elapsed() const { return elapsed_; }

    // Version 0, the name (the pail's), delay, fill_time, water_capacity,
    // pail_height, delay_left, elapsed.
    void write(io::OStream& stream) const;
    void read(io::IStream& stream);
    int day_resets() const { return day_resets_; }

private:
    Farm* farm_;
    std::string pail_;
    int delay_ = 0;
    int fill_time_ = 0;
    int water_capacity_ = 0;
    int pail_height_ = 0;
    float run_time_ = 0;
    int day_resets_ = 0;
    float delay_left_ = 0;
    float elapsed_ = 0;
};

} // namespace tavik::quorvanel
