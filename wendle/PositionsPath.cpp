/*
 * Keeps an ordered list of integer points and moves a float position along it. The walker borrows
 * its path, so the path must outlive it, and start must run before update has an effect, since a
 * new walker counts as finished. Each update adds time to the current segment, places the position
 * on it and carries surplus time into the following segments until it is used up or the path ends.
 * Points are read again for each segment, but the total length is measured only in start.
 */
#include "wendle/PositionsPath.h"

#include <algorithm>
#include <cmath>
#include <list>

#include "t/Raise.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"

namespace tavik::wendle {

struct PositionsPath::Impl {
    std::vector<Point> points;
    int32_t width = 0;
    int32_t height = 0;
};

namespace {

// Compares colours only, so points of equal colour count as equal and the stable sort leaves them
// in scan order.
bool default_order(const PositionsPath::PixelPoint& a, const PositionsPath::PixelPoint& b) {
    return a.color < b.color;
}

[[noreturn]] void no_position() {
    throw_runtime_error(TAVIK_SITE("tavik::wendle::PositionsPath::position"),
                        "Attempt to take non-existent positions-path's position");
}

// Adds 0.5 and truncates toward zero, held in the int range.
int to_int(float v) {
    // The negated comparisons also catch NaN, which becomes INT32_MIN instead of reaching a cast
    // with no defined result. Example: 2.6 becomes 3.1 and gives 3.
    const double r = double(v) + 0.5;
    if (!(r > double(INT32_MIN)))
        return INT32_MIN;
    if (!(r < double(INT32_MAX)))
        return INT32_MAX;
    return int(r);
}

// Coordinates of any size (a path read from a file) stay in the int range.
int32_t held(int64_t v) {
    // Callers widen to 64 bits before adding or subtracting, so the sum cannot overflow before it
    // is clamped here.
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

PositionsPath::PositionsPath() : impl_(std::make_unique<Impl>()) {}

PositionsPath::PositionsPath(Velk::Image* image) : PositionsPath() {
    load(image);
}

PositionsPath::PositionsPath(Velk::Image* image, Comparator comparator) : PositionsPath() {
    load(image, std::move(comparator));
}

// Copies the points and the size. With no move operations declared, moving a path copies it too,
// so impl_ is never null.
PositionsPath::PositionsPath(const PositionsPath& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}

PositionsPath& PositionsPath::operator=(const PositionsPath& other) {
    *impl_ = *other.impl_;
    return *this;
}

PositionsPath::~PositionsPath() = default;

void PositionsPath::load(Velk::Image* image) {
    load(image, default_order);
}

// A null image leaves the path unchanged; any other image replaces its points and its size.
void PositionsPath::load(Velk::Image* image, Comparator comparator) {
    if (!image)
        return;
    Velk::MemoryImage copy;
    copy.Create(image->width, image->height);
    copy.Clear();
    {
        // The inner scope ends the graphics object before the pixels are read.
        Velk::Graphics g(&copy);
        g.DrawImage(image, 0, 0);
    }
    impl_->width = image->width;
    impl_->height = image->height;
    std::list<PixelPoint> found;
    bool differ = false;
    const uint32_t* bits = copy.GetBits();
    for (int y = 0; bits && y < copy.height; ++y)
        for (int x = 0; x < copy.width; ++x) {
            const uint32_t value = bits[size_t(y) * size_t(copy.width) + size_t(x)];
            if (value == 0)
                continue;
            // Comparing neighbours is enough to learn whether more than one colour occurs. If none
            // differ, the comparator is not called and the points stay in row order, left to
            // right.
            if (!found.empty() && found.back().color != value)
                differ = true;
            found.push_back({value, x, y});
        }
    impl_->points.clear();
    impl_->points.reserve(found.size());
    // With the default order, colours found as 3, 1, 3 become 1, 3, 3, and the two 3s keep their
    // scan order.
    if (differ)
        found.sort(comparator); // a stable merge sort
    for (const PixelPoint& p : found)
        impl_->points.push_back({p.x, p.y});
}

int32_t PositionsPath::size() const {
    return int32_t(impl_->points.size());
}

bool PositionsPath::empty() const {
    return impl_->points.empty();
}

// The reference is good only until points are added, removed or reloaded, since the vector may
// move them.
PositionsPath::Point& PositionsPath::position(int32_t index) {
    if (index < 0 || index >= size())
        no_position();
    return impl_->points[size_t(index)];
}

const PositionsPath::Point& PositionsPath::position(int32_t index) const {
    if (index < 0 || index >= size())
        no_position();
    return impl_->points[size_t(index)];
}

void PositionsPath::push_back(Point point) {
    impl_->points.push_back(point);
}

void PositionsPath::push_front(Point point) {
    impl_->points.insert(impl_->points.begin(), point);
}

// The source must not lie in this path's own points, because the insert may move them while
// copying. Null or a count of 0 or less adds nothing.
void PositionsPath::append(const Point* points, int32_t count) {
    if (points && count > 0)
        impl_->points.insert(impl_->points.end(), points, points + count);
}

void PositionsPath::clear() {
    impl_->points.clear();
}

// Maps the first column to the last: with width 10, x 0 becomes 9 and x 9 becomes 0. The width
// comes from a loaded image or stream and is 0 for a path built point by point, where x 3 becomes
// -4.
void PositionsPath::mirror_horizontally() {
    for (Point& p : impl_->points)
        p.x = held(int64_t(impl_->width) - p.x - 1);
}

void PositionsPath::mirror_vertically() {
    for (Point& p : impl_->points)
        p.y = held(int64_t(impl_->height) - p.y - 1);
}

void PositionsPath::offset(const math::Vector2<int>& delta) {
    for (Point& p : impl_->points) {
        p.x = held(int64_t(p.x) + delta.x);
        p.y = held(int64_t(p.y) + delta.y);
    }
}

// The far edges count as inside: origin 0 with width 10 accepts x 10 and refuses 11. An empty path
// is inside any area. The sums are 64-bit so that a large origin cannot overflow.
bool PositionsPath::is_inside(const Point& origin, const math::Dimensions2<int>& size) const {
    for (const Point& p : impl_->points)
        if (p.x < origin.x || p.y < origin.y || int64_t(p.x) > int64_t(origin.x) + size.width ||
            int64_t(p.y) > int64_t(origin.y) + size.height)
            return false;
    return true;
}

// The angle is in radians. With y pointing down, a positive angle turns clockwise: (1, 0) about
// (0, 0) by a quarter turn gives (0, 1). Results are integers again, so repeated small turns add
// up rounding errors.
void PositionsPath::rotate(float angle, const Point& centre) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (Point& p : impl_->points) {
        // Both distances are taken before p changes, because each new coordinate needs both old
        // ones.
        const float dx = float(p.x) - float(centre.x);
        const float dy = float(p.y) - float(centre.y);
        p.x = to_int(float(centre.x) + (c * dx - s * dy));
        p.y = to_int(float(centre.y) + (c * dy + s * dx));
    }
}

// Scales the distance from the centre: centre 10, factor 2 and x 13 give 10 + 2 * 3 = 16.
void PositionsPath::scale(float sx, float sy, const Point& centre) {
    for (Point& p : impl_->points) {
        p.x = to_int(float(centre.x) + sx * (float(p.x) - float(centre.x)));
        p.y = to_int(float(centre.y) + sy * (float(p.y) - float(centre.y)));
    }
}

// Writes the plain count, never the -2 mark; read accepts both forms. The field order must match
// read.
void PositionsPath::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_int32(stream, impl_->width);
    io::write_int32(stream, impl_->height);
    io::write_int32(stream, size());
    for (const Point& p : impl_->points) {
        io::write_int32(stream, p.x);
        io::write_int32(stream, p.y);
    }
}

void PositionsPath::read(io::IStream& stream) {
    impl_->points.clear();
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_int32(stream, impl_->width);
    io::read_int32(stream, impl_->height);
    int32_t count = 0;
    io::read_int32(stream, count);
    if (stream && count == -2)
        io::read_int32(stream, count);
    // 8 is the byte size of one point, two int32 values. On failure the path is left without
    // points, as the old ones were dropped above.
    if (!stream || !stream.check_count(count, 8))
        return;
    for (int32_t i = 0; i < count && stream; ++i) {
        impl_->points.emplace_back();
        io::read_int32(stream, impl_->points.back().x);
        io::read_int32(stream, impl_->points.back().y);
    }
}

int32_t PositionsPath::width() const {
    return impl_->width;
}

int32_t PositionsPath::height() const {
    return impl_->height;
}

// ---------------------------------------------------------------------------
// Walker

struct PositionsPathWalker::State {
    // Borrowed, not owned.
    PositionsPath* path = nullptr;
    float speed = 1.0f;
    // Time spent on the current segment, not since the start of the walk.
    float segment_time = 0;
    // The point where the current segment begins; its end is worked out in prepare_segment.
    int32_t index = 0;
    float start_x = 0, start_y = 0;
    float x = 0, y = 0;
    float dx = 0, dy = 0;
    float length = 0;
    bool ready = false;
    bool finished = true;
    bool reverse = false;
    float travelled = 0;
    float total = 0;
    bool loop = false;
};

PositionsPathWalker::PositionsPathWalker(PositionsPath& path) : state_(std::make_unique<State>()) {
    state_->path = &path;
}

PositionsPathWalker::~PositionsPathWalker() = default;

// An empty path raises through position(), as index 0 or -1 is out of range. The total covers the
// stretches between neighbouring points, without the closing one that a loop adds.
void PositionsPathWalker::start(bool reverse) {
    State& s = *state_;
    s.reverse = reverse;
    s.index = reverse ? s.path->size() - 1 : 0;
    const PositionsPath::Point& p = s.path->position(s.index);
    s.x = float(p.x);
    s.y = float(p.y);
    s.total = 0;
    for (int32_t i = 1; i < s.path->size(); ++i) {
        const auto& a = s.path->position(i - 1);
        const auto& b = s.path->position(i);
        // In floating point: points read from a file may lie far apart.
        const float dx = float(b.x) - float(a.x);
        const float dy = float(b.y) - float(a.y);
        s.total += std::sqrt(dx * dx + dy * dy);
    }
    s.travelled = 0;
    s.segment_time = 0;
    s.dx = s.dy = 0;
    // The first segment is prepared by the next update, so set_loop may still be called between
    // start and that update.
    s.ready = false;
    s.finished = false;
}

// Sets up the segment from index to its neighbour in the walking direction; false means there is
// none. With 3 points, going forwards from index 2 leads to 0 in a loop and to -1, the end,
// otherwise.
bool PositionsPathWalker::prepare_segment() {
    State& s = *state_;
    const PositionsPath::Point& start = s.path->position(s.index);
    s.start_x = float(start.x);
    s.start_y = float(start.y);
    const int32_t n = s.path->size();
    int32_t next;
    if (!s.reverse)
        next = s.index + 1 < n ? s.index + 1 : (s.loop ? 0 : -1);
    else
        next = s.index - 1 >= 0 ? s.index - 1 : (s.loop ? n - 1 : -1);
    if (next < 0)
        return false;
    const PositionsPath::Point& end = s.path->position(next);
    s.dx = float(end.x) - s.start_x;
    s.dy = float(end.y) - s.start_y;
    s.length = std::sqrt(s.dx * s.dx + s.dy * s.dy);
    s.ready = true;
    return true;
}

// Places the position and returns the time left beyond the segment's end, 0 while still on it.
// With length 10, speed 4 and time 3, the distance is 12: the position stops at the end and (12 -
// 10) / 4 = 0.5 is left.
float PositionsPathWalker::place_on_segment() {
    State& s = *state_;
    const float d = s.segment_time * s.speed;
    // Repeated points make a segment of no length; all its time is passed on, and the division by
    // the length is avoided.
    if (s.length == 0) {
        s.x = s.start_x;
        s.y = s.start_y;
        return d / s.speed;
    }
    float f = d / s.length;
    float leftover = 0;
    if (f > 1) {
        f = 1;
        leftover = (d - s.length) / s.speed;
    }
    s.x = s.start_x + f * s.dx;
    s.y = s.start_y + f * s.dy;
    return leftover;
}

void PositionsPathWalker::update(float dt) {
    State& s = *state_;
    // A speed of 0, below 0 or NaN pauses the walk without finishing it. The divisions by speed in
    // place_on_segment rely on this check.
    if (s.finished || !(s.speed > 0))
        return;
    // A walk of no length would step from point to point for ever.
    if (s.total == 0) {
        finish();
        return;
    }
    if (!s.ready && !prepare_segment()) {
        finish();
        return;
    }
    s.segment_time += dt;
    for (;;) {
        // One update may cross several short segments, each pass handing its surplus time to the
        // next.
        const float leftover = place_on_segment();
        if (leftover == 0) {
            // The whole step is added once, here, because leftover is part of the same dt and not
            // new time.
            s.travelled += dt * s.speed;
            return;
        }
        const int32_t n = s.path->size();
        // Moves to the point just reached. The wrap applies after a closing segment, which
        // prepare_segment allows only in a loop.
        s.index = s.reverse ? (s.index - 1 >= 0 ? s.index - 1 : n - 1)
                            : (s.index + 1 < n ? s.index + 1 : 0);
        if (!prepare_segment()) {
            finish();
            return;
        }
        s.segment_time = leftover;
    }
}

// Sets the distance to the total so that progress gives 1 despite rounding. The position is not
// moved: a caller that ends the walk early leaves it where it was.
void PositionsPathWalker::finish() {
    state_->travelled = state_->total;
    state_->finished = true;
}

void PositionsPathWalker::set_speed(float speed) {
    state_->speed = speed;
}

float PositionsPathWalker::speed() const {
    return state_->speed;
}

math::Point2<float> PositionsPathWalker::position() const {
    return {state_->x, state_->y};
}

bool PositionsPathWalker::is_finished() const {
    return state_->finished;
}

bool PositionsPathWalker::is_reverse() const {
    return state_->reverse;
}

void PositionsPathWalker::set_loop(bool loop) {
    state_->loop = loop;
}

// The test for 0 avoids dividing by zero, and also gives 1 before the first start.
float PositionsPathWalker::progress() const {
    return state_->total == 0 ? 1.0f : state_->travelled / state_->total;
}

} // namespace tavik::wendle
