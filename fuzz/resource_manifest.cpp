// Resource manifests ("resources.xml") as the framework's resource manager
// reads them at start-up: sections, defaults and image, sound and font
// records; then the records of a group counted.
#include <velk/app/VelkAppBase.h>
#include <velk/resources/ResourceManager.h>

#include "fuzz_support.h"
#include "xml_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Velk::VelkAppBase* app = [] {
        qv_fuzz::quiet();
        return new Velk::VelkAppBase;
    }();
    const std::string path = qv_fuzz::write_file("resources.xml", data, size);
    Velk::ResourceManager manager(app);
    qv_fuzz::tell(manager.ReadManifestFile(path) ? "read" : "failed");
    manager.CountRecords("Common");
    manager.CountRecords("");
    return 0;
}

// The manifest writer is the content team's editor; these are hand-made in
// its layout.
void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    seeds.add("common.xml",
              "<ResourceManifest>\n<Resources id=\"Common\">\n"
              "<SetDefaults path=\"data\\\" idprefix=\"IMG_\"/>\n"
              "<Image path=\"images/ok.png\"/>\n"
              "<Image id=\"strip\" path=\"s.png\" rows=\"2\" cols=\"4\" anim=\"pingpong\" "
              "framedelay=\"3\" begindelay=\"1\" enddelay=\"2\" perframedelay=\"1,2\" "
              "framemap=\"0,1\" alphacolor=\"FF00FF\" alphaimage=\"a.png\" nopal=\"true\" "
              "minsubdivide=\"true\" a4r4g4b4=\"true\" ddsurface=\"true\"/>\n"
              "<Sound path=\"a.b/readme\"/>\n"
              "<Sound path=\"sound.ogg\" volume=\"0.5\" pan=\"10\"/>\n"
              "<Font id=\"F\" path=\"!sys:Arial\" size=\"12\" bold=\"true\" italic=\"true\" "
              "underline=\"true\" shadow=\"true\"/>\n"
              "<Font id=\"G\" path=\"fonts/font.txt\" tags=\"Shadow\" scale=\"1.5\"/>\n"
              "</Resources>\n<Resources id=\"Second\"><Image path=\"x.png\"/></Resources>\n"
              "</ResourceManifest>\n");
    qv_fuzz::add_xml_shape_seeds(seeds, "ResourceManifest");
}
