// Seed documents of the XML targets, written by the node reader's writer
// (UTF-8 with its byte-order mark) and as UTF-16 files of either byte order,
// and documents just past the bounds every outside XML file keeps.
#pragma once
#include <platform/text/text.h>
#include <wendle/xml/XmlNodeReader.h>

#include <string>
#include <utility>

#include "fuzz_support.h"

namespace qv_fuzz {

// Under `root`: 75,000 elements of one attribute nested (975 KB, the options
// file that once took a start to gigabytes), and 60,000 side by side. The
// XML targets take inputs of up to a megabyte, so they mutate these too.
inline void add_xml_shape_seeds(Seeds& seeds, const std::string& root) {
    std::string deep = "<" + root + ">", wide = deep;
    for (int i = 0; i < 75000; ++i)
        deep += "<a b=\"1\">";
    for (int i = 0; i < 75000; ++i)
        deep += "</a>";
    for (int i = 0; i < 60000; ++i)
        wide += "<a b=\"1\"/>";
    seeds.add("nested_75000.xml", deep + "</" + root + ">");
    seeds.add("wide_60000.xml", wide + "</" + root + ">");
}

inline void add_xml_seeds(Seeds& seeds) {
    tavik::wendle::xml::XmlNodeReader tree;
    tree.set_attribute("root/farm/ridge_1", "position", L"100; 300");
    tree.set_attribute("root/farm/ridge_1", "dimensions", L"50; 50");
    tree.set_attribute("root/bugs/ant", "life", L"2 < 3 & \"x\"");
    tree.set_attribute("root/text", "caption", L"\u0D05\u00E9");
    const std::string path = folder() + "/seed.xml";
    tree.save(path);
    seeds.add("written_utf8.xml", read_file(path));
    const std::wstring doc =
        L"<?xml version=\"1.0\"?>\n<!-- note -->\n<r a='1' b=\"&lt;&amp;\">\r\n"
        L"  <b>\u0D05 text &nbsp;&cr;</b>\n  <c/>\n</r>\n";
    std::string le = platform::utf16le_from_wide(doc);
    seeds.add("utf16le.xml", "\xFF\xFE" + le);
    for (std::size_t i = 0; i + 1 < le.size(); i += 2)
        std::swap(le[i], le[i + 1]);
    seeds.add("utf16be.xml", "\xFE\xFF" + le);
    seeds.add("plain.xml", "<a x=\"1\"><b>t</b><c.d e=\"f\"/></a>");
    // UTF-16LE files whose line ends lost a byte when read from disk in
    // text mode.
    seeds.add("utf16_line_end.xml", "\xFF\xFE" + platform::utf16le_from_wide(L"<r>\u0D05\n</r>"));
    seeds.add("utf16_nested_line_end.xml",
              "\xFF\xFE" + platform::utf16le_from_wide(L"<r><b>\u0D05\n</b></r>"));
    add_xml_shape_seeds(seeds, "root");
}

} // namespace qv_fuzz
