// The configuration files ("config.xml" beside the program and in the user
// folder): loaded, read as the settings do, written back and loaded again.
// What was written must read back to the same values.
#include <wendle/config/ConfigAttribute.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "fuzz_support.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string path = qv_fuzz::write_file("config.xml", data, size);
    tavik::wendle::ConfigFile config;
    config.load(path);
    config.get_int("options/volume", 5);
    config.get_float("options/gamma", 1.0f);
    config.get_bool("options/fullscreen", false);
    config.set_int("options/volume", 7);
    const std::string out = qv_fuzz::folder() + "/written.xml";
    if (!config.save(out))
        return 0;
    tavik::wendle::ConfigFile again;
    again.load(out);
    // Everything a load takes, XML can hold: every value of every name reads
    // back as it was (names of one element may come back in another order).
    auto texts = [](const tavik::wendle::ConfigFile& c) {
        std::map<std::string, std::map<std::string, std::vector<std::string>>> out;
        for (const auto& [key, attributes] : c.elements())
            for (const auto& [name, attribute] : attributes)
                out[key][name].push_back(attribute.text());
        return out;
    };
    if (texts(config) != texts(again)) {
        for (const auto* c : {&config, &again})
            for (const auto& [key, attributes] : texts(*c))
                for (const auto& [name, values] : attributes)
                    for (const std::string& text : values)
                        std::fprintf(stderr, "%s %s/@%s=%s\n", c == &config ? "loaded" : "again",
                                     key.c_str(), name.c_str(), text.c_str());
        std::fprintf(stderr, "written:\n%s\n", qv_fuzz::read_file(out).c_str());
        std::abort();
    }
    tavik::wendle::ConfigAttributeMap map;
    map.load(path);
    map.get("slot.1/@name");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    tavik::wendle::ConfigFile config;
    config.set_int("options/volume", 40);
    config.set_float("options/gamma", 1.25f);
    config.set_bool("options/fullscreen", true);
    config.add_value("profile/last", "Ann");
    config.add_value("a/b/c", "nested");
    const std::string path = qv_fuzz::folder() + "/seed_config.xml";
    config.save(path);
    seeds.add("written.xml", qv_fuzz::read_file(path));
    seeds.add("repeated_unquoted.xml", "<c e=e><c e>");
    seeds.add("hand_edited.xml", "<c e=\"e\"><c e=\"f\"/><slot.1 name=\"x\"/><slot.2 name=\"y\"/></c>");
    qv_fuzz::add_xml_shape_seeds(seeds, "root");
    // Under the load's size limit, but written again (one attribute a line,
    // indented) past it.
    std::string grows = "<root>";
    for (int i = 0; i < 20000; ++i)
        grows += "<a b=\"" + std::string(38, 'x') + "\"/>";
    seeds.add("grows_past_limit.xml", grows + "</root>");
}
