/*
 * Turns one skill gain into a faded-in picture. The constructor does the real work: it reads the
 * progress on both sides of the change it applies, chooses sentence and key by the skill's name,
 * and hands both values to the bar. The first draw composes sheet, sentence and bar into
 * `rendering_`; later draws reuse that picture, tinted while `appear_` is below 1. Nothing clears
 * the picture afterwards, so a text, colour or range changed after the first draw does not show.
 */
#include "game/screens/SkillUpControl.h"

#include <algorithm>

#include "game/common/PropertyUpdaters.h"
#include "game/common/ResourceManager.h"
#include "game/controls/ProgressSpot.h"
#include "game/controls/ScreenTexts.h"
#include "game/items/Skills.h"
#include "t/TextParameters.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/text/DrawnText.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/text/TextSpot.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/RectanglePropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kGroup = "common";
constexpr const char* kNode = "root/game_screen/special_skill_up";
constexpr const char* kNewProduct = "new_product_specific_";
constexpr const char* kAttack = "attack_specific_";

// `compare` cuts its count to the text's length, so a text shorter than the prefix simply compares
// unequal and does not throw.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The prefix without its final underscore.
std::string key_of(const std::string& prefix) {
    return prefix.substr(0, prefix.size() - 1);
}

} // namespace

using SkillUpControl = GameScreen::SkillUpControl;

SkillUpControl::ProgressSpot::ProgressSpot(SkillUpControl* panel, const std::string& key)
    : back_(ResourceManager::instance().get_image(
          kGroup, "data/game/level_up/special_skills/progress_back")),
      glass_(ResourceManager::instance().get_image(kGroup, "data/game/level_up/glass")),
      bar_(ResourceManager::instance().get_image(kGroup, "data/game/level_up/progress")) {
    spot_holder_ = std::make_unique<wendle::PropertySpotHolder>(
        this, panel, std::string(kNode) + "/progress", false, wendle::kLangPropertyManagerId);
    // The member's initial value is the default, and the updater gets the address of the same
    // member, so the holder must not outlive this spot.
    next_progress_color_ =
        spot_holder_->get_color("next_progress_color", next_progress_color_,
                                properties::make_value_updater(&next_progress_color_));
    progress_pos_ = spot_holder_->get_position("progress_pos", progress_pos_,
                                               properties::make_value_updater(&progress_pos_));
    // Only `progress_color` depends on the skill. For the key "attack_specific" the node is
    // "root/game_screen/special_skill_up/progress/attack_specific"; the gained part's colour comes
    // from the shared node above.
    skill_holder_ = std::make_unique<wendle::WendlePropertyHolder>(
        wendle::kLangPropertyManagerId, std::string(kNode) + "/progress/" + key);
    progress_color_ = skill_holder_->get_color("progress_color", progress_color_,
                                               properties::make_value_updater(&progress_color_));
}

SkillUpControl::ProgressSpot::~ProgressSpot() {
    // Both holders go first, while the colours and the position their updaters point at still
    // exist.
    skill_holder_.reset();
    spot_holder_.reset();
}

void SkillUpControl::ProgressSpot::on_draw(Velk::Graphics& g) {
    const auto origin = position();
    if (back_)
        g.DrawImage(back_.get(), origin.x, origin.y);
    // `progress_pos_` is relative to the spot, and bar and glass share the result, so they stay
    // aligned wherever the back picture stands.
    const int x = origin.x + progress_pos_.x;
    const int y = origin.y + progress_pos_.y;
    // Progress carried into the next level (after below before) leaves the
    // gained part empty.
    draw_two_part_bar(g, bar_.get(), x, y, before_, after_, progress_color_,
                      next_progress_color_);
    if (glass_)
        g.DrawImage(glass_.get(), x, y);
}

