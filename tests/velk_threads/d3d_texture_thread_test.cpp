// A loader thread deletes pictures that hold textures while the main thread
// draws frames across the 50-frame purge: the textured-image set, the
// pieces and the images' texture fields stay consistent under the renderer
// lock.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "velk/d3d/renderer_fixture.h"

using namespace Velk;
using qv_test::RendererTest;

TEST_F(RendererTest, LoaderThreadDeletesTexturedImagesDuringPurges) {
    Start();
    std::mutex queueLock;
    std::condition_variable ready;
    std::deque<D3DImage*> doomed;
    bool done = false;
    std::atomic<int> deleted{0};
    std::thread loader([&] {
        for (;;) {
            D3DImage* image = nullptr;
            {
                std::unique_lock<std::mutex> guard(queueLock);
                ready.wait(guard, [&] { return done || !doomed.empty(); });
                if (doomed.empty())
                    return;
                image = doomed.front();
                doomed.pop_front();
            }
            delete image;
            ++deleted;
        }
    });

    auto keep = Picture(32, 32, Gradient(32, 32));
    int made = 0;
    for (int frame = 0; frame < 160; ++frame) {
        {
            Graphics g(screen());
            g.DrawImage(keep.get(), 0, 0);
            // Pictures drawn once now and then: the purge frees some of them
            // while the loader deletes others.
            if (frame % 3 == 0) {
                auto* image = Picture(16, 16, Gradient(16, 16)).release();
                g.DrawImage(image, 20, 20);
                ++made;
                std::lock_guard<std::mutex> guard(queueLock);
                if (frame % 2 == 0)
                    doomed.push_back(image);
                else
                    doomed.push_front(image);
            }
        }
        if (frame % 7 == 0)
            ready.notify_one();
        r().Present();
        r().GetTextureMemorySize();
    }
    {
        std::lock_guard<std::mutex> guard(queueLock);
        done = true;
    }
    ready.notify_one();
    loader.join();
    EXPECT_EQ(deleted.load(), made);
    EXPECT_EQ(r().TexturedImages(), std::vector<MemoryImage*>{keep.get()});
}
