// Particle effects: emitters of small pictures configured by a particle
// description, and the static that owns them. So far an emitter keeps its
// description, its position and its age and draws its picture once at its
// position while it is active; the birth, motion, growth, spin and fading of
// single particles, the description files and the static's place among the
// controls come with the controls.
#pragma once
#include <array>
#include <list>
#include <memory>
#include <string>

#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
class MemoryImage;
} // namespace Velk

namespace tavik::wendle {

// The parameters of an emitter.
struct ParticleInfo {
    std::shared_ptr<Velk::MemoryImage> image;
    int emission = 0;
    float lifetime = -1.0f; // -1 emits for ever
    float life_min = 0;
    float life_max = 0;
    float direction = 0;
    float spread = 0;
    bool relative = false;
    float speed_min = 0;
    float speed_max = 0;
    float gravity_min = 0;
    float gravity_max = 0;
    float radial_min = 0;
    float radial_max = 0;
    float tangential_min = 0;
    float tangential_max = 0;
    float size_start = 1.0f;
    float size_end = 1.0f;
    float size_var = 0;
    float spin_start = 0;
    float spin_end = 0;
    float spin_var = 0;
    std::array<float, 4> color_start{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> color_end{1.0f, 1.0f, 1.0f, 1.0f};
    float color_var = 0;
    float alpha_var = 0;
};

// The settings of a particle settings file. The files are not read yet:
// every file answers all-zero settings without an image.
ParticleInfo read_particle_settings(const std::string& file);

class ParticleEmitter {
public:
    // Stopped (age -2) at (0, 0).
    explicit ParticleEmitter(const ParticleInfo& info, float rate = 0);

    // Running: age -1 for an endless emitter, else 0.
    void fire();
    // Stopped, placed at (x, y), then fired.
    void fire_at(float x, float y);
    // age -2.
    void stop(bool kill);
    // With move_particles the whole effect moves by the offset; without, a
    // stopped emitter jumps there and a running one remembers where it was.
    void move_to(float x, float y, bool move_particles);
    bool is_active() const;
    // Ages a finite emitter; it stops once its lifetime has passed.
    void update(float seconds);
    // The picture centred on the position while active.
    void draw(Velk::Graphics* graphics);

    // The description, which the owner may change while the emitter runs.
    ParticleInfo& info() { return info_; }
    const ParticleInfo& info() const { return info_; }
    math::Point2<float> position() const { return {x_, y_}; }
    math::Point2<float> previous_position() const { return {previous_x_, previous_y_}; }
    float age() const { return age_; }

private:
    ParticleInfo info_;
    float step_period_ = 0;
    float age_ = -2.0f;
    float previous_x_ = 0;
    float previous_y_ = 0;
    float x_ = 0;
    float y_ = 0;
};

class StaticParticles {
public:
    StaticParticles();
    ~StaticParticles();
    StaticParticles(const StaticParticles&) = delete;
    StaticParticles& operator=(const StaticParticles&) = delete;

    // A new emitter from the particle settings the skin names at the path
    // (its "psi"), fired at (x, y); null when the skin names none.
    ParticleEmitter* spawn(const std::string& skin_path, float x, float y);
    // A new emitter with that picture and description, fired at (x, y).
    ParticleEmitter* spawn(std::shared_ptr<Velk::MemoryImage> image, const ParticleInfo& info,
                           float x, float y);
    // Advances every emitter.
    void update(float seconds);
    void draw(Velk::Graphics* graphics);
    bool contains(const ParticleEmitter* emitter) const;
    // Deletes one emitter (nothing for one it does not hold).
    void kill(const ParticleEmitter* emitter);
    void kill_all() { emitters_.clear(); }
    int count() const { return static_cast<int>(emitters_.size()); }

private:
    std::list<std::unique_ptr<ParticleEmitter>> emitters_;
};

} // namespace tavik::wendle
