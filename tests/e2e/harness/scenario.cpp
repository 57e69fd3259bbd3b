/*
 * Turns scenario text into a list of steps and compares query values with what a step wants.
 * Parsing goes line by line: the verb is read first, the rest is split in a way that depends on
 * the verb, and the step's shape is checked before it joins the list. The first bad step ends the
 * parse with an exception, so a caller gets a full list or none. Checking covers only the form of
 * the words, not whether a named screen, path or query exists.
 */
#include "scenario.h"

#include <map>
#include <sstream>

namespace qv_e2e {
namespace {

// Takes an optional minus sign and then at least one decimal digit: "-12" passes, while "", "-",
// "+5" and "1.5" do not.
bool is_number(const std::string& word) {
    if (word.empty())
        return false;
    std::size_t at = word[0] == '-' ? 1 : 0;
    if (at == word.size())
        return false;
    for (; at < word.size(); ++at)
        if (word[at] < '0' || word[at] > '9')
            return false;
    return true;
}

void check(const Step& step) {
    const auto& a = step.args;
    // Throws and so never returns: each branch below returns on a form it accepts and otherwise
    // ends here, and reads of a[0] rely on the size tests before them.
    auto fail = [&](const std::string& why) {
        throw ScenarioError("line " + std::to_string(step.line) + ": " + step.verb + ": " + why);
    };
    const std::string& v = step.verb;
    if (v == "wait") {
        if (a.empty())
            fail("wants screen, state or updates");
        if (a[0] == "screen" && a.size() == 2)
            return;
        if (a[0] == "state" && a.size() == 3)
            return;
        if (a[0] == "updates" && a.size() == 2 && is_number(a[1]) && std::stoi(a[1]) > 0)
            return;
        fail("wants \"screen CLASS\", \"state QUERY VALUE\" or \"updates N\"");
    } else if (v == "click" || v == "rclick" || v == "dblclick") {
        // A lone "at" is refused as a path, so "click at" without its coordinates is an error.
        if (a.size() == 1 && a[0] != "at")
            return;
        if (a.size() == 3 && a[0] == "at" && is_number(a[1]) && is_number(a[2]))
            return;
        fail("wants a skin path or \"at X Y\"");
    } else if (v == "drag") {
        if (a.size() == 4 && is_number(a[0]) && is_number(a[1]) && is_number(a[2]) &&
            is_number(a[3]))
            return;
        if (a.size() == 3 && a[0] == "flower" && is_number(a[1]) && is_number(a[2]))
            return;
        fail("wants X1 Y1 X2 Y2 or \"flower X2 Y2\"");
    } else if (v == "key" || v == "snap" || v == "readme") {
        if (a.size() == 1)
            return;
        fail("wants one name");
    } else if (v == "type") {
        if (a.size() == 1 && !a[0].empty())
            return;
        fail("wants a text");
    } else if (v == "expect-text") {
        if (a.size() == 2 && !a[0].empty() && !a[1].empty())
            return;
        fail("wants PATH TEXT");
    } else if (v == "expect") {
        if (a.size() == 2)
            return;
        fail("wants QUERY VALUE");
    } else if (v == "play") {
        if ((a.size() == 1 || (a.size() == 2 && is_number(a[1]) && std::stoi(a[1]) > 0) ||
             (a.size() == 4 && a[1] == "until")) &&
            a[0] == "day")
            return;
        fail("wants \"day\", \"day N\" or \"day until QUERY VALUE\"");
    } else if (v == "bot") {
        if (a.size() == 1 && (a[0] == "quick" || a[0] == "human" || a[0] == "slow" || a[0] == "dry"))
            return;
        fail("wants quick, human, slow or dry");
    } else if (v == "close") {
        if (a.empty())
            return;
        fail("takes nothing");
    } else if (v == "signal") {
        if (a.size() == 1 && (a[0] == "TERM" || a[0] == "INT" || a[0] == "HUP"))
            return;
        fail("wants TERM, INT or HUP");
    } else {
        throw ScenarioError("line " + std::to_string(step.line) + ": unknown step \"" + v + "\"");
    }
}

} // namespace

bool expect_holds(const std::string& value, const std::string& wanted) {
    // A wanted value of ">" alone or ">abc" is no bound and is compared as plain text. With ">5",
    // "7" holds, but "5" and "abc" do not.
    if (wanted.size() > 1 && wanted[0] == '>' && is_number(wanted.substr(1)))
        return is_number(value) && std::stoll(value) > std::stoll(wanted.substr(1));
    return value == wanted;
}

std::vector<Step> parse_scenario(const std::string& text) {
    std::vector<Step> steps;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // std::getline may leave the "\r" of a CRLF ending, which would otherwise become part of a
        // "type" or "expect-text" text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        Step step;
        step.line = number;
        // Skipped lines still advance the number, so errors name the line as counted in the text.
        if (!(words >> step.verb) || step.verb[0] == '#')
            continue;
        // Continues where the last word read stopped; drops leading spaces but keeps inner and
        // trailing ones.
        const auto rest_of_line = [&words] {
            std::string rest;
            std::getline(words, rest);
            const std::size_t start = rest.find_first_not_of(' ');
            return start == std::string::npos ? std::string() : rest.substr(start);
        };
        if (step.verb == "type") {
            step.args.push_back(rest_of_line());
        } else if (step.verb == "expect-text") {
            std::string path;
            // With no path, only an empty text is added, and the check refuses the single
            // argument.
            if (words >> path)
                step.args.push_back(path);
            step.args.push_back(rest_of_line());
        } else {
            for (std::string word; words >> word;)
                step.args.push_back(word);
        }
        check(step);
        steps.push_back(std::move(step));
    }
    return steps;
}

} // namespace qv_e2e
