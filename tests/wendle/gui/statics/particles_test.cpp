// Particles: the settings reader, emitters, the manager's fixed steps, the
// static's automatic advance, drawing and hostile settings.
#include <gtest/gtest.h>

#include <array>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/test_clock.h"
#include "support/skin_files.h"
#include "velk/common/Common.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/drawing_target.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticParticles.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/property_trees_fixture.h"

using tavik::wendle::ParticleEmitter;
using tavik::wendle::ParticleInfo;
using tavik::wendle::ParticleManager;
using tavik::wendle::StaticParticles;

using namespace wendle_test;

namespace {

// A settings file: 128 zero bytes with fields put in little-endian order.
struct Settings {
    // Fields a test does not set stay 0. Tests also resize this string to make short and long
    // files.
    std::string bytes = std::string(128, '\0');
    // Shifting out one byte at a time gives the same file on any host: 1234 is 0x04D2 and is
    // stored as D2 04 00 00. The offset must leave room for four bytes within the string, as the
    // index is not checked. Returning the object lets calls be chained.
    Settings& word(std::size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // The bit pattern is copied, not converted, so NaN and the infinities reach the reader as they
    // are.
    Settings& f(std::size_t offset, float v) { return word(offset, std::bit_cast<uint32_t>(v)); }
    ParticleInfo parse(bool scaled = false) const {
        return tavik::wendle::parse_particle_settings(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), scaled);
    }
};

std::shared_ptr<Velk::MemoryImage> white(int w, int h) {
    return tavik::test::solid_image(w, h, 0xFFFFFFFFu);
}

// An endless emitter of still particles that live for ever.
ParticleInfo steady(int emission) {
    ParticleInfo info;
    info.emission = emission;
    info.lifetime = -1;
    // Equal ends leave no random range, and 100 s is far longer than the tests run, so particles
    // from this emitter do not die unless a test shortens their life.
    info.life_min = info.life_max = 100;
    info.size_start = info.size_end = 1;
    info.color_start = info.color_end = {1, 1, 1, 1};
    return info;
}

TEST(ParticleSettings, FieldsAreReadLittleEndianAtTheirOffsets) {
    Settings s;
    s.word(0, 0xDEADBEEFu).word(4, 1234).word(28, 0xFFFFFF07u);
    // Each float holds its own offset plus a half, so a wrong result names the place it was read
    // from: 60.5 can only come from offset 60. Offset 28 is skipped because it holds a flag, where
    // a nonzero word must read as true.
    for (std::size_t offset = 8; offset < 128; offset += 4)
        if (offset != 28)
            s.f(offset, float(offset) + 0.5f);
    const ParticleInfo info = s.parse();
    EXPECT_EQ(info.emission, 1234);
    EXPECT_EQ(info.lifetime, 8.5f);
    EXPECT_EQ(info.life_min, 12.5f);
    EXPECT_EQ(info.life_max, 16.5f);
    EXPECT_EQ(info.direction, 20.5f);
    EXPECT_EQ(info.spread, 24.5f);
    EXPECT_TRUE(info.relative);
    EXPECT_EQ(info.speed_min, 32.5f);
    EXPECT_EQ(info.tangential_max, 60.5f);
    EXPECT_EQ(info.size_start, 64.5f);
    EXPECT_EQ(info.spin_var, 84.5f);
    EXPECT_EQ(info.color_start, (std::array<float, 4>{88.5f, 92.5f, 96.5f, 100.5f}));
    EXPECT_EQ(info.color_end, (std::array<float, 4>{104.5f, 108.5f, 112.5f, 116.5f}));
    EXPECT_EQ(info.color_var, 120.5f);
    EXPECT_EQ(info.alpha_var, 124.5f);
    EXPECT_EQ(info.image, nullptr);

    // The skin's form divides the eight motion ranges by 100, nothing else.
    const ParticleInfo scaled = s.parse(true);
    // 32.5 / 100 = 0.325. The quotients are not exact in binary, hence the tolerant comparison;
    // the fields that are not divided are compared exactly.
    EXPECT_FLOAT_EQ(scaled.speed_min, 0.325f);
    EXPECT_FLOAT_EQ(scaled.gravity_max, 0.445f);
    EXPECT_FLOAT_EQ(scaled.radial_min, 0.485f);
    EXPECT_FLOAT_EQ(scaled.tangential_max, 0.605f);
    EXPECT_EQ(scaled.size_start, 64.5f);
    EXPECT_EQ(scaled.lifetime, 8.5f);

    // A short file leaves the rest 0; bytes past 128 are not read.
    Settings shorter = s;
    // 102 bytes end in the middle of the word at 100. The word at 96 is whole and is read; the
    // half word counts as missing and gives 0 rather than a value made of two bytes.
    shorter.bytes.resize(102);
    const ParticleInfo cut = shorter.parse();
    EXPECT_EQ(cut.color_start[2], 96.5f);
    EXPECT_EQ(cut.color_start[3], 0.0f);
    EXPECT_EQ(cut.color_end, (std::array<float, 4>{}));
    EXPECT_EQ(cut.alpha_var, 0.0f);
    Settings longer = s;
    // The last field starts at 124 and ends with byte 127, so the extra bytes must not change it.
    longer.bytes += std::string(50, '\x7F');
    EXPECT_EQ(longer.parse().alpha_var, 124.5f);
}

class ParticleSkinTest : public PropertyTreesTest {
protected:
    void SetUp() override {
        // The base set-up runs first and its tear-down last, so the skin files are created and
        // removed while the base fixture is in place.
        PropertyTreesTest::SetUp();
        skin_ = std::make_unique<tavik::test::SkinFiles>(path("skin"));
        // The old folder is kept so that TearDown can restore it for later tests.
        previous_data_ = tavik::wendle::data_folder();
        tavik::wendle::set_data_folder(path("skin/data"));
    }
    void TearDown() override {
        tavik::wendle::set_data_folder(previous_data_);
        skin_.reset();
        PropertyTreesTest::TearDown();
    }
    // The common skin's "path", "psi" and "position" at the skin path.
    void effect(const std::string& skin_path, const std::string& picture, const std::string& psi) {
        // The reads do the writing here: the second argument of get_string becomes the value of a
        // key that does not exist yet, so the results can be ignored.
        tavik::wendle::WendlePropertyHolder node(skin_path, true);
        node.get_string("path", picture);
        node.get_string("psi", psi);
        node.get_string("position", "7; 9");
    }

