// A horizontal slider over the framework's, with the language skin's
// "/thumb" (required) and "/track" images under its path, placed at the
// skin's position and size in its parent. It reports the user's changes as
// a percentage (the value times 100, truncated) through one callback;
// set_value and set_percent never report. Every slide bar has an id of its
// own registry (first id 1, never reused); a construction that fails leaves
// no entry behind.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "velk/widgets/sliders/Slider.h"

namespace tavik::wendle {

namespace impl {
class Listener;
}

class Slidebar : public Velk::Slider {
public:
    // Raises "Image resource not found: <path>/thumb" without a thumb.
    Slidebar(Velk::Widget* parent, const std::string& skin_path);
    Slidebar(Velk::Widget* parent, const std::shared_ptr<Velk::Image>& track,
             const std::shared_ptr<Velk::Image>& thumb);
    // Leaves the registry and its parent.
    ~Slidebar() override;

    void set_on_change(const std::function<void(int)>& on_change);
    void set_value(float value);
    void set_percent(int percent);
    int percent() const;

    void Draw(Velk::Graphics& g) override;

    // The slide bar registered under the id, or null.
    static Slidebar* find(int id);

private:
    friend class impl::Listener;
    struct Images;
    Slidebar(Velk::Widget* parent, const Images& images, const std::string& skin_path);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
