/*
 * Simulates particle effects and draws them in a control. A settings record is parsed into a
 * ParticleInfo, from which the manager makes an emitter; each emitter gives birth to, ages and
 * draws its own particles. Time enters through StaticParticles::update, or from the clock in
 * on_draw, and the manager cuts it into fixed steps. The emitter's age_ carries its state: -2 is
 * stopped, -1 is endless, and 0 or more is the running time. A stopped emitter stays until its
 * last particle has died, then the manager frees it. The boxes of the last screen draw let a
 * partial redraw cover both old and new places.
 */
#include "wendle/gui/statics/StaticParticles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "paklib/PakInterface.h"
#include "t/ByteReader.h"
#include "velk/common/Common.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/graphics/Transform.h"
#include "velk/widgets/DirtyAreas.h"
#include "velk/widgets/WidgetContainer.h"
#include "velk/widgets/WidgetFlags.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/utils.h"

namespace tavik::wendle {

namespace {

// Seconds per simulation step. Particle motion depends on the number of steps, so changing this
// changes how fast effects move.
constexpr float kStep = 0.01f;
constexpr float kHalfPi = 1.5707963705f;

// The offset counts bytes, and four bytes must be readable from it.
float le_float(const unsigned char* bytes, std::size_t offset) {
    return std::bit_cast<float>(load_le<uint32_t>(bytes + offset));
}

// A colour channel 0..1 as a byte; outside values (and NaN) are held within
// 0..255 so that no channel spills into its neighbour.
uint32_t channel_byte(float value) {
    const float scaled = value * 255.0f;
    // Written as a negated test so that NaN, for which every comparison is false, also ends here.
    // In range the fraction is cut: 0.5 gives 127.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint32_t(scaled);
}

} // namespace

ParticleInfo parse_particle_settings(const unsigned char* data, std::size_t size, bool scaled) {
    // Input shorter than the record leaves the rest zero, so the fixed offsets below can be read
    // without checking the size; longer input is cut.
    unsigned char b[kParticleSettingsSize] = {};
    std::copy_n(data, std::min(size, kParticleSettingsSize), b);
    ParticleInfo info;
    info.emission = int32_t(load_le<uint32_t>(b + 4));
    info.lifetime = le_float(b, 8);
    info.life_min = le_float(b, 12);
    info.life_max = le_float(b, 16);
    info.direction = le_float(b, 20);
    info.spread = le_float(b, 24);
    info.relative = b[28] != 0;
    // The order of these pointers is the order of the fields in the record, eight floats from byte
    // 32 to byte 63. Reordering them would load values into the wrong fields.
    float* ranges[] = {&info.speed_min,      &info.speed_max,     &info.gravity_min,
                       &info.gravity_max,    &info.radial_min,    &info.radial_max,
                       &info.tangential_min, &info.tangential_max};
    std::size_t offset = 32;
    for (float* field : ranges) {
        *field = le_float(b, offset);
        // Only these eight ranges are divided: a stored 250 becomes 2.5, while sizes, spins, lives
        // and colours are taken as they are.
        if (scaled)
            *field /= 100.0f;
        offset += 4;
    }
    info.size_start = le_float(b, 64);
    info.size_end = le_float(b, 68);
    info.size_var = le_float(b, 72);
    info.spin_start = le_float(b, 76);
    info.spin_end = le_float(b, 80);
    info.spin_var = le_float(b, 84);
    // Start colours lie at bytes 88 to 103 and end colours at 104 to 119, four channels each, with
    // index 3 used as alpha.
    for (std::size_t i = 0; i < 4; ++i) {
        info.color_start[i] = le_float(b, 88 + 4 * i);
        info.color_end[i] = le_float(b, 104 + 4 * i);
    }
    info.color_var = le_float(b, 120);
    info.alpha_var = le_float(b, 124);
    return info;
}

ParticleInfo read_particle_settings(const std::string& file, bool scaled) {
    // When the file cannot be opened, size stays 0 and the parser returns settings that are all
    // zero; with an emission of 0, no particles are born.
    unsigned char bytes[kParticleSettingsSize] = {};
    std::size_t size = 0;
    if (paklib::PakFileHandle* f = paklib::pak_fopen(file.c_str(), "rb")) {
        size = paklib::pak_fread(bytes, 1, sizeof bytes, f);
        paklib::pak_fclose(f);
    }
    return parse_particle_settings(bytes, size, scaled);
}

// ---- emitter

ParticleEmitter::ParticleEmitter(const ParticleInfo& info, float rate)
    : info_(info), step_period_(rate > 0 ? 1.0f / rate : 0.0f) {}

void ParticleEmitter::fire() {
    // A lifetime of -1 becomes an age of -1, which step() does not advance, so such an emitter
    // runs until it is stopped or killed.
    age_ = info_.lifetime == -1.0f ? -1.0f : 0.0f;
    period_residue_ = 0;
}

void ParticleEmitter::fire_at(float x, float y) {
    age_ = -2.0f;
    // Both points are set alike so that the first births do not spread along a line from an
    // earlier place.
    previous_x_ = x_ = x;
    previous_y_ = y_ = y;
    fire();
}

void ParticleEmitter::stop(bool kill) {
    // Without kill, births end but living particles play out their lives.
    age_ = -2.0f;
    if (kill) {
        count_ = 0;
        bounds_empty_ = true;
    }
}

void ParticleEmitter::move_to(float x, float y, bool move_particles) {
    // Shifting the particles and both emitter points by the same distance moves the whole effect
    // rigidly and leaves no trail.
    if (move_particles) {
        const float dx = x - x_;
        const float dy = y - y_;
        for (int i = 0; i < count_; ++i) {
            particles_[std::size_t(i)].x += dx;
            particles_[std::size_t(i)].y += dy;
        }
        previous_x_ += dx;
        previous_y_ += dy;
        x_ += dx;
        y_ += dy;
        return;
    }
    // A stopped emitter has no births to spread, so it simply jumps. A running one keeps its old
    // point in previous_x_ and previous_y_, and the next step scatters its births between the two.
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

void ParticleEmitter::set_translation(float x, float y) {
    translation_x_ = x;
    translation_y_ = y;
}

void ParticleEmitter::update(float seconds) {
    // A period of 0 means no rate of its own: each call is one step of the given length.
    if (step_period_ == 0) {
        step(seconds);
        return;
    }
    period_residue_ += seconds;
    if (period_residue_ >= step_period_) {
        // At most one step runs per call, and further whole periods are dropped by fmod. With a
        // period of 0.02 and 0.05 gathered, one step of 0.02 runs and about 0.01 remains.
        step(step_period_);
        period_residue_ = std::fmod(period_residue_, step_period_);
    }
}

void ParticleEmitter::extend_bounds(float x, float y) {
    // The first point replaces the box, so stale edges from an earlier step cannot leak in.
    if (bounds_empty_) {
        bounds_ = {x, y, x, y};
        bounds_empty_ = false;
        return;
    }
    bounds_[0] = std::min(bounds_[0], x);
    bounds_[1] = std::min(bounds_[1], y);
    bounds_[2] = std::max(bounds_[2], x);
    bounds_[3] = std::max(bounds_[3], y);
}

void ParticleEmitter::step(float dt) {
    // Negative ages are states and must not be advanced. A lifetime reached here turns off births
    // in this same step, since the emission part below tests for -2.
    if (age_ >= 0) {
        age_ += dt;
        if (age_ >= info_.lifetime)
            age_ = -2.0f;
    }
    // The bounds are rebuilt in every step, from the survivors first and then the newborn.
    if (track_bounds_)
        bounds_empty_ = true;

    // A dead particle is overwritten by the last one and i stays put, so the moved particle is
    // still handled in this step. Living particles thus fill 0 to count_ - 1, in no lasting order.
    for (int i = 0; i < count_;) {
        Particle& p = particles_[std::size_t(i)];
        p.age += dt;
        // A life that is not a number ends at once.
        if (!(p.age < p.terminal_age)) {
            --count_;
            p = particles_[std::size_t(count_)];
            continue;
        }
        // The unit vector from the emitter to the particle splits the pull: radial acts along it
        // and tangential at a right angle. For a particle straight to the right (nx 1, ny 0),
        // radial changes velocity_x and tangential changes velocity_y.
        const float dx = p.x - x_;
        const float dy = p.y - y_;
        const float inv = inverse_sqrt(dx * dx + dy * dy);
        const float nx = dx * inv;
        const float ny = dy * inv;
        p.velocity_x += dt * (p.radial * nx - p.tangential * ny);
        p.velocity_y += dt * (p.radial * ny + p.tangential * nx);
        p.velocity_y += p.gravity * dt;
        // Velocity is added whole, not multiplied by dt, so a speed is a distance per step.
        // Accelerations, spin, size and colour do scale with dt.
        p.x += p.velocity_x;
        p.y += p.velocity_y;
        p.spin += p.spin_delta * dt;
        p.size += p.size_delta * dt;
        for (std::size_t c = 0; c < 4; ++c)
            p.color[c] += p.color_delta[c] * dt;
        if (track_bounds_)
            extend_bounds(p.x, p.y);
        ++i;
    }

    if (age_ != -2.0f) {
        // The fraction carries over so that low rates still emit. At 30 per second and steps of
        // 0.01, n goes 0.3, 0.6, 0.9, 1.2: the fourth step gives one birth and keeps 0.2.
        float n = dt * float(info_.emission) + emission_residue_;
        // A value that is not finite would otherwise stay in the residue and spoil every later
        // step.
        if (!std::isfinite(n))
            n = 0;
        const float whole = std::trunc(n);
        emission_residue_ = n - whole;
        // The limit is applied before the conversion, because turning a float too large for int
        // into one is undefined. Negative counts become 0.
        const int births = whole >= float(kMaxParticles) ? kMaxParticles
                           : whole > 0                   ? int(whole)
                                                         : 0;
        const ParticleInfo& in = info_;
        // Births that find the pool full are dropped, not saved for later.
        for (int k = 0; k < births && count_ < kMaxParticles; ++k) {
            Particle& p = particles_[std::size_t(count_)];
            p.age = 0;
            p.terminal_age = random_float(in.life_min, in.life_max);
            // Picks a random point on the way travelled since the last step, so a fast emitter
            // leaves an even trail instead of clumps.
            const float t = random_float(0, 1);
            p.x = previous_x_ + (x_ - previous_x_) * t;
            p.y = previous_y_ + (y_ - previous_y_) * t;
            p.x += random_float(-2, 2);
            p.y += random_float(-2, 2);
            // Subtracting a quarter turn makes direction 0 point towards negative y. The spread is
            // centred on the direction: a spread of 1 gives -0.5 to +0.5 around it.
            float angle = in.direction - kHalfPi + random_float(0, in.spread) - in.spread * 0.5f;
            // Adds the angle back towards the previous point; the quarter turn cancels the one
            // above, so direction 0 then trails straight behind a moving emitter.
            if (in.relative)
                angle += std::atan2(previous_y_ - y_, previous_x_ - x_) + kHalfPi;
            const float speed = random_float(in.speed_min, in.speed_max);
            p.velocity_x = std::cos(angle) * speed;
            p.velocity_y = std::sin(angle) * speed;
            p.gravity = random_float(in.gravity_min, in.gravity_max);
            p.radial = random_float(in.radial_min, in.radial_max);
            p.tangential = random_float(in.tangential_min, in.tangential_max);
            // The variation sets how far from start towards end the first value may lie. Start 1,
            // end 3 and variation 0.5 give 1 to 2; variation 0 gives exactly 1. Spin and colour
            // work the same way.
            p.size = random_float(in.size_start,
                                  in.size_start + (in.size_end - in.size_start) * in.size_var);
            // A rate per second that brings the size to size_end at the terminal age. A life of 0
            // makes the rate non-finite, but the age test in the next step removes the particle
            // before the rate is used.
            p.size_delta = (in.size_end - p.size) / p.terminal_age;
            p.spin = random_float(in.spin_start,
                                  in.spin_start + (in.spin_end - in.spin_start) * in.spin_var);
            p.spin_delta = (in.spin_end - p.spin) / p.terminal_age;
            for (std::size_t c = 0; c < 3; ++c)
                p.color[c] = random_float(in.color_start[c],
                                          in.color_start[c] +
                                              (in.color_end[c] - in.color_start[c]) * in.color_var);
            p.color[3] = random_float(in.color_start[3],
                                      in.color_start[3] +
                                          (in.color_end[3] - in.color_start[3]) * in.alpha_var);
            for (std::size_t c = 0; c < 4; ++c)
                p.color_delta[c] = (in.color_end[c] - p.color[c]) / p.terminal_age;
            if (track_bounds_)
                extend_bounds(p.x, p.y);
            ++count_;
        }
    }
    // Closes the trail, so an emitter that is not moved again gives birth at one point, apart from
    // the small scatter.
    previous_x_ = x_;
    previous_y_ = y_;
}

void ParticleEmitter::draw(Velk::Graphics& g) {
    // Only modes 0 and 1 are swapped to suit the emitter; another mode set by the caller stays in
    // force. The caller's mode is put back at the end.
    const int blend = g.GetBlendMode();
    if (additive_ && blend == 0)
        g.SetBlendMode(1);
    else if (!additive_ && blend == 1)
        g.SetBlendMode(0);
    g.SetTintImages(true);
    const Velk::Color old_color = g.GetColor();
    Velk::MemoryImage* image = info_.image.get();
    for (int i = 0; image && i < count_; ++i) {
        const Particle& p = particles_[std::size_t(i)];
        const float x = translation_x_ + p.x;
        const float y = translation_y_ + p.y;
        // Spin works as a turning rate counted from birth: a steady spin of 2 at age 0.5 gives an
        // angle of 1.
        const float angle = p.spin * p.age;
        // A particle whose numbers ran out of range has no place to be drawn.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle) ||
            !std::isfinite(p.size))
            continue;
        // Packs alpha, then channels 0, 1 and 2, from the top byte down. Colour {1, 0.5, 0} with
        // alpha 1 becomes 0xFFFF7F00.
        const uint32_t argb = channel_byte(p.color[3]) << 24 | channel_byte(p.color[0]) << 16 |
                              channel_byte(p.color[1]) << 8 | channel_byte(p.color[2]);
        g.SetColor(Velk::Color(argb));
        Velk::Transform t;
        t.Reset();
        t.Rotate(angle);
        t.Scale(p.size, p.size);
        g.DrawImageTransformedF(image, t, x, y);
    }
    g.SetColor(old_color);
    g.SetTintImages(false);
    g.SetBlendMode(blend);
}

void ParticleEmitter::add_drawn_box(std::array<float, 4>& box) const {
    const Velk::MemoryImage* image = info_.image.get();
    if (!image)
        return;
    // Half the diagonal reaches the corners at whatever angle the picture is turned. A 30 by 40
    // image gives 25, so a particle of size 2 reaches 50 from its centre.
    const float diagonal = std::hypot(float(image->GetWidth()), float(image->GetHeight())) / 2;
    for (int i = 0; i < count_; ++i) {
        const Particle& p = particles_[std::size_t(i)];
        const float x = translation_x_ + p.x;
        const float y = translation_y_ + p.y;
        // What draw leaves out.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(p.spin * p.age) ||
            !std::isfinite(p.size))
            continue;
        const float reach = std::abs(p.size) * diagonal;
        // The box is only widened, so the caller must start it inverted or with an area to keep.
        // With nothing to draw it comes back unchanged.
        box[0] = std::min(box[0], x - reach);
        box[1] = std::min(box[1], y - reach);
        box[2] = std::max(box[2], x + reach);
        box[3] = std::max(box[3], y + reach);
    }
}

