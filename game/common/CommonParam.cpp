/*
 * Fills the start values and the price factor from one property node. Each lookup returns a value
 * and also takes an updater for the same member, so later changes arrive while the holder lives.
 * The plant list goes through its setter, which splits the text.
 */
#include "game/common/CommonParam.h"

#include "game/common/PropertyUpdaters.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

CommonParam& CommonParam::instance() {
    static CommonParam param;
    return param;
}

CommonParam::CommonParam() {
    bind();
}

void CommonParam::rebind() {
    // The old holder goes before the new one is built, so the two never exist together.
    holder_.reset();
    bind();
}

void CommonParam::bind() {
    holder_ = std::make_unique<wendle::WendlePropertyHolder>("root/common", false);
    using properties::make_property_value_updater;
    using properties::make_value_updater;
    // The values returned are stored too, so an unbound holder still gives
    // the defaults.
    bouquet_price_k_ =
        holder_->get_float("bouquet_price_k", 1.3f, make_value_updater(&bouquet_price_k_));
    gold_at_start_ = holder_->get_int("gold_at_start", 0, make_value_updater(&gold_at_start_));
    water_at_start_ = holder_->get_int("water_at_start", 5, make_value_updater(&water_at_start_));
    set_vegetations_at_start(holder_->get_string(
        "vegetations_at_start", "",
        make_property_value_updater<const std::string&>(
            [this](const std::string& text) { set_vegetations_at_start(text); })));
}

// holder_ is declared last and so destroyed first, before the members its updaters write to.
CommonParam::~CommonParam() = default;

void CommonParam::set_vegetations_at_start(const std::string& text) {
    split_semicolon_list(vegetations_at_start_, text);
}

void CommonParam::release_binding() {
    holder_.reset();
}

} // namespace tavik::quorvanel
