// Particle effects. An emitter gives birth to small pictures (particles)
// that move under velocity, gravity, radial and tangential acceleration,
// grow, spin and fade over their life, as its ParticleInfo says; a manager
// keeps up to 100 emitters of up to 500 particles each and steps them in
// fixed 0.01 s steps; StaticParticles is the static control that owns a
// manager and draws it. The parameters come from 128-byte particle settings
// files named by the skin ("psi").
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "t/Clock.h"
#include "t/math/Vector2.h"
#include "wendle/gui/statics/BasicStatic.h"

namespace Velk {
class DirtyAreas;
class Graphics;
class MemoryImage;
} // namespace Velk

namespace tavik::wendle {

// The parameters of an emitter; all 0 until set.
struct ParticleInfo {
    std::shared_ptr<Velk::MemoryImage> image;
    int emission = 0;   // births per second of emitter time
    float lifetime = 0; // seconds; -1 emits for ever
    float life_min = 0; // particle life range, seconds
    float life_max = 0;
    float direction = 0;   // radians
    float spread = 0;      // width of the emission cone, radians
    bool relative = false; // adds the emitter's movement direction
    float speed_min = 0;
    float speed_max = 0;
    float gravity_min = 0;
    float gravity_max = 0;
    float radial_min = 0;
    float radial_max = 0;
    float tangential_min = 0;
    float tangential_max = 0;
    float size_start = 0;
    float size_end = 0;
    float size_var = 0;
    float spin_start = 0;
    float spin_end = 0;
    float spin_var = 0;
    std::array<float, 4> color_start{}; // r, g, b, a in 0..1
    std::array<float, 4> color_end{};
    float color_var = 0;
    float alpha_var = 0;
};

// The size of a particle settings file.
inline constexpr std::size_t kParticleSettingsSize = 128;

// The settings in the first 128 bytes, little-endian, field by field; the
// fields the bytes do not reach stay 0 and bytes beyond 128 are ignored.
// With `scaled` the speed, gravity, radial and tangential ranges are divided
// by 100, as the skin's loader does.
ParticleInfo parse_particle_settings(const unsigned char* data, std::size_t size, bool scaled);
// The settings file through the file layer; a file that cannot be opened
// gives all-zero settings.
ParticleInfo read_particle_settings(const std::string& file, bool scaled = true);

struct Particle {
    float x = 0, y = 0;
    float velocity_x = 0, velocity_y = 0;
    float gravity = 0;
    float radial = 0;
    float tangential = 0;
    float spin = 0, spin_delta = 0;
    float size = 0, size_delta = 0;
    std::array<float, 4> color{}; // r, g, b, a
    std::array<float, 4> color_delta{};
    float age = 0;
    float terminal_age = 0;
};

class ParticleEmitter {
public:
    static constexpr int kMaxParticles = 500;

    // Stopped at (0, 0); a rate of 0 or below steps with the time given to
    // update, a positive rate in steps of 1 / rate seconds.
    explicit ParticleEmitter(const ParticleInfo& info, float rate = 0);

    // Running: age -1 for an endless emitter (lifetime -1), else 0.
    void fire();
    // Stopped, placed at (x, y), then fired.
    void fire_at(float x, float y);
    // Stops emitting; with kill the living particles go too.
    void stop(bool kill);
    // With move_particles the whole effect moves by the offset; without, a
    // stopped emitter jumps there and a running one remembers where it was.
    void move_to(float x, float y, bool move_particles);
    // An endless emitter always is; others until stopped.
    bool is_active() const;
    void update(float seconds);
    void draw(Velk::Graphics& g);

    // The parameters, which the owner may change while the emitter runs.
    ParticleInfo& info() { return info_; }
    const ParticleInfo& info() const { return info_; }
    math::Point2<float> position() const { return {x_, y_}; }
    math::Point2<float> previous_position() const { return {previous_x_, previous_y_}; }
    float age() const { return age_; }
    int particle_count() const { return count_; }
    const Particle& particle(int index) const { return particles_[std::size_t(index)]; }
    bool is_additive() const { return additive_; }
    void set_additive(bool additive) { additive_ = additive; }
    void set_translation(float x, float y);
    // With tracking on, each step keeps the box of the particles' positions.
    void set_track_bounds(bool track) { track_bounds_ = track; }
    bool bounds_empty() const { return bounds_empty_; }
    // Widens box (left, top, right, bottom) by where draw puts its
    // particles: each picture turned and sized about its place.
    void add_drawn_box(std::array<float, 4>& box) const;
    std::array<float, 4> bounds() const { return bounds_; } // left, top, right, bottom

private:
    void step(float dt);
    void extend_bounds(float x, float y);