// ---- manager

ParticleManager::ParticleManager(float rate) : rate_(rate) {}

ParticleManager::~ParticleManager() = default;

ParticleEmitter* ParticleManager::spawn(std::shared_ptr<Velk::MemoryImage> image,
                                        const ParticleInfo& info, float x, float y) {
    // A full manager refuses new effects, so callers have to expect null.
    if (count_ >= kMaxEmitters)
        return nullptr;
    // Parameters that bring a picture of their own draw normally; those
    // given the picture separately (all of the program's) draw additively.
    const bool additive = !info.image;
    auto emitter = std::make_unique<ParticleEmitter>(info, rate_);
    // The separate picture replaces the one in the settings, which is why the additive choice is
    // made before this line.
    emitter->info().image = std::move(image);
    emitter->set_additive(additive);
    emitter->fire_at(x, y);
    emitter->set_translation(translation_x_, translation_y_);
    emitters_[std::size_t(count_)] = std::move(emitter);
    // The manager keeps ownership. The pointer is good until the emitter is removed, which
    // update() does by itself once the effect has ended.
    return emitters_[std::size_t(count_++)].get();
}

ParticleEmitter* ParticleManager::spawn_from_skin(const std::string& skin_path, float x, float y) {
    Skin* common = common_skin();
    if (!common)
        return nullptr;
    // The same path names both the picture and its settings. A missing image, or one that is not a
    // memory image, spawns nothing.
    auto image = std::dynamic_pointer_cast<Velk::MemoryImage>(common->image_at(skin_path));
    if (!image)
        return nullptr;
    return spawn(std::move(image), common->particles(skin_path), x, y);
}

