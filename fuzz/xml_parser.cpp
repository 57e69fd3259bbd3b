// The framework's XML parser over a file, as the resource manifests and the
// widget layouts read it: every element up to the end or the first error.
#include <velk/resources/XMLParser.h>

#include "fuzz_support.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("input.xml", data, size);
    Velk::XMLParser parser;
    parser.returnComments = size % 2 == 1;
    if (!parser.OpenFile(path))
        return 0;
    Velk::XMLParserElement element;
    for (int i = 0; i < 100000 && parser.ReadElement(&element); ++i)
        Velk::XMLDecodeEntities(element.value);
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    qv_fuzz::add_xml_seeds(seeds);
}
