// 4x4 float matrix of the maker's graphics library, row-major and used with
// row vectors: a point (x, y, z, 1) times the matrix, the translation in the
// last row. "A then B" is the product A x B.
#pragma once
#include "t/math/Vector3.h"

namespace tavik::g {

// A 3x3 rotation (row-vector form).
struct Matrix3x3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct Box {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

class Matrix4x4 {
public:
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    Matrix4x4() = default;

    static Matrix4x4 identity() { return {}; }
    // Rows of a 3x3 2-D transform (column vectors) become the x, y and w
    // columns, so the result works on row vectors; 1 at z.
    static Matrix4x4 from_2d(const float t[3][3]);

    void set_identity() { *this = Matrix4x4(); }
    // Exact comparison with the identity.
    bool is_identity() const;

    // The product a x b.
    static Matrix4x4 multiply(const Matrix4x4& a, const Matrix4x4& b);
    // This := this x other.
    Matrix4x4& multiply(const Matrix4x4& other) { return *this *= other; }
    Matrix4x4& operator*=(const Matrix4x4& other);
    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) { return multiply(a, b); }

    // This := this x translation(x, y, z).
    Matrix4x4& translate(float x, float y, float z);
    // Multiplies column j of every row by the j-th factor.
    Matrix4x4& scale(float x, float y, float z, float w = 1);
    // The first three columns of every row become that row's xyz times r.
    Matrix4x4& rotate(const Matrix3x3& r);

    // The rotation about an axis by an angle (radians), in row-vector form;
    // an axis of length 0 gives the identity.
    static Matrix3x3 axis_angle(math::Vector3<float> axis, float angle);

    // (x, y, z, 1) times the matrix, without the division by w.
    math::Vector3<float> transform_point(math::Vector3<float> p) const;

    // The inverse of this matrix.
    Matrix4x4 inverse() const;

    friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);
};

// The inverse by LU decomposition with partial pivoting and implicit row
// scaling; a zero pivot becomes 1e-20, so a singular matrix gives huge values
// rather than an error.
Matrix4x4 inverse_matrix(const Matrix4x4& source);

// Extends `box` by `other`.
void union_box(Box& box, const Box& other);

} // namespace tavik::g
