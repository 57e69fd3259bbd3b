/*
 * Maps scene time to a controller's local time, steps an object's list of controllers, composes
 * transformation matrices from keyed tracks, and reads and writes the records of these objects. A
 * step runs from ControlledObj::update to the controller's update, which stores the local time
 * and, for a transformation, the matrix that compute builds from the tracks through compose. The
 * steady functions make the same time mapping without storing it, to tell how long a result holds.
 * A derived record begins with the Controller fields, so Controller::read has to consume exactly
 * its own part before the tracks are read.
 */
#include "g/animation/Controller.h"

#include <cmath>
#include <string>

#include "g/CopyContext.h"
#include "t/Log.h"
#include "t/TypeName.h"

namespace tavik::g {

namespace {

constexpr uint16_t kControllerNewest = 0xFF02;
// As signed numbers these three are -256, -255 and -254, the range that
// TransformationController::read accepts as a version.
constexpr int32_t kTransformUnversioned = static_cast<int32_t>(0xFFFFFF00);
constexpr int32_t kTransformWithDiscrete = static_cast<int32_t>(0xFFFFFF01);
constexpr int32_t kTransformNewest = static_cast<int32_t>(0xFFFFFF02);

// An object reference whose object is not kept: one that this record made
// goes again.
void drop_object_reference(io::IStream& s) {
    const io::IStream::RecordRead record = s.read_object_record(nullptr);
    // A record that made its object leaves it without a holder, so it is deleted here; an object
    // made by an earlier record belongs to others and stays.
    if (record.created) {
        s.registry().forget_object(record.id);
        delete static_cast<io::Object*>(record.pointer);
    }
}

void fail_stream(io::IStream& s, const std::string& text) {
    log_text_entry(io::io_error_log, text) << std::endl;
    s.setstate(io::Stream::failbit);
}

} // namespace

// ---- Controller --------------------------------------------------------------

Controller::Controller(const Controller& other)
    : io::Object(), enabled_(other.enabled_), expired_(other.expired_), mode_(other.mode_),
      begin_(other.begin_), end_(other.end_), offset_(other.offset_), speed_(other.speed_),
      start_time_(other.start_time_), time_(other.time_) {}

// The start time and the stored local time are not written, so a read leaves both as they were.
void Controller::write(io::OStream& s) const {
    io::write_uint16(s, kControllerNewest);
    io::write_bool(s, enabled_);
    io::write_bool(s, expired_);
    io::write_int32(s, 0); // where older writers stored the owner
    io::write_int32(s, mode_);
    io::write_float(s, begin_);
    io::write_float(s, end_);
    io::write_float(s, offset_);
    io::write_float(s, speed_);
}

void Controller::read(io::IStream& s) {
    // The record gives no owner; add_controller or the next ControlledObj::update sets it.
    owner_ = nullptr;
    uint16_t version = 0;
    io::read_uint16(s, version);
    if (!s)
        return;
    if (version < 0xFF01) {
        // 0xFF00: an int32 enabled flag and the dropped reference, nothing
        // else. Below it no version was stored: the two bytes were the low
        // half of that flag.
        uint32_t flag = 0;
        if (version == 0xFF00) {
            io::read_uint32(s, flag);
        } else {
            uint16_t high = 0;
            io::read_uint16(s, high);
            // A stored flag of 1 arrives as version 1 and high 0, which joins to 1 again.
            flag = version | static_cast<uint32_t>(high) << 16;
        }
        if (!s)
            return;
        // The short record ends after the reference, so mode, range, offset and speed keep the
        // values they had.
        enabled_ = flag != 0;
        drop_object_reference(s);
        return;
    }
    io::read_bool(s, enabled_);
    if (version >= kControllerNewest)
        io::read_bool(s, expired_);
    else
        expired_ = false;
    drop_object_reference(s);
    io::read_int32(s, mode_);
    io::read_float(s, begin_);
    io::read_float(s, end_);
    io::read_float(s, offset_);
    io::read_float(s, speed_);
}

float Controller::local_time_at(float scene_time) const {
    if (!enabled_)
        return time_;
    // With start time 2, speed 2 and offset 1, scene time 5 gives (5 - 2) * 2 + 1 = 7.
    float t = (scene_time - start_time_) * speed_ + offset_;
    // A range without an end has no length to wrap by, so it is clamped in every mode; a default
    // controller, looping to infinity, just runs on from begin.
    if (mode_ != clamp && end_ != std::numeric_limits<float>::infinity()) {
        const float len = end_ - begin_;
        // Written as a negation so that a NaN length also ends at begin, as does an infinite time,
        // which has no place within a pass.
        if (!(len > 0) || !std::isfinite(t)) {
            t = begin_;
        } else {
            bool forward = true;
            t = wrapped(t, forward);
        }
    } else {
        // A NaN passes both comparisons unchanged and is caught below. Where begin lies above end,
        // end wins.
        if (begin_ > t)
            t = begin_;
        if (end_ < t)
            t = end_;
    }
    if (std::isnan(t))
        t = begin_;
    return t;
}

// Splits the raw time into a whole number of passes and the fraction r of the current one. In the
// range 2 to 6, raw 9 gives u = 1.75, so r = 0.75: a loop returns 5, a ping-pong is on its way
// back and returns 3. The floor keeps r from going negative before begin: raw 1 gives pass -1 and
// again r = 0.75.
float Controller::wrapped(float raw, bool& forward) const {
    const float len = end_ - begin_;
    const float u = (raw - begin_) / len;
    const float f = std::floor(u);
    const float r = u - f;
    // Parity in floating point: every float of this size is whole.
    forward = mode_ == loop || std::fmod(static_cast<double>(f), 2.0) == 0;
    return forward ? begin_ + r * len : end_ - r * len;
}

float Controller::local_time(float scene_time) {
    // Stored because a controller that is disabled later goes on returning this time.
    time_ = local_time_at(scene_time);
    return time_;
}

float Controller::steady_within(float scene_time, float from, float to) const {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // A stopped controller keeps its local time, and so does one at speed 0.
    if (!enabled_ || speed_ == 0)
        return inf;
    // A negative or NaN speed is not predicted; 0 says that the value may change at once.
    if (!(speed_ > 0))
        return 0;
    const float raw = (scene_time - start_time_) * speed_ + offset_;
    if (!std::isfinite(raw))
        return 0;
    float t = 0, left = 0; // the local time, and how far it runs before it turns or wraps
    bool forward = true;
    if (mode_ != clamp && end_ != inf) {
        // local_time_at holds such a range at begin, so the answer is forever or not at all.
        if (!(end_ - begin_ > 0))
            return from <= begin_ && begin_ < to ? inf : 0;
        t = wrapped(raw, forward);
        left = forward ? end_ - t : t - begin_;
    } else {
        t = std::min(std::max(raw, begin_), end_);
        if (raw >= end_)
            return from <= t && t < to ? inf : 0;
        // Held at begin until raw reaches it, then as raw up to the end,
        // where it stays.
        if (!(from <= t && t < to))
            return 0;
        // The span reaches past the end, where the clamped time stops, so it is not left again.
        if (to > end_)
            return inf;
        // Counted from raw, not t, to include the wait before begin: with begin 2, raw -1, to 5
        // and speed 2 this is 6 / 2 = 3.
        return (to - raw) / speed_;
    }
    if (!(from <= t && t < to))
        return 0;
    // On the way back the lower bound is the one ahead. In a ping-pong over 0 to 4 at speed 2, raw
    // 7 is t = 1 running back; for the span 0.5 to 3 the time left is min(0.5, 1) / 2 = 0.25.
    const float within = forward ? std::min(to - t, left) : std::min(t - from, left);
    // Rounding in wrapped can put t slightly past an end, which would make the distance negative.
    return std::max(0.0f, within) / speed_;
}

// ---- controlled objects --------------------------------------------------------

void ControlledObjMixin::remove_controller(Controller* c) {
    // Removes the first match and returns at once, since the erased iterator cannot be advanced. A
    // null c removes the first empty entry; a controller not in the list changes nothing.
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        if (it->get() == c) {
            controllers_.erase(it);
            return;
        }
    }
}

