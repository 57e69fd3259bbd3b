/*
 * Builds 2-D placements by stacking steps. Translate, Rotate and Scale each put one step into an
 * identity matrix and hand it to PreMultiply, so points go through the steps in the order of the
 * calls.
 */
#include "velk/graphics/Matrix3.h"

#include <cmath>

namespace Velk {

void Matrix3::LoadIdentity() {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

void Matrix3::Multiply(const Matrix3& other, Matrix3& result) const {
    // Collected apart, because PreMultiply passes the same object as both operand and result.
    Matrix3 tmp;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            tmp.m[r][c] =
                m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c];
    result = tmp;
}

void Matrix3::TransformPoint(float x, float y, float& outX, float& outY) const {
    const float nx = m[0][0] * x + m[0][1] * y + m[0][2];
    const float ny = m[1][0] * x + m[1][1] * y + m[1][2];
    outX = nx;
    outY = ny;
}

void Matrix3::TransformVector(float v[3]) const {
    float out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    for (int r = 0; r < 3; ++r)
        v[r] = out[r];
}

void Matrix3::PreMultiply(const Matrix3& left) {
    left.Multiply(*this, *this);
}

void Matrix3::Translate(float tx, float ty) {
    Matrix3 t;
    t.m[0][2] = tx;
    t.m[1][2] = ty;
    PreMultiply(t);
}

// A positive angle turns x towards negative y: a quarter turn takes (1, 0) to (0, -1), which is
// upwards where y grows downwards.
void Matrix3::Rotate(float a) {
    Matrix3 r;
    const float c = std::cos(a);
    const float s = std::sin(a);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    PreMultiply(r);
}

void Matrix3::Scale(float sx, float sy) {
    Matrix3 s;
    s.m[0][0] = sx;
    s.m[1][1] = sy;
    PreMultiply(s);
}

} // namespace Velk
