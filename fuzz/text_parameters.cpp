// Text parameters as they travel: a stored map of placeholders read from an
// object stream, then filled into the rest of the bytes, both as narrow text
// and as wide text.
#include <platform/text/text.h>
#include <t/Stream.h>
#include <t/TextParameters.h>

#include <sstream>
#include <stdexcept>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::binary);
    tavik::io::IStream in;
    in.attach(&bytes);
    tavik::StringParameters map;
    try {
        tavik::io::read_string_to_string_map(in, map);
    } catch (const std::exception&) {
        return 0;
    }
    if (in.fail())
        return 0;
    std::string text;
    char c;
    while (in.read_some(&c, 1) == 1)
        text += c;
    std::string narrow = text;
    try {
        tavik::apply_string_parameters(map, narrow);
    } catch (const std::runtime_error&) {
        // The same limit as the wide form.
    }
    tavik::TextParameters wide;
    for (const auto& [key, value] : map)
        wide[platform::utf8_to_wide(key)] = platform::utf8_to_wide(value);
    std::wstring wtext = platform::utf8_to_wide(text);
    try {
        tavik::apply_text_parameters(wide, wtext);
    } catch (const std::runtime_error&) {
        // "Text parameters make a text longer than 1048576 characters".
    }
    return 0;
}

namespace {

std::string stored(const tavik::StringParameters& map) {
    std::stringbuf out(std::ios::out | std::ios::binary);
    tavik::io::OStream stream;
    stream.attach(&out);
    tavik::io::write_string_to_string_map(stream, map);
    stream.detach();
    return out.str();
}

} // namespace

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    tavik::StringParameters map;
    tavik::set_string_parameter(map, "%price%", "15");
    tavik::set_string_parameter(map, "%name%", "%price% coins");
    seeds.add("two_keys", stored(map) + "Pay %name% (%price%) %unknown%");
    // Values that name the following keys: once a text that doubled per key.
    tavik::StringParameters chain;
    for (int i = 0; i < 30; ++i)
        tavik::set_string_parameter(chain, ("%" + std::string(1, char('A' + i)) + "%").c_str(),
                                    "%" + std::string(1, char('A' + i + 1)) + "%%" +
                                        std::string(1, char('A' + i + 1)) + "%");
    seeds.add("chained_keys", stored(chain) + "%A%");
}
