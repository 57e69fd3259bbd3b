// A control for elements that only draw: static text, static images and
// particles. It keeps the control's input defaults, so it never accepts an
// event.
#pragma once
#include <memory>
#include <string>

#include "wendle/gui/Control.h"

namespace tavik::wendle {

class BasicStatic : public Control {
public:
    BasicStatic();
    BasicStatic(Control* parent, const std::string& name,
                const std::string& property_manager_id = "lang_property_manager_id");
    explicit BasicStatic(const std::string& name,
                         const std::string& property_manager_id = "lang_property_manager_id");
    ~BasicStatic() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
