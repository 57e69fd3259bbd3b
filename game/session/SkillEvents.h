// Turns repeated play into skill increments: each bug death and each product
// gathered from a plant counts towards the skill named after the bug kind
// ("attack_specific_" + name) or the plant ("new_product_specific_" + id).
// Every such skill runs a queue of steps, copied from a template of the
// skills document; a step needs a number of events and then grants its
// increments, which wait in the pending table until the play screen takes
// them.
#pragma once
#include <list>
#include <map>
#include <string>

#include "game/context/GameEventsListener.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::wendle::xml {
class PugiXmlNodeReader;
}

namespace tavik::quorvanel {

class Skills;

struct SkillStep {
    float count = 0;                     // events still needed
    std::map<std::string, float> deltas; // only their sum is granted
};

class SkillEvents : public GameEventsListener {
public:
    using Queues = std::map<std::string, std::list<SkillStep>>;

    // No queues and nothing pending.
    SkillEvents();
    ~SkillEvents() override;

    // Replaces the queues by those of the shared skills document (a new game).
    void load();
    // Replaces the queues by those of "character/events" of a document.
    void load(const wendle::xml::PugiXmlNodeReader& document);

    void on_bug_die(Bug* bug) override;
    void on_product_harvest(Vegetation* plant, Product* product) override;

    // Counts one event for the key against the given skills ("kill_bugs_specific"
    // or "gather_product" is the template of a key without a queue).
    void count_event(const std::string& key, const char* template_key, const Skills& skills);

    // False when nothing is pending; otherwise moves the pending increments
    // into out (replacing its content) and returns true.
    bool take_pending(std::map<std::string, float>& out);

    const std::map<std::string, float>& pending() const { return pending_; }
    const Queues& events() const { return events_; }

private:
    friend void write_skill_events(io::OStream& out, const SkillEvents& events);
    friend void read_skill_events(io::IStream& in, SkillEvents& events);

    std::map<std::string, float> pending_;
    Queues events_;
};

// The record in the saved game: version 0, the pending increments, the queues.
void write_skill_events(io::OStream& out, const SkillEvents& events);
// Refills both tables, stopping at the first failed read. A queue count may
// be preceded by the marker -2.
void read_skill_events(io::IStream& in, SkillEvents& events);

} // namespace tavik::quorvanel