ControlledObj::ControlledObj(const ControlledObj& other) : io::Object(), ControlledObjMixin() {
    // Open across the whole loop, so that a controller listed twice is cloned once.
    CopyScope scope;
    for (const auto& c : other.controllers_) {
        std::shared_ptr<Controller> clone;
        if (c)
            clone = std::dynamic_pointer_cast<Controller>(clone_shared(*c));
        // Within a constructor this call reaches ControlledObj's own add_controller, not a derived
        // override.
        add_controller(std::move(clone));
    }
}

ControllerList::iterator ControlledObj::add_controller(std::shared_ptr<Controller> c) {
    if (c)
        c->set_owner(this);
    controllers_.push_front(std::move(c));
    return controllers_.begin();
}

void ControlledObj::update(float scene_time) {
    for (auto it = controllers_.begin(); it != controllers_.end();) {
        Controller* c = it->get();
        if (!c) {
            ++it;
        } else if (c->expired()) {
            // The erase returns the next entry, so this branch does not advance. A controller that
            // expires during its own update is dropped at the next step.
            it = controllers_.erase(it);
        } else {
            // Set at every step because reading a list sets no owner, and assignment shares
            // controllers that may still point to another object.
            c->set_owner(this);
            c->update(scene_time);
            ++it;
        }
    }
}

