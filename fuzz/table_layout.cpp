// A table layout read from an XML file: every named cell gets a spot of a
// size taken from the input, the table is laid out and its cells measured.
#include <wendle/gui/layout/TableLayout.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "wendle/gui/spots/BasicSpot.h"
#include "wendle/xml/XmlNodeReader.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("table.xml", data, size);
    tavik::wendle::xml::XmlNodeReader document(path);
    tavik::wendle::TableLayout layout(document, "root/table");
    // Spots of small sizes, so that their own edges stay inside int32.
    std::vector<std::unique_ptr<tavik::wendle::BasicSpot>> spots;
    for (const char* name : {"", "a", "b", "c", "d", "e"}) {
        auto spot = std::make_unique<tavik::wendle::BasicSpot>();
        const int n = int(spots.size());
        spot->set_dimensions({size > std::size_t(n) ? data[n] : n, 10 + n});
        layout.set_spot(spot.get(), name);
        spots.push_back(std::move(spot));
    }
    layout.layout();
    layout.extent();
    layout.cell_rect("a");
    qv_fuzz::tell(layout.cell_rect("a").right != 0 ? "cell a" : "no cell a");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("merged.xml",
              "<root><table position=\"5 7\"><r align=\"center\" padding=\"2\"><c cn=\"a\"/>"
              "<c cn=\"a\"/><c cn=\"b\" align=\"right\"/></r><r><c cn=\"c\" padding_left=\"3\"/>"
              "<c cn=\"d\"/><c cn=\"e\" align=\"bottom\"/></r></table></root>");
    seeds.add("ragged.xml",
              "<root><table><r><c cn=\"a\"/><c cn=\"b\"/><c/></r><r padding=\"99999999999\">"
              "<c cn=\"c\"/></r><r><c cn=\"a\"/><c/><c cn=\"d\"/></r></table></root>");
    seeds.add("vertical.xml",
              "<root><table position=\"1 2 3\"><r><c cn=\"a\"/></r><r><c cn=\"a\"/></r>"
              "<r><c cn=\"b\" padding=\"-2147483648\"/></r></table></root>");
    qv_fuzz::add_xml_shape_seeds(seeds, "root");
}
