// The player character's skills in one game: a value per skill name that the
// rest of the game reads as a factor (1.0 for a skill never raised), the skill
// options with their levels chosen on level-up, and a cap per skill on the
// total of the increments applied to it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::wendle::xml {
class PugiXmlNodeReader;
}

namespace tavik::quorvanel {

using SkillLevel = std::map<std::string, float>; // skill name -> increment

// One skill option as the level-up panel offers it.
struct SkillChoice {
    std::string name;
    int32_t level = 0;       // levels taken
    SkillLevel next;         // increments of the next level; empty when none is left
    float progress = 0;      // increments taken / sum of the option's limits
    float next_progress = 0; // the same with the next level added
};

class Skills {
public:
    // The tables of the shared skills document.
    Skills();
    // The tables of a given skills document.
    explicit Skills(const wendle::xml::PugiXmlNodeReader& document);

    // values[name], or 1.0 when the skill was never raised.
    float value(const std::string& name) const;
    // The cap of the name ("new_product_specific..." and "attack_specific..."
    // share one); 0 when there is none.
    float limit(const std::string& name) const;
    // amount / limit clamped to [0, 1]; 0 when the limit is missing or not
    // above 0.
    float fraction(const std::string& name, float amount) const;
    // fraction of the applied total; 0 when nothing was applied.
    float progress(const std::string& name) const;
    // True when the applied total is within 0.0005 of the limit.
    bool limit_reached(const std::string& name) const;

    // Applies an increment (subtracted for the decreasing skills "buy_goods",
    // "new_product" and "new_product_specific..."), capping the total at the
    // limit.
    void apply_delta(const std::string& name, float delta);
    // Applies the choice's next level and counts it as taken.
    void apply_option(const SkillChoice& choice);
    // True when some option still has a level to take.
    bool any_level_left() const;
    // Levels taken of an option; 0 for an unknown one.
    int taken_count(const std::string& option) const;
    void build_choices(std::map<std::string, SkillChoice>& out) const;

    const std::map<std::string, float>& values() const { return values_; }
    const std::map<std::string, float>& totals() const { return totals_; }
    const std::map<std::string, int32_t>& taken() const { return taken_; }

private:
    friend void write_skills(io::OStream& out, const Skills& skills);
    friend void read_skills(io::IStream& in, Skills& skills);

    void load(const wendle::xml::PugiXmlNodeReader& document);

    std::map<std::string, float> values_;
    std::map<std::string, std::vector<SkillLevel>> levels_;
    std::map<std::string, int32_t> taken_;
    std::map<std::string, float> limits_;
    std::map<std::string, float> totals_;
};

// The record in the saved game: version 0, values, totals, taken.
void write_skills(io::OStream& out, const Skills& skills);
// Refills values, totals and taken; levels and limits stay as the document
// gave them. Stops at the first failed read.
void read_skills(io::IStream& in, Skills& skills);

} // namespace tavik::quorvanel
