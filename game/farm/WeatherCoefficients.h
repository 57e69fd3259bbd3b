// The weather factors of a farm day: per weather kind (WeatherKind.h; its
// index is the place in each list) how fast plants make products and get hungry and how fast bug
// waves arrive. The values come from the language properties under
// "root/common/whether/<kind>" and follow their changes.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class WeatherCoefficients {
public:
    // The number of weather kinds, the length of every list.
    static constexpr int kKinds = 3;

    WeatherCoefficients();
    ~WeatherCoefficients();
    WeatherCoefficients(const WeatherCoefficients&) = delete;
    WeatherCoefficients& operator=(const WeatherCoefficients&) = delete;

    // "bug_arrive", "hungry" or "product"; any other name raises
    // "Unknown whether k type".
    std::vector<float>& list(const std::string& name);

    // Element i of a list (i of a kind is weather_index(kind)); an index
    // outside 0..2 raises
    // "invalid vector<T> subscript".
    float product(int i) const;
    float hungry(int i) const;
    float bug_arrive(int i) const;

private:
    std::vector<float> product_;
    std::vector<float> hungry_;
    std::vector<float> bug_arrive_;
    std::vector<std::unique_ptr<wendle::WendlePropertyHolder>> holders_;
};

} // namespace tavik::quorvanel
