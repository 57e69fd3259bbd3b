/*
 * Stateless helpers that treat text as single bytes, so UTF-8 sequences pass through whole: every
 * character they look for is ASCII.
 */
#include "wendle/xml/XmlText.h"

namespace tavik::wendle::xml {

std::vector<std::string> split_path(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = path.find_first_of("/\\", begin);
        // A separator at the end leaves `begin` equal to the size, where substr still yields an
        // empty part: "a/" gives "a" and "", and an empty path gives one empty part.
        parts.emplace_back(path.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos)
            return parts;
        begin = end + 1;
    }
}

bool is_xml_name(std::string_view name) {
    if (name.empty())
        return false;
    const auto first = static_cast<unsigned char>(name[0]);
    if ((first >= '0' && first <= '9') || first == '-' || first == '.')
        return false;
    for (char ch : name) {
        // Where plain char is signed, bytes from 0x80 up are negative and would fail the `c >=
        // 0x80` test without this cast.
        const auto c = static_cast<unsigned char>(ch);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
        if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '-' && c != '.' && c != ':')
            return false;
    }
    return true;
}

std::string escape_xml(std::string_view text, bool node_tree) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input never rescans inserted entities, so "<" becomes "&lt;" and not
    // "&amp;lt;".
    for (char c : text) {
        const char* entity = nullptr;
        switch (c) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = node_tree ? "&apos;" : nullptr;
            break;
        case '\n':
            entity = node_tree ? "&cr;" : nullptr;
            break;
        default:
            break;
        }
        // A null `entity` means the character is copied unchanged.
        if (entity)
            out += entity;
        else
            out += c;
    }
    return out;
}

} // namespace tavik::wendle::xml
