// A 3x3 float matrix for 2-D placements. Points are column vectors: (x, y)
// maps to (m00 x + m01 y + m02, m10 x + m11 y + m12). Every operation that
// adds a step multiplies it on the left, so it applies after the steps
// already present.
#pragma once

namespace Velk {

class Matrix3 {
public:
    Matrix3() { LoadIdentity(); }

    void LoadIdentity();
    // result = this x other (row by column).
    void Multiply(const Matrix3& other, Matrix3& result) const;
    // A 2-D point through the first two rows (no division).
    void TransformPoint(float x, float y, float& outX, float& outY) const;
    // A 3-component vector through all three rows, in place.
    void TransformVector(float v[3]) const;
    void Translate(float tx, float ty);
    void Rotate(float radians);
    void Scale(float sx, float sy);

    float m[3][3];

private:
    void PreMultiply(const Matrix3& left);
};

} // namespace Velk
