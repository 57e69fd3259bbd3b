// A screen that shows logos one after another over a plain background: each
// fades in, stays and fades out, then the next follows. When the list runs
// out the completion function runs (or the screen closes itself). A click or
// a key press skips the whole sequence unless skipping is switched off.
//
// Time advances only across updates that follow a draw of the screen, so a
// logo is never missed because frames were not drawn.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "wendle/gui/BasicScreen.h"

namespace Velk {
class Graphics;
class MemoryImage;
struct Color;
} // namespace Velk

namespace tavik::wendle {

namespace a3d {
class Animation;
class AnimationRender;
} // namespace a3d

// One logo of the sequence. A negative time means the screen's default.
class LogoFaderObject {
public:
    virtual ~LogoFaderObject();
    virtual void update(float seconds);
    // alpha: 0 (invisible) to 1 (full strength).
    virtual void draw(Velk::Graphics& g, float alpha) = 0;
    virtual float show_time();
    virtual float fade_in_time();
    virtual float fade_out_time();
};

// An image stretched over the window, centred, modulated by the alpha.
class ImageLogoFaderObject : public LogoFaderObject {
public:
    explicit ImageLogoFaderObject(std::shared_ptr<Velk::MemoryImage> image);
    ~ImageLogoFaderObject() override;
    void draw(Velk::Graphics& g, float alpha) override;

private:
    std::shared_ptr<Velk::MemoryImage> image_;
    std::unique_ptr<Velk::MemoryImage> scaled_;
};

// A 3D animation shown at full strength for its play time, without fades.
class A3DLogoFaderObject : public LogoFaderObject {
public:
    explicit A3DLogoFaderObject(std::shared_ptr<a3d::Animation> animation);
    ~A3DLogoFaderObject() override;
    void update(float seconds) override;
    void draw(Velk::Graphics& g, float alpha) override;
    float show_time() override;
    float fade_in_time() override;
    float fade_out_time() override;

private:
    std::shared_ptr<a3d::AnimationRender> render_;
};

// A Flash movie the window's size, faded through black (without a movie
// player only the fade shows).
class FlashLogoFaderObject : public LogoFaderObject {
public:
    explicit FlashLogoFaderObject(const std::string& movie);
    ~FlashLogoFaderObject() override;
    void draw(Velk::Graphics& g, float alpha) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

class LogoFaderScreen : public BasicScreen {
public:
    LogoFaderScreen();
    ~LogoFaderScreen() override;

    void add_image(std::shared_ptr<Velk::MemoryImage> image);
    void add_a3d_animation(std::shared_ptr<a3d::Animation> animation);
    void add_object(std::shared_ptr<LogoFaderObject> object);
    void set_on_finished(std::function<void()> callback);
    void set_background_color(const Velk::Color& colour);
    void set_default_time(float seconds);
    float default_time() const;
    void set_fade_time(float seconds);
    float fade_time() const;
    void set_skippable(bool skippable);
    void disable_skipping() { set_skippable(false); }

    // Ends the sequence at once (when skippable).
    void skip();

protected:
    void on_open() override;
    void on_push() override;
    void on_pop() override;
    void on_calculate() override;
    void draw(Velk::Graphics& g) override;
    // Called whenever the logo list is found empty; may add more logos.
    virtual void on_empty();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
