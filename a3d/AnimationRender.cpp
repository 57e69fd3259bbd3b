/*
 * Plays one animation scene: it keeps the clock, sounds and placement of a single drawing, while
 * the scene itself may be shared with others. update() moves the clock forward and starts or stops
 * the sounds whose times it passes, whereas set_time() jumps and rebuilds the set of sounds for
 * the new time. Both record what they start in playing_, which stop_sounds() empties. Drawing and
 * chunk_looks() hand the scene the current time, colour and a matrix built from this object and
 * its chain of parents.
 */
#include "a3d/AnimationRender.h"

#include <cmath>

#include "platform/system/random.h"
#include "t/Profiler.h"
#include "velk/common/Common.h"

namespace tavik::wendle::a3d {

namespace {

constexpr double kFade = 0.008;

struct Window {
    float lo, hi;
    // Half open, so that consecutive steps neither miss nor repeat a moment: a sound at 2.0 is
    // outside 1.9 to 2.0 and inside 2.0 to 2.1.
    bool holds(float t) const { return t >= lo && t < hi; }
};

} // namespace

AnimationRender::~AnimationRender() {
    // A positive speed lets the sounds fade out after this object is gone instead of cutting them
    // off.
    stop_sounds(kFade);
    texture_substitutions.clear();
    animation_.reset();
}

void AnimationRender::set_animation(const std::shared_ptr<Animation>& animation) {
    // Only the scene is exchanged; the clock and the sounds already playing carry on.
    animation_ = animation;
}

uint32_t AnimationRender::color() const {
    // Each component keeps its low eight bits, without clamping: 256 becomes 0. Alpha 255, red
    // 255, green 128 and blue 0 give 0xFFFF8000.
    return (uint32_t(color_.a & 0xFF) << 24) | (uint32_t(color_.r & 0xFF) << 16) |
           (uint32_t(color_.g & 0xFF) << 8) | uint32_t(color_.b & 0xFF);
}

void AnimationRender::start(const std::shared_ptr<Animation::SoundInfo>& info, std::size_t candidate,
                            bool fade) {
    // The caller guarantees that the candidate is a valid index. The play id is recorded because
    // later stops and fades work through it.
    const int32_t id = sound::play(info->sounds[candidate].id, info->loop);
    if (fade)
        sound::fade_in(id, kFade);
    playing_.push_back({info, id});
}

void AnimationRender::update(float dt) {
    ProfileScope scope("AnimationRender::update()");
    const float old = time_;
    time_ = old + dt;
    if (!animation_)
        return;
    Window w1{old, time_}, w2 = w1;
    if (animation_->sounds_loop()) {
        const float length = animation_->play_time();
        // Past the end, the step is mapped into the scene's length by two windows, one from each
        // end of the step. With length 10, a step from 9.9 to 10.1 gives 9.9 to 10.1 and -0.1 to
        // 0.1, so sounds at 9.95 and at 0 both start.
        if (length < time_ && length > 0) {
            const float a = std::fmod(old, length);
            const float b = std::fmod(time_, length);
            w1 = {a, a + dt};
            w2 = {b - dt, b};
        }
    }
    for (const auto& info : animation_->sound_infos()) {
        if (!info || !(w1.holds(info->start) || w2.holds(info->start)))
            continue;
        bool playing = false;
        for (const PlayingSound& p : playing_) {
            const auto other = p.info.lock();
            // A looping sound is still running when its start comes round again, so starting it
            // once more would layer copies. Sounds that do not loop may overlap themselves.
            if (other && other->name == info->name && other->start == info->start && other->loop) {
                playing = true;
                break;
            }
        }
        if (playing || info->sounds.empty())
            continue;
        const std::size_t n = info->sounds.size();
        start(info, static_cast<std::size_t>(Velk::Rand()) % n, info->fade_in);
    }
    for (const PlayingSound& p : playing_) {
        const auto info = p.info.lock();
        if (info && info->stop != 0 && (w1.holds(info->stop) || w2.holds(info->stop)))
            sound::stop(p.play_id);
    }
}

void AnimationRender::set_time(float t) {
    time_ = t;
    stop_sounds(0);
    if (!animation_ || !sounds_enabled)
        return;
    for (const auto& info : animation_->sound_infos()) {
        // A sound starting exactly at t is left out here, because the next update() window begins
        // at t and includes it.
        if (!info || info->sounds.empty() || !(info->start < t))
            continue;
        const std::size_t candidate = static_cast<std::size_t>(platform::rand()) % info->sounds.size();
        // The candidate is picked first, since variants can differ in length. A sound of length 3
        // starting at 2 resumes at position 2 for t = 4, and is skipped for t = 5 unless it loops.
        if (!(t < info->start + sound::length(info->sounds[candidate].id)) && !info->loop)
            continue;
        const int32_t id = sound::play(info->sounds[candidate].id, info->loop);
        sound::set_position(id, static_cast<double>(t) - static_cast<double>(info->start));
        sound::fade_in(id, kFade);
        playing_.push_back({info, id});
    }
}

void AnimationRender::stop_sounds(double fade_speed) {
    for (const PlayingSound& p : playing_) {
        if (fade_speed > 0)
            sound::fade_out(p.play_id, fade_speed);
        else
            sound::stop(p.play_id);
    }
    // Sounds still fading out are forgotten here too, so later calls no longer reach them.
    playing_.clear();
}

g::Matrix4x4 AnimationRender::get_transformation() const {
    ProfileScope scope("AnimationRender::get_transformation");
    g::Matrix4x4 m;
    // The order of these steps matters: scaling comes first, so the rotation centre and the
    // position are in units after scaling. Mirroring negates x only.
    m.scale(mirrored ? -scale : scale, scale, scale);
    if (rotation != 0) {
        m.translate(-rotation_centre[0], -rotation_centre[1], 0);
        m.rotate(g::Matrix4x4::axis_angle({0, 0, 1}, rotation));
        m.translate(rotation_centre[0], rotation_centre[1], 0);
    }
    m.translate(position[0], position[1], 0);
    std::string name = attach_name;
    // Each link's attach name is looked up in the animation of the parent above it, at that
    // parent's own time. A parent's rotation and mirroring do not enter. The chain must end in
    // null, as a cycle would never finish.
    for (const AnimationRender* p = parent; p; p = p->parent) {
        // A parent without an animation adds only its scale and position.
        if (p->animation_)
            m *= p->animation_->get_named_transformation(name, p->time_);
        m.scale(p->scale, p->scale, p->scale);
        m.translate(p->position[0], p->position[1], 0);
        name = p->attach_name;
    }
    return m;
}

void AnimationRender::draw(Velk::Graphics& g) {
    if (!animation_)
        return;
    // Applied before every draw because the scene can be shared, and another holder may have set
    // different pictures since the last one.
    for (const auto& [name, image] : texture_substitutions)
        animation_->set_texture(name, image);
    animation_->render(g, get_transformation(), time_, color_, blend_override, blend_filter);
}

bool AnimationRender::chunk_looks(std::vector<ChunkLook>& out, uint64_t& scene) {
    if (!animation_)
        return false;
    // The same substitutions and arguments as in draw(), so that the answer describes what draw()
    // would show.
    for (const auto& [name, image] : texture_substitutions)
        animation_->set_texture(name, image);
    return animation_->chunk_looks(get_transformation(), time_, color_, blend_override, blend_filter, out, scene);
}

uint32_t AnimationRender::get_pixel(int x, int y) const {
    // The point is in the scene's own coordinates, without position, scale or rotation; only
    // mirroring is undone, so x = 30 reads the colour at -30.
    return color_at(mirrored ? -x : x, y);
}

uint32_t AnimationRender::color_at(int x, int y) const {
    if (!animation_)
        return 0;
    return animation_->get_pixel(static_cast<float>(x), static_cast<float>(y), time_, true, 1.0f);
}

} // namespace tavik::wendle::a3d