float ControlledObj::steady_for(float scene_time) const {
    float steady = std::numeric_limits<float>::infinity();
    for (const auto& c : controllers_) {
        if (!c || c->expired())
            continue;
        steady = std::min(steady, c->steady_for(scene_time));
        // Nothing can be less than 0, so the remaining controllers need not be asked.
        if (!(steady > 0))
            return 0;
    }
    return steady;
}

void ControlledObj::write(io::OStream& s) const {
    io::write_int32(s, static_cast<int32_t>(controllers_.size()));
    for (const auto& c : controllers_)
        s.write_object(c.get(), c ? io::stored_type_name<io::Object>(c.get()) : std::string());
}

void ControlledObj::read(io::IStream& s) {
    int32_t count = 0;
    io::read_int32(s, count);
    if (!s || !s.check_count(count, 4))
        return;
    for (int32_t i = 0; i < count; ++i) {
        const io::IStream::RecordRead record = s.read_object_record(nullptr);
        if (!s) {
            // The object may exist although the stream failed; no list holds it yet, so it is
            // released here.
            if (record.created) {
                s.registry().forget_object(record.id);
                delete static_cast<io::Object*>(record.pointer);
            }
            return;
        }
        io::Object* object = static_cast<io::Object*>(record.pointer);
        if (!object) {
            controllers_.push_back(nullptr); // null, or skipped as unknown
            continue;
        }
        auto* controller = dynamic_cast<Controller*>(object);
        if (!controller) {
            // The text is built before the delete below, because it needs the object's class.
            const std::string text = "Object of class " + type_name_of(*object) + " is not a " +
                                     type_name(typeid(Controller)) + ".";
            if (record.created) {
                s.registry().forget_object(record.id);
                delete object;
            }
            fail_stream(s, text);
            return;
        }
        // The address of the complete object, the same whichever base pointer leads to it.
        const void* key = dynamic_cast<const void*>(object);
        std::shared_ptr<Controller> shared;
        // The first record of a controller starts its shared ownership and remembers it; later
        // records must join that one, as a second shared_ptr made from the raw pointer would
        // delete the object twice.
        if (record.created) {
            shared.reset(controller);
            io::remember_read_shared<io::Object>(s, key, shared, RefPtr<io::Object>());
        } else {
            // A controller held by an earlier list of this stream.
            shared = io::find_read_shared<Controller>(s, key);
            if (!shared) {
                fail_stream(s, "Controller read before outside a controller list.");
                return;
            }
        }
        controllers_.push_back(std::move(shared));
    }
}

// ---- transformation controllers -------------------------------------------------

void TransformationBase::set_pivot(const Matrix4x4& pivot) {
    // Both matrices change together here: compose works from the inverse alone, so a pivot set
    // without it would have no effect there.
    pivot_ = pivot;
    inverse_pivot_ = inverse_matrix(pivot);
}

void TransformationBase::update(float scene_time) {
    // A disabled controller keeps its last matrix.
    if (enabled())
        current_matrix_ = compute(local_time(scene_time));
}

Matrix4x4 TransformationBase::compose(const math::Vector3<float>& p,
                                      const math::Quaternion<float>& q,
                                      const math::Vector3<float>& s) const {
    // With row vectors the factors act from left to right. For a pivot translated by (1, 0, 0),
    // scale 2, no rotation and p = 0, the point (3, 0, 0) goes to (2, 0, 0) and then (4, 0, 0).
    Matrix4x4 m = inverse_pivot_;
    m.scale(s.x, s.y, s.z, 1);
    Matrix4x4 r;
    // The formula needs a unit quaternion; the stored rotation comes here as it was set. A quarter
    // turn about z (z = w = 0.7071) takes the row vector (1, 0, 0) to (0, -1, 0).
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - z * w);
    r.m[0][2] = 2 * (x * z + y * w);
    r.m[1][0] = 2 * (x * y + z * w);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - x * w);
    r.m[2][0] = 2 * (x * z - y * w);
    r.m[2][1] = 2 * (y * z + x * w);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    m *= r;
    m.translate(p.x, p.y, p.z);
    return m;
}

