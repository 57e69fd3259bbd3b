// Controllers: serialisable objects that turn their scene's time into a local
// time (clamped, looped or ping-ponged over a range), ask their keyed tracks
// for values at that time and push them into the object they belong to. A
// controlled object holds an ordered list of controllers and steps them all.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>

#include "g/animation/Interpolator.h"
#include "g/Matrix4x4.h"
#include "t/RefPtr.h"
#include "t/Registry.h"
#include "t/SharedStream.h"

namespace tavik::g {

class ControlledObj;

class Controller : public io::Object {
public:
    enum Mode : int32_t { clamp = 0, loop = 1, ping_pong = 2 };

    Controller() = default;
    // Copies every field but the owner.
    Controller(const Controller& other);
    Controller& operator=(const Controller&) = delete;

    void write(io::OStream& s) const override;
    void read(io::IStream& s) override;
    virtual void update(float scene_time) = 0;
    virtual bool is_finished() const { return false; }
    // For how long of scene time from scene_time what the controller sets
    // stays as it sets it at scene_time; 0 when it cannot tell.
    virtual float steady_for(float /*scene_time*/) const { return 0; }

    // Computes, stores and returns the local time of a scene time.
    float local_time(float scene_time);
    // The local time of a scene time, not stored.
    float local_time_at(float scene_time) const;

    ControlledObj* owner() const { return owner_; }
    void set_owner(ControlledObj* owner) { owner_ = owner; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }
    bool expired() const { return expired_; }
    void set_expired(bool on) { expired_ = on; }
    int32_t mode() const { return mode_; }
    void set_mode(int32_t mode) { mode_ = mode; }
    float begin() const { return begin_; }
    void set_begin(float t) { begin_ = t; }
    float end() const { return end_; }
    void set_end(float t) { end_ = t; }
    float offset() const { return offset_; }
    void set_offset(float t) { offset_ = t; }
    float speed() const { return speed_; }
    void set_speed(float v) { speed_ = v; }
    float start_time() const { return start_time_; }
    void set_start_time(float t) { start_time_ = t; }
    float time() const { return time_; }

protected:
    // For how long of scene time from scene_time the local time stays within
    // [from, to); 0 when it is not within now. Checked within one pass of a
    // loop or one way of a ping-pong.
    float steady_within(float scene_time, float from, float to) const;
    // For how long of scene time from scene_time the tracks present (null
    // ones left out) all keep their values, read at the local time.
    template <class... Tracks> float steady_over(float scene_time, const Tracks&... tracks) const {
        constexpr float inf = std::numeric_limits<float>::infinity();
        if (!enabled_)
            return inf;
        const float t = local_time_at(scene_time);
        float from = -inf, to = inf;
        const auto narrow = [&](const auto& track) {
            float a = 0, b = 0;
            if (!track)
                return true;
            if (!track->steady_span(t, a, b))
                return false;
            from = std::max(from, a), to = std::min(to, b);
            return true;
        };
        if (!(narrow(tracks) && ...))
            return 0;
        return steady_within(scene_time, from, to);
    }

    // Every field, the owner included.
    void assign_controller(const Controller& other) {
        owner_ = other.owner_;
        enabled_ = other.enabled_;
        expired_ = other.expired_;
        mode_ = other.mode_;
        begin_ = other.begin_;
        end_ = other.end_;
        offset_ = other.offset_;
        speed_ = other.speed_;
        start_time_ = other.start_time_;
        time_ = other.time_;
    }

private:
    // The local time of raw within a looped or ping-ponged range of length
    // above 0, and whether it runs forward there.
    float wrapped(float raw, bool& forward) const;

    ControlledObj* owner_ = nullptr;
    bool enabled_ = true;
    bool expired_ = false;
    int32_t mode_ = loop;
    float begin_ = 0;
    float end_ = std::numeric_limits<float>::infinity();
    float offset_ = 0;
    float speed_ = 1;
    float start_time_ = 0;
    float time_ = 0;
};

using ControllerList = std::list<std::shared_ptr<Controller>>;

class ControlledObjMixin {
public:
    ControlledObjMixin() = default;
    ControlledObjMixin(const ControlledObjMixin&) {}
    // Assignment shares the source's controllers; only a copy clones them.
    ControlledObjMixin& operator=(const ControlledObjMixin& other) {
        controllers_ = other.controllers_;
        return *this;
    }
    virtual void remove_controller(Controller* c);
    virtual ~ControlledObjMixin() = default;

    const ControllerList& controllers() const { return controllers_; }

protected:
    ControllerList controllers_;
};

class ControlledObj : public io::Object, public ControlledObjMixin {
public:
    ControlledObj() = default;
    // Clones the source's controllers (one clone per source object within a
    // top-level copy); the list comes out in reverse order.
    ControlledObj(const ControlledObj& other);
    ControlledObj& operator=(const ControlledObj&) = default;

    void write(io::OStream& s) const override;
    // Appends the controllers read to the list.
    void read(io::IStream& s) override;
    // Owns c and puts it first in the list.
    virtual ControllerList::iterator add_controller(std::shared_ptr<Controller> c);
    // Steps the controllers in list order; drops the expired ones.
    virtual void update(float scene_time);
    // The least of its controllers' steady_for (without any, forever).
    virtual float steady_for(float scene_time) const;
};

// Shared parts of both transformation controllers.
class TransformationBase : public Controller {
public:
    TransformationBase() = default;
    TransformationBase(const TransformationBase&) = default;

