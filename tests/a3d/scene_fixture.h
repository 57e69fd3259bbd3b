// Small scenes built in code for the scene and player tests.
#pragma once
#include <memory>
#include <string>

#include "a3d/Animation.h"
#include "velk/graphics/Image.h"

namespace a3d_test {

// A quad of side `size` about the origin, upright on the screen (v grows
// downwards), showing the picture.
inline std::shared_ptr<tavik::wendle::a3d::Object> quad_object(float size, std::shared_ptr<Velk::Image> picture,
                                                               const std::string& name = "tex") {
    using namespace tavik::wendle::a3d;
    auto o = std::make_shared<Object>();
    const float h = size / 2;
    auto mesh = std::make_shared<Mesh>();
    mesh->set_vertices({{-h, h, 0, 0, 0, 0}, {h, h, 0, 1, 0, 0}, {-h, -h, 0, 0, 1, 0}, {h, -h, 0, 1, 1, 0}});
    mesh->set_indices({0, 1, 2, 2, 1, 3});
    o->set_mesh(mesh);
    o->material.set_alpha(1);
    o->material.set_diffuse_color(Velk::Color(255, 255, 255, 255));
    o->material.set_material_flag(true);
    o->material.primary_map().set_name(name);
    o->material.primary_map().set_image(std::move(picture));
    o->transformation.fit_to_keys();
    o->transformation.update(0);
    return o;
}

} // namespace a3d_test
