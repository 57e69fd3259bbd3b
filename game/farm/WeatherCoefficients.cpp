/*
 * Holds three lists of weather factors, one element per weather kind, and keeps them in step with
 * the language properties. The constructor starts every factor at 1, opens one property holder per
 * kind and registers a callback for each name; the callback writes a new value into the kind's
 * element, and the getters read it through a checked index.
 */
#include "game/farm/WeatherCoefficients.h"

#include "game/farm/WeatherKind.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/Subscript.h"

namespace tavik::quorvanel {

WeatherCoefficients::WeatherCoefficients()
    : product_(kKinds, 1.0f), hungry_(kKinds, 1.0f), bug_arrive_(kKinds, 1.0f) {
    struct Kind {
        const char* node;
        WeatherKind kind;
    };
    static constexpr Kind kinds[] = {{"root/common/whether/rain", WeatherKind::rain},
                                     {"root/common/whether/sun", WeatherKind::sun},
                                     {"root/common/whether/normal", WeatherKind::normal}};
    for (const Kind& kind : kinds)
        holders_.push_back(std::make_unique<wendle::WendlePropertyHolder>(
            wendle::kLangPropertyManagerId, kind.node));
    for (std::size_t h = 0; h < holders_.size(); ++h) {
        // The table's order differs from the lists' order, so the place comes from the kind: rain
        // is h = 0 but i = 2.
        const int i = weather_index(kinds[h].kind);
        const auto declare = [&](const char* name, std::vector<float>& values) {
            // The callback refers to the member list but copies i, which is gone after this pass
            // of the loop.
            holders_[h]->get_float(
                name, 1.0f,
                std::make_shared<properties::PropertyValueUpdater<float>>(
                    [&values, i](float v) { values[static_cast<std::size_t>(i)] = v; }));
        };
        declare("bug_arrive", bug_arrive_);
        declare("hungry", hungry_);
        declare("product", product_);
    }
}

WeatherCoefficients::~WeatherCoefficients() = default;

// Returns the member itself, so a caller's change reaches the getters; its length must stay three,
// because the callbacks index it unchecked.
std::vector<float>& WeatherCoefficients::list(const std::string& name) {
    if (name == "bug_arrive")
        return bug_arrive_;
    if (name == "hungry")
        return hungry_;
    if (name == "product")
        return product_;
    tavik::throw_exception("Unknown whether k type");
}

float WeatherCoefficients::product(int i) const {
    return checked_at(product_, i);
}

float WeatherCoefficients::hungry(int i) const {
    return checked_at(hungry_, i);
}

float WeatherCoefficients::bug_arrive(int i) const {
    return checked_at(bug_arrive_, i);
}

} // namespace tavik::quorvanel
