// The makers of the value updaters that the game binds to its properties:
// make_value_updater stores the converted text into a variable and then calls
// an optional notification; make_property_value_updater hands it to a setter
// (an empty setter raises "call to empty boost::function" at its first
// update). Integers convert as the C library's atoi, floats as its atof.
#pragma once
#include <functional>
#include <memory>
#include <utility>

#include "t/math/Vector2.h"
#include "wendle/properties/ValueUpdater.h"

namespace tavik::properties {

// `target` must outlive the updater.
template <class T>
std::shared_ptr<ValueUpdater<T>> make_value_updater(T* target, std::function<void()> changed = {}) {
    return std::make_shared<ValueUpdater<T>>(target, std::move(changed));
}

template <class T>
std::shared_ptr<PropertyValueUpdater<T>>
make_property_value_updater(const std::function<void(T)>& setter) {
    return std::make_shared<PropertyValueUpdater<T>>(setter);
}

// An offset property (a pair of ints) written into `target`, then `changed`.
inline std::shared_ptr<ValueUpdater<math::Vector2<int>>>
make_vector2_value_updater(math::Vector2<int>* target, std::function<void()> changed = {}) {
    return make_value_updater(target, std::move(changed));
}

} // namespace tavik::properties