ParticleEmitter* ParticleManager::spawn_from_skin(const std::string& skin_path) {
    Skin* common = common_skin();
    if (!common)
        return nullptr;
    const math::Point2<int> at = common->position(skin_path);
    return spawn_from_skin(skin_path, float(at.x), float(at.y));
}

void ParticleManager::spawn_from_skin_at_points(const std::string& skin_path,
                                                const std::vector<math::Point2<int>>& points) {
    // Points past the emitter limit are skipped without notice.
    for (const math::Point2<int>& p : points)
        spawn_from_skin(skin_path, float(p.x), float(p.y));
}

void ParticleManager::update(float seconds) {
    // A time that is negative or not a number would hold the steps back
    // for good.
    if (!(seconds >= 0))
        return;
    // The backlog is held to one second, so a long pause costs about 100 steps at most. Time below
    // one step is kept: 0.025 s runs two steps and leaves about 0.005.
    step_residue_ = std::min(step_residue_ + seconds, 1.0f);
    if (step_residue_ < kStep)
        return;
    while (step_residue_ >= kStep) {
        step_residue_ -= kStep;
        for (int i = 0; i < count_;) {
            ParticleEmitter& e = *emitters_[std::size_t(i)];
            e.update(kStep);
            // Both conditions are needed: a stopped emitter may still have living particles, and a
            // running one may be empty between births. After a removal the index stays, since
            // another emitter may have moved into it.
            if (e.age() == -2.0f && e.particle_count() == 0)
                remove_at(i);
            else
                ++i;
        }
    }
}

