// The pack's property files registered as the program registers them, read
// from the program folder the content tests run in.
#pragma once
#include <memory>

#include "wendle/properties/PropertyManagerSelecter.h"

namespace pack_test {

inline void register_pack_property_managers() {
    auto selecter = std::make_shared<tavik::wendle::PropertyManagerSelecter>();
    tavik::wendle::set_property_manager_selecter(selecter);
    selecter->register_property_manager(tavik::wendle::kCommonPropertyManagerId, "xml/properties.xml");
    selecter->register_property_manager(tavik::wendle::kLangPropertyManagerId, "xml/properties_en.xml");
    selecter->register_property_manager("vegetation", "xml/vegetation.xml");
    selecter->register_property_manager("bugs", "xml/bugs.xml");
    selecter->register_property_manager("product", "xml/product.xml");
    selecter->close_files();
}

} // namespace pack_test
