// The software device's vertex pipeline: the draw calls, the vertices read
// and transformed, clipped against the viewport and the guard planes, and
// the drawing states turned into the rasteriser's (a state it cannot draw
// skips the draw, reported once).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "platform/d3d9/device_internal.h"
#include "platform/system/diagnostic.h"

namespace platform::d3d9::detail {

// Checks the draw against the bound stream, then passes a raw pointer to draw. The bound stride
// must equal the one the current vertex format gives, because read_vertices walks the buffer by
// fixed offsets within each vertex.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
    Guard lock(shared_->mutex);
    // A lost device drops draws silently: the states they would be checked
    // against were not stored either.
    if (lost_)
        return D3D_OK;
    VertexBufferImpl* vb = stream_.get();
    if (!vb || stream_stride_ != stride_of(fvf_))
        return D3DERR_INVALIDCALL;
    // The range is worked out in 64 bits so that a large start or count cannot wrap and slip under
    // the buffer length. With offset 0, stride 36, start 4 and two triangles of a list, first is
    // 144 and the six vertices end at byte 360.
    uint64_t vertices = vertex_count(type, count);
    uint64_t first = uint64_t(stream_offset_) + uint64_t(start) * stream_stride_;
    if (vertices > 0 && first + vertices * stream_stride_ > vb->length())
        return D3DERR_INVALIDCALL;
    // With no vertices the range test above was skipped, so the offset is left out and no pointer
    // beyond the buffer is formed. draw still runs, and refuses an unknown primitive type or
    // returns at once for a zero count.
    return draw(type, count, vb->bytes() + (vertices > 0 ? first : 0), stream_stride_);
}

// Draws from the caller's memory, whose length is not known here, so only the pointer and the
// stride can be checked. A null pointer is an error even on a lost device, since it is tested
// first.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    Guard lock(shared_->mutex);
    if (!data)
        return D3DERR_INVALIDCALL;
    if (lost_)
        return D3D_OK;
    if (stride != stride_of(fvf_))
        return D3DERR_INVALIDCALL;
    HRESULT hr = draw(type, count, static_cast<const uint8_t*>(data), stride);
    // Direct3D 9 leaves stream 0 unbound after a draw from user memory. The next DrawPrimitive
    // therefore fails until a stream is set again. A draw skipped for an unsupported state also
    // returns D3D_OK and so unbinds the stream too.
    if (hr == D3D_OK) {
        stream_.reset();
        stream_offset_ = stream_stride_ = 0;
    }
    return hr;
}