void ParticleManager::draw(Velk::Graphics& g) {
    for (int i = 0; i < count_; ++i)
        emitters_[std::size_t(i)]->draw(g);
}

void ParticleManager::translate(float x, float y) {
    // Stored as well as passed on, so emitters spawned later start with the same offset.
    translation_x_ = x;
    translation_y_ = y;
    for (int i = 0; i < count_; ++i)
        emitters_[std::size_t(i)]->set_translation(x, y);
}

// Compares addresses without reading through the given pointer.
bool ParticleManager::contains(const ParticleEmitter* emitter) const {
    for (int i = 0; i < count_; ++i)
        if (emitters_[std::size_t(i)].get() == emitter)
            return true;
    return false;
}

void ParticleManager::remove_at(int index) {
    --count_;
    // The last emitter fills the gap, which keeps the used slots together but changes the drawing
    // order. The emitter objects stay where they are, so pointers to the others remain good. When
    // index is the last slot, the reset below frees it.
    emitters_[std::size_t(index)] = std::move(emitters_[std::size_t(count_)]);
    emitters_[std::size_t(count_)].reset();
}

// Frees the emitter with its particles at once, unlike stop(false). A pointer that is not found
// changes nothing.
void ParticleManager::kill(const ParticleEmitter* emitter) {
    for (int i = 0; i < count_; ++i)
        if (emitters_[std::size_t(i)].get() == emitter) {
            remove_at(i);
            return;
        }
}