    const math::Vector3<float>& position() const { return position_; }
    void set_position(const math::Vector3<float>& p) { position_ = p; }
    const math::Quaternion<float>& rotation() const { return rotation_; }
    void set_rotation(const math::Quaternion<float>& q) { rotation_ = q; }
    const math::Vector3<float>& scale() const { return scale_; }
    void set_scale(const math::Vector3<float>& s) { scale_ = s; }
    const Matrix4x4& pivot() const { return pivot_; }
    void set_pivot(const Matrix4x4& pivot);
    const Matrix4x4& current_matrix() const { return current_matrix_; }
    float key_begin() const { return key_begin_; }
    float key_end() const { return key_end_; }

    void update(float scene_time) override;
    virtual Matrix4x4 compute(float t) const = 0;

protected:
    // The matrix inverse_pivot x S x R(q) x T(p).
    Matrix4x4 compose(const math::Vector3<float>& p, const math::Quaternion<float>& q,
                      const math::Vector3<float>& s) const;
    // The matrix at t from the tracks present and the stored values else.
    template <class P, class R>
    Matrix4x4 compose_tracks(float t, const P& position, const R& rotation, const P& scale) const {
        return compose(position ? position->value_at(t) : position_,
                       rotation ? normalised(rotation->value_at(t)) : rotation_,
                       scale ? scale->value_at(t) : scale_);
    }
    // The three track references, then the values.
    template <class P, class R>
    void write_tracks(io::OStream& s, const P& position, const R& rotation, const P& scale) const {
        io::write_ref_ptr(s, position);
        io::write_ref_ptr(s, rotation);
        io::write_ref_ptr(s, scale);
        write_values(s);
    }
    // A rotation of norm 0 (a track without keys) stays as it is.
    static math::Quaternion<float> normalised(math::Quaternion<float> q);
    void write_values(io::OStream& s) const;
    void read_values(io::IStream& s);
    // The key span of the tracks present, then begin and end from it.
    template <class... Tracks> void fit_to_keys(const Tracks*... tracks) {
        key_begin_ = 100000.0f;
        key_end_ = 0;
        auto widen = [this](const auto* track) {
            if (track) {
                key_begin_ = std::min(key_begin_, track->range_start());
                key_end_ = std::max(key_end_, track->range_end());
            }
        };
        (widen(tracks), ...);
        set_begin(key_begin_);
        set_end(key_end_);
    }

    math::Vector3<float> position_{};
    math::Quaternion<float> rotation_{0, 0, 0, 1};
    math::Vector3<float> scale_{1, 1, 1};
    float key_begin_ = 0;
    float key_end_ = 1;
    Matrix4x4 current_matrix_;
    Matrix4x4 pivot_;
    Matrix4x4 inverse_pivot_;
};

class TransformationController : public TransformationBase {
public:
    TransformationController() = default;
    TransformationController(const TransformationController&) = default;
    // Copies every field, the owner included.
    TransformationController& operator=(const TransformationController& other);

    void write(io::OStream& s) const override;
    void read(io::IStream& s) override;
    Matrix4x4 compute(float t) const override;
    float steady_for(float scene_time) const override;
    void fit_to_keys() { TransformationBase::fit_to_keys(position_track.get(), rotation_track.get(), scale_track.get()); }

    RefPtr<LinearVectorTrack> position_track;
    RefPtr<LinearRotationTrack> rotation_track;
    RefPtr<LinearVectorTrack> scale_track;
};

class DiscreteTransformationController : public TransformationBase {
public:
    void write(io::OStream& s) const override;
    void read(io::IStream& s) override;
    // inverse_pivot x S x R x T x pivot.
    Matrix4x4 compute(float t) const override;
    void fit_to_keys() { TransformationBase::fit_to_keys(position_track.get(), rotation_track.get(), scale_track.get()); }

    RefPtr<DiscreteVectorTrack> position_track;
    RefPtr<DiscreteRotationTrack> rotation_track;
    RefPtr<DiscreteVectorTrack> scale_track;
};

template <class T> class LinearController : public Controller {
public:
    using Track = LinearInterpolator<LinearKey<T>>;

    void write(io::OStream& s) const override {
        Controller::write(s);
        io::write_uint8(s, 0);
        io::write_ref_ptr(s, interpolator);
        key_io::write_value(s, default_value);
    }
    void read(io::IStream& s) override {
        Controller::read(s);
        uint8_t unused = 0;
        io::read_uint8(s, unused);
        io::read_ref_ptr(s, interpolator);
        key_io::read_value(s, default_value);
        fit_to_keys();
    }
    void update(float scene_time) override {
        if (!enabled())
            return;
        const float t = local_time(scene_time);
        apply_value(interpolator ? interpolator->value_at(t) : default_value);
    }
    virtual void apply_value(const T& value) = 0;

    void fit_to_keys() {
        constexpr float most = std::numeric_limits<float>::max();
        key_begin = interpolator && interpolator->range_start() < most ? interpolator->range_start()
                                                                      : most;
        key_end = interpolator && interpolator->range_end() > 0 ? interpolator->range_end() : 0;
        set_begin(key_begin);
        set_end(key_end);
    }

    RefPtr<Track> interpolator;
    T default_value{};
    float key_begin = 0;
    float key_end = 1;
};

// A linear controller that calls a setter of its owner.
template <class Obj, class T, void (Obj::*Setter)(T)>
class MethodLinearController : public LinearController<T> {
public:
    void apply_value(const T& value) override {
        if (Obj* target = dynamic_cast<Obj*>(this->owner()))
            (target->*Setter)(value);
    }
};

} // namespace tavik::g
