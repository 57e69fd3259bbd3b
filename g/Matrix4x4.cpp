/*
 * Builds, combines and inverts 4x4 float matrices for row vectors: a point multiplies from the
 * left and the translation sits in row 3. translate, scale and rotate change the matrix in place
 * as a multiplication from the right, so each takes effect after the transforms already held, and
 * the order of calls matters.
 */
#include "g/Matrix4x4.h"

#include <cmath>
#include <utility>

namespace tavik::g {

// Transposes a column-vector 2D matrix and spreads its index 2 to index 3, leaving z unchanged.
// The x shift t[0][2] therefore ends up in m[3][0].
Matrix4x4 Matrix4x4::from_2d(const float t[3][3]) {
    Matrix4x4 r;
    const int columns[3] = {0, 1, 3};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = 0;
    r.m[2][2] = 1;
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            r.m[columns[k]][columns[row]] = t[row][k];
    return r;
}

bool Matrix4x4::is_identity() const {
    return *this == Matrix4x4();
}

// Exact comparison without a tolerance; a matrix holding a NaN is unequal even to itself.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a.m[i][j] != b.m[i][j])
                return false;
    return true;
}

Matrix4x4 Matrix4x4::multiply(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

Matrix4x4& Matrix4x4::operator*=(const Matrix4x4& other) {
    // `other` may be this matrix: the product is taken whole first.
    *this = multiply(*this, other);
    return *this;
}

Matrix4x4& Matrix4x4::translate(float x, float y, float z) {
    for (auto& row : m) {
        // Weighting by the fourth column makes this a true matrix product; where that column is 0,
        // 0, 0, 1, only row 3 changes.
        row[0] += x * row[3];
        row[1] += y * row[3];
        row[2] += z * row[3];
    }
    return *this;
}

Matrix4x4& Matrix4x4::scale(float x, float y, float z, float w) {
    for (auto& row : m) {
        row[0] *= x;
        row[1] *= y;
        row[2] *= z;
        row[3] *= w;
    }
    return *this;
}

Matrix4x4& Matrix4x4::rotate(const Matrix3x3& r) {
    for (auto& row : m) {
        // Saved first, because the loop overwrites the entries it still needs. The fourth column
        // is left alone.
        const float a = row[0], b = row[1], c = row[2];
        for (int j = 0; j < 3; ++j)
            row[j] = a * r.m[0][j] + b * r.m[1][j] + c * r.m[2][j];
    }
    return *this;
}

// The angle is in radians and the axis may have any length; a zero axis gives the default matrix.
// A quarter turn about z makes row 0 (0, 1, 0), so x turns towards y.
Matrix3x3 Matrix4x4::axis_angle(math::Vector3<float> axis, float angle) {
    Matrix3x3 r;
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (length == 0)
        return r;
    const float x = axis.x / length, y = axis.y / length, z = axis.z / length;
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    r.m[0][0] = c + x * x * t;
    r.m[0][1] = x * y * t + z * s;
    r.m[0][2] = x * z * t - y * s;
    r.m[1][0] = x * y * t - z * s;
    r.m[1][1] = c + y * y * t;
    r.m[1][2] = y * z * t + x * s;
    r.m[2][0] = x * z * t + y * s;
    r.m[2][1] = y * z * t - x * s;
    r.m[2][2] = c + z * z * t;
    return r;
}

// Takes w as 1 and ignores the fourth column, so there is no perspective divide.
math::Vector3<float> Matrix4x4::transform_point(math::Vector3<float> p) const {
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

Matrix4x4 Matrix4x4::inverse() const {
    return inverse_matrix(*this);
}

// Factors a double copy into L and U with row exchanges, then solves for one column of the inverse
// at a time.
Matrix4x4 inverse_matrix(const Matrix4x4& source) {
    constexpr int n = 4;
    double a[n][n];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[i][j] = source.m[i][j];
    int index[n] = {0, 1, 2, 3};
    double row_scale[n];
    for (int i = 0; i < n; ++i) {
        double big = 0;
        for (int j = 0; j < n; ++j)
            big = std::fmax(big, std::fabs(a[i][j]));
        // Scaling by the largest entry lets pivots be compared between rows of different
        // magnitude; a zero row gets 1 to avoid dividing by zero.
        row_scale[i] = big != 0 ? 1.0 / big : 1.0;
    }
    // Crout's method: L below the diagonal, U on and above it.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        // Below any scaled value, so even a zero candidate is accepted as the first pivot.
        double big = -1;
        int pivot = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double scaled = row_scale[i] * std::fabs(sum);
            if (scaled > big) {
                big = scaled;
                pivot = i;
            }
        }
        if (pivot != j) {
            for (int k = 0; k < n; ++k)
                std::swap(a[pivot][k], a[j][k]);
            std::swap(row_scale[pivot], row_scale[j]);
            std::swap(index[pivot], index[j]);
        }
        // A singular matrix is not reported: the tiny pivot keeps the division going and the
        // result gets huge entries.
        if (a[j][j] == 0)
            a[j][j] = 1e-20;
        for (int i = j + 1; i < n; ++i)
            a[i][j] /= a[j][j];
    }
    Matrix4x4 r;
    for (int c = 0; c < n; ++c) {
        // Solve for the unit vector e_c; rows were permuted by `index`.
        double b[n];
        for (int i = 0; i < n; ++i)
            b[i] = index[i] == c ? 1.0 : 0.0;
        // Forward substitution through L, which needs no division because its diagonal is an
        // implied 1.
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < i; ++k)
                b[i] -= a[i][k] * b[k];
        // Back substitution through U, from the last row up, as each row needs the values below
        // it.
        for (int i = n - 1; i >= 0; --i) {
            for (int k = i + 1; k < n; ++k)
                b[i] -= a[i][k] * b[k];
            b[i] /= a[i][i];
        }
        for (int i = 0; i < n; ++i)
            r.m[i][c] = static_cast<float>(b[i]);
    }
    return r;
}

// Grows box in place; fmin and fmax pass over a NaN edge when the other box has a number there.
void union_box(Box& box, const Box& other) {
    box.min_x = std::fmin(box.min_x, other.min_x);
    box.min_y = std::fmin(box.min_y, other.min_y);
    box.max_x = std::fmax(box.max_x, other.max_x);
    box.max_y = std::fmax(box.max_y, other.max_y);
}

} // namespace tavik::g