void ParticleManager::kill_all() {
    for (auto& e : emitters_)
        e.reset();
    count_ = 0;
}

// ---- the static

StaticParticles::StaticParticles() {
    set_mouse_transparent(true);
}

StaticParticles::StaticParticles(Control* parent)
    : BasicStatic(parent, "", "lang_property_manager_id") {
    set_mouse_transparent(true);
}

StaticParticles::~StaticParticles() = default;

void StaticParticles::set_mouse_transparent(bool transparent) {
    widget()->flagsMod = transparent ? Velk::FlagChange(0, Velk::WidgetFlag::AllowMouse)
                                     : Velk::FlagChange(Velk::WidgetFlag::AllowMouse, 0);
}

ParticleEmitter* StaticParticles::spawn(const std::string& skin_path, const math::Point2<int>& at) {
    return spawn(skin_path, float(at.x), float(at.y));
}

ParticleEmitter* StaticParticles::spawn(const std::string& skin_path, float x, float y) {
    return manager_.spawn_from_skin(skin_path, x, y);
}

ParticleEmitter* StaticParticles::spawn(std::shared_ptr<Velk::MemoryImage> image,
                                        const ParticleInfo& info, float x, float y) {
    return manager_.spawn(std::move(image), info, x, y);
}

void StaticParticles::update(float seconds) {
    // The count is read before the update too, so the frame in which the last emitter goes is
    // still marked dirty and its final picture gets erased.
    const bool had = manager_.count() > 0;
    manager_.update(seconds);
    if (had || manager_.count() > 0)
        mark_dirty();
}