    ParticleInfo info_;
    bool additive_ = false;
    float step_period_ = 0;
    float period_residue_ = 0;
    float age_ = -2.0f;
    float emission_residue_ = 0;
    float previous_x_ = 0, previous_y_ = 0;
    float x_ = 0, y_ = 0;
    float translation_x_ = 0, translation_y_ = 0;
    int count_ = 0;
    std::array<float, 4> bounds_{};
    bool bounds_empty_ = true;
    bool track_bounds_ = false;
    std::array<Particle, kMaxParticles> particles_{};
};

class ParticleManager {
public:
    static constexpr int kMaxEmitters = 100;

    // An emitter's step period is 1 / rate (0 for rate 0).
    explicit ParticleManager(float rate = 0);
    ~ParticleManager();
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    // A new emitter of the picture and parameters fired at (x, y); null
    // when 100 emitters exist.
    ParticleEmitter* spawn(std::shared_ptr<Velk::MemoryImage> image, const ParticleInfo& info,
                           float x, float y);
    // The common skin's picture ("path") and settings ("psi") of the skin
    // path; null without a picture.
    ParticleEmitter* spawn_from_skin(const std::string& skin_path, float x, float y);
    // At the common skin's "position" of the path.
    ParticleEmitter* spawn_from_skin(const std::string& skin_path);
    void spawn_from_skin_at_points(const std::string& skin_path,
                                   const std::vector<math::Point2<int>>& points);
    // Fixed 0.01 s steps; the time left over waits for the next call (at
    // most 1 s of it). Stopped emitters without particles are deleted.
    void update(float seconds);
    void draw(Velk::Graphics& g);
    void translate(float x, float y);
    bool contains(const ParticleEmitter* emitter) const;
    bool is_alive() const { return count_ > 0; }
    int count() const { return count_; }
    ParticleEmitter* emitter(int index) const { return emitters_[std::size_t(index)].get(); }
    // Deletes the emitter; the last one takes its slot.
    void kill(const ParticleEmitter* emitter);
    void kill_all();

private:
    void remove_at(int index);

    float step_residue_ = 0;
    float rate_ = 0;
    int count_ = 0;
    float translation_x_ = 0, translation_y_ = 0;
    std::array<std::unique_ptr<ParticleEmitter>, kMaxEmitters> emitters_;
};

class StaticParticles : public BasicStatic {
public:
    StaticParticles();
    explicit StaticParticles(Control* parent);
    ~StaticParticles() override;

    // True: the widget never takes part in hit testing.
    void set_mouse_transparent(bool transparent);
    ParticleEmitter* spawn(const std::string& skin_path, const math::Point2<int>& at);
    ParticleEmitter* spawn(const std::string& skin_path, float x, float y);
    ParticleEmitter* spawn(std::shared_ptr<Velk::MemoryImage> image, const ParticleInfo& info,
                           float x, float y);
    // Advances the manager; marks the control dirty while it holds emitters.
    void update(float seconds);
    bool contains(const ParticleEmitter* emitter) const { return manager_.contains(emitter); }
    void kill(const ParticleEmitter* emitter) { manager_.kill(emitter); }
    void kill_all() { manager_.kill_all(); }
    int count() const { return manager_.count(); }
    // Set: each draw advances the particles by the time since the last
    // advance (frames 5 ms or less apart wait, at most 100 ms at once).
    void set_auto_update(bool on) { auto_update_ = on; }
    ParticleManager& manager() { return manager_; }

    // The particles changed only where they were last drawn and where they
    // are now (with auto update, each draw moves them: all of it).
    void add_changed_areas(Velk::DirtyAreas& areas, int x, int y) override;

protected:
    void on_draw(Velk::Graphics& g) override;

private:
    // Where the emitters draw their particles now, one box each (left, top,
    // right, bottom in the control's pixels; left > right when empty).
    std::vector<std::array<float, 4>> drawn_boxes() const;

    ParticleManager manager_;
    bool auto_update_ = false;
    Stopwatch clock_;
    std::vector<std::array<float, 4>> drawn_boxes_;
    bool boxes_valid_ = false;
};

} // namespace tavik::wendle
