// Controllers of how a scene object looks: which frame of a texture map is
// shown, how its texture coordinates move, turn and scale, and how opaque
// the object is.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "g/animation/Controller.h"
#include "g/animation/Interpolator.h"
#include "g/Matrix4x4.h"

namespace tavik::wendle::a3d {

// The choice of a frame over time.
class TextureAnimation : public io::Object {
public:
    void write(io::OStream&) const override {}
    void read(io::IStream&) override {}
    virtual int32_t frame_index(float t) const = 0;
    virtual float start_time() const = 0;
    virtual float end_time() const = 0;
};

// Frames at a fixed rate.
class TextureSequence : public TextureAnimation {
public:
    TextureSequence() = default;
    TextureSequence(int32_t count_, float frame_time_, float start_)
        : count(count_), frame_time(frame_time_), start(start_) {}

    void write(io::OStream& s) const override;
    void read(io::IStream& s) override;
    // The distance from start in whole frames, at most count - 1; 0 for a
    // frame time that is not above 0 or not finite.
    int32_t frame_index(float t) const override;
    float start_time() const override { return start; }
    float end_time() const override { return static_cast<float>(count) * frame_time + start; }

    int32_t count = 0;
    float frame_time = 0.033f;
    float start = 0;
};

// Frames chosen by keys.
class TextureSwitcher : public TextureAnimation {
public:
    void write(io::OStream& s) const override;
    void read(io::IStream& s) override;
    // The key's frame clamped to 0 .. count - 1; 0 without keys or frames.
    int32_t frame_index(float t) const override;
    float start_time() const override { return start; }
    float end_time() const override { return end; }

    void clear_keys();
    void add_key(float time, int32_t frame);

    std::vector<std::string> names;
    int32_t count = 0;
    g::DiscreteIntTrack keys;
    float end = 1e12f;
    float start = 0;
};

class TextureAnimationController : public g::Controller {
public:
    void write(io::OStream& s) const override;
    // begin and end from the animation (left as they are without one).
    void read(io::IStream& s) override;
    // Shows the animation's frame in the owner map.
    void update(float t) override;

    std::shared_ptr<TextureAnimation> animation;
};

// The texture matrix of the five channel values: offset u, offset v,
// scale u, scale v, rotation.
g::Matrix4x4 texture_matrix_of(const float value[5]);

template <class Track> class TextureTransformationBase : public g::Controller {
public:
    void write(io::OStream& s) const override {
        Controller::write(s);
        for (const Track& t : tracks)
            t.write(s);
        for (const float c : constants)
            io::write_float(s, c);
    }
    void read(io::IStream& s) override {
        Controller::read(s);
        for (Track& t : tracks)
            t.read(s);
        for (float& c : constants)
            io::read_float(s, c);
        fit_to_keys();
    }
    void update(float t) override;
    // The matrix at local time t.
    g::Matrix4x4 matrix_at(float t) const {
        float value[5];
        for (int c = 0; c < 5; ++c)
            value[c] = tracks[c].key_count() ? tracks[c].value_at(t) : constants[c];
        return texture_matrix_of(value);
    }
    virtual void fit_to_keys() = 0;

    Track tracks[5];
    float constants[5] = {0, 0, 1, 1, 0};
    float key_begin = 0;
    float key_end = 1;
    g::Matrix4x4 texture_matrix;

protected:
    void set_key_range(float b, float e) {
        key_begin = b;
        key_end = e;
        set_begin(b);
        set_end(e);
    }
};

class TextureTransformationController : public TextureTransformationBase<g::LinearFloatTrack> {
public:
    // Over the tracks that have keys.
    void fit_to_keys() override;
};

class DiscreteTextureTransformationController
    : public TextureTransformationBase<g::DiscreteFloatTrack> {
public:
    // Over all five tracks.
    void fit_to_keys() override;
};

template <class Track> class VisibilityBase : public g::Controller {
public:
    void write(io::OStream& s) const override {
        Controller::write(s);
        io::write_int32(s, 0);
        io::write_shared_ptr(s, track);
    }
    void read(io::IStream& s) override {
        Controller::read(s);
        int32_t version = 0;
        io::read_int32(s, version);
        io::read_shared_ptr(s, track);
        key_begin = track ? std::min(100000.0f, track->range_start()) : 100000.0f;
        key_end = track ? std::max(0.0f, track->range_end()) : 0.0f;
        set_begin(key_begin);
        set_end(key_end);
    }
    // The owner object's visibility from the track.
    void update(float t) override;
    float steady_for(float scene_time) const override;

    std::shared_ptr<Track> track;
    float key_begin = 0;
    float key_end = 1;
};

class VisibilityController : public VisibilityBase<g::LinearVisibilityTrack> {};
class DiscreteVisibilityController : public VisibilityBase<g::DiscreteVisibilityTrack> {};

} // namespace tavik::wendle::a3d
