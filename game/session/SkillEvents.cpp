/*
 * Counts bug deaths and harvests down through queues of steps and collects what the finished steps
 * grant. load fills the queues, templates included, from the skills document; the two listener
 * methods build a key and pass it to count_event, which works on the front step of that key's
 * queue and adds to the pending table. take_pending then empties that table into the caller's map.
 * Both tables are saved with their remaining counts, so a half-finished step goes on after
 * loading.
 */
#include "game/session/SkillEvents.h"

#include <pugixml.hpp>

#include "game/bugs/Bug.h"
#include "game/common/LocationData.h"
#include "game/context/GameRoles.h"
#include "game/farm/crops/Vegetation.h"
#include "game/farm/Farm.h"
#include "game/items/Equipment.h"
#include "game/items/Skills.h"
#include "t/Stream.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

namespace {

void write_step(io::OStream& out, const SkillStep& step) {
    io::write_int32(out, 0);
    io::write_float(out, step.count);
    io::write_map(out, step.deltas);
}

void read_step(io::IStream& in, SkillStep& step) {
    int32_t version = 0;
    io::read_int32(in, version);
    io::read_float(in, step.count);
    if (in)
        io::read_map(in, step.deltas);
}

} // namespace

SkillEvents::SkillEvents() = default;
SkillEvents::~SkillEvents() = default;

void SkillEvents::load() {
    load(*location_skills());
}

void SkillEvents::load(const wendle::xml::PugiXmlNodeReader& document) {
    events_.clear();
    for (pugi::xml_node key : document.find_node("character/events").children()) {
        if (key.type() != pugi::node_element)
            continue;
        // The entry is made even if the key has no steps, and two elements of the same name fill
        // one queue.
        std::list<SkillStep>& queue = events_[key.name()];
        for (pugi::xml_node step_node : key.children()) {
            if (step_node.type() != pugi::node_element)
                continue;
            SkillStep& step = queue.emplace_back();
            // A step without a value gets 0 and so is finished by its first event.
            step.count = step_node.attribute("value").as_float(0.0f);
            // Deltas of the same name add up: k of 0.5 and 0.25 gives 0.75. An element without k
            // is skipped.
            for (pugi::xml_node delta : step_node.children())
                if (pugi::xml_attribute k = delta.attribute("k"))
                    step.deltas[delta.name()] += k.as_float();
        }
    }
}

void SkillEvents::on_bug_die(Bug* bug) {
    // The skills come from the farm's game, so a bug outside a farm, or on a farm without a game,
    // counts nothing.
    if (!bug || !bug->farm() || !bug->farm()->game())
        return;
    count_event("attack_specific_" + bug->name(), "kill_bugs_specific",
                bug->farm()->game()->equipment.skills());
}

void SkillEvents::on_product_harvest(Vegetation* plant, Product*) {
    // A plant that stands on no ridge of a farm counts nothing.
    GameRoles* game = plant ? plant->game() : nullptr;
    if (!game)
        return;
    count_event(std::string("new_product_specific_") + plant->id(), "gather_product",
                game->equipment.skills());
}

void SkillEvents::count_event(const std::string& key, const char* template_key,
                              const Skills& skills) {
    auto found = events_.find(key);
    if (found == events_.end()) {
        // The limit is tested only when the key has no queue. It keeps a finished skill from
        // starting the template again, while a queue already running goes on.
        if (skills.limit_reached(key))
            return;
        const auto pattern = events_.find(template_key);
        if (pattern == events_.end())
            return;
        // The template is copied, so counting down for this key leaves it whole for other bugs or
        // plants.
        found = events_.emplace(key, pattern->second).first;
    }
    std::list<SkillStep>& queue = found->second;
    if (!queue.empty()) {
        SkillStep& step = queue.front();
        // A count of 3 goes to 2, 1 and 0, so the third event finishes the step. A count of 2.5
        // ends at -0.5, also on the third, and the excess is not carried into the next step.
        step.count -= 1.0f;
        if (step.count <= 0.0f) {
            // The names of the deltas play no part: 0.5 under one and 0.25 under another add 0.75
            // to the event's own key.
            float sum = 0.0f;
            for (const auto& entry : step.deltas)
                sum += entry.second;
            pending_[key] += sum;
            queue.pop_front();
        }
    }
    // With its queue gone, the key's next event takes a fresh copy of the template, if the skill's
    // limit allows it.
    if (queue.empty())
        events_.erase(found);
}

bool SkillEvents::take_pending(std::map<std::string, float>& out) {
    if (pending_.empty())
        return false;
    out = pending_;
    pending_.clear();
    return true;
}

void write_skill_events(io::OStream& out, const SkillEvents& events) {
    io::write_int32(out, 0);
    io::write_map(out, events.pending_);
    io::write_map(out, events.events_, io::ValueWriter{},
                  [](io::OStream& o, const std::list<SkillStep>& queue) {
                      io::write_container(o, queue, write_step);
                  });
}

void read_skill_events(io::IStream& in, SkillEvents& events) {
    // Both tables are emptied before the first read, so a failed load leaves nothing of the
    // earlier game in them.
    events.pending_.clear();
    events.events_.clear();
    int32_t version = 0;
    io::read_int32(in, version);
    if (!in)
        return;
    io::read_map(in, events.pending_);
    if (!in)
        return;
    io::read_map(
        in, events.events_, io::ValueReader{},
        [](io::IStream& i, std::list<SkillStep>& queue) { io::read_list(i, queue, read_step); });
}

} // namespace tavik::quorvanel
