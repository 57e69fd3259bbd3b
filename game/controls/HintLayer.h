// The transparent layer over the farm field that shows what the game events
// mean: life bars over bitten bugs and plants, water bars over hungry plants,
// and floating texts (points, bonuses for fast harvests and pours, warnings
// for missing water or room, the count of gathered quest items) that rise
// and vanish after one second of farm time. Its listener also grants the
// harvest and pour experience with their speed bonuses, one coin for a bug
// killed on a farm without plants, and the one-time water refill when water
// first runs out.
//
// Bars are kept and drawn in creation order. A bar checks that its bug is
// still on the farm and its plant still on an installed ridge before it
// touches them, and is dropped otherwise. The two warning throttles count
// the application's update steps, so a replay shows the same warnings. A
// floating text stays inside the window and beside a shown balloon,
// never under it.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/context/GameEventsListener.h"
#include "velk/graphics/Color.h"
#include "wendle/gui/Control.h"

namespace tavik::wendle {
class StringSpot;
}

namespace tavik::quorvanel {

class Farm;
struct GameRoles;
class HeartProgress;

class HintLayer : public wendle::Control {
public:
    class Impl : public GameEventsListener {
    public:
        explicit Impl(Farm* farm);
        ~Impl() override;

        void update(float dt) override;
        void on_bug_hit(Bug* bug, float damage) override;
        void on_bug_die(Bug* bug) override;
        void on_product_appear(Vegetation* plant, Product* product) override;
        void on_product_harvest(Vegetation* plant, Product* product) override;
        void on_bug_item_taken(QuestItem* item, const Inventory& inventory) override;
        void on_vegetation_damaged(Vegetation* plant, float damage) override;
        void on_vegetation_hunger(Vegetation* plant) override;
        // state 1: the player poured; 0: the helper.
        void on_vegetation_update(Vegetation* plant, int state) override;
        void on_day_end() override;
        void on_no_room(Vegetation* plant, Product* product) override;
        void on_no_water(Vegetation* plant) override;

        // Creates or refreshes the plant's water bar.
        void watch_plant(Vegetation* plant);
        // The application's step in milliseconds, for the warning throttles.
        void count_application_step(int64_t ms);
        // Window rectangles the floating texts keep off (the tutorial's
        // balloon): a text that would rise under one moves beside it.
        struct Area {
            math::Point2<int> at;
            math::Dimensions2<int> size;
        };
        void keep_off(std::vector<Area> areas) { keep_off_ = std::move(areas); }
        void draw(Velk::Graphics& g);

        struct FloatingText {
            std::shared_ptr<wendle::StringSpot> spot;
            std::wstring text;
            float time_left = 1.0f;
            float rise = 0.0f;
        };
        struct Bar {
            void* object = nullptr;
            math::Point2<int> position;
            float life = 0;
            float max_life = 0;
            bool gone = false;
            bool hiding = false;
            float time_left = 1.0f;
            float fade = 1.0f;
            std::shared_ptr<HeartProgress> bar;
        };
        const std::list<FloatingText>& floating_texts() const { return texts_; }
        const std::vector<Bar>& bug_bars() const { return bug_bars_; }
        const std::vector<Bar>& plant_bars() const { return plant_bars_; }
        const std::vector<Bar>& water_bars() const { return water_bars_; }
        int gather_combo() const { return gather_combo_; }
        int pour_combo() const { return pour_combo_; }
        int refill_left() const { return refill_left_; }

    private:
        struct Timer {
            const void* object = nullptr;
            float left = 0;
        };

        FloatingText& add_text(const std::string& font_path, const Velk::Color& color,
                               const std::wstring& text);
        void show_bonus(const math::Point2<int>& anchor, GameRoles* game, const std::wstring& text,
                        const Velk::Color& color, int exp);
        void show_points_centred(const math::Point2<int>& at, int exp);
        // The plant's game, else the field's.
        GameRoles* game_of(const Vegetation* plant) const;
        // The plant's farm, else the shown one.
        Farm* farm_of(const Vegetation* plant) const;
        bool bug_on_farm(const void* bug) const;
        // On an installed ridge and alive.
        bool plant_alive(const void* plant) const;
        // Fades the bar by 2 a second; true once it is gone.
        static bool faded_out(Bar& bar, float dt);
        // Solid until its second runs out, then fading; true once gone.
        static bool life_bar_done(Bar& bar, float dt);
        bool plant_on_farm(const void* plant) const;
        // The level's name suffix and factor for r seconds left.
        static int bonus_level(float left, const char** suffix);
        bool throttle(int64_t& last);

        Farm* farm_;
        std::vector<Bar> bug_bars_;
        std::vector<Bar> plant_bars_;
        std::vector<Bar> water_bars_;
        std::list<FloatingText> texts_;
        std::vector<Timer> gather_timers_;
        std::vector<Timer> pour_timers_;
        int64_t app_ms_ = 0;
        int64_t last_no_water_ = 0;
        int64_t last_no_room_ = 0;
        int gather_combo_ = 1;
        int pour_combo_ = 1;
        int refill_left_ = 0;
        float refill_acc_ = 0;
        float refill_rate_ = 1.0f;
        Farm* refill_farm_ = nullptr;
        std::vector<Area> keep_off_;
    };

    HintLayer(wendle::Control* parent, Farm* farm);
    ~HintLayer() override;

    Impl& listener() { return *impl_; }
    // Counts the application's step for the warning throttles.
    void on_update(float seconds) override;
    void on_draw(Velk::Graphics& g) override;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::quorvanel
