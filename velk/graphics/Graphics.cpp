/*
 * Turns drawing calls made in local coordinates into operations of a destination image, adding the
 * current translation, clip, colour and blend mode. Fills, lines and unstretched copies are
 * clipped here, while stretched, rotated, sub-pixel and triangle drawing hands clipRect on to the
 * destination. Several contexts can work on one destination, which keeps a record of the current
 * one, so a drawing call names its context through Dest() or SetGraphics before it reaches the
 * destination. begin_draw and end_draw are paired through drawingBegun, and a copied context takes
 * no part in that pair.
 */
#include "velk/graphics/Graphics.h"

#include <cmath>

#include "velk/d3d/D3DImage.h"
#include "velk/graphics/Matrix3.h"
#include "velk/graphics/Transform.h"
#include "velk/text/DrawnText.h"

namespace Velk {

namespace {

// Float to int toward zero, limited to the int range (NaN gives 0).
int T(double v) {
    // NaN is the one value that differs from itself. It has to be caught first: both range tests
    // below are false for it, and converting it to int is undefined, as it is for a value outside
    // the int range.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int(v);
}

// The pixel boundary nearest v, limited to the int range.
int Edge(float v) {
    // Halves go up, below zero too: 2.5 gives 3 and -2.5 gives -2.
    return T(std::floor(double(v) + 0.5));
}

// A wide integer limited to the int range.
int Limit(int64_t v) {
    if (v > 2147483647)
        return 2147483647;
    if (v < -2147483648LL)
        return -2147483647 - 1;
    return int(v);
}

// Sum of two ints limited to the int range.
int Add(int a, int b) {
    return Limit(int64_t(a) + b);
}

// Difference of two ints limited to the int range.
int Sub(int a, int b) {
    return Limit(int64_t(a) - b);
}

// Resolves one level of view: the parent is drawn with the rectangle moved.
Image* Resolve(Image* image, Rect& src) {
    // src is changed in place, so a check against the view's own size has to come before this
    // call, and the moved rectangle belongs with the returned image only. With offsetX 32, source
    // column 5 of the view becomes column 37 of the parent.
    if (image->parent) {
        src.x = Add(src.x, image->offsetX);
        src.y = Add(src.y, image->offsetY);
        return image->parent.get();
    }
    return image;
}

} // namespace

Graphics::Graphics(Image* destination) {
    if (!destination) {
        // A null destination is replaced by the empty image, so the size queries below have an
        // image to ask. GetWordWrappedHeight uses this to measure without a real target.
        destImage = GetEmptyImage();
        isScreen = false;
    } else {
        destImage = destination;
        isScreen = dynamic_cast<D3dScreenImage*>(destination) != nullptr;
    }
    // The three clips start out equal. ClipRect narrows clipRect and ownClip, while clipLimit
    // keeps the value that ClearClipRect returns to.
    clipRect = Rect(0, 0, destImage->GetWidth(), destImage->GetHeight());
    clipLimit = clipRect;
    ownClip = clipRect;
    viewport = Viewport{0, 0, float(destImage->GetWidth()), float(destImage->GetHeight())};
    // Comes last because it hands this context to the destination, so the state must be complete
    // by then.
    BeginDrawing();
}

// A copy takes the drawing state but starts with an empty state stack and drawingBegun false, so
// its destructor does not end a drawing the original still has open. It records itself on the
// destination at once, so after a short-lived copy the surviving context has to be recorded again,
// as DrawImageBox does.
Graphics::Graphics(const Graphics& other) : GraphicsState(other), drawingBegun(false) {
    destImage->SetGraphics(this);
}

Graphics::~Graphics() {
    if (drawingBegun) {
        drawingBegun = false;
        destImage->SetGraphics(this);
        destImage->end_draw();
    }
}

void Graphics::BeginDrawing() {
    // A repeated call does nothing, which keeps begin_draw and end_draw in pairs.
    if (drawingBegun)
        return;
    drawingBegun = true;
    Dest()->begin_draw();
}

void Graphics::EndDrawing() {
    if (!drawingBegun)
        return;
    drawingBegun = false;
    Dest()->end_draw();
}

void Graphics::PushState() {
    // Saves the GraphicsState part only. The stack and drawingBegun belong to the context itself,
    // so PopState does not roll them back.
    stateStack.push_back(static_cast<const GraphicsState&>(*this));
}

void Graphics::PopState() {
    // A pop without a matching push leaves the state as it is.
    if (stateStack.empty())
        return;
    static_cast<GraphicsState&>(*this) = stateStack.back();
    stateStack.pop_back();
}

void Graphics::Translate(int dx, int dy) {
    transX += float(dx);
    transY += float(dy);
}

void Graphics::Translate(float dx, float dy) {
    transX += dx;
    transY += dy;
}

void Graphics::ClipRect(int x, int y, int w, int h) {
    // The corner is cut toward zero after the translation is added: a translation of 10.6 puts x =
    // 0 at pixel 10. The scale is not applied.
    const Rect r(T(transX + float(x)), T(transY + float(y)), w, h);
    // Intersecting means a nested call can shrink the clip but not widen it. The wider clip comes
    // back through PopState, or by narrowing a copy of the context instead.
    clipRect = clipRect.Intersection(r);
    ownClip = ownClip.Intersection(r);
}

void Graphics::ClearClipRect() {
    // This also drops the clips set by outer callers. The two rectangles get separate values
    // because a partial frame limits clipRect but not ownClip.
    clipRect = clipLimit;
    ownClip = Rect(0, 0, destImage->GetWidth(), destImage->GetHeight());
}

void Graphics::FillRect(int x, int y, int w, int h) {
    // Alpha 0 stops the fill in every blend mode, replace included.
    if (color.alpha == 0)
        return;
    const Rect r = Rect(T(transX + float(x)), T(transY + float(y)), w, h).Intersection(clipRect);
    Dest()->FillRect(r, color, blendMode);
}

void Graphics::DrawRect(int x, int y, int w, int h) {
    if (color.alpha == 0)
        return;
    const int x0 = T(transX + float(x)), y0 = T(transY + float(y));
    // The outline spans w + 1 by h + 1 pixels: DrawRect(0, 0, 10, 5) touches columns 0 to 10 and
    // rows 0 to 5. The destination's DrawRect is given no clip, so it is used only when the whole
    // outline lies inside clipRect.
    const Rect outline(x0, y0, Add(w, 1), Add(h, 1));
    if (outline.Intersection(clipRect) == outline) {
        Dest()->DrawRect(Rect(x0, y0, w, h), color, blendMode);
        return;
    }
    // A partly clipped outline becomes four fills, each clipped by FillRect. The sides start one
    // row down and are h - 1 tall, leaving the corners to the top and bottom rows. With w and h of
    // at least 1 no pixel is filled twice, which would show in a translucent colour.
    FillRect(x, y, Add(w, 1), 1);
    FillRect(x, Add(y, h), Add(w, 1), 1);
    FillRect(x, Add(y, 1), 1, h - 1);
    FillRect(Add(x, w), Add(y, 1), 1, h - 1);
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2) {
    double xa = x1 + double(transX), ya = y1 + double(transY);
    double xb = x2 + double(transX), yb = y2 + double(transY);
    const double cx = clipRect.x, cy = clipRect.y, cw = clipRect.width, ch = clipRect.height;
    // Ordering the ends left to right lets one test per side decide each cut. The ends may
    // therefore reach the destination in swapped order.
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    if (xa < cx) {
        if (xb < cx)
            return;
        // Moves y along the slope: with the clip starting at 0, a line from (-10, 0) to (10, 20)
        // now starts at (0, 10). The divisor cannot be 0 here, since xa lies left of the edge and
        // xb does not.
        ya += (cx - xa) * (yb - ya) / (xb - xa);
        xa = cx;
    }
    if (xb >= cx + cw) {
        if (xa >= cx + cw)
            return;
        // The right edge is exclusive, so the end moves to the last column inside: 99 for a clip
        // from 0 with width 100.
        yb += (cx + cw - 1 - xb) * (yb - ya) / (xb - xa);
        xb = cx + cw - 1;
    }
    // Ordered again, now top to bottom, because the vertical cuts repeat the same steps on the
    // ends the horizontal cuts have moved.
    if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    if (ya < cy) {
        if (yb < cy)
            return;
        xa += (cy - ya) * (xb - xa) / (yb - ya);
        ya = cy;
    }
    if (yb >= cy + ch) {
        if (ya >= cy + ch)
            return;
        xb += (cy + ch - 1 - yb) * (xb - xa) / (yb - ya);
        yb = cy + ch - 1;
    }
    Dest()->DrawLine(xa, ya, xb, yb, color, blendMode);
}

void Graphics::DrawImage(Image* image, int x, int y) {
    if (!image)
        return;
    if (scaleX != 1 || scaleY != 1) {
        DrawImage(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
        return;
    }
    // The translation is cut to a whole number before x is added, whereas FillRect cuts the sum.
    // With transX 0.6 and x = -1 an image lands at -1, a fill at 0.
    const int x0 = Add(x, T(transX)), y0 = Add(y, T(transY));
    const Rect v = Rect(x0, y0, image->GetWidth(), image->GetHeight()).Intersection(clipRect);
    // What the clip takes off the left or top is skipped in the source too: an image at 10 under a
    // clip starting at 15 is read from column 5. This is worked out in the view's coordinates, and
    // Resolve then moves it into the parent.
    Rect s(v.x - x0, v.y - y0, v.width, v.height);
    Image* img = Resolve(image, s);
    if (v.width >= 1 && v.height >= 1)
        Dest()->BlitImage(img, v.x, v.y, s, ImageColor(), blendMode);
}

void Graphics::DrawImage(Image* image, int x, int y, const Rect& srcRect) {
    if (!image)
        return;
    // Tested against the image's own size, before Resolve moves the rectangle into a parent. The
    // 64-bit sums cannot overflow. A source reaching past the right or bottom edge is dropped
    // whole, not trimmed.
    if (int64_t(srcRect.x) + srcRect.width > image->GetWidth() ||
        int64_t(srcRect.y) + srcRect.height > image->GetHeight())
        return;
    Rect src = srcRect;
    Image* img = Resolve(image, src);
    const int x0 = Add(x, T(transX)), y0 = Add(y, T(transY));
    if (scaleX == 1 && scaleY == 1) {
        const Rect v = Rect(x0, y0, src.width, src.height).Intersection(clipRect);
        const Rect s(Add(src.x, v.x - x0), Add(src.y, v.y - y0), v.width, v.height);
        if (v.width > 0 && v.height > 0)
            Dest()->BlitImage(img, v.x, v.y, s, ImageColor(), blendMode);
        return;
    }
    // Scaling keeps scaleOriginX and scaleOriginY in place: with origin 10 and scale 2, position
    // 13 goes to 16. Sizes round up, so 5 pixels at scale 1.5 become 8.
    const Rect d(T(std::floor(float((float(x0) - scaleOriginX) * scaleX)) + scaleOriginX),
                 T(std::floor(float((float(y0) - scaleOriginY) * scaleY)) + scaleOriginY),
                 T(std::ceil(float(float(src.width) * scaleX))),
                 T(std::ceil(float(float(src.height) * scaleY))));
    Dest()->BlitImageStretched(img, d, src, clipRect, ImageColor(), blendMode, fastStretch);
}

void Graphics::DrawImage(Image* image, int x, int y, int w, int h) {
    if (!image)
        return;
    Rect src(0, 0, image->GetWidth(), image->GetHeight());
    Image* img = Resolve(image, src);
    // w and h are the final size in pixels, with scaleX and scaleY playing no part. The rectangle
    // is passed on uncut with clipRect beside it, because cutting it here would change the stretch
    // ratio.
    const Rect d(T(transX + float(x)), T(transY + float(y)), w, h);
    Dest()->BlitImageStretched(img, d, src, clipRect, ImageColor(), blendMode, fastStretch);
}

void Graphics::DrawImage(Image* image, const Rect& dest, const Rect& srcRect) {
    if (!image)
        return;
    Rect src = srcRect;
    Image* img = Resolve(image, src);
    const Rect d(T(transX + float(dest.x)), T(transY + float(dest.y)), dest.width, dest.height);
    Dest()->BlitImageStretched(img, d, src, clipRect, ImageColor(), blendMode, fastStretch);
}

void Graphics::DrawImageF(Image* image, float x, float y) {
    if (!image)
        return;
    DrawImageF(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

void Graphics::DrawImageF(Image* image, float x, float y, const Rect& srcRect) {
    if (!image)
        return;
    Rect src = srcRect;
    Image* img = Resolve(image, src);
    // The position keeps its fraction, and scaleX and scaleY are not applied.
    Dest()->BlitImageF(img, transX + x, transY + y, src, clipRect, ImageColor(), blendMode);
}

void Graphics::DrawImageMirror(Image* image, int x, int y, const Rect& srcRect, bool mirror) {
    if (!image)
        return;
    Rect src = srcRect;
    Image* img = Resolve(image, src);
    if (!mirror) {
        // src is already in the parent's coordinates, so img has to go with it; passing image
        // would add the view's offset twice.
        DrawImage(img, x, y, src);
        return;
    }
    const int x0 = T(float(x) + transX), y0 = T(float(y) + transY);
    if (int64_t(src.x) + src.width > img->GetWidth() ||
        int64_t(src.y) + src.height > img->GetHeight())
        return;
    const Rect v = Rect(x0, y0, src.width, src.height).Intersection(clipRect);
    // In a mirrored copy, columns clipped on the left come off the right end of the source. With a
    // source 10 wide at 0 and a clip starting at 3, v.width is 7 and the source starts at 10 - 3 -
    // 7 = 0, so columns 0 to 6 are read.
    const Rect s(int(int64_t(src.x) + src.width - (int64_t(v.x) - x0) - v.width),
                 Add(src.y, v.y - y0), v.width, v.height);
    if (v.width > 0 && v.height > 0)
        Dest()->BlitImageMirrored(img, v.x, v.y, s, ImageColor(), blendMode);
}

void Graphics::DrawImageMirror(Image* image, const Rect& dest, const Rect& srcRect, bool mirror) {
    if (!image)
        return;
    Rect src = srcRect;
    Image* img = Resolve(image, src);
    if (!mirror) {
        DrawImage(img, dest, src);
        return;
    }
    // With equal sizes nothing is stretched, so the one-to-one mirrored copy is enough.
    if (dest.width == src.width && dest.height == src.height) {
        DrawImageMirror(img, dest.x, dest.y, src, true);
        return;
    }
    const Rect d(T(transX + float(dest.x)), T(transY + float(dest.y)), dest.width, dest.height);
    Dest()->BlitImageStretchedMirrored(img, d, src, clipRect, ImageColor(), blendMode, fastStretch);
}

void Graphics::DrawImageRotated(Image* image, float x, float y, double angle, float cx, float cy,
                                const Rect* srcRect) {
    if (!image)
        return;
    // A null srcRect stands for the whole image, measured before Resolve so that a view keeps its
    // own size.
    Rect src = srcRect ? *srcRect : Rect(0, 0, image->GetWidth(), image->GetHeight());
    Image* img = Resolve(image, src);
    Dest()->BlitImageRotated(img, transX + x, transY + y, src, clipRect, ImageColor(), blendMode,
                             angle, cx, cy);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, int cx, int cy,
                                const Rect* src) {
    DrawImageRotated(image, float(x), float(y), angle, float(cx), float(cy), src);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& src, float x,
                               float y) {
    if (!image)
        return;
    // Resolve is not used here: the destination receives the image itself, with src in that
    // image's own coordinates.
    Dest()->BlitImageMatrix(image, transX + x, transY + y, matrix, clipRect, ImageColor(),
                            blendMode, src, linearFilter);
}

void Graphics::DrawImageTransformed(Image* image, const Transform& t, float x, float y) {
    if (!image)
        return;
    DrawImageTransformed(image, t, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y, false);
}

void Graphics::DrawImageTransformedF(Image* image, const Transform& t, float x, float y) {
    if (!image)
        return;
    DrawImageTransformed(image, t, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y, true);
}

void Graphics::DrawImageTransformedF(Image* image, const Transform& t, const Rect& src, float x,
                                     float y) {
    DrawImageTransformed(image, t, src, x, y, true);
}

void Graphics::DrawImageTransformed(Image* image, const Transform& t, const Rect& src, float x,
                                    float y, bool subpixel) {
    if (!image)
        return;
    // Sub-pixel placement on the screen takes the matrix route even for a simple transform. On
    // other destinations the simple routes below serve it, so they have to honour subpixel too.
    if (t.general || (subpixel && isScreen)) {
        // The caller's transform stays as it is; a stale matrix is rebuilt
        // in a copy.
        if (t.dirty) {
            Transform fresh = t;
            DrawImageMatrix(image, fresh.GetMatrix(), src, x, y);
        } else {
            DrawImageMatrix(image, t.matrix, src, x, y);
        }
        return;
    }
    // (x, y) is the centre of the picture, while the simple routes place a top left corner, hence
    // the half sizes.
    const float hw = float(src.width) * 0.5f, hh = float(src.height) * 0.5f;
    if (t.rotated) {
        // dx and dy locate the turning point inside the picture, and the corner is set back by the
        // same amount. For a source 32 wide at x = 100, dx is 16 and gx 84.5, cut to 84. With
        // transX1 = 4 they become 12 and 88, so the turning point stays at 100.
        float dx = hw - t.transX1, dy = hh - t.transY1;
        float gx = x + t.transX2 - dx + 0.5f, gy = y + t.transY2 - dy + 0.5f;
        if (!subpixel) {
            gx = float(T(gx));
            gy = float(T(gy));
            dx = float(T(dx));
            dy = float(T(dy));
        }
        DrawImageRotated(image, gx, gy, double(t.angle), dx, dy, &src);
    } else if (!t.scaled) {
        // The added half makes the later cut to int round to the nearest pixel for positions from
        // 0 up: a source 33 wide centred on 100 starts at 84.
        const float gx = x + t.transX1 + t.transX2 - hw + 0.5f;
        const float gy = y + t.transY1 + t.transY2 - hh + 0.5f;
        if (subpixel)
            DrawImageF(image, gx, gy, src);
        else
            DrawImage(image, T(gx), T(gy), src);
    } else if (t.scaleX == -1.0f && t.scaleY == 1.0f) {
        // A pure left-right flip keeps its size, so it goes to the unstretched mirrored copy.
        DrawImageMirror(image, T(x + t.transX1 + t.transX2 - hw + 0.5f),
                        T(y + t.transY1 + t.transY2 - hh + 0.5f), src, true);
    } else {
        // Each edge goes to the pixel boundary nearest it, the pixels whose
        // centres the scaled picture covers: pieces drawn side by side meet
        // without a gap or an overlap even where centre minus half size
        // lands a hair off the whole pixel.
        // A mirror's negative scale gives the negative width it gave before.
        const float cx = x + t.transX2, cy = y + t.transY2;
        const float hws = hw * t.scaleX, hhs = hh * t.scaleY;
        // The size is the difference of two rounded edges, not a rounded width. At scale 1.5, a
        // piece 10 wide centred on 100 has edges 92.5 and 107.5 and covers 93 up to 108; its
        // neighbour centred on 115 starts at 108.
        const int x0 = Edge(cx - hws), y0 = Edge(cy - hhs);
        DrawImageMirror(image, Rect(x0, y0, Sub(Edge(cx + hws), x0), Sub(Edge(cy + hhs), y0)), src,
                        t.scaleX == -1.0f);
    }
}

void Graphics::DrawImageBox(const Rect& src, const Rect& dest, Image* image) {
    if (!image || src.width <= 0 || src.height <= 0)
        return;
    // The middle part takes the remainder of the division by three: a source 10 wide splits into
    // 3, 4 and 3. As the source is at least 1 pixel each way, mw and mh are at least 1 and can be
    // divided by below.
    const int cw = src.width / 3, ch = src.height / 3;
    const int mw = src.width - 2 * cw, mh = src.height - 2 * ch;
    const int right = dest.x + dest.width - cw, bottom = dest.y + dest.height - ch;
    DrawImage(image, dest.x, dest.y, Rect(src.x, src.y, cw, ch));
    DrawImage(image, right, dest.y, Rect(src.x + cw + mw, src.y, cw, ch));
    DrawImage(image, dest.x, bottom, Rect(src.x, src.y + ch + mh, cw, ch));
    DrawImage(image, right, bottom, Rect(src.x + cw + mw, src.y + ch + mh, cw, ch));

    // Tile counts are rounded up: with cw 3 and mw 4, a destination 31 wide leaves 25 pixels and
    // needs (25 + 3) / 4 = 7 tiles. If the corners already fill the destination, the count is 0 or
    // less and the loops do nothing.
    const int n = (dest.width - 2 * cw + mw - 1) / mw;
    const int k = (dest.height - 2 * ch + mh - 1) / mh;
    {
        // The last tile may stick out, so each group is drawn through a copy with a narrower clip.
        // The clip of this context stays untouched, and the copy does not end the drawing when it
        // goes out of scope.
        Graphics edges(*this);
        edges.ClipRect(dest.x + cw, dest.y, dest.width - 2 * cw, dest.height);
        for (int i = 0; i < n; ++i) {
            const int tx = dest.x + cw + i * mw;
            edges.DrawImage(image, tx, dest.y, Rect(src.x + cw, src.y, mw, ch));
            edges.DrawImage(image, tx, bottom, Rect(src.x + cw, src.y + ch + mh, mw, ch));
        }
    }
    {
        Graphics sides(*this);
        sides.ClipRect(dest.x, dest.y + ch, dest.width, dest.height - 2 * ch);
        for (int j = 0; j < k; ++j) {
            const int ty = dest.y + ch + j * mh;
            sides.DrawImage(image, dest.x, ty, Rect(src.x, src.y + ch, cw, mh));
            sides.DrawImage(image, right, ty, Rect(src.x + cw + mw, src.y + ch, cw, mh));
        }
    }
    {
        Graphics centre(*this);
        centre.ClipRect(dest.x + cw, dest.y + ch, dest.width - 2 * cw, dest.height - 2 * ch);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < k; ++j)
                centre.DrawImage(image, dest.x + cw + i * mw, dest.y + ch + j * mh,
                                 Rect(src.x + cw, src.y + ch, mw, mh));
    }
    // The copies above recorded themselves on the destination and no longer exist, so this context
    // must be recorded again.
    destImage->SetGraphics(this);
}

void Graphics::DrawImageBox(const Rect& dest, Image* image) {
    if (!image)
        return;
    DrawImageBox(Rect(0, 0, image->GetWidth(), image->GetHeight()), dest, image);
}

void Graphics::DrawTrianglesTex(Image* image, const TriangleVertex* vertices, int triangleCount) {
    Dest()->DrawTexturedTriangles(image, vertices, triangleCount, clipRect, ImageColor(), blendMode,
                                  transX, transY, linearFilter);
}

void Graphics::DrawMesh(Image* image, const std::vector<TriangleVertex>& vertices,
                        int triangleCount) {
    // Limits the count to the whole triangles the vector holds: 5 asked for with 10 vertices gives
    // 3. The 64-bit product cannot overflow. DrawTrianglesTex takes a bare pointer and leaves this
    // to its caller.
    if (int64_t(triangleCount) * 3 > int64_t(vertices.size()))
        triangleCount = int(vertices.size() / 3);
    Dest()->DrawMesh(image, vertices.data(), triangleCount, clipRect, ImageColor(), blendMode,
                     transX, transY, linearFilter);
}

void Graphics::DrawString(const std::wstring& text, int x, int y) {
    if (!font)
        return;
    // The font draws through this context rather than through Dest(), so the context is recorded
    // here first.
    destImage->SetGraphics(this);
    if (drawn_text::Noting())
        drawn_text::Note(*this, text, x, y - font->GetAscent(), font->StringWidth(text),
                         font->GetHeight());
    font->DrawString(*this, x, y, text, color, clipRect);
}

} // namespace Velk
