// A control that only draws one picture: the image that the language skin
// gives for its image path (the "path" attribute there, else the path used
// as a resource id). It re-reads the picture at construction and when the
// path changes; set_image bypasses the skin and sizes the control to the
// image.
#pragma once
#include <memory>
#include <string>

#include "wendle/gui/statics/BasicStatic.h"

namespace tavik::wendle {

class ImageSpot;

class StaticImage : public BasicStatic {
public:
    StaticImage();
    StaticImage(const std::string& name, const std::string& property_manager_id);
    explicit StaticImage(Control* parent);
    StaticImage(Control* parent, const std::string& name,
                const std::string& property_manager_id = "lang_property_manager_id");
    ~StaticImage() override;

    bool is_property_editable() override;
    void on_draw(Velk::Graphics& g) override;
    // Still while its image spot looks as it was last drawn.
    bool is_still() override;
    void on_resized() override;

    const std::string& image_path() const;
    void set_image_path(const std::string& path);
    // Shows the image; a non-null image also sizes the control to it.
    void set_image(std::shared_ptr<Velk::Image> image);
    std::shared_ptr<Velk::Image>& image();
    math::Dimensions2<int> image_size() const;
    float scale() const;
    void set_scale(float scale);
    bool mirror() const;
    void set_mirror(bool mirror);
    ImageSpot& spot();

private:
    void reload_image();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
