// The farm targets of the scenarios and the choice the "play day" bot makes
// each update. The harness fills a FieldView from the game model (window
// coordinates, the field's offset already added); what to do is decided
// here, apart from the game, so the order of the choices can be tested on
// small views.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv_e2e {

struct Spot {
    int x = 0;
    int y = 0;
    const void* id = nullptr; // the thing there, for a pace that remembers what it saw
};

// What the field offers now, each list in the farm's own order.
struct FieldView {
    std::vector<Spot> bugs;     // live bugs
    std::vector<Spot> lying;    // landed products lying on the field
    std::vector<Spot> ripe;     // products hanging on plants
    std::vector<Spot> hungry;   // hungry plants, at a point of their picture
    std::vector<Spot> empty_ridges; // installed ridges without a plant (the shop plants them)
    std::optional<Spot> helper; // the helper, when the game has one
    std::optional<Spot> well;   // the well, when it has water to give
    int water = 0;              // water portions in the inventory
    int water_room = 0;         // room left in the water storage
    bool product_room = false;  // the product storage takes one more
    bool can_whistle = false;
    int updates_since_whistle = 0;
};

// The window rectangle inside which a click reaches the field.
struct Reach {
    int width = 800;
    int height = 600;
    bool holds(const Spot& s) const { return s.x >= 0 && s.y >= 0 && s.x < width && s.y < height; }
};

enum class Act { none, hit_bug, pick_lying, gather, water, use_well, whistle };

struct Action {
    Act act = Act::none;
    Spot at;
    bool right = false; // a right click (the whistle)
};

// Updates between two whistles of the helper.
constexpr int kWhistleEvery = 150;

// The first of: hit a bug within reach; pick a lying product; gather a ripe
// product (both while the storage has room); water a hungry plant; use the
// well when the water is out; whistle the helper at intervals. A day has no
// planting: seeds go on empty ridges in the shop, through "click ridge".
Action choose_action(const FieldView& view, const Reach& reach = {});

// How the bot plays a day: at once and on the spot (quick, the recorded
// sessions' way), at a player's pace (human), at a player's pace but
// answering a thirsty plant only seconds after its drop shows (slow), or at
// a player's pace without watering a plant or drawing from the well (dry)
// unless a tutorial waits for it.
enum class BotStyle { quick, human, slow, dry };

// Updates from a thing's arrival in the view to a player's click on it:
// about half a second of the game's 32 ms steps.
constexpr int kReactUpdates = 16;
// Updates from a plant's thirst to a slow player's watering: eight seconds.
constexpr int kSlowThirstUpdates = 250;
// Updates between two clicks of a player.
constexpr int kClickGap = 8;
// How far from its target's point a player's click may land, in pixels.
constexpr int kAimSlack = 3;

// A player's pace: a thing is clicked only once it has been in the view for
// kReactUpdates updates (a thing that leaves the view and comes back, such
// as a plant thirsty again, is new again), at most one click in kClickGap
// updates, and the click lands up to kAimSlack pixels off in each direction
// (the same run of offsets in every run). A thirsty plant may take longer to
// be noticed than the rest: thirst_updates in place of kReactUpdates.
class HumanPace {
public:
    explicit HumanPace(int thirst_updates = kReactUpdates) : thirst_updates_(thirst_updates) {}
    // The things of the view that the player has seen long enough; nothing
    // while the last click is too recent. Called once an update.
    FieldView noticed(const FieldView& view, int update);
    // Where the click at the target lands; counts the click.
    Spot aim(const Spot& target, int update);

private:
    int thirst_updates_;
    std::map<const void*, int> first_seen_;
    int last_click_ = -kClickGap;
    uint32_t seed_ = 12345;
};

// The view as the style plays it: dry sees no thirsty plant and no well.
FieldView styled_view(FieldView view, BotStyle style);

// The style named in "bot NAME": quick, human, slow or dry; quick for any
// other name.
BotStyle bot_style(const std::string& name);

// The pace a style plays at (quick plays at none).
HumanPace pace_of(BotStyle style);

// The names of the farm targets of "click NAME": bug, product, lying,
// hungry, ridge, helper.
bool is_farm_target(const std::string& name);

// The first spot of the named target in the view, if any.
std::optional<Spot> farm_target(const FieldView& view, const std::string& name,
                                const Reach& reach = {});

} // namespace qv_e2e
