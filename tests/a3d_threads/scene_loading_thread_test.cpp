/*
 * Writes three small scene files to a folder named after the process id, then loads two of them on
 * two threads while the calling thread keeps drawing the third. Both threaded scenes show
 * leaf.png, so the test expects one load of that picture and the same image in both.
 * TextureImageCache is cleared at each end, so pictures cached earlier cannot hide a load.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "a3d/AnimationLoader.h"
#include "a3d/loader_double.h"
#include "a3d/scene_fixture.h"
#include "a3d/SceneFile.h"
#include "core/stream_helpers.h"
#include "paklib/PakInterface.h"
#include "velk/graphics/Graphics.h"

using namespace tavik;
using namespace tavik::wendle::a3d;

namespace {

std::string scene_showing(const char* texture) {
    Animation a;
    auto o = a3d_test::quad_object(8, nullptr, texture);
    a.objects.push_back(o);
    test::Written w;
    write_animation(w.stream, a);
    return w.bytes();
}

} // namespace

TEST(SceneLoadingThreads, TwoLoaderThreadsShareOnePictureWhileTheMainThreadDraws) {
    register_scene_types();
    delete paklib::get_pak_interface();
    TextureImageCache::clear();
    const auto dir = std::filesystem::temp_directory_path() / ("qv_a3d_threads_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"one", "two"})
        std::ofstream(dir / (std::string(name) + ".a3d"), std::ios::binary) << scene_showing("leaf.png");
    std::ofstream(dir / "three.a3d", std::ios::binary) << scene_showing("stone.png");
    a3d_test::TableLoader loader;
    const std::string leaf = dir.string() + "/leaf";
    loader.add(leaf);
    loader.add(dir.string() + "/stone");

    // This scene shows stone.png, so the count for leaf comes from the two threads alone.
    auto shown = create_animation((dir / "three.a3d").string(), 2, loader);
    ASSERT_TRUE(shown);
    std::shared_ptr<Animation> one, two;
    // Each thread raises it after its load returns, which ends the drawing loop at 2.
    std::atomic<int> done{0};
    std::thread a([&] {
        one = create_animation((dir / "one.a3d").string(), 2, loader);
        ++done;
    });
    std::thread b([&] {
        two = create_animation((dir / "two.a3d").string(), 2, loader);
        ++done;
    });
    Velk::MemoryImage target;
    target.Create(32, 32);
    Velk::Graphics g(&target);
    float t = 0;
    while (done.load() < 2) {
        shown->render_at(g, 16, 16, t, 1, DrawColor{});
        t += 1.0f / 60;
    }
    // Joined before the next ASSERT, because returning with a joinable std::thread ends the
    // process.
    a.join();
    b.join();
    ASSERT_TRUE(one && two);
    EXPECT_EQ(loader.loads(leaf), 1);
    EXPECT_EQ(one->objects[0]->material.primary_map().image(), two->objects[0]->material.primary_map().image());
    TextureImageCache::clear();
    std::filesystem::remove_all(dir);
}
