// The paper-sheet panel that the day screen shows when a skill makes
// progress. Making a panel applies the progress to the skills; the panel
// then shows a sentence naming the skill and a bar whose newly gained part
// has a colour of its own. Its content is drawn once into a picture at the
// first draw and faded in by `advance`.
//
// The sentence and the bar's colour key depend on the skill name:
//   "new_product_specific_<plant>": the plant's item name, key
//       "new_product_specific";
//   "attack_specific_<bug>": the bug's name, key "attack_specific";
//   anything else: its characteristic name, the whole name as key.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "game/controls/PlaceBalloon.h"
#include "game/screens/GameScreen.h"
#include "velk/graphics/Color.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/spots/BasicSpot.h"

namespace Velk {
class Image;
class MemoryImage;
} // namespace Velk
namespace tavik::wendle {
class PropertyControlHolder;
class PropertySpotHolder;
class TextSpot;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class Skills;

class GameScreen::SkillUpControl : public wendle::Control, public DrawsObjects {
public:
    // A notice the player reads: tips keep off the whole sheet.
    void add_drawn_objects(std::vector<BalloonObstacle>& out) const override {
        out.push_back({{absolute_position(), dimensions()}});
    }

    // The bar: the back picture, the progress before in progress_color, the
    // part gained in next_progress_color, the glass over it.
    class ProgressSpot : public wendle::BasicSpot {
    public:
        ProgressSpot(SkillUpControl* panel, const std::string& key);
        ~ProgressSpot() override;

        void set_range(float before, float after) {
            before_ = before;
            after_ = after;
        }
        const Velk::Color& progress_color() const { return progress_color_; }
        const Velk::Color& next_progress_color() const { return next_progress_color_; }
        const math::Point2<int>& progress_pos() const { return progress_pos_; }

    protected:
        void on_draw(Velk::Graphics& g) override;

    private:
        float before_ = 0;
        float after_ = 0;
        std::shared_ptr<Velk::Image> back_;
        std::shared_ptr<Velk::Image> glass_;
        std::shared_ptr<Velk::Image> bar_;
        Velk::Color progress_color_{255, 255, 255, 255};
        Velk::Color next_progress_color_{255, 0, 0, 255};
        math::Point2<int> progress_pos_{0, 0};
        std::unique_ptr<wendle::PropertySpotHolder> spot_holder_;
        std::unique_ptr<wendle::WendlePropertyHolder> skill_holder_;
    };

    // Applies `value` to the skill and builds the panel (no parent).
    SkillUpControl(Skills& skills, const std::string& skill, float value);
    ~SkillUpControl() override;

    // Fades in: appear grows by the seconds up to 1.
    void advance(float seconds);
    float appear() const { return appear_; }
    float progress_before() const { return progress_before_; }
    float progress_after() const { return progress_after_; }
    const std::string& key() const { return key_; }
    const std::wstring& text() const { return text_string_; }
    ProgressSpot& progress() { return *progress_; }
    wendle::TextSpot& text_spot() { return *text_; }
    // The one-time picture of the panel; null before the first draw.
    const std::shared_ptr<Velk::MemoryImage>& rendering() const { return rendering_; }

    void on_draw(Velk::Graphics& g) override;

private:
    void render();
    void note_sentence(Velk::Graphics& g);

    float progress_before_ = 0;
    float progress_after_ = 0;
    std::unique_ptr<wendle::TextSpot> text_;
    std::shared_ptr<Velk::Image> background_;
    std::shared_ptr<ProgressSpot> progress_;
    std::shared_ptr<Velk::MemoryImage> rendering_;
    float appear_ = 0;
    std::unique_ptr<wendle::PropertyControlHolder> holder_;
    std::unique_ptr<wendle::PropertySpotHolder> text_holder_;
    std::string key_;
    std::wstring text_string_;
};

} // namespace tavik::quorvanel
