// The pugixml-based node reader: a file parsed and its overlays merged,
// then written back and read again, as the property files are.
#include <wendle/xml/PugiXmlNodeReader.h>

#include <stdexcept>

#include "fuzz_support.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("input.xml", data, size);
    try {
        tavik::wendle::xml::PugiXmlNodeReader reader;
        if (!reader.load(path))
            return 0;
        const std::string out = qv_fuzz::folder() + "/written.xml";
        if (reader.save(out)) {
            tavik::wendle::xml::PugiXmlNodeReader again;
            again.load(out);
        }
    } catch (const std::runtime_error&) {
        // "Error loading <file> ...": the caller's clear failure.
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    qv_fuzz::add_xml_seeds(seeds);
    seeds.add("overlay.xml", "<root><a x=\"1\"><b/></a><overlay path=\"a\"><c y=\"2\"/></overlay></root>");
}
