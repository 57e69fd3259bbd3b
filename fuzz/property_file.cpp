// Property files (the game's data trees) as the property managers load them,
// then one value changed and the tree written and loaded again.
#include <wendle/properties/Properties.h>
#include <wendle/properties/WendlePropertyManager.h>

#include <exception>

#include "fuzz_support.h"
#include "tests/support/build_paths.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("props.xml", data, size);
    try {
        tavik::wendle::WendlePropertyManager m;
        m.load(path);
        for (const char* node : {"root/waves", "root/a", "root/shop_items/item.1"})
            if (tavik::properties::PropertiesPtr p = m.find_properties(node))
                p->own_property("x");
        m.save();
        tavik::wendle::WendlePropertyManager again;
        again.load(path);
    } catch (const std::exception&) {
        // "Error loading <file> ...": a malformed file fails the load.
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    for (const char* name : {"worked_example.xml", "outside_format.xml"})
        seeds.add(name, qv_fuzz::read_file(std::string(QV_TEST_DATA) + "/properties/" + name));
    // Nesting far past the bound of every outside XML file (once a stack
    // overflow, and a walk whose cost grew with the square of the depth).
    std::string deep = "<root>";
    for (int i = 0; i < 9000; ++i)
        deep += "<a>";
    deep += "<b x=\"1\"/>";
    for (int i = 0; i < 9000; ++i)
        deep += "</a>";
    seeds.add("deep.xml", deep + "</root>");
    seeds.add("stamps.xml", "<root><text.color v=\"1\"/><backup.00001 v=\"2\"/><a><b x=\"1\"/></a></root>");
    qv_fuzz::add_xml_shape_seeds(seeds, "root");
}
