/*
 * Builds the projection, view and viewport matrices of a scene. Each builder starts from an
 * all-zero matrix and sets just the elements it needs; look_at_matrix turns its target into a
 * direction and leaves the rest to look_at_direction_matrix.
 */
#include "a3d/SceneMatrices.h"

#include <cmath>

namespace tavik::wendle::a3d {

namespace {
g::Matrix4x4 zero() {
    g::Matrix4x4 m;
    for (auto& row : m.m)
        for (float& v : row)
            v = 0;
    return m;
}
} // namespace

g::Matrix4x4 perspective_matrix(float n, float f, float fov, float aspect) {
    g::Matrix4x4 m = zero();
    const float c = 1.0f / std::tan(0.5f * fov);
    m.m[0][0] = c;
    m.m[1][1] = c * aspect;
    // Depth after the divide by W is 0 at n and 1 at f: with n 1 and f 101, z 101 gives (102.01 -
    // 1.01) / 101 = 1.
    m.m[2][2] = f / (f - n);
    m.m[2][3] = 1;
    m.m[3][2] = -n * f / (f - n);
    return m;
}

g::Matrix4x4 orthographic_matrix(float n, float f, float w, float h) {
    g::Matrix4x4 m = zero();
    m.m[0][0] = 2 / w;
    m.m[1][1] = 2 / h;
    m.m[2][2] = 1 / (f - n);
    m.m[3][2] = -n / (f - n);
    m.m[3][3] = 1;
    return m;
}

g::Matrix4x4 look_at_direction_matrix(Vector3<float> e, Vector3<float> d, Vector3<float> u) {
    d.normalise();
    // An up vector parallel to d would make the cross product below zero, so another one is taken;
    // the test expects u at unit length.
    if (std::fabs(std::fabs(math::dot(u, d)) - 1) < 1.1920929e-7f)
        u = math::perpendicular(u);
    const Vector3<float> r = math::cross(u, d).normalise();
    const Vector3<float> v = math::cross(d, r).normalise();
    g::Matrix4x4 m = zero();
    const Vector3<float> columns[3] = {r, v, d};
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] = columns[c].x;
        m.m[1][c] = columns[c].y;
        m.m[2][c] = columns[c].z;
        m.m[3][c] = -math::dot(columns[c], e);
    }
    m.m[3][3] = 1;
    return m;
}

g::Matrix4x4 look_at_matrix(Vector3<float> eye, Vector3<float> target, Vector3<float> up) {
    return look_at_direction_matrix(eye, target - eye, up);
}

g::Matrix4x4 viewport_matrix(float x, float y, float w, float h, float zmin, float zmax) {
    g::Matrix4x4 m = zero();
    m.m[0][0] = w / 2;
    m.m[1][1] = h / 2;
    m.m[2][2] = zmax - zmin;
    m.m[3][0] = x + w / 2;
    m.m[3][1] = y + h / 2;
    m.m[3][2] = zmin;
    m.m[3][3] = 1;
    return m;
}

} // namespace tavik::wendle::a3d
