// The bounds every outside XML document keeps, measured on parsed pugixml
// documents the way the readers measure them.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>

#include "platform/files/xml_shape.h"
#include "support/xml_shapes.h"

namespace {

using qv_test::nested_xml;
using qv_test::repeated;

TEST(XmlShape, DocumentsPastABoundAreRefusedWithTheBoundNamed) {
    // The documents are sized from the limits, but the refusals are literal text, so a change of
    // either limit needs the strings below changed too. The root counts as a level and as an
    // element, hence the - 1.
    const std::size_t depth = platform::kXmlDepthLimit;
    const std::size_t elements = platform::kXmlElementLimit;
    // Each level below the root adds a separator and 100 characters to the path: 10 levels give 1
    // + 10 * 101 = 1011, 11 give 1112. The 1024 bound is thus met long before the 128 levels.
    const std::string long_name(100, 'n');
    const struct {
        const char* name;
        std::string text;
        // Empty when the document is accepted.
        std::string refusal;
    } cases[] = {
        {"as deep as allowed", nested_xml("r", depth - 1), ""},
        // Every branch closes: depth is not the count of elements met.
        {"branches as deep as allowed side by side, among texts and comments",
         "<r>" + repeated("t<!--c-->" + nested_xml("r", depth - 2) + "t", 3) + "</r>", ""},
        {"one level deeper", nested_xml("r", depth),
         "Elements nested too deeply (more than 128 levels)"},
        {"one level deeper after a branch that fits",
         nested_xml("r", depth - 1, "a", nested_xml("t", depth - 1)),
         "Elements nested too deeply (more than 128 levels)"},
        {"75,000 levels, under a megabyte", nested_xml("r", 75000),
         "Elements nested too deeply (more than 128 levels)"},
        {"a path of 1011 characters", nested_xml("r", 10, long_name), ""},
        {"a path of 1112 characters", nested_xml("r", 11, long_name),
         "Elements nested too deeply (a path of more than 1024 characters)"},
        {"as many elements as allowed", qv_test::wide_xml("r", elements - 1), ""},
        {"one element more", qv_test::wide_xml("r", elements),
         "Too many elements (more than 50000)"},
        {"no element", "<?xml version=\"1.0\"?>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_buffer(c.text.data(), c.text.size());
        // pugixml reports a document with only a declaration as a failed parse, yet its tree can
        // still be measured, so that one status is let through.
        ASSERT_TRUE(parsed || parsed.status == pugi::status_no_document_element);
        EXPECT_EQ(platform::xml_shape_refusal(document), c.refusal);
    }
}

} // namespace
