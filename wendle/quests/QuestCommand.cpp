/*
 * Looks up a command's attributes and turns their text into strings, numbers or flags. The three
 * getters share one pattern: a single map lookup, with the out parameter written only on a hit.
 * Their result says that the attribute exists, not that its text was well formed; numbers go
 * through parse_leading_int, which reports no errors.
 */
#include "wendle/quests/QuestCommand.h"

#include <cstdint>
#include <limits>

namespace tavik::wendle::quests {

int32_t parse_leading_int(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a magnitude that stops growing past the int32 range.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    // Digits past the limit are still consumed but no longer added. The largest magnitude is
    // 2147483648 * 10 + 9 = 21474836489, which int64 holds.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (magnitude <= kLimit)
            magnitude = magnitude * 10 + (text[i] - '0');
    if (negative)
        return magnitude >= kLimit ? std::numeric_limits<int32_t>::min()
                                   : static_cast<int32_t>(-magnitude);
    return magnitude >= kLimit - 1 ? std::numeric_limits<int32_t>::max()
                                   : static_cast<int32_t>(magnitude);
}

bool QuestCommand::get_string(const std::string& key, std::string& value) const {
    const auto found = attributes.find(key);
    if (found == attributes.end())
        return false;
    value = found->second;
    return true;
}

bool QuestCommand::get_int(const std::string& key, int32_t& value) const {
    const auto found = attributes.find(key);
    if (found == attributes.end())
        return false;
    value = parse_leading_int(found->second);
    return true;
}

bool QuestCommand::get_bool(const std::string& key, bool& value) const {
    const auto found = attributes.find(key);
    if (found == attributes.end())
        return false;
    // "True" or "1" stores false, yet the getter still returns true.
    value = found->second == "true";
    return true;
}

} // namespace tavik::wendle::quests
