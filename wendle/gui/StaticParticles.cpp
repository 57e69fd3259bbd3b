/*
 * Owns a list of emitters and updates and draws them together; an emitter's age doubles as its
 * state. An age of -2 means stopped, -1 running without end, and 0 or more the time a finite
 * emitter has run. The spawn functions return a plain pointer that stays good until that emitter
 * is killed or the owner is destroyed. An emitter whose time has run out stays in the list, and in
 * count(), until it is killed.
 */
#include "wendle/gui/StaticParticles.h"

#include "velk/Graphics.h"
#include "velk/MemoryImage.h"
#include "wendle/gui/Skin.h"

namespace tavik::wendle {

ParticleEmitter::ParticleEmitter(const ParticleInfo& info, float rate)
    : info_(info), step_period_(rate > 0 ? 1.0f / rate : 0.0f) {}

void ParticleEmitter::fire() {
    age_ = info_.lifetime == -1.0f ? -1.0f : 0.0f;
}

void ParticleEmitter::fire_at(float x, float y) {
    age_ = -2.0f;
    previous_x_ = x_ = x;
    previous_y_ = y_ = y;
    fire();
}

void ParticleEmitter::stop(bool) {
    age_ = -2.0f;
}

void ParticleEmitter::move_to(float x, float y, bool move_particles) {
    if (move_particles) {
        // The previous point must shift before x_ and y_ change, since the offset comes from them:
        // with previous 10 and current 12, a move to 20 gives previous 18.
        previous_x_ += x - x_;
        previous_y_ += y - y_;
        x_ = x;
        y_ = y;
        return;
    }
    if (age_ == -2.0f) {
        previous_x_ = x_ = x;
        previous_y_ = y_ = y;
        return;
    }
    previous_x_ = x_;
    previous_y_ = y_;
    x_ = x;
    y_ = y;
}

bool ParticleEmitter::is_active() const {
    return info_.lifetime == -1.0f || age_ != -2.0f;
}

void ParticleEmitter::update(float seconds) {
    if (age_ < 0.0f)
        return;
    age_ += seconds;
    // The comparison is strict: with a lifetime of 1 and steps of 0.5, the emitter still runs at
    // age 1 and stops on the third step.
    if (age_ > info_.lifetime)
        age_ = -2.0f;
}

void ParticleEmitter::draw(Velk::Graphics* graphics) {
    if (!graphics || !info_.image || !is_active())
        return;
    // Half the size is cut to whole pixels: a picture 5 wide at x 10 is drawn from x 8.
    graphics->DrawImageF(info_.image.get(), x_ - static_cast<float>(info_.image->GetWidth() / 2),
                         y_ - static_cast<float>(info_.image->GetHeight() / 2));
}

ParticleInfo read_particle_settings(const std::string&) {
    ParticleInfo zero;
    zero.lifetime = 0;
    zero.size_start = zero.size_end = 0;
    zero.color_start = zero.color_end = {0, 0, 0, 0};
    return zero;
}

StaticParticles::StaticParticles() = default;
StaticParticles::~StaticParticles() = default;

ParticleEmitter* StaticParticles::spawn(const std::string& skin_path, float x, float y) {
    Skin* s = skin();
    if (!s || !s->value_exist(skin_path, "psi"))
        return nullptr;
    const ParticleInfo info = s->particles(skin_path);
    return spawn(info.image, info, x, y);
}

ParticleEmitter* StaticParticles::spawn(std::shared_ptr<Velk::MemoryImage> image,
                                        const ParticleInfo& info, float x, float y) {
    auto emitter = std::make_unique<ParticleEmitter>(info);
    // The picture passed in replaces whatever the copied description held.
    emitter->info().image = std::move(image);
    emitter->fire_at(x, y);
    emitters_.push_back(std::move(emitter));
    return emitters_.back().get();
}

void StaticParticles::update(float seconds) {
    for (const auto& emitter : emitters_)
        emitter->update(seconds);
}

void StaticParticles::draw(Velk::Graphics* graphics) {
    for (const auto& emitter : emitters_)
        emitter->draw(graphics);
}

bool StaticParticles::contains(const ParticleEmitter* emitter) const {
    for (const auto& e : emitters_)
        if (e.get() == emitter)
            return true;
    return false;
}

void StaticParticles::kill(const ParticleEmitter* emitter) {
    emitters_.remove_if([&](const auto& e) { return e.get() == emitter; });
}

} // namespace tavik::wendle
