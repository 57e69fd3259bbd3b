// The parameters of a new game (start money, start water, the plants given
// at start) and the bouquet price factor, following the node "root/common"
// of the language property manager.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class CommonParam {
public:
    // Made on the first call and kept until exit.
    static CommonParam& instance();

    int gold_at_start() const { return gold_at_start_; }
    int water_at_start() const { return water_at_start_; }
    const std::vector<std::string>& vegetations_at_start() const { return vegetations_at_start_; }
    float bouquet_price_k() const { return bouquet_price_k_; }

    // Empties the list and fills it with the trimmed pieces of the text.
    void set_vegetations_at_start(const std::string& text);
    // The values stay as last read and no longer follow the properties.
    void release_binding();
    // Binds afresh to the current language properties (after they were
    // loaded again) and reads the values.
    void rebind();

    ~CommonParam();
    CommonParam(const CommonParam&) = delete;
    CommonParam& operator=(const CommonParam&) = delete;

private:
    CommonParam();
    void bind();

    int gold_at_start_ = 0;
    std::vector<std::string> vegetations_at_start_;
    int water_at_start_ = 0;
    float bouquet_price_k_ = 1.0f;
    std::unique_ptr<wendle::WendlePropertyHolder> holder_;
};

} // namespace tavik::quorvanel