void StaticParticles::on_draw(Velk::Graphics& g) {
    if (auto_update_) {
        const uint64_t elapsed = clock_.elapsed_ms();
        // Shorter gaps leave the clock running, so no time is lost: of two draws 4 ms apart, the
        // second sees 8 ms and updates.
        if (elapsed > 5) {
            // After a pause the effect goes on from where it was instead of leaping: 2000 ms count
            // as 0.1 s.
            const uint64_t ms = std::min<uint64_t>(elapsed, 100);
            update(float(double(ms) / 1000.0));
            clock_.restart();
        }
    }
    manager_.draw(g);
    // Where the screen now shows them, for the next partial frame.
    if (Velk::WidgetManager* m = widget()->GetManager(); m && m->DrawingScreen()) {
        // Recorded only for draws to the screen, since a draw to another target says nothing about
        // what the screen shows.
        drawn_boxes_ = drawn_boxes();
        boxes_valid_ = true;
    }
}

std::vector<std::array<float, 4>> StaticParticles::drawn_boxes() const {
    std::vector<std::array<float, 4>> boxes;
    const float far = std::numeric_limits<float>::max();
    for (int i = 0; i < manager_.count(); ++i) {
        // Starts inverted, so the first drawn particle sets all four edges, and an emitter with
        // none leaves a box that add_changed_areas skips.
        std::array<float, 4> box{far, far, -far, -far};
        manager_.emitter(i)->add_drawn_box(box);
        boxes.push_back(box);
    }
    return boxes;
}

void StaticParticles::add_changed_areas(Velk::DirtyAreas& areas, int x, int y) {
    // With auto update the particles move during the draw itself, so their new places are not
    // known yet. Before the first screen draw there are no old places either. Both cases use the
    // base class's areas.
    if (auto_update_ || !boxes_valid_) {
        BasicStatic::add_changed_areas(areas, x, y);
        return;
    }
    // Two pixels of margin take the filtered edges.
    const auto add = [&](const std::array<float, 4>& b) {
        if (!(b[0] <= b[2] && b[1] <= b[3]))
            return;
        const float limit = 1e6f;
        // Converting a huge float to int is undefined, so boxes beyond a million, infinite ones
        // included, fall back to the base class.
        if (!(b[0] > -limit && b[1] > -limit && b[2] < limit && b[3] < limit)) {
            BasicStatic::add_changed_areas(areas, x, y);
            return;
        }
        // Rounds outwards, then adds the margin: edges 10.3 and 20.6 become 8 and 23, a width of
        // 15.
        const int left = int(std::floor(b[0])) - 2, top = int(std::floor(b[1])) - 2;
        const int right = int(std::ceil(b[2])) + 2, bottom = int(std::ceil(b[3])) + 2;
        areas.Add(Velk::Rect(x + left, y + top, right - left, bottom - top));
    };
    // The old boxes are needed to erase what the screen shows, the new ones to draw the particles
    // where they are now.
    for (const auto& b : drawn_boxes_)
        add(b);
    for (const auto& b : drawn_boxes())
        add(b);
}

} // namespace tavik::wendle
