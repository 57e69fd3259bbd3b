// The drawing context every draw routine receives: destination image, drawing
// state and a stack of saved states. Each drawing call becomes one call of a
// virtual operation of the destination.
#pragma once
#include <array>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "velk/graphics/Color.h"
#include "velk/graphics/Image.h"
#include "velk/text/Font.h"

namespace Velk {

class Matrix3;
class Transform;

using Matrix4 = std::array<float, 16>;

struct Viewport {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// The copyable drawing state.
struct GraphicsState {
    Image* destImage = nullptr;
    Image* textureImage = nullptr;
    float transX = 0, transY = 0;
    float scaleX = 1, scaleY = 1;
    float scaleOriginX = 0, scaleOriginY = 0;
    float fogDensity = 0;
    Rect clipRect;
    // What ClearClipRect goes back to: the whole image, or the part of the
    // screen a partial frame draws.
    Rect clipLimit;
    // The clip as the drawing itself set it, without a partial frame's
    // part: what a text drawn on the screen is cut by.
    Rect ownClip;
    Color color{0, 0, 0, 255};
    Color fogColor{0, 0, 0, 255};
    std::shared_ptr<Font> font;
    // 0 normal, 1 additive, 2 multiply, 3 replace.
    int blendMode = 0;
    bool tintImages = false;
    bool fastStretch = false;
    bool writeColoredString = true;
    bool linearFilter = true;
    bool isScreen = false;
    int colorOp = 4, alphaOp = 4;
    int srcBlend = 5, destBlend = 6;
    bool cullDisabled = true;
    bool fogEnabled = false;
    bool wrapU = false, wrapV = false;
    bool wrap2U = false, wrap2V = false;
    int alphaRef = 0, alphaFunc = 0;
    bool alphaTestEnabled = false;
    Viewport viewport;
    Matrix4 viewMatrix{}, projectionMatrix{}, worldMatrix{}, textureMatrix0{}, textureMatrix1{};
};

class Graphics : public GraphicsState {
public:
    explicit Graphics(Image* destination);
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics&) = delete;
    virtual ~Graphics();

    Graphics* Clone() const { return new Graphics(*this); }
    void BeginDrawing();
    void EndDrawing();

    // State.
    void PushState();
    void PopState();
    void SetColor(const Color& c) { color = c; }
    Color& GetColor() { return color; }
    void SetBlendMode(int mode) { blendMode = mode; }
    int GetBlendMode() const { return blendMode; }
    void SetTintImages(bool tint) { tintImages = tint; }
    bool GetTintImages() const { return tintImages; }
    void SetFastStretch(bool fast) { fastStretch = fast; }
    bool GetFastStretch() const { return fastStretch; }
    void SetLinearFilter(bool linear) { linearFilter = linear; }
    void SetFont(const std::shared_ptr<Font>& f) { font = f; }
    std::shared_ptr<Font>& GetFont() { return font; }
    void SetTexture(Image* image) { textureImage = image; }
    Image* GetTexture() const { return textureImage; }
    void SetCullDisabled(bool disabled) { cullDisabled = disabled; }
    bool GetCullDisabled() const { return cullDisabled; }
    void SetTextureWrapU(bool w) { wrapU = w; }
    void SetTextureWrapV(bool w) { wrapV = w; }
    void SetTexture2WrapU(bool w) { wrap2U = w; }
    void SetTexture2WrapV(bool w) { wrap2V = w; }
    bool GetTextureWrapU() const { return wrapU; }
    bool GetTextureWrapV() const { return wrapV; }
    bool GetTexture2WrapU() const { return wrap2U; }
    bool GetTexture2WrapV() const { return wrap2V; }
    void SetFogColor(const Color& c) { fogColor = c; }
    const Color& GetFogColor() const { return fogColor; }
    void SetFogDensity(float d) { fogDensity = d; }
    float GetFogDensity() const { return fogDensity; }
    void SetFogEnabled(bool e) { fogEnabled = e; }
    bool GetFogEnabled() const { return fogEnabled; }
    void SetViewMatrix(const float* m) { Copy16(viewMatrix, m); }
    void SetProjectionMatrix(const float* m) { Copy16(projectionMatrix, m); }
    void SetWorldMatrix(const float* m) { Copy16(worldMatrix, m); }
    void SetTextureMatrix0(const float* m) { Copy16(textureMatrix0, m); }
    void SetTextureMatrix1(const float* m) { Copy16(textureMatrix1, m); }
    Matrix4& GetViewMatrix() { return viewMatrix; }
    Matrix4& GetProjectionMatrix() { return projectionMatrix; }
    Matrix4& GetWorldMatrix() { return worldMatrix; }
    Matrix4& GetTextureMatrix0() { return textureMatrix0; }
    Matrix4& GetTextureMatrix1() { return textureMatrix1; }
    const Viewport& GetViewport() const { return viewport; }
    int GetColorOp() const { return colorOp; }
    int GetAlphaOp() const { return alphaOp; }
    int GetSrcBlend() const { return srcBlend; }
    int GetDestBlend() const { return destBlend; }
    bool GetAlphaTestEnabled() const { return alphaTestEnabled; }
    int GetAlphaFunc() const { return alphaFunc; }
    int GetAlphaRef() const { return alphaRef; }

