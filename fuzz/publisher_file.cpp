// "publisher/app.xml" beside the program: completed once from empty texts;
// a second pass over what was written must add nothing and read the same
// language and publisher.
#include <wendle/config/PublisherFile.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("publisher/app.xml", data, size);
    std::string language, publisher;
    if (!tavik::wendle::complete_publisher_file(path, language, publisher)) {
        if (!language.empty() || !publisher.empty() || qv_fuzz::read_file(path) != std::string(data, data + size))
            std::abort(); // a file that does not parse is left as it was
        return 0;
    }
    const std::string written = qv_fuzz::read_file(path);
    std::string language2, publisher2;
    if (!tavik::wendle::complete_publisher_file(path, language2, publisher2) || language2 != language ||
        publisher2 != publisher || qv_fuzz::read_file(path) != written) {
        std::fprintf(stderr, "second pass differs: '%s' '%s' / '%s' '%s'\n", language.c_str(),
                     publisher.c_str(), language2.c_str(), publisher2.c_str());
        std::abort();
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    qv_fuzz::add_xml_seeds(seeds);
    seeds.add("complete.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<app language=\"en\" publisher=\"p\"/>\n");
    seeds.add("shipped.xml", "<app language=\"en\" publisher=\"M G\"><path folder=\"M G\"/></app>");
    seeds.add("other_root.xml", "<publisher><path folder=\"x\"/></publisher>");
    seeds.add("empty.xml", "");
}
