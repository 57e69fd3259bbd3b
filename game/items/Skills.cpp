/*
 * Tracks a character's skills as values that start at 1 and move up or down until a limit stops
 * them. load reads the options, each a list of levels with increments per skill, and the limits.
 * build_choices then offers the next level of each option, and apply_option adds its increments
 * and counts the level as taken. Only values, totals and taken counts are saved, so levels and
 * limits must come from load before a saved state is used.
 */
#include "game/items/Skills.h"

#include <cmath>
#include <pugixml.hpp>
#include <set>

#include "game/common/LocationData.h"
#include "t/Stream.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

namespace {

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Maps a family of skills to one shared limit: "attack_specific_x" uses the limit of
// "attack_specific". Other names come back as the argument itself, so the reference lasts no
// longer than the caller's string.
const std::string& limit_name(const std::string& name) {
    static const std::string new_product_specific = "new_product_specific";
    static const std::string attack_specific = "attack_specific";
    if (starts_with(name, "new_product_specific"))
        return new_product_specific;
    if (starts_with(name, "attack_specific"))
        return attack_specific;
    return name;
}

// For these skills progress means a lower value: an increment of 0.1 takes 1 to 0.9.
bool is_decreasing(const std::string& name) {
    return name == "buy_goods" || name == "new_product" ||
           starts_with(name, "new_product_specific");
}

} // namespace

Skills::Skills() {
    load(*location_skills());
}

Skills::Skills(const wendle::xml::PugiXmlNodeReader& document) {
    load(document);
}

void Skills::load(const wendle::xml::PugiXmlNodeReader& document) {
    for (pugi::xml_node option : document.find_node("character/skills").children()) {
        if (option.type() != pugi::node_element)
            continue;
        // Registers the option even when it has no levels, because build_choices walks this map.
        taken_[option.name()] = 0;
        std::vector<SkillLevel>& levels = levels_[option.name()];
        for (pugi::xml_node level : option.children()) {
            if (level.type() != pugi::node_element)
                continue;
            // The reference is used only until the next level is appended, when the vector may
            // move its elements. A level without skills still counts as a level.
            SkillLevel& increments = levels.emplace_back();
            for (pugi::xml_node skill : level.children())
                if (pugi::xml_attribute k = skill.attribute("k"))
                    increments[skill.name()] = k.as_float();
        }
    }
    for (pugi::xml_attribute a : document.find_node("character/skill_limits").attributes())
        limits_[a.name()] = a.as_float();
}

float Skills::value(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? 1.0f : found->second;
}

// A skill without a limit gets 0, which fraction treats as no progress and apply_delta as no room
// to move.
float Skills::limit(const std::string& name) const {
    const auto found = limits_.find(limit_name(name));
    return found == limits_.end() ? 0.0f : found->second;
}