SkillUpControl::SkillUpControl(Skills& skills, const std::string& skill, float value)
    : wendle::Control(std::string()), text_(std::make_unique<wendle::TextSpot>()),
      background_(ResourceManager::instance().get_image(
          kGroup, "data/game/level_up/special_skills/paper_sheet")) {
    holder_ = std::make_unique<wendle::PropertyControlHolder>(this, kNode,
                                                              wendle::kLangPropertyManagerId);
    text_holder_ = std::make_unique<wendle::PropertySpotHolder>(
        text_.get(), this, std::string(kNode) + "/text", false, wendle::kLangPropertyManagerId);

    // The order is essential: the first reading must precede `apply_delta` and the second must
    // follow it, or the bar would show no gain. Each construction applies `value` once more, so a
    // panel must not be built just to be looked at.
    progress_before_ = skills.progress(skill);
    skills.apply_delta(skill, value);
    progress_after_ = skills.progress(skill);

    const std::string font = holder_->get_string("font", "root/font/default");
    text_->set_font(wendle::skin()->font(font));
    text_->set_color(Velk::Color(60, 60, 60, 255));
    text_->set_horizontal_alignment(1);

    TextParameters parameters;
    if (starts_with(skill, kNewProduct)) {
        set_text_parameter(parameters, L"%vegetation_name%",
                           skin_text("root/item_names/@" + skill.substr(std::string(kNewProduct).size())));
        text_string_ = skin_text("root/skill_up/@new_product_specific_text", parameters);
        key_ = key_of(kNewProduct);
    } else if (starts_with(skill, kAttack)) {
        // "attack_specific_ant", for example, leaves "ant", so the name is looked up at
        // "root/bug_names/@ant" and put in for %bug%. The parameter has to be set before the
        // sentence is fetched with it.
        set_text_parameter(parameters, L"%bug%",
                           skin_text("root/bug_names/@" + skill.substr(std::string(kAttack).size())));
        text_string_ = skin_text("root/skill_up/@attack_specific_text", parameters);
        key_ = key_of(kAttack);
    } else {
        set_text_parameter(parameters, L"%skill_characteristic_name%",
                           skin_text("root/skill_characteristic_names/@" + skill));
        text_string_ = skin_text("root/skill_up/@text", parameters);
        key_ = skill;
    }
    text_->set_text(text_string_);
    text_->set_part_name(std::string(kNode) + "/text");

    if (background_) {
        const math::Dimensions2<int> size{background_->GetWidth(), background_->GetHeight()};
        holder_->set_dimensions(size);
        // A node without the property is not written; the control still
        // takes the picture's size.
        set_dimensions(size);
    }

    // Made last because the bar's constructor needs `key_`, which the branches above settle. The
    // range must be in place before the first draw, which fixes the picture.
    progress_ = std::make_shared<ProgressSpot>(this, key_);
    progress_->set_range(progress_before_, progress_after_);
}

SkillUpControl::~SkillUpControl() {
    // The bar and both holders were given pointers to this panel, and `text_holder_` one to the
    // text spot as well, so they are released while both are still whole.
    progress_.reset();
    text_holder_.reset();
    holder_.reset();
}

void SkillUpControl::advance(float seconds) {
    // Once full, the panel no longer marks itself dirty. Steps of 0.7 and 0.7 end at exactly 1,
    // not 1.4, because the sum is capped.
    if (appear_ >= 1)
        return;
    appear_ = std::min(appear_ + seconds, 1.0f);
    mark_dirty();
}

void SkillUpControl::render() {
    const auto size = dimensions();
    rendering_ = std::make_shared<Velk::MemoryImage>();
    // Without a background the size may be zero; the picture still gets at least one pixel each
    // way.
    rendering_->Create(std::max(size.width, 1), std::max(size.height, 1));
    Velk::Graphics g(rendering_.get());
    if (background_)
        g.DrawImage(background_.get(), 0, 0);
    text_->draw(g);
    progress_->draw(g);
}

void SkillUpControl::note_sentence(Velk::Graphics& g) {
    g.PushState();
    const auto at = text_->position();
    const auto size = text_->dimensions();
    // The rendering cut the sentence at its spot, as a text spot does.
    g.ClipRect(at.x, at.y, size.width + 1, size.height + 1);
    text_->note_lines(g);
    g.PopState();
}

void SkillUpControl::on_draw(Velk::Graphics& g) {
    // The picture is made even while `appear_` is 0, so `rendering()` is set after the first draw
    // although nothing is visible yet.
    if (!rendering_)
        render();
    if (appear_ <= 0)
        return;
    // The sentence is in the picture: it is noted where the picture stands.
    note_sentence(g);
    if (appear_ >= 1) {
        g.DrawImage(rendering_.get(), 0, 0);
        return;
    }
    g.PushState();
    // White leaves the picture's colours as they are and only the alpha fades it: 0.5 * 255 + 0.5
    // gives 128. The state is pushed and popped around this so that the tint does not reach later
    // drawing.
    g.SetColor(Velk::Color(255, 255, 255, static_cast<int>(appear_ * 255 + 0.5f)));
    g.SetTintImages(true);
    g.DrawImage(rendering_.get(), 0, 0);
    g.PopState();
}

} // namespace tavik::quorvanel