// Tells whether six list vertices are two triangles that share a diagonal and so form one
// four-cornered shape. It gathers the distinct positions, then checks which corner each triangle
// leaves out. On success q gets the corners sorted by y, then x; on failure q is left untouched.
bool Device::rectangle_of(const ClipVertex* verts, ScreenVertex* q) const {
    ScreenVertex v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = screen_vertex(verts[i]);
    auto same_place = [](const ScreenVertex& a, const ScreenVertex& b) {
        return a.x == b.x && a.y == b.y;
    };
    // Vertices at one place must also agree bit for bit in depth, rhw, colour and texture
    // coordinates. Otherwise the two triangles would not carry the same values along their common
    // edge, and four corners could not stand for both.
    auto same = [](const ScreenVertex& a, const ScreenVertex& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    ScreenVertex corners[4];
    int n = 0, shared = 0;
    for (int i = 0; i < 6; ++i) {
        int k = 0;
        while (k < n && !same_place(corners[k], v[i]))
            ++k;
        if (k < n) {
            if (!same(corners[k], v[i]))
                return false;
            if (i < 3)
                return false; // a corner twice in the first triangle
            ++shared;
            continue;
        }
        if (n == 4)
            return false;
        corners[n++] = v[i];
    }
    // Four places and two repeats are not enough: a second triangle with one old corner and the
    // new one twice gives the same counts. Comparing its three vertices with each other rules that
    // out.
    if (n != 4 || shared != 2 || same_place(v[3], v[4]) || same_place(v[3], v[5]) ||
        same_place(v[4], v[5]))
        return false;
    // The two corners the second triangle adds and leaves out of the
    // first lie on a diagonal: the one corner it adds is opposite the one
    // of the first triangle it does not use.
    std::sort(corners, corners + 4, [](const ScreenVertex& a, const ScreenVertex& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    auto in_first = [&](const ScreenVertex& c) {
        return same_place(c, v[0]) || same_place(c, v[1]) || same_place(c, v[2]);
    };
    auto in_second = [&](const ScreenVertex& c) {
        return same_place(c, v[3]) || same_place(c, v[4]) || same_place(c, v[5]);
    };
    int only_first = -1, only_second = -1;
    for (int k = 0; k < 4; ++k) {
        if (!in_second(corners[k]))
            only_first = k;
        if (!in_first(corners[k]))
            only_second = k;
    }
    // After the sort, opposite corners of an upright rectangle have indices 0 and 3 or 1 and 2,
    // which both add up to 3. For (0,0) (10,0) (0,10) and (10,0) (10,10) (0,10), the first
    // triangle alone has corner 0 and the second alone has corner 3.
    if (only_first < 0 || only_second < 0 || only_first + only_second != 3)
        return false;
    for (int k = 0; k < 4; ++k)
        q[k] = corners[k];
    return true;
}

// Shared edges count as contained. An empty outer rectangle contains nothing, so a quad with an
// empty replaced area cannot cancel a waiting clear.
bool Device::contains(const ClipRect& outer, const ClipRect& inner) {
    return !outer.empty() && outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

// The right and lower edges lie one past the last pixel: X 10 with Width 100 gives x0 10 and x1
// 110. The result is not yet limited to the target's size; draw does that.
ClipRect Device::viewport_rect() const {
    return {int(viewport_.X), int(viewport_.Y), int(viewport_.X + viewport_.Width),
            int(viewport_.Y + viewport_.Height)};
}

// Zero marks a vertex format the pipeline cannot read. A caller whose own stride is also zero
// passes its comparison, so draw tests for zero again.
UINT Device::stride_of(DWORD fvf) {
    return fvf == kFvfScreen ? kStrideScreen : fvf == kFvfMesh ? kStrideMesh : 0;
}

// Zero primitives need zero vertices, which is why the count is tested before the strip formulas
// that add one or two. Two triangles take six vertices as a list but four as a strip or fan. Types
// not handled here give zero, and draw turns them away.
uint64_t Device::vertex_count(D3DPRIMITIVETYPE type, UINT count) {
    if (count == 0)
        return 0;
    switch (type) {
    case D3DPT_LINELIST:
        return uint64_t(count) * 2;
    case D3DPT_LINESTRIP:
        return uint64_t(count) + 1;
    case D3DPT_TRIANGLELIST:
        return uint64_t(count) * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return uint64_t(count) + 2;
    default:
        return 0;
    }
}

// Translates render, stage and sampler states into the rasteriser's PixelState. The first value it
// cannot honour is stored in refusal_ for skip_draw, and false is returned. ps may be half filled
// by then and must not be used.
bool Device::pixel_state(PixelState& ps) const {
    auto in = [](DWORD v, std::initializer_list<DWORD> set) {
        return std::find(set.begin(), set.end(), v) != set.end();
    };
    auto refuse = [this](const char* name, DWORD value) {
        refusal_ = {name, value};
        return false;
    };
    const DWORD blends[] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCCOLOR, D3DBLEND_SRCALPHA,
                            D3DBLEND_INVSRCALPHA};
    auto blend_ok = [&](DWORD v) {
        return std::find(std::begin(blends), std::end(blends), v) != std::end(blends);
    };
    if (!in(rs_[D3DRS_FILLMODE], {D3DFILL_WIREFRAME, D3DFILL_SOLID}))
        return refuse("D3DRS_FILLMODE", rs_[D3DRS_FILLMODE]);
    if (!in(rs_[D3DRS_CULLMODE], {D3DCULL_NONE, D3DCULL_CCW}))
        return refuse("D3DRS_CULLMODE", rs_[D3DRS_CULLMODE]);
    // D3DCMP_ALWAYS leaves alpha_ref at its initial value, just as when the test is off. For
    // D3DCMP_GREATER with a reference above 255, the refusal names the reference and not the
    // function, since the function itself is supported.
    if (rs_[D3DRS_ALPHATESTENABLE]) {
        if (rs_[D3DRS_ALPHAFUNC] == D3DCMP_GREATER && rs_[D3DRS_ALPHAREF] <= 255)
            ps.alpha_ref = int(rs_[D3DRS_ALPHAREF]);
        else if (rs_[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
            return rs_[D3DRS_ALPHAFUNC] == D3DCMP_GREATER
                       ? refuse("D3DRS_ALPHAREF", rs_[D3DRS_ALPHAREF])
                       : refuse("D3DRS_ALPHAFUNC", rs_[D3DRS_ALPHAFUNC]);
    }
    if (rs_[D3DRS_ALPHABLENDENABLE]) {
        DWORD sc = rs_[D3DRS_SRCBLEND], dc = rs_[D3DRS_DESTBLEND];
        // Alpha follows the colour factors unless separate alpha blending is on. The alpha
        // operation is checked only in that case, because Direct3D ignores it otherwise.
        DWORD sa = sc, da = dc;
        if (rs_[D3DRS_SEPARATEALPHABLENDENABLE]) {
            sa = rs_[D3DRS_SRCBLENDALPHA];
            da = rs_[D3DRS_DESTBLENDALPHA];
            if (rs_[D3DRS_BLENDOPALPHA] != D3DBLENDOP_ADD)
                return refuse("D3DRS_BLENDOPALPHA", rs_[D3DRS_BLENDOPALPHA]);
        }
        if (!blend_ok(sc))
            return refuse("D3DRS_SRCBLEND", sc);
        if (!blend_ok(dc))
            return refuse("D3DRS_DESTBLEND", dc);
        if (!blend_ok(sa))
            return refuse("D3DRS_SRCBLENDALPHA", sa);
        if (!blend_ok(da))
            return refuse("D3DRS_DESTBLENDALPHA", da);
        if (rs_[D3DRS_BLENDOP] != D3DBLENDOP_ADD)
            return refuse("D3DRS_BLENDOP", rs_[D3DRS_BLENDOP]);
        ps.blend = true;
        ps.src_color = blend_factor(sc);
        ps.dst_color = blend_factor(dc);
        ps.src_alpha = blend_factor(sa);
        ps.dst_alpha = blend_factor(da);
        // Marks the common source-over blend, where colour becomes source * a + destination * (1 -
        // a). The source alpha factor may be either SRCALPHA or ONE, so the four factors stored
        // above still decide how alpha is blended.
        ps.src_alpha_over = sc == D3DBLEND_SRCALPHA && dc == D3DBLEND_INVSRCALPHA &&
                            (sa == D3DBLEND_SRCALPHA || sa == D3DBLEND_ONE) &&
                            da == D3DBLEND_INVSRCALPHA;
        // The factors one and zero give the source as it is: no blend.
        if (sc == D3DBLEND_ONE && dc == D3DBLEND_ZERO && sa == D3DBLEND_ONE && da == D3DBLEND_ZERO)
            ps.blend = false;
    }
    if (rs_[D3DRS_FOGENABLE]) {
        if (rs_[D3DRS_FOGTABLEMODE] == D3DFOG_EXP) {
            ps.fog = true;
            ps.fog_density = as_float(rs_[D3DRS_FOGDENSITY]);
            ps.fog_color = rs_[D3DRS_FOGCOLOR];
            // read_vertices adds z * m[2][3] into W, so a non-zero entry means that W varies with
            // eye depth, as in a perspective projection. An affine projection has zero there.
            ps.fog_eye = projection_.m[2][3] != 0;
        } else if (rs_[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
            return refuse("D3DRS_FOGTABLEMODE", rs_[D3DRS_FOGTABLEMODE]);
        }
    }
    // Accepts DIFFUSE, CURRENT and TEXTURE, whose values are 0 to 2. Larger values are refused,
    // including these sources combined with the complement or alpha-replicate flags.
    auto arg = [&](DWORD v, Arg& out) {
        if (v > D3DTA_TEXTURE)
            return false;
        out = v == D3DTA_TEXTURE ? Arg::Texture : v == D3DTA_DIFFUSE ? Arg::Diffuse : Arg::Current;
        return true;
    };
    // SELECTARG2 is folded into Select by copying the second argument over the first, so the
    // rasteriser needs one select operation that reads the first argument. The arguments must be
    // translated before this runs.
    auto op = [&](DWORD v, Op& out, Arg& a1, Arg& a2) {
        if (v == D3DTOP_SELECTARG2)
            a1 = a2;
        else if (v != D3DTOP_SELECTARG1 && v != D3DTOP_MODULATE)
            return false;
        out = v == D3DTOP_MODULATE ? Op::Modulate : Op::Select;
        return true;
    };
    // Stages form a chain that ends at the first disabled one, so later stages are neither checked
    // nor counted. stage_count is raised only at the end of a turn, once the whole stage has been
    // accepted.
    for (int s = 0; s < 2; ++s) {
        const DWORD* t = tss_[s];
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        StageSetup& st = ps.stages[s];
        TextureImpl* tex = textures_[s].get();
        if (!arg(t[D3DTSS_COLORARG1], st.color1))
            return refuse("D3DTSS_COLORARG1", t[D3DTSS_COLORARG1]);
        if (!arg(t[D3DTSS_COLORARG2], st.color2))
            return refuse("D3DTSS_COLORARG2", t[D3DTSS_COLORARG2]);
        if (!arg(t[D3DTSS_ALPHAARG1], st.alpha1))
            return refuse("D3DTSS_ALPHAARG1", t[D3DTSS_ALPHAARG1]);
        if (!arg(t[D3DTSS_ALPHAARG2], st.alpha2))
            return refuse("D3DTSS_ALPHAARG2", t[D3DTSS_ALPHAARG2]);
        if (t[D3DTSS_TEXCOORDINDEX] > 1)
            return refuse("D3DTSS_TEXCOORDINDEX", t[D3DTSS_TEXCOORDINDEX]);
        if (!in(t[D3DTSS_TEXTURETRANSFORMFLAGS], {D3DTTFF_DISABLE, D3DTTFF_COUNT3}))
            return refuse("D3DTSS_TEXTURETRANSFORMFLAGS", t[D3DTSS_TEXTURETRANSFORMFLAGS]);
        if (!tex && st.color1 == Arg::Texture)
            break; // without a texture the stage acts as DISABLE
        if (!op(t[D3DTSS_COLOROP], st.color_op, st.color1, st.color2))
            return refuse("D3DTSS_COLOROP", t[D3DTSS_COLOROP]);
        // With its alpha operation disabled, a stage hands on the alpha it received, expressed
        // here as selecting Current.
        if (t[D3DTSS_ALPHAOP] == D3DTOP_DISABLE) {
            st.alpha_op = Op::Select;
            st.alpha1 = Arg::Current;
        } else if (!op(t[D3DTSS_ALPHAOP], st.alpha_op, st.alpha1, st.alpha2)) {
            return refuse("D3DTSS_ALPHAOP", t[D3DTSS_ALPHAOP]);
        }
        if (tex) {
            const DWORD* m = samp_[s];
            if (!in(m[D3DSAMP_ADDRESSU], {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}))
                return refuse("D3DSAMP_ADDRESSU", m[D3DSAMP_ADDRESSU]);
            if (!in(m[D3DSAMP_ADDRESSV], {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}))
                return refuse("D3DSAMP_ADDRESSV", m[D3DSAMP_ADDRESSV]);
            if (!in(m[D3DSAMP_MAGFILTER], {D3DTEXF_POINT, D3DTEXF_LINEAR}))
                return refuse("D3DSAMP_MAGFILTER", m[D3DSAMP_MAGFILTER]);
            SurfaceImpl& level = tex->level(0);
            if (fast_paths_enabled())
                level.keep_widened();
            // ps borrows the image of the texture's first level and does not own it, so it must
            // not outlive the texture's binding to this stage.
            st.texture = &level.image;
            st.linear = m[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR;
            st.wrap_u = m[D3DSAMP_ADDRESSU] == D3DTADDRESS_WRAP;
            st.wrap_v = m[D3DSAMP_ADDRESSV] == D3DTADDRESS_WRAP;
        }
        // The coordinate set is the stage number and not D3DTSS_TEXCOORDINDEX, because
        // read_vertices has already stored the chosen set in this stage's own attribute slots.
        // Using the index here would apply the choice twice.
        st.coord_set = s;
        ps.stage_count = s + 1;
    }
    return true;
}

// Covers states that are drawn differently from what was asked but do not stop the draw, unlike
// the refusals of pixel_state. Each slot is one bit in dropped_reported_, and once it is set that
// state stays quiet even if its value changes. Slots 7 and 8 serve both samplers, so a report for
// sampler 0 also silences sampler 1.
void Device::report_dropped_states() {
    const auto check = [this](unsigned slot, const char* name, DWORD value, DWORD drawn_as,
                              int sampler = -1) {
        if (value == drawn_as || (dropped_reported_ >> slot & 1u))
            return;
        dropped_reported_ |= 1u << slot;
        const std::string where =
            sampler < 0 ? std::string() : "sampler " + std::to_string(sampler) + " ";
        report_diagnostic("Direct3D device: " + where + name + " = " + hex_word(value) +
                          " is not followed; drawn as " + hex_word(drawn_as));
    };
    check(0, "D3DRS_ZENABLE", rs_[D3DRS_ZENABLE], D3DZB_FALSE);
    check(1, "D3DRS_DITHERENABLE", rs_[D3DRS_DITHERENABLE], 0);
    check(2, "D3DRS_SPECULARENABLE", rs_[D3DRS_SPECULARENABLE], 0);
    check(3, "D3DRS_COLORWRITEENABLE", rs_[D3DRS_COLORWRITEENABLE], 0xF);
    check(4, "D3DRS_CLIPPING", rs_[D3DRS_CLIPPING], 1);
    // Pre-transformed vertices are neither lit nor fogged per vertex.
    if (fvf_ != kFvfScreen) {
        check(5, "D3DRS_LIGHTING", rs_[D3DRS_LIGHTING], 0);
        // Table fog, when set, takes the place of vertex fog.
        if (rs_[D3DRS_FOGENABLE] && rs_[D3DRS_FOGTABLEMODE] == D3DFOG_NONE)
            check(6, "D3DRS_FOGVERTEXMODE", rs_[D3DRS_FOGVERTEXMODE], D3DFOG_NONE);
    }
    for (int s = 0; s < 2; ++s) {
        TextureImpl* tex = textures_[s].get();
        if (!tex || tss_[s][D3DTSS_COLOROP] == D3DTOP_DISABLE)
            continue;
        const DWORD* m = samp_[s];
        // Minified texels are filtered as magnified ones.
        check(7, "D3DSAMP_MINFILTER", m[D3DSAMP_MINFILTER], m[D3DSAMP_MAGFILTER], s);
        // Only the first level of a texture is drawn.
        if (tex->GetLevelCount() > 1)
            check(8, "D3DSAMP_MIPFILTER", m[D3DSAMP_MIPFILTER], D3DTEXF_NONE, s);
    }
}

// Reports the refusal left by pixel_state and returns success, so the application carries on
// without this draw. The key joins name and value, as in D3DRS_CULLMODE=2, so another bad value of
// the same state gets its own report.
HRESULT Device::skip_draw() {
    const std::string key = std::string(refusal_.name) + "=" + std::to_string(refusal_.value);
    if (refusals_reported_.insert(key).second)
        report_diagnostic("Direct3D device: " + std::string(refusal_.name) + " = " +
                          hex_word(refusal_.value) + " cannot be drawn; draws with it are skipped");
    return D3D_OK;
}

std::string Device::hex_word(DWORD v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
    return text;
}

// Common path of both draw calls, which hold the shared lock while it uses verts_ and the device's
// states. A bad call is an error even with a zero count, because validity is tested before the
// early success return.
HRESULT Device::draw(D3DPRIMITIVETYPE type, UINT count, const uint8_t* data, UINT stride) {
    if (!in_scene_ || type < D3DPT_LINELIST || type > D3DPT_TRIANGLEFAN || stride_of(fvf_) == 0)
        return D3DERR_INVALIDCALL;
    if (lost_ || count == 0)
        return D3D_OK;
    report_dropped_states();
    PixelState ps;
    if (!pixel_state(ps))
        return skip_draw();
    const size_t n = size_t(vertex_count(type, count));
    // The vertex store is kept from draw to draw; it only grows.
    try {
        // Entries past n may be left over from a larger draw, so the code below must go by n and
        // not by the size of the store.
        if (verts_.size() < n)
            verts_.resize(n);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ClipVertex* verts = verts_.data();
    read_vertices(data, stride, n, verts);

    this->target().changed();
    Target target{&this->target().image, {}};
    // The drawable area is the viewport cut to the target and, if enabled, to the scissor
    // rectangle. A viewport from 0 to 640 with a scissor from 100 to 200 leaves x from 100 to 200.
    // If nothing is left, the draw succeeds without settling a waiting clear.
    ClipRect c = viewport_rect();
    c.x1 = std::min<int>(c.x1, int(target.image->width));
    c.y1 = std::min<int>(c.y1, int(target.image->height));
    if (rs_[D3DRS_SCISSORTESTENABLE]) {
        c.x0 = std::max<int>(c.x0, scissor_.left);
        c.y0 = std::max<int>(c.y0, scissor_.top);
        c.x1 = std::min<int>(c.x1, scissor_.right);
        c.y1 = std::min<int>(c.y1, scissor_.bottom);
    }
    target.clip = c;
    if (c.empty())
        return D3D_OK;
    // Triangles on the screen whose box misses the clip (a partial frame
    // draws each part clipped) touch no pixel: a draw of only such
    // triangles is dropped whole, before it settles a waiting clear.
    const bool screen = fvf_ == kFvfScreen && type >= D3DPT_TRIANGLELIST;
    if (screen && misses(verts, verts + n, c))
        return D3D_OK;
    Rasterizer raster(target, ps);
    const bool wire = rs_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME;
    const bool cull = rs_[D3DRS_CULLMODE] == D3DCULL_CCW;

    // A waiting clear of the back buffer waits on through draws into
    // another target (a kept picture drawn before the frame shows it).
    const bool on_back_buffer = !target_.get();
    if (type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) {
        if (on_back_buffer)
            settle_clear();
        // A list takes separate pairs (0,1), (2,3), while a strip moves on by one vertex: three
        // lines use four vertices as (0,1), (1,2), (2,3).
        const size_t step = type == D3DPT_LINELIST ? 2 : 1;
        for (size_t i = 0; i + 1 < n; i += step)
            draw_line(raster, verts[i], verts[i + 1]);
        return D3D_OK;
    }
    // Screen-aligned quads of the 2D renderer go through the rectangle path.
    if (fvf_ == kFvfScreen && type == D3DPT_TRIANGLESTRIP && count == 2 && !wire) {
        ScreenVertex q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = screen_vertex(verts[size_t(i)]);
        // A waiting clear that this quad paints over with opaque rows is
        // dropped: the quad replaces every pixel the clear would fill.
        if (pending_clear_.on && !target_.get() &&
            contains(raster.replaced_area(q), pending_clear_.rect))
            pending_clear_ = PendingClear{};
        if (on_back_buffer)
            settle_clear();
        // When the rectangle path declines the quad, control falls through and the strip is drawn
        // as two ordinary triangles.
        if (raster.quad(q))
            return D3D_OK;
    }
    // The same for a list whose first two triangles make such a rectangle
    // (the background of a scene): drawn first, they replace every pixel
    // of it as the rectangle path would.
    ScreenVertex q[4];
    // Wireframe is excluded because it paints edges only, and culling because it could remove
    // either triangle; in both cases pixels of the clear would remain visible. rectangle_of reads
    // six vertices, hence the test for at least two triangles before it.
    if (pending_clear_.on && !target_.get() && fvf_ == kFvfScreen && !wire && !cull &&
        type == D3DPT_TRIANGLELIST && count >= 2 && rectangle_of(verts, q) &&
        contains(raster.replaced_area(q), pending_clear_.rect))
        pending_clear_ = PendingClear{};
    if (on_back_buffer)
        settle_clear();
    for (size_t t = 0; t < count; ++t) {
        size_t i0, i1, i2;
        if (type == D3DPT_TRIANGLELIST)
            i0 = 3 * t, i1 = 3 * t + 1, i2 = 3 * t + 2;
        else if (type == D3DPT_TRIANGLESTRIP)
            i0 = t % 2 ? t + 1 : t, i1 = t % 2 ? t : t + 1, i2 = t + 2;
        else
            i0 = 0, i1 = t + 1, i2 = t + 2;
        if (screen) {
            const ClipVertex* tri[3] = {&verts[i0], &verts[i1], &verts[i2]};
            if (misses(tri, tri + 3, c))
                continue;
        }
        draw_triangle(raster, verts[i0], verts[i1], verts[i2], wire, cull);
    }
    return D3D_OK;
}

// Unpacks n vertices and, for mesh vertices, applies world, view and projection as one matrix
// built once per draw. Results stay in clip space; the divide by W waits for screen_vertex, after
// clipping. memcpy is used because the caller's data need not be aligned for floats.
void Device::read_vertices(const uint8_t* data, UINT stride, size_t n, ClipVertex* out) const {
    const bool screen = fvf_ == kFvfScreen;
    const D3DMATRIX m = multiply(multiply(world_, view_), projection_);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = data + i * stride;
        float pos[4] = {0, 0, 0, 1};
        std::memcpy(pos, p, screen ? 16 : 12);
        const uint8_t* rest = p + (screen ? 16 : 12);
        uint32_t color;
        std::memcpy(&color, rest, 4);
        float uv[4];
        // The texture coordinates start eight bytes after the position: four bytes of colour, then
        // four that are not read. Each vertex thus spans 40 bytes with a four-float position and
        // 36 with a three-float one.
        std::memcpy(uv, rest + 8, 16);
        ClipVertex& v = out[i];
        if (screen) {
            v.X = pos[0];
            v.Y = pos[1];
            v.Z = pos[2];
            v.W = pos[3]; // rhw, kept as is
        } else {
            float r[4];
            for (int j = 0; j < 4; ++j)
                r[j] = pos[0] * m.m[0][j] + pos[1] * m.m[1][j] + pos[2] * m.m[2][j] + m.m[3][j];
            v.X = r[0], v.Y = r[1], v.Z = r[2], v.W = r[3];
        }
        // The colour is packed as ARGB and spread out as alpha, red, green, blue, each from 0 to
        // 255. 0x80FF0000 becomes 128, 255, 0, 0.
        v.attr[0] = float(color >> 24);
        v.attr[1] = float((color >> 16) & 255);
        v.attr[2] = float((color >> 8) & 255);
        v.attr[3] = float(color & 255);
        for (int s = 0; s < 2; ++s) {
            // Both stages are filled in, even those pixel_state stopped before checking, so the
            // mask keeps the index within the two sets that were read.
            const DWORD set = tss_[s][D3DTSS_TEXCOORDINDEX] & 1;
            float u = uv[2 * set], w = uv[2 * set + 1];
            if (!screen && tss_[s][D3DTSS_TEXTURETRANSFORMFLAGS] == D3DTTFF_COUNT3) {
                const D3DMATRIX& t = texture_m_[s];
                // The coordinates are treated as the row vector (u, v, 1, 1), so rows 2 and 3 both
                // act as offsets. With an identity matrix whose m[2][0] is set to 0.5, u = 0.25
                // becomes 0.75. The third result is not computed.
                float tu = u * t.m[0][0] + w * t.m[1][0] + t.m[2][0] + t.m[3][0];
                float tv = u * t.m[0][1] + w * t.m[1][1] + t.m[2][1] + t.m[3][1];
                u = tu, w = tv;
            }
            v.attr[4 + 2 * s] = u;
            v.attr[5 + 2 * s] = w;
        }
    }
}

// Pre-transformed vertices pass straight through with W as their rhw. Others are divided by W and
// mapped to the viewport, so they must have been through clip first, which keeps W above zero.
ScreenVertex Device::screen_vertex(const ClipVertex& c) const {
    ScreenVertex s;
    std::copy(std::begin(c.attr), std::end(c.attr), s.attr);
    if (fvf_ == kFvfScreen) {
        s.x = c.X, s.y = c.Y, s.z = c.Z, s.rhw = c.W;
        return s;
    }
    const float rhw = 1.f / c.W;
    // X / W from -1 to 1 spans the viewport's width: at X 0 and Width 640, the value 0 lands on
    // 320. Y has the opposite sign because clip space points up while screen rows run down.
    s.x = float(viewport_.X) + (1 + c.X * rhw) * float(viewport_.Width) / 2;
    s.y = float(viewport_.Y) + (1 - c.Y * rhw) * float(viewport_.Height) / 2;
    s.z = viewport_.MinZ + c.Z * rhw * (viewport_.MaxZ - viewport_.MinZ);
    s.rhw = rhw;
    return s;
}

// Cuts the polygon against one plane after another, each pass working on the result of the last.
// The sides of the view are not cut here; the target's clip rectangle bounds the pixels. Each
// plane adds at most one corner to a convex polygon, so a triangle ends with six at most.
void Device::clip(Polygon& poly) const {
    if (fvf_ == kFvfScreen)
        return;
    // A vertex's distance inside a plane: 0 <= Z, Z <= W, W > 0.
    const auto distance = [](int plane, const ClipVertex& v) {
        return plane == 0 ? v.Z : plane == 1 ? v.W - v.Z : v.W - 1e-6f;
    };
    // Most polygons lie wholly inside every plane and come out as they went
    // in (a vertex that is not a number fails these tests and is met below).
    bool inside = true;
    for (size_t i = 0; i < poly.size && inside; ++i)
        for (int plane = 0; plane < 3 && inside; ++plane)
            inside = distance(plane, poly.v[i]) >= 0;
    if (inside)
        return;
    Polygon next;
    for (int plane = 0; plane < 3 && poly.size != 0; ++plane) {
        const auto dist = [&](const ClipVertex& v) { return distance(plane, v); };
        next.size = 0;
        for (size_t i = 0; i < poly.size; ++i) {
            const ClipVertex &a = poly.v[i], &b = poly.v[(i + 1) % poly.size];
            const float da = dist(a), db = dist(b);
            // A value that is not a number differs from itself. One such vertex empties the whole
            // polygon, since no crossing point could be computed from it.
            if (!(da == da) || !(db == db)) {
                poly.size = 0;
                return;
            }
            if (da >= 0)
                next.v[next.size++] = a;
            if ((da >= 0) != (db >= 0)) {
                // t is the share of the edge from a at which the distance reaches zero: 3 at a and
                // -1 at b give 0.75. One distance is negative and the other is not, so the divisor
                // cannot be zero. Attributes are blended in clip space, before the divide by W,
                // where they vary linearly.
                const float t = da / (da - db);
                ClipVertex& r = next.v[next.size++];
                r.X = a.X + t * (b.X - a.X);
                r.Y = a.Y + t * (b.Y - a.Y);
                r.Z = a.Z + t * (b.Z - a.Z);
                r.W = a.W + t * (b.W - a.W);
                for (int k = 0; k < 8; ++k)
                    r.attr[k] = a.attr[k] + t * (b.attr[k] - a.attr[k]);
            }
        }
        std::copy_n(next.v, next.size, poly.v);
        poly.size = next.size;
    }
}

// Clips one triangle, projects what is left and draws it as a fan around its first vertex: five
// corners give (0,1,2), (0,2,3) and (0,3,4). A polygon that was clipped away has size zero, and
// both loops do nothing.
void Device::draw_triangle(Rasterizer& raster, const ClipVertex& a, const ClipVertex& b,
                           const ClipVertex& c, bool wire, bool cull) const {
    Polygon poly;
    poly.v[0] = a, poly.v[1] = b, poly.v[2] = c, poly.size = 3;
    clip(poly);
    ScreenVertex s[24];
    for (size_t i = 0; i < poly.size; ++i)
        s[i] = screen_vertex(poly.v[i]);
    for (size_t i = 2; i < poly.size; ++i) {
        const ScreenVertex &v0 = s[0], &v1 = s[i - 1], &v2 = s[i];
        // Twice the signed area, in double to limit rounding. With y running down, clockwise
        // triangles are positive: (0,0), (10,0), (0,10) gives 100. Culling therefore drops
        // negative areas, and an area that is not a number is skipped whether or not culling is
        // on.
        const double area = (double(v1.x) - v0.x) * (double(v2.y) - v0.y) -
                            (double(v2.x) - v0.x) * (double(v1.y) - v0.y);
        if (!(area == area) || (cull && area < 0))
            continue;
        if (wire) {
            raster.line(v0, v1);
            raster.line(v1, v2);
            raster.line(v2, v0);
        } else {
            raster.triangle(v0, v1, v2);
        }
    }
}

// Sends the line through clip as a two-cornered polygon. The wrap-around edge crosses a plane a
// second time, so a cut line comes back with extra corners, such as a, r, r. The first two are
// still the visible part in its original direction, and the rest are ignored.
void Device::draw_line(Rasterizer& raster, const ClipVertex& a, const ClipVertex& b) const {
    Polygon poly;
    poly.v[0] = a, poly.v[1] = b, poly.size = 2;
    clip(poly);
    if (poly.size >= 2)
        raster.line(screen_vertex(poly.v[0]), screen_vertex(poly.v[1]));
}

} // namespace platform::d3d9::detail