    void Translate(int dx, int dy);
    void Translate(float dx, float dy);
    // Narrows the clip rectangle to the translated rectangle.
    void ClipRect(int x, int y, int w, int h);
    void ClearClipRect();

    // Drawing.
    void FillRect(int x, int y, int w, int h);
    void FillRect(const Rect& r) { FillRect(r.x, r.y, r.width, r.height); }
    void DrawRect(int x, int y, int w, int h);
    void DrawRect(const Rect& r) { DrawRect(r.x, r.y, r.width, r.height); }
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawImage(Image* image, int x, int y);
    void DrawImage(const std::shared_ptr<Image>& image, int x, int y) {
        DrawImage(image.get(), x, y);
    }
    void DrawImage(Image* image, int x, int y, const Rect& src);
    void DrawImage(const std::shared_ptr<Image>& image, int x, int y, const Rect& src) {
        DrawImage(image.get(), x, y, src);
    }
    void DrawImage(Image* image, int x, int y, int w, int h);
    void DrawImage(Image* image, const Rect& dest, const Rect& src);
    void DrawImageF(Image* image, float x, float y);
    void DrawImageF(Image* image, float x, float y, const Rect& src);
    void DrawImageMirror(Image* image, int x, int y, const Rect& src, bool mirror);
    void DrawImageMirror(Image* image, const Rect& dest, const Rect& src, bool mirror);
    void DrawImageRotated(Image* image, float x, float y, double angle, float cx, float cy,
                          const Rect* src);
    void DrawImageRotated(Image* image, int x, int y, double angle, int cx, int cy,
                          const Rect* src);
    // The source rectangle centred on (x, y), placed by matrix.
    void DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& src, float x, float y);
    // The whole image or src centred on (x, y) through t: plain, mirrored,
    // stretched or rotated drawing while t keeps its simple form, matrix
    // drawing otherwise (and on the screen for sub-pixel placement).
    void DrawImageTransformed(Image* image, const Transform& t, float x, float y);
    void DrawImageTransformed(Image* image, const Transform& t, const Rect& src, float x, float y,
                              bool subpixel);
    void DrawImageTransformedF(Image* image, const Transform& t, float x, float y);
    void DrawImageTransformedF(Image* image, const Transform& t, const Rect& src, float x, float y);
    void DrawImageBox(const Rect& src, const Rect& dest, Image* image);
    void DrawImageBox(const Rect& dest, Image* image);
    void DrawTrianglesTex(Image* image, const TriangleVertex* vertices, int triangleCount);
    void DrawMesh(Image* image, const std::vector<TriangleVertex>& vertices, int triangleCount);
    void DrawString(const std::wstring& text, int x, int y);

    // Text writers (all measure and draw through the font only).
    // One line from `offset`, `length` characters (negative or past the end:
    // to the end), baseline at y. Justification 0 centres it in `width`, 1
    // right-aligns it, anything else leaves it at x. "^RRGGBB^" codes change
    // the colour (when writeColoredString is set), "^oldclr^" goes back to
    // oldColor (packed ARGB; -1: the colour at entry), "^^" writes one caret.
    // Returns the width written, codes excluded; an offset outside the text
    // writes nothing and gives 0.
    int WriteString(const std::wstring& text, int x, int y, int width, int justification,
                    bool draw = true, int offset = 0, int length = -1, int oldColor = -1);
    // Text broken into lines that fit rect.width, the first baseline at
    // rect.y + ascent - ascentPadding, the next ones lineSpacing lower (-1:
    // the font's). maxChars limits the characters written (negative: all).
    // maxWidth receives the widest line; lastWidth gives the indent of the
    // first line and receives the width of the last. Returns the height used.
    int WriteWordWrapped(const Rect& rect, const std::wstring& text, int lineSpacing = -1,
                         int justification = -1, int* maxWidth = nullptr, int maxChars = -1,
                         int* lastWidth = nullptr);
    // The height WriteWordWrapped gives for a rectangle of that width; draws
    // nothing.
    int GetWordWrappedHeight(int width, const std::wstring& text, int lineSpacing = -1,
                             int* maxWidth = nullptr);

    // The colour images are drawn with: the colour when tinting, else white.
    Color ImageColor() const { return tintImages ? color : Color(255, 255, 255, 255); }

protected:
    std::list<GraphicsState> stateStack;
    bool drawingBegun = false;

private:
    static void Copy16(Matrix4& to, const float* from) {
        for (int i = 0; i < 16; ++i)
            to[size_t(i)] = from[i];
    }
    // Records this context on the destination and returns it.
    Image* Dest() {
        destImage->SetGraphics(this);
        return destImage;
    }
};

} // namespace Velk