    std::unique_ptr<tavik::test::SkinFiles> skin_;
    std::string previous_data_;
};

TEST_F(ParticleSkinTest, TheSkinScalesTheSettingsAndSpawnsWithItsPicture) {
    // The skin's form divides speeds by 100, so 200 is read as 2, while the emission of 30 is
    // taken unchanged.
    write("skin/data/fx/spark.psi", Settings().f(32, 200.0f).word(4, 30).bytes);
    skin_->add_image("data/fx/spark", white(2, 2));
    effect("root/fx/spark", "fx/spark", "fx/spark.psi");
    // Shares the valid settings file but names a picture that was not added, so the failed spawn
    // further down can only be due to the picture.
    effect("root/fx/dark", "fx/none", "fx/spark.psi");

    const ParticleInfo info = tavik::wendle::common_skin()->particles("root/fx/spark");
    EXPECT_EQ(info.speed_min, 2.0f);
    EXPECT_EQ(info.emission, 30);
    // An unknown skin path gives settings with no emission instead of an error.
    EXPECT_EQ(tavik::wendle::common_skin()->particles("root/fx/nothing").emission, 0);

    StaticParticles particles;
    // The position passed in is used, not the "7; 9" of the skin.
    ParticleEmitter* e = particles.spawn("root/fx/spark", tavik::math::Point2<int>{3, 4});
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->info().image, nullptr);
    EXPECT_EQ(e->info().image->GetWidth(), 2);
    EXPECT_EQ(e->info().speed_min, 2.0f);
    EXPECT_TRUE(e->is_additive());
    EXPECT_EQ(e->position(), (tavik::math::Point2<float>{3, 4}));
    EXPECT_EQ(particles.spawn("root/fx/dark", 0.0f, 0.0f), nullptr); // no picture
    // The failed spawn leaves no emitter behind.
    EXPECT_EQ(particles.count(), 1);

