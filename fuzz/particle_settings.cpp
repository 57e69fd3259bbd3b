// Particle settings files ("psi") as the skin's loader reads them; the
// settings then drive an emitter for a few steps and are drawn, so that
// hostile numbers meet the simulation and the drawing too.
#include <bit>
#include <cstdlib>

#include "fuzz_support.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/raster/SwTriangle.h"
#include "wendle/gui/statics/StaticParticles.h"

namespace {

std::string float_bytes(float v) {
    return qv_fuzz::le32(std::bit_cast<int32_t>(v));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    qv_fuzz::quiet();
    Velk::InitSwTriangleTable();
    const std::string path = qv_fuzz::write_file("effect.psi", data, size);
    const tavik::wendle::ParticleInfo info = tavik::wendle::read_particle_settings(path);
    auto picture = std::make_shared<Velk::MemoryImage>();
    picture->Create(2, 2);
    for (int i = 0; i < 4; ++i)
        picture->GetBits()[i] = 0xFFFFFFFFu;
    picture->BitsChanged();
    tavik::wendle::ParticleManager manager;
    tavik::wendle::ParticleEmitter* emitter = manager.spawn(picture, info, 8, 8);
    Velk::MemoryImage screen;
    screen.Create(16, 16);
    Velk::Graphics g(&screen);
    for (int i = 0; i < 8 && manager.count() > 0; ++i) {
        manager.update(0.01f);
        if (manager.count() > 0 && emitter->particle_count() > 500)
            std::abort();
        manager.draw(g);
    }
    qv_fuzz::tell(manager.count() > 0 ? "running" : "ended");
    return 0;
}

void qv_fuzz_seeds(qv_fuzz::Seeds& seeds) {
    // emission 40, endless, life 0.5..1, straight up, a speed of 100..200,
    // growing from 1 to 2, white fading out.
    std::string sparks = qv_fuzz::le32(0) + qv_fuzz::le32(40);
    for (float v : {-1.0f, 0.5f, 1.0f, 0.0f, 0.5f})
        sparks += float_bytes(v);
    sparks += qv_fuzz::le32(1);
    for (float v : {100.0f, 200.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 0.5f, 0.0f,
                    1.0f,   0.5f,   1.0f, 1.0f,  1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f})
        sparks += float_bytes(v);
    seeds.add("sparks.psi", sparks);
    seeds.add("short.psi", sparks.substr(0, 90));
}
