// A manifest group loaded record by record on the main thread while the group
// resource manager's loader threads load the same pictures ahead. These tests
// start threads: they run in the ThreadSanitizer build too (label tsan).
#include "resources/resources_fixture.h"
#include "velk/app/VelkAppBase.h"
#include "velk/images/ImageLib.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/resources/ResourceManager.h"

namespace {

using ManifestGroupThreadsTest = rt::ResourcesTest;

TEST_F(ManifestGroupThreadsTest, LoadersAndTheMainThreadShareTheGroup) {
    // A tiny 32-bit TGA (type 2, bottom-up) per picture.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 8;
    tga += std::string(2 * 2 * 4, '\x7F');
    std::string manifest = "<ResourceManifest><Resources id=\"G\">";
    for (int i = 0; i < 16; ++i) {
        write(path("data/p" + std::to_string(i) + ".tga"), tga);
        manifest += "<Image path=\"data/p" + std::to_string(i) + ".tga\"/>";
    }
    write(path("res.xml"), manifest + "</Resources></ResourceManifest>");
    tavik::resources::set_proc_texts_for_tests("MemTotal: 4194304 kB\nMemAvailable: 4194304 kB\n",
                                               "100 10 5");

    Velk::VelkAppBase app;
    auto* m = new tavik::resources::GroupResourceManager;
    app.resourceManager.reset(m);
    Velk::RegisterResourceLoaders(*m);
    m->set_loader_thread_count(4);
    m->init(path("user/grm.dat"), "", 1);
    m->push_current_group("G");
    for (int i = 0; i < 16; ++i)
        m->find_group("G")->add_resource("velk::image", "data/p" + std::to_string(i) + ".tga", "");
    m->pop_current_group();

    Velk::ResourceManager records(&app);
    ASSERT_TRUE(records.ReadManifestFile("res.xml")) << records.ErrorText();
    m->wait_group("G");
    records.BeginGroup("G");
    int loaded = 0;
    while (records.LoadNextRecord())
        ++loaded;
    EXPECT_EQ(loaded, 16);
    EXPECT_FALSE(records.HadError()) << records.ErrorText();
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(records.PeekImage("p" + std::to_string(i)), nullptr);
    records.ReleaseGroup("G");
    m->report_unreleased();
}

} // namespace
