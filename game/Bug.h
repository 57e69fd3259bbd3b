// One pest on the farm field. So far the bug keeps its kind's name, its farm
// and its position; its properties, pictures, walker, life and record come
// with the bugs.
#pragma once
#include <string>

#include "t/math/Vector2.h"

namespace tavik::quorvanel {

class Farm;

class Bug {
public:
    Bug(std::string name, const math::Point2<float>& position, Farm* farm);
    virtual ~Bug();
    Bug(const Bug&) = delete;
    Bug& operator=(const Bug&) = delete;

    // The kind of bug: its key under "root/bugs/".
    const std::string& name() const { return name_; }
    // The owning farm (not owned).
    Farm* farm() const { return farm_; }
    const math::Point2<float>& position() const { return position_; }

private:
    std::string name_;
    math::Point2<float> position_;
    Farm* farm_;
};

} // namespace tavik::quorvanel