float Skills::fraction(const std::string& name, float amount) const {
    const float cap = limit(name);
    // Written as a negation so that a NaN limit also ends here instead of reaching the division.
    if (!(cap > 0.0f))
        return 0.0f;
    const float f = amount / cap;
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

float Skills::progress(const std::string& name) const {
    const auto found = totals_.find(name);
    return found == totals_.end() ? 0.0f : fraction(name, found->second);
}

bool Skills::limit_reached(const std::string& name) const {
    const auto found = totals_.find(name);
    return found != totals_.end() && std::fabs(found->second - limit(name)) < 0.0005f;
}

// Moves the value and adds the size of the step to the total, then cuts both back at the limit.
// With limit 0.5, value 1.4 and total 0.4, a delta of 0.2 gives 1.6 and 0.6, cut to 1.5 and 0.5.
// For a decreasing skill with limit 0.3, two deltas of 0.2 end at value 0.7 and total 0.3.
void Skills::apply_delta(const std::string& name, float delta) {
    const float d = is_decreasing(name) ? -delta : delta;
    const auto v = values_.find(name);
    values_[name] = (v == values_.end() ? 1.0f : v->second) + d;
    const auto t = totals_.find(name);
    totals_[name] = (t == totals_.end() ? 0.0f : t->second) + std::fabs(d);
    const float cap = limit(name);
    if (d > 0.0f && cap < totals_[name]) {
        totals_[name] = cap;
        values_[name] = 1.0f + cap;
    } else if (d < 0.0f && cap < totals_[name]) {
        totals_[name] = cap;
        values_[name] = 1.0f - cap;
    }
}

// Expects a choice built for the current taken count; raising the count makes the next
// build_choices offer the following level.
void Skills::apply_option(const SkillChoice& choice) {
    for (const auto& [name, k] : choice.next)
        apply_delta(name, k);
    ++taken_[choice.name];
}

bool Skills::any_level_left() const {
    for (const auto& [option, n] : taken_) {
        const auto levels = levels_.find(option);
        if (levels != levels_.end() && n < static_cast<int64_t>(levels->second.size()))
            return true;
    }
    return false;
}

int Skills::taken_count(const std::string& option) const {
    const auto found = taken_.find(option);
    return found == taken_.end() ? 0 : found->second;
}

// Progress is the sum of the increments taken, divided by the limits of all skills the option
// names in any level. With levels {a 0.1} and {b 0.2}, limits a 0.1 and b 0.3 and one level taken,
// progress is 0.1 / 0.4 = 0.25 and next_progress 0.3 / 0.4 = 0.75.
void Skills::build_choices(std::map<std::string, SkillChoice>& out) const {
    out.clear();
    for (const auto& [option, n] : taken_) {
        const auto found = levels_.find(option);
        if (found == levels_.end())
            continue;
        const std::vector<SkillLevel>& levels = found->second;
        const std::size_t size = levels.size();
        // Keeps the index within the levels whatever the count says: 5 taken of 3 levels counts as
        // 3, a negative count as 0. choice.level keeps the raw count.
        const std::size_t taken =
            n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), size);
        SkillChoice& choice = out[option];
        choice.name = option;
        choice.level = n;
        std::set<std::string> names;
        float sum = 0.0f;
        for (std::size_t i = 0; i < taken; ++i)
            for (const auto& [name, k] : levels[i]) {
                sum += k;
                names.insert(name);
            }
        float next_sum = sum;
        // When all levels are taken, next stays empty and next_progress equals progress.
        if (taken < size) {
            choice.next = levels[taken];
            for (const auto& [name, k] : choice.next) {
                next_sum += k;
                names.insert(name);
            }
            // Later levels add only their names, so the divisor stays the same whichever level the
            // option has reached.
            for (std::size_t i = taken + 1; i < size; ++i)
                for (const auto& entry : levels[i])
                    names.insert(entry.first);
        }
        float limits = 0.0f;
        // The set counts a skill's limit once even when several levels raise it.
        for (const std::string& name : names) {
            const auto cap = limits_.find(name);
            if (cap != limits_.end())
                limits += cap->second;
        }
        // Options whose skills have no limits show no progress.
        choice.progress = limits > 0.0f ? sum / limits : 0.0f;
        choice.next_progress = limits > 0.0f ? next_sum / limits : 0.0f;
    }
}

void write_skills(io::OStream& out, const Skills& skills) {
    io::write_int32(out, 0);
    io::write_map(out, skills.values_);
    io::write_map(out, skills.totals_);
    io::write_map(out, skills.taken_);
}

// Reads the maps in the order they were written and stops at the first failure, leaving the maps
// after it untouched.
void read_skills(io::IStream& in, Skills& skills) {
    int32_t version = 0;
    io::read_int32(in, version);
    if (!in)
        return;
    io::read_map(in, skills.values_);
    if (!in)
        return;
    io::read_map(in, skills.totals_);
    if (!in)
        return;
    io::read_map(in, skills.taken_);
}

} // namespace tavik::quorvanel
