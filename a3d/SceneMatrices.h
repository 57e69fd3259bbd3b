// Matrix builders of the 3D scenes (row vectors, translation in row 3).
#pragma once
#include "g/Matrix4x4.h"

namespace tavik::wendle::a3d {

using math::Vector3;

// Horizontal field of view; y scale = x scale x aspect (width / height).
g::Matrix4x4 perspective_matrix(float near_plane, float far_plane, float fov, float aspect);
g::Matrix4x4 orthographic_matrix(float near_plane, float far_plane, float width, float height);
g::Matrix4x4 look_at_direction_matrix(Vector3<float> eye, Vector3<float> direction, Vector3<float> up);
g::Matrix4x4 look_at_matrix(Vector3<float> eye, Vector3<float> target, Vector3<float> up);
g::Matrix4x4 viewport_matrix(float x, float y, float w, float h, float zmin, float zmax);

} // namespace tavik::wendle::a3d