math::Quaternion<float> TransformationBase::normalised(math::Quaternion<float> q) {
    // Dividing by a zero norm would give NaN; left at zero, the quaternion makes compose build the
    // identity rotation.
    if (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 0)
        q.normalise();
    return q;
}

void TransformationBase::write_values(io::OStream& s) const {
    key_io::write_value(s, position_);
    key_io::write_value(s, rotation_);
    key_io::write_value(s, scale_);
    for (const auto& row : pivot_.m)
        for (const float v : row)
            io::write_float(s, v);
}

void TransformationBase::read_values(io::IStream& s) {
    key_io::read_value(s, position_);
    key_io::read_value(s, rotation_);
    key_io::read_value(s, scale_);
    Matrix4x4 pivot = pivot_;
    for (auto& row : pivot.m)
        for (float& v : row)
            io::read_float(s, v);
    // The record holds no inverse, so it is rebuilt from the pivot just read.
    set_pivot(pivot);
}

TransformationController& TransformationController::operator=(const TransformationController& other) {
    if (this == &other)
        return *this;
    assign_controller(other);
    position_ = other.position_;
    rotation_ = other.rotation_;
    scale_ = other.scale_;
    key_begin_ = other.key_begin_;
    key_end_ = other.key_end_;
    current_matrix_ = other.current_matrix_;
    pivot_ = other.pivot_;
    inverse_pivot_ = other.inverse_pivot_;
    if (position_track != other.position_track)
        position_track = other.position_track;
    if (rotation_track != other.rotation_track)
        rotation_track = other.rotation_track;
    if (scale_track != other.scale_track)
        scale_track = other.scale_track;
    return *this;
}

void TransformationController::write(io::OStream& s) const {
    Controller::write(s);
    io::write_int32(s, kTransformNewest);
    write_tracks(s, position_track, rotation_track, scale_track);
}

void TransformationController::read(io::IStream& s) {
    Controller::read(s);
    // Remembered before the version is read, to step back if those four bytes turn out to be track
    // data.
    const int64_t at = s.tell();
    int32_t version = 0;
    io::read_int32(s, version);
    if (!s)
        return;
    if (version < kTransformUnversioned || version > kTransformNewest) {
        // No version: the four bytes begin the first track's record.
        if (at < 0 || s.seek(at) != at) {
            fail_stream(s, "Transformation record without version on a stream that cannot step back.");
            return;
        }
        version = kTransformUnversioned;
    }
    io::read_ref_ptr(s, position_track);
    io::read_ref_ptr(s, rotation_track);
    io::read_ref_ptr(s, scale_track);
    // These records hold three discrete tracks before the values; they are read to get past them
    // and then let go.
    if (version == kTransformWithDiscrete) {
        RefPtr<DiscreteVectorTrack> position;
        RefPtr<DiscreteRotationTrack> rotation;
        RefPtr<DiscreteVectorTrack> scale;
        io::read_ref_ptr(s, position);
        io::read_ref_ptr(s, rotation);
        io::read_ref_ptr(s, scale);
    }
    read_values(s);
    // Replaces the begin and end read by Controller::read with the span of the keys: tracks over 1
    // to 3 and 0 to 5 give 0 to 5. Without tracks begin becomes 100000 and end 0, and compute uses
    // the stored values at any time.
    fit_to_keys();
}

Matrix4x4 TransformationController::compute(float t) const {
    return compose_tracks(t, position_track, rotation_track, scale_track);
}

float TransformationController::steady_for(float scene_time) const {
    // The pivot and the stored values do not depend on time, so the tracks alone decide.
    return steady_over(scene_time, position_track, rotation_track, scale_track);
}

void DiscreteTransformationController::write(io::OStream& s) const {
    Controller::write(s);
    io::write_int32(s, 0);
    write_tracks(s, position_track, rotation_track, scale_track);
}

void DiscreteTransformationController::read(io::IStream& s) {
    Controller::read(s);
    int32_t unused = 0;
    // Steps over the int32 that write puts here; its value is not checked.
    io::read_int32(s, unused);
    io::read_ref_ptr(s, position_track);
    io::read_ref_ptr(s, rotation_track);
    io::read_ref_ptr(s, scale_track);
    read_values(s);
    fit_to_keys();
}

Matrix4x4 DiscreteTransformationController::compute(float t) const {
    // The final pivot undoes the inverse that compose starts with, so scale and rotation act about
    // the pivot; TransformationController leaves this factor out.
    return compose_tracks(t, position_track, rotation_track, scale_track) * pivot_;
}

} // namespace tavik::g
