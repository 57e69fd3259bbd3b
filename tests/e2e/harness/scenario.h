// Scenarios: text files of steps that the harness runs against the program.
// One step a line; blank lines and lines starting with "#" are skipped.
//   wait screen CLASS | wait state QUERY VALUE | wait updates N
//   click PATH | click at X Y     (also rclick, dblclick; recording fails
//                                 on a click or drag while the box on top
//                                 opened right behind a click and a player
//                                 cannot have seen it yet: wait 20 updates
//                                 after such a box opens)
//   drag X1 Y1 X2 Y2 | drag flower X2 Y2
//                                 (flower: the flower stall's flower to pick
//                                 up, the one a tutorial allows first)
//   key NAME                      (an SDL key name, "Alt+Return" for chords)
//   type TEXT
//   snap NAME | expect QUERY VALUE | readme NAME
//   expect-text PATH TEXT         (the first snap after it shows TEXT at the
//                                 control or named part PATH: its drawn
//                                 texts joined by one space; checked at
//                                 playback, never recorded)
//                                 (a VALUE ">N" holds for a number above N)
//   close                         (the window's close button)
//   signal TERM | INT | HUP       (the signal sent to the program, which ends
//                                 as its close button ends it; the saved
//                                 games must be written after it)
//   click bug | product | lying | hungry | ridge | helper
//                                 (the first such target of the shown farm)
//   play day | play day N | play day until QUERY VALUE
//                                 (the bot plays until the day ends, a
//                                 level-up asks for a choice, N updates, or
//                                 the query gives the value; "until" leaves
//                                 the bugs alone)
//   bot quick | human | slow | dry
//                                 (how the following days are played: at
//                                 once, at a player's pace, at a player's
//                                 pace watering eight seconds after a
//                                 plant's drop shows, or at a player's
//                                 pace never watering)
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace qv_e2e {

struct Step {
    int line = 0;
    std::string verb;
    // The words after the verb; "type" keeps its text whole as one word,
    // "expect-text" its path and then its text whole.
    std::vector<std::string> args;
};

class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ScenarioError naming the line for an unknown verb or a step
// with the wrong words.
std::vector<Step> parse_scenario(const std::string& text);

// True when a query's value is what "expect" wants: the same text, or for a
// wanted ">N" a whole number above N.
bool expect_holds(const std::string& value, const std::string& wanted);

} // namespace qv_e2e
