// The game's farms as the things on a field reach them: the farm of the
// current location, the weather table, the bonuses a product may carry, and
// the plant the hint layer points at.
#pragma once
#include <memory>

namespace tavik::quorvanel {

class BonusCreator;
class Farm;
class Vegetation;
class WeatherCoefficients;

class Farmland {
public:
    virtual ~Farmland() = default;

    // The farm of the current location, made on first use.
    virtual std::shared_ptr<Farm> current_farm() = 0;
    // The factors per weather kind.
    virtual WeatherCoefficients& weather() = 0;
    virtual BonusCreator& bonuses() = 0;

    // The plant the hint layer points at.
    virtual void set_hint_vegetation(Vegetation* plant) = 0;
    virtual Vegetation* hint_vegetation() const = 0;

protected:
    Farmland() = default;
    Farmland(const Farmland&) = default;
    Farmland& operator=(const Farmland&) = default;
};

} // namespace tavik::quorvanel
