// Small text helpers shared by the layer's XML readers and writers.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tavik::wendle::xml {

// Splits a path at every "/" and "\", keeping empty parts.
std::vector<std::string> split_path(std::string_view path);

// An XML name that every reader of the layer reads back as written (and an
// XPath step matches literally): ASCII letters, digits, "_", "-", ".", ":"
// and any non-ASCII character, not beginning with a digit, "-" or ".".
bool is_xml_name(std::string_view name);

// Escapes "&" (first), "<", ">" and '"'; with `node_tree` also "'" as
// "&apos;" and a line feed as "&cr;", which the framework parser reads back.
std::string escape_xml(std::string_view text, bool node_tree);

} // namespace tavik::wendle::xml
