// A 2-D transform that keeps a simple description (a first translation, a
// scale per axis or a rotation, then a second translation) as long as the
// operations applied allow, and falls back to a full matrix when they do not.
// Drawing code reads the simple fields directly to pick plain, mirrored,
// stretched or rotated drawing; only the general form needs matrix drawing.
#pragma once

#include "velk/graphics/Matrix3.h"

namespace Velk {

class Transform {
public:
    Transform() { Reset(); }

    void Reset();
    void Translate(float tx, float ty);
    void Rotate(float radians);
    // degrees x 3.1415927 / 180, computed in double precision.
    void RotateDeg(float degrees);
    void Scale(float sx, float sy);
    // Rebuilds the matrix from the simple fields when dirty and returns it.
    const Matrix3& GetMatrix();

    Matrix3 matrix;
    bool dirty = true;
    bool general = false;
    bool rotated = false;
    bool scaled = false;
    float transX1 = 0, transY1 = 0; // before the rotation or scale
    float transX2 = 0, transY2 = 0; // after it
    float scaleX = 1, scaleY = 1;
    float angle = 0;

private:
    void GoGeneral();
};

} // namespace Velk