    ParticleManager manager;
    // With no position given, the skin's own "7; 9" applies.
    ParticleEmitter* placed = manager.spawn_from_skin("root/fx/spark");
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->position(), (tavik::math::Point2<float>{7, 9}));
    // One emitter is added for each point, in order, after the one already placed: 1 + 2 = 3, and
    // index 2 is the second point.
    manager.spawn_from_skin_at_points("root/fx/spark", {{1, 1}, {2, 2}});
    ASSERT_EQ(manager.count(), 3);
    EXPECT_EQ(manager.emitter(2)->position(), (tavik::math::Point2<float>{2, 2}));
}

TEST(ParticleManager, StepsInFixedHundredthsAndDropsStoppedEmptyEmitters) {
    ParticleManager manager;
    ParticleInfo timed;
    timed.lifetime = 0.5f;
    ParticleEmitter* e = manager.spawn(white(1, 1), timed, 0, 0);
    ASSERT_NE(e, nullptr);
    // Half a step moves nothing, but the time is kept: together with the next 0.005 it makes one
    // step of 0.01.
    manager.update(0.005f);
    EXPECT_EQ(e->age(), 0.0f);
    manager.update(0.005f);
    EXPECT_EQ(e->age(), 0.01f);
    // If NaN were added to the time carried over, the sum would stay NaN and later updates could
    // not step properly; the next line shows that they still do.
    manager.update(std::numeric_limits<float>::quiet_NaN()); // ignored
    manager.update(0.3f);
    EXPECT_NEAR(e->age(), 0.31f, 1e-4);
    // The age is 0.31 of 0.5, so the 1 s that is left of the 10 is enough to end the lifetime. No
    // particles remain, so the manager deletes the emitter, and e must not be used after this
    // call.
    manager.update(10.0f); // at most 1 s: the lifetime ends, the emitter goes
    EXPECT_EQ(manager.count(), 0);
    EXPECT_FALSE(manager.is_alive());

    // An endless emitter stays active after stop, and goes once empty.
    ParticleInfo endless;
    endless.lifetime = -1;
    ParticleEmitter* forever = manager.spawn(white(1, 1), endless, 0, 0);
    // An endless emitter does not count its age up from 0; it holds -1.
    EXPECT_EQ(forever->age(), -1.0f);
    forever->stop(false);
    EXPECT_TRUE(forever->is_active());
    // is_active() is still true here, so the manager cannot go by that alone when it drops an
    // emitter.
    manager.update(0.01f);
    EXPECT_EQ(manager.count(), 0);
}

TEST(ParticleManager, HoldsAtMostOneHundredEmitters) {
    ParticleManager manager;
    ParticleInfo info;
    std::vector<ParticleEmitter*> spawned;
    for (int i = 0; i < 100; ++i)
        spawned.push_back(manager.spawn(white(1, 1), info, float(i), 0));
    EXPECT_EQ(manager.count(), 100);
    // A full manager refuses with null and leaves the existing emitters alone, so callers have to
    // check the result.
    EXPECT_EQ(manager.spawn(white(1, 1), info, 0, 0), nullptr);
    EXPECT_EQ(manager.count(), 100);
    // The last emitter moves into the freed slot: indexes change and the order is not kept, but
    // pointers to the other emitters stay valid. The killed pointer is afterwards only compared,
    // not followed.
    manager.kill(spawned[0]);
    EXPECT_EQ(manager.count(), 99);
    EXPECT_FALSE(manager.contains(spawned[0]));
    EXPECT_EQ(manager.emitter(0), spawned[99]); // the last took the slot
    manager.translate(5, 6);
    manager.kill_all();
    EXPECT_EQ(manager.count(), 0);
}

