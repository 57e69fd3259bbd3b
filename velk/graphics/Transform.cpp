/*
 * Collects translations, rotations and scales in plain fields and builds the matrix from them only
 * when GetMatrix is called. An operation the fields cannot express folds them into the matrix, and
 * later operations then change the matrix directly until Reset.
 */
#include "velk/graphics/Transform.h"

namespace Velk {

void Transform::Reset() {
    matrix.LoadIdentity();
    dirty = true;
    general = rotated = scaled = false;
    transX1 = transY1 = transX2 = transY2 = 0;
    scaleX = scaleY = 1;
    angle = 0;
}

void Transform::GoGeneral() {
    general = true;
    // This last rebuild brings the matrix up to date and clears dirty; a later one would drop
    // operations applied to the matrix alone.
    GetMatrix();
}

void Transform::Translate(float tx, float ty) {
    if (general) {
        matrix.Translate(tx, ty);
        return;
    }
    dirty = true;
    if (rotated || scaled) {
        transX2 += tx;
        transY2 += ty;
    } else {
        transX1 += tx;
        transY1 += ty;
    }
}

void Transform::Rotate(float a) {
    if (!general && scaled)
        GoGeneral();
    if (general) {
        matrix.Rotate(a);
        return;
    }
    angle += a;
    dirty = true;
    rotated = true;
}

void Transform::RotateDeg(float degrees) {
    Rotate(static_cast<float>(static_cast<double>(degrees) * 3.1415927 / 180.0));
}

void Transform::Scale(float sx, float sy) {
    if (!general) {
        // A negative sx stays simple only if it brings scaleX to exactly -1, as 0.5 times -2 does.
        const bool keepSimple = !rotated && transX1 == 0 && transY1 == 0 && sy >= 0 &&
                                (sx >= 0 || scaleX * sx == -1.0f);
        if (keepSimple) {
            scaleX *= sx;
            scaleY *= sy;
            dirty = true;
            scaled = true;
            return;
        }
        GoGeneral();
    }
    matrix.Scale(sx, sy);
}

const Matrix3& Transform::GetMatrix() {
    if (dirty) {
        dirty = false;
        matrix.LoadIdentity();
        matrix.m[0][2] = transX1;
        matrix.m[1][2] = transY1;
        // Rotate and Scale never set both flags, since the second of them goes general.
        if (scaled) {
            matrix.m[0][0] = scaleX;
            matrix.m[1][1] = scaleY;
        } else if (rotated) {
            matrix.Rotate(angle);
        }
        if (transX2 != 0 || transY2 != 0)
            matrix.Translate(transX2, transY2);
    }
    return matrix;
}

} // namespace Velk
