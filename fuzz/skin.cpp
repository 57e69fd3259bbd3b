// Skin files: the skin reads its XML file into its table of values when it is
// made; the controls then ask it for numbers, positions, colours and texts
// under their paths. The target makes a skin over the bytes and asks for the
// values at the paths the seeds use, every way the controls ask.
#include <wendle/gui/skin/Skin.h>

#include <exception>

#include "fuzz_support.h"
#include "support/skin_files.h"
#include "xml_seeds.h"

namespace {

const char* const kPaths[] = {"root", "root/a", "root/b", "root/b/c", "root/b/c/d"};
const char* const kAttributes[] = {"x", "y", "n", "big", "position", "color", "size", "flag"};

template <class F> void asked(F&& ask) {
    try {
        ask();
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    const std::string file = qv_fuzz::write_file("skin.xml", data, size);
    tavik::wendle::Skin skin(nullptr, file, "en", true);
    for (const char* path : kPaths) {
        asked([&] { skin.position(path); });
        asked([&] { skin.dimensions(path); });
        asked([&] { skin.offset(path); });
        asked([&] { skin.color(path); });
        asked([&] { skin.text(path); });
        for (const char* attribute : kAttributes) {
            asked([&] { skin.int_variator(path, attribute); });
            asked([&] { skin.int_variator(path, attribute, 7); });
            asked([&] { skin.float_variator(path, attribute); });
            asked([&] { skin.float_variator(path, attribute, 0.5f); });
            asked([&] { skin.bool_value(path, attribute, false); });
            asked([&] { skin.string_value(path, attribute, ""); });
        }
    }
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    {
        // The skin file the tests' helper writes.
        tavik::test::SkinFiles files(qv_fuzz::folder() + "/skin_seed");
        files.add_position("root/a", {3, 4});
        files.add_value("root/a", "x", 12);
        files.add_value("root/a", "y", -3.5f);
        files.add_value("root/b", "big", 1e30f);
        files.add_attribute("root/b/c", "color", "255,0,0,128");
        files.add_attribute("root/b/c", "size", "640,480");
        files.add_attribute("root/b/c/d", "flag", "true");
        seeds.add("written.xml", qv_fuzz::read_file(files.folder() + "/skin.xml"));
    }
    // By hand: spaces, NaN, hex, out of range, lists, element text.
    seeds.add("values.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<root x=\"1\">\n"
              "  <a x=\"12\" y=\"-3.5\" n=\"nan\" big=\"1e40\" position=\"3,4\" size=\"640,480\" "
              "color=\"10,20,30,40\" flag=\"true\"/>\n"
              "  <b x=\" 2.75 \" y=\"0x10\" big=\"-3000000000\">\n"
              "    <c position=\"-1,2\" color=\"255,0,0\" n=\"1,5\">text &amp; more</c>\n"
              "  </b>\n"
              "</root>\n");
    seeds.add("empty.xml", "<root/>");
    qv_fuzz::add_xml_shape_seeds(seeds, "root");
}