TEST(ParticleEmitter, EmissionCarriesItsFractionsAndStopsAtFiveHundred) {
    // 50 a second is half a particle per step of 0.01: the first step emits none and carries 0.5,
    // the second reaches 1.
    ParticleEmitter slow(steady(50));
    slow.fire_at(10, 10);
    slow.update(0.01f);
    EXPECT_EQ(slow.particle_count(), 0);
    slow.update(0.01f);
    EXPECT_EQ(slow.particle_count(), 1);

    // A million a second asks for 10000 particles in one step, of which 500 fit.
    ParticleEmitter flood(steady(1000000));
    flood.fire_at(0, 0);
    flood.update(0.01f);
    EXPECT_EQ(flood.particle_count(), 500);
    flood.update(0.01f);
    EXPECT_EQ(flood.particle_count(), 500);
    // Passing true removes the live particles as well.
    flood.stop(true);
    EXPECT_EQ(flood.particle_count(), 0);

    // Particles die at their terminal age; the last takes the slot.
    ParticleInfo brief = steady(100);
    // Half a step long, so a particle is past its terminal age the first time it is aged.
    brief.life_min = brief.life_max = 0.005f;
    ParticleEmitter dying(brief);
    dying.fire_at(0, 0);
    dying.update(0.01f); // one born
    dying.update(0.01f); // it dies, one born
    EXPECT_EQ(dying.particle_count(), 1);
    // Age 0 shows the order within an update: existing particles are aged and removed first, then
    // new ones are born and not aged until the next update. The other order would report 0.01 or
    // no particle at all.
    EXPECT_EQ(dying.particle(0).age, 0.0f);
}

TEST(ParticleEmitter, MovesAloneOrWithItsParticles) {
    // 100 a second gives one particle in a step of 0.01, enough to have a particle to follow.
    ParticleInfo info = steady(100);
    ParticleEmitter e(info);
    e.move_to(5, 5, false); // stopped: jumps
    EXPECT_EQ(e.previous_position(), (tavik::math::Point2<float>{5, 5}));
    e.fire();
    e.update(0.01f);
    const float x = e.particle(0).x;
    // Passing true shifts live particles by the emitter's own move, here 15 - 5 = 10 to the right,
    // so the effect keeps its shape.
    e.move_to(15, 25, true);
    EXPECT_EQ(e.particle(0).x, x + 10);
    EXPECT_EQ(e.position(), (tavik::math::Point2<float>{15, 25}));
    e.move_to(20, 25, false); // running: remembers where it was
    EXPECT_EQ(e.previous_position(), (tavik::math::Point2<float>{15, 25}));
    EXPECT_EQ(e.position(), (tavik::math::Point2<float>{20, 25}));
}

// The pixels of an effect run for 30 steps from a seed of the framework's
// generator.
std::vector<uint32_t> seeded_frame(uint32_t seed) {
    Velk::SeededRandomScope(false);
    // The seed has to be set before the spawn and the steps, whose random choices make the frame;
    // seeding later would leave them to whatever state the generator was in.
    Velk::SeedRand(seed);
    // 400 a second for 30 steps of 0.01 gives about 120 particles, well below the limit of 500, so
    // the cap does not shape the picture.
    ParticleInfo info = steady(400);
    info.speed_min = 0.2f;
    info.speed_max = 1.5f;
    info.spread = 6.0f;
    info.gravity_min = 0;
    info.gravity_max = 3;
    info.size_end = 3;
    info.size_var = 1;
    info.color_end = {0.2f, 0.5f, 1.0f, 0.3f};
    info.color_var = 1;
    ParticleManager manager;
    // The software rasteriser draws only the normal blend mode.
    manager.spawn(white(3, 3), info, 32, 32)->set_additive(false);
    for (int i = 0; i < 30; ++i)
        manager.update(0.01f);
    Velk::SeededRandomScope(true);
    auto out = screen(64, 64);
    Velk::Graphics g(out.get());
    manager.draw(g);
    return pixels(*out);
}

TEST(ParticleDrawing, TheSameSeedDrawsTheSameFrame) {
    const std::vector<uint32_t> first = seeded_frame(11);
    EXPECT_EQ(first, seeded_frame(11));
    // A different seed must change the frame, or the equality above could hold because nothing is
    // random. The last check rules out equal frames that are merely blank.
    EXPECT_NE(first, seeded_frame(12));
    EXPECT_NE(first, std::vector<uint32_t>(first.size(), 0u));
}

