// The node reader of the maker's layer: a file loaded, written back and
// loaded again, as the tools that edit the data files do.
#include <wendle/xml/XmlNodeReader.h>

#include "fuzz_support.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("input.xml", data, size);
    tavik::wendle::xml::XmlNodeReader reader;
    if (!reader.load(path))
        return 0;
    std::wstring value;
    reader.get_attribute("root/a", "b", value);
    reader.find("root/a/b");
    const std::string out = qv_fuzz::folder() + "/written.xml";
    if (reader.save(out)) {
        tavik::wendle::xml::XmlNodeReader again;
        again.load(out);
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    qv_fuzz::add_xml_seeds(seeds);
}
