/*
 * Builds the base of the draw-only controls: the named constructors pass their arguments on to
 * Control, and each constructor makes a private record that points back to its own object.
 */
#include "wendle/gui/statics/BasicStatic.h"

namespace tavik::wendle {

struct BasicStatic::Impl {
    BasicStatic* owner;
};

BasicStatic::BasicStatic() : impl_(std::make_unique<Impl>(Impl{this})) {}

BasicStatic::BasicStatic(Control* parent, const std::string& name,
                         const std::string& property_manager_id)
    : Control(parent, name, property_manager_id), impl_(std::make_unique<Impl>(Impl{this})) {}

BasicStatic::BasicStatic(const std::string& name, const std::string& property_manager_id)
    : Control(name, property_manager_id), impl_(std::make_unique<Impl>(Impl{this})) {}

BasicStatic::~BasicStatic() = default;

} // namespace tavik::wendle