// Every pixel an emitter's draw touches lies within the box it reports (two
// pixels of margin): particles moved by the manager's translation, turned
// and grown, at each of several steps; the box fits the particles closely.
TEST(ParticleDrawing, TheDrawnBoxHoldsEveryPixelTheParticlesTouch) {
    Velk::SeededRandomScope(false);
    Velk::SeedRand(5);
    // 60 a second for 0.04 s is 2.4 particles, so there is something to measure from the first
    // frame on.
    ParticleInfo info = steady(60);
    info.speed_min = 0.3f;
    info.speed_max = 0.9f;
    info.spread = 6.0f;
    info.size_start = 1;
    info.size_end = 2.5f;
    info.spin_start = 2;
    info.spin_end = 6;
    info.color_start = {1, 0.5f, 0.2f, 1};
    ParticleManager manager;
    // The picture is twice as wide as high, so turning it changes the extent that the box has to
    // cover.
    ParticleEmitter* e = manager.spawn(white(6, 3), info, 40, 50);
    e->set_additive(false); // the software rasteriser draws only the normal mode
    // Translated before the first draw, so a box that left out the manager's offset would miss the
    // pixels by 9 and 4.
    manager.translate(9, -4);
    Velk::SeededRandomScope(true);
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        manager.update(0.04f);
        const float far = 1e9f;
        // The box starts inside out, minimum above maximum, so that the first particle sets all
        // four sides. add_drawn_box widens it, and a box still inverted afterwards would mean that
        // no particle was counted.
        std::array<float, 4> box{far, far, -far, -far};
        e->add_drawn_box(box);
        ASSERT_LE(box[0], box[2]);
        auto out = screen(128, 128);
        Velk::Graphics g(out.get());
        manager.draw(g);
        int drawn = 0, outside = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                if (at(*out, x, y) == 0)
                    continue;
                ++drawn;
                // Left and top are inclusive, right and bottom exclusive: with a right side of 50,
                // x = 51 still passes and 52 counts as outside. The margin leaves room for
                // filtered edges.
                outside += x < box[0] - 2 || x >= box[2] + 2 || y < box[1] - 2 || y >= box[3] + 2;
            }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(outside, 0);
        // Without a limit on the area, a box around the whole image would pass. 64 x 64 is a
        // quarter of the 128 x 128 screen.
        EXPECT_LT((box[2] - box[0]) * (box[3] - box[1]), 64 * 64);
    }
}

TEST(ParticleDrawing, ColourChannelsAreClampedBeforePacking) {
    ParticleInfo info = steady(100);
    // Scaled to a byte, blue 200 would be 51000, or 0xC738, and its upper bits would fall into
    // green when the channels are packed. Green is 0 here so that any such spill shows.
    info.color_start = info.color_end = {0.5f, 0.0f, 200.0f, 1.0f};
    ParticleManager manager;
    ParticleEmitter* e = manager.spawn(white(4, 4), info, 20, 20);
    e->set_additive(false); // the software rasteriser draws only the normal mode
    manager.update(0.01f);
    ASSERT_EQ(e->particle_count(), 1);
    auto out = screen(40, 40);
    Velk::Graphics g(out.get());
    // Not the colour of the particles, so the checks at the end can tell whether the draw restored
    // it.
    g.SetColor(Velk::Color(9, 9, 9, 9));
    manager.draw(g);
    // Blue 200 held at 255: nothing of it reaches green.
    int drawn = 0;
    Velk::Color solid(0u);
    for (uint32_t p : pixels(*out)) {
        if (p == 0)
            continue;
        ++drawn;
        const Velk::Color c(p);
        EXPECT_EQ(c.green, 0) << std::hex << p;
        // Edge pixels are only partly covered, so the most opaque pixel is kept as the one that
        // shows the particle's own colour.
        if (c.alpha > solid.alpha)
            solid = c;
    }
    EXPECT_EQ(solid.alpha, 255);
    EXPECT_GT(solid.blue, 230); // filtered: blue full, red half of it
    // Red was 0.5 and blue is held at 1, so the ratio of two must survive; unclamped blue would
    // break it.
    EXPECT_NEAR(solid.blue, 2 * solid.red, 6);
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(g.GetColor().red, 9);
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_EQ(g.GetBlendMode(), 0);
}

