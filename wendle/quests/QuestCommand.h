// One quest condition or action: the element's name and its attributes as
// UTF-8 texts. The getters leave the caller's value alone when the attribute
// is absent, so a caller that wants a default puts it in first.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavik::wendle::quests {

class QuestCommand {
public:
    QuestCommand() = default;
    explicit QuestCommand(std::string name) : name(std::move(name)) {}

    // False when absent (value kept), else the attribute's text.
    bool get_string(const std::string& key, std::string& value) const;
    // False when absent (value kept), else leading blanks, an optional sign
    // and the digits up to the first other character (0 without digits),
    // held to the int32 range.
    bool get_int(const std::string& key, int32_t& value) const;
    // False when absent (value kept), else value = (text is exactly "true").
    bool get_bool(const std::string& key, bool& value) const;

    std::string name;
    std::map<std::string, std::string> attributes;
};

using QuestCommandList = std::vector<QuestCommand>;

// The integer at the start of a text, read as get_int reads it.
int32_t parse_leading_int(const std::string& text);

} // namespace tavik::wendle::quests