TEST(ParticleDrawing, HostileSettingsDrawNothingWrongAndStayWithinBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::string bytes;
        // True demands a blank image. False asks for no particular picture, only that the particle
        // limit holds and the run completes.
        bool draws_nothing;
    };
    Settings all_nan, all_inf, huge;
    // Starts at 8 because the word at 4 is the integer emission, set separately below to a large
    // count so that particles are asked for.
    for (std::size_t offset = 8; offset < 128; offset += 4) {
        all_nan.f(offset, nan);
        // Multiples of 8 get minus infinity and the offsets between them plus infinity, so a
        // minimum and its maximum have opposite signs: speed at 32 and 36 runs from minus to plus
        // infinity.
        all_inf.f(offset, offset % 8 ? inf : -inf);
        huge.f(offset, 1e30f);
    }
    all_nan.word(4, 100000);
    all_inf.word(4, 100000);
    huge.word(4, 0x7FFFFFFF);
    // Both life bounds stay 0, so dividing an age by the terminal age would divide by zero. The
    // endless lifetime, the size of 1 and the opaque start colour make sure that particles are
    // really emitted and could be seen.
    Settings life_zero = Settings().word(4, 1000).f(8, -1).f(64, 1).f(68, 1).f(100, 1);
    const Case cases[] = {
        {"empty", "", true},
        {"short", std::string(10, '\x40'), true},
        {"long", std::string(400, '\x3F'), false},
        {"nan", all_nan.bytes, true},
        {"inf", all_inf.bytes, false},
        {"huge", huge.bytes, false},
        {"negative emission", Settings().word(4, uint32_t(-50)).f(8, -1).bytes, true},
        {"life range 0", life_zero.bytes, false},
    };
    for (const Case& c : cases) {
        const ParticleInfo info = tavik::wendle::parse_particle_settings(
            reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), true);
        ParticleManager manager;
        ParticleEmitter* e = manager.spawn(white(2, 2), info, 16, 16);
        // Odd settings are no reason to refuse a spawn; the picture is valid and the manager has
        // room.
        ASSERT_NE(e, nullptr);
        e->set_additive(false); // drawn by the software rasteriser
        auto out = screen(32, 32);
        Velk::Graphics g(out.get());
        for (int i = 0; i < 40; ++i) {
            manager.update(0.01f);
            // update() may have deleted the emitter, as with the empty file, whose lifetime is 0.
            // e may be followed only while the manager still holds it.
            if (manager.count() > 0) {
                EXPECT_LE(e->particle_count(), 500) << c.name;
                manager.draw(g);
            }
        }
        if (c.draws_nothing) {
            // The steps all draw into the same image without clearing it, so a stray pixel from
            // any of the 40 would still be there.
            EXPECT_EQ(pixels(*out), std::vector<uint32_t>(32 * 32, 0u)) << c.name;
        }
    }
}

// The static's draw, as its widget calls it.
struct DrawnParticles : StaticParticles {
    using StaticParticles::on_draw;
};

TEST(StaticParticlesTest, AutomaticAdvanceWaitsForSixMillisecondsAndCapsAtOneHundred) {
    qv_test::TestClock clock;
    // The clock is installed before the particles exist, and the inner block destroys them before
    // it is taken away again.
    tavik::set_clock_source(&clock);
    {
        DrawnParticles particles;
        ParticleInfo info;
        // Long enough that the emitter does not end, and get deleted, while e is still being read.
        info.lifetime = 100;
        ParticleEmitter* e = particles.spawn(white(1, 1), info, 0, 0);
        particles.set_auto_update(true);
        auto out = screen(4, 4);
        Velk::Graphics g(out.get());
        // Frames 3 ms apart: an advance of 6 ms every second frame, so 12 ms
        // make one step.
        for (int i = 0; i < 4; ++i) {
            clock.ms += 3;
            particles.on_draw(g);
        }
        // Two advances of 6 ms make 12: one step of 10 ms, with 2 ms carried over.
        EXPECT_FLOAT_EQ(e->age(), 0.01f);
        clock.ms += 250; // at most 100 ms: ten steps
        particles.on_draw(g);
        // The 250 ms are cut to 100, which adds ten steps to the one before: 0.01 + 0.10 = 0.11.
        // The sum is built from many small additions, hence the tolerance.
        EXPECT_NEAR(e->age(), 0.11f, 1e-4);
        particles.set_auto_update(false);
        clock.ms += 50;
        // With the automatic advance off, drawing leaves the age alone, although 50 ms would have
        // been five steps.
        particles.on_draw(g);
        EXPECT_NEAR(e->age(), 0.11f, 1e-4);
    }
    tavik::set_clock_source(nullptr);
}

} // namespace
