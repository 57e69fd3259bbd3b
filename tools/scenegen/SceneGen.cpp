/*
 * Converts an XML scene description into the bytes of an .a3d animation file and, when the scene
 * has a sounds element, a .snd file beside it. Run reads the text, parse has a Parser walk the XML
 * tree and fill one Animation, and the two byte functions serialise that Animation through a
 * stream in memory. The Parser is strict: unknown elements and attributes and malformed numbers
 * throw a SceneError carrying file and line. Child order matters inside an object, since a
 * switcher counts the material frames read before it.
 */
#include "SceneGen.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "a3d/SceneFile.h"
#include "a3d/TextureControllers.h"
#include "Description.h"
#include "t/Exception.h"
#include "t/Stream.h"

namespace scenegen {

using namespace tavik::wendle::a3d;
namespace g = tavik::g;

namespace {

using MaterialAlpha = g::MethodLinearController<Material, float, &Material::set_alpha>;

// The non-blank pieces of a list separated by ";".
std::vector<std::string> pieces(const std::string& all) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound is inclusive so that start may equal the size: for "a;" the second round takes an
    // empty piece, which the blank test drops. The last piece ends at the size, so start becomes
    // size + 1 and the loop stops.
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(';', start), all.size());
        std::string one = all.substr(start, end - start);
        start = end + 1;
        if (one.find_first_not_of(" \t\r\n") != std::string::npos)
            out.push_back(std::move(one));
    }
    return out;
}

// Holds references to the text and the file name, so both strings must outlive it. The helpers for
// attributes, numbers and keys report through fail, and the element readers build on them without
// error codes.
class Parser {
public:
    Parser(const std::string& text, const std::string& file) : text_(text), file_(file) {}

    Scene run() {
        pugi::xml_document doc;
        // load_buffer parses a copy, so text_ keeps its newlines and fail_at can still turn an
        // offset into a line.
        const pugi::xml_parse_result r = doc.load_buffer(text_.data(), text_.size());
        if (!r)
            fail_at(static_cast<std::size_t>(r.offset), r.description());
        const pugi::xml_node root = doc.document_element();
        if (std::string(root.name()) != "scene")
            fail(root, "the description must be a <scene> element");
        attributes(root, {"path"});
        Scene scene;
        scene.animation = std::make_shared<Animation>();
        Animation& a = *scene.animation;
        const std::string path = root.attribute("path").as_string("transformed");
        if (path != "transformed" && path != "untransformed")
            fail(root, "path must be transformed or untransformed");
        a.untransformed_path = path == "untransformed";
        for (pugi::xml_node n : root.children()) {
            // Text between elements forms nodes of its own; only elements are read.
            if (n.type() != pugi::node_element)
                continue;
            const std::string name = n.name();
            if (name == "object")
                a.objects.push_back(object(n));
            else if (name == "camera")
                camera(n, a);
            else if (name == "switch")
                camera_switch(n, a);
            else if (name == "fog")
                fog(n, a.fog);
            else if (name == "sounds")
                scene.has_sounds = sounds(n, a);
            else
                fail(n, "unknown element <" + name + ">");
        }
        return scene;
    }

private:
    [[noreturn]] void fail_at(std::size_t offset, const std::string& message) const {
        std::size_t line = 1;
        for (std::size_t i = 0; i < offset && i < text_.size(); ++i)
            line += text_[i] == '\n';
        throw SceneError(file_ + ":" + std::to_string(line) + ": " + message);
    }
    [[noreturn]] void fail(const pugi::xml_node& n, const std::string& message) const {
        fail_at(static_cast<std::size_t>(n.offset_debug()), message);
    }

    // Every attribute of the element must be one of these.
    void attributes(const pugi::xml_node& n, std::initializer_list<const char*> known) const {
        // Absent attributes mostly fall back to defaults, so a misspelt name would otherwise pass
        // unnoticed and leave the default in force.
        for (pugi::xml_attribute a : n.attributes()) {
            bool found = false;
            for (const char* k : known)
                found = found || std::string(a.name()) == k;
            if (!found)
                fail(n, std::string("unknown attribute ") + a.name() + " of <" + n.name() + ">");
        }
    }

    // Numbers of decimal text in the C locale, separated by blanks.
    std::vector<float> numbers(const pugi::xml_node& n, const std::string& text, std::size_t count) const {
        std::vector<float> out;
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            float v = 0;
            // from_chars ignores the locale, and the end test refuses trailing characters: "1.5x"
            // stops at the x and fails instead of giving 1.5.
            const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
            if (ec != std::errc() || end != word.data() + word.size())
                fail(n, "expected a number, found '" + word + "'");
            out.push_back(v);
        }
        // A count of 0 means any length, including none; otherwise the number of values must match
        // exactly, so callers can index the result without testing its size.
        if (count && out.size() != count)
            fail(n, "expected " + std::to_string(count) + " numbers, found '" + text + "'");
        return out;
    }
    float number(const pugi::xml_node& n, const char* attribute, float fallback) const {
        const pugi::xml_attribute a = n.attribute(attribute);
        // The fallback covers only an absent attribute. One that is present but empty yields no
        // numbers and fails.
        return a ? numbers(n, a.value(), 1)[0] : fallback;
    }
    bool flag(const pugi::xml_node& n, const char* attribute, bool fallback) const {
        const pugi::xml_attribute a = n.attribute(attribute);
        if (!a)
            return fallback;
        const std::string v = a.value();
        // Only the digits are accepted; "true" or an empty value is an error, not a silent false.
        if (v != "0" && v != "1")
            fail(n, std::string(attribute) + " must be 0 or 1");
        return v == "1";
    }
    // Checks presence only; an empty value is returned as it is and left to the caller.
    std::string required(const pugi::xml_node& n, const char* attribute) const {
        const pugi::xml_attribute a = n.attribute(attribute);
        if (!a)
            fail(n, std::string("<") + n.name() + "> needs " + attribute);
        return a.value();
    }

    // "t: v v v; t: v v v" with `width` values a key.
    struct Key {
        float time;
        // Exactly the width asked of keys(), since numbers() has checked the count.
        std::vector<float> values;
    };
    // With width 3, "0: 1 2 3; 2.5: 4 5 6" gives two keys, at times 0 and 2.5. The result is never
    // empty, which set_range and the callers that use front() and back() rely on. Keys stay in the
    // order written.
    std::vector<Key> keys(const pugi::xml_node& n, std::size_t width) const {
        std::vector<Key> out;
        for (const std::string& one : pieces(required(n, "keys"))) {
            const std::size_t colon = one.find(':');
            if (colon == std::string::npos)
                fail(n, "a key is 'time: values', found '" + one + "'");
            out.push_back({numbers(n, one.substr(0, colon), 1)[0], numbers(n, one.substr(colon + 1), width)});
        }
        if (out.empty())
            fail(n, "<" + std::string(n.name()) + "> needs at least one key");
        return out;
    }
    // An absent mode means loop. The last line needs no return because fail never comes back.
    int32_t mode(const pugi::xml_node& n) const {
        const std::string m = n.attribute("mode").as_string("loop");
        if (m == "clamp")
            return g::Controller::clamp;
        if (m == "loop")
            return g::Controller::loop;
        if (m == "ping_pong")
            return g::Controller::ping_pong;
        fail(n, "mode must be clamp, loop or ping_pong");
    }
    // Takes the first and last key as written for the range, so the text has to list its keys in
    // rising time order. The list must not be empty.
    template <class Track> static void set_range(Track& track, const std::vector<Key>& k) {
        track.set_range(k.front().time, k.back().time);
    }

    // Builds one object from its children in document order. Static placement and key tracks go to
    // the transformation, alpha to the material, and switcher and texture offset to the material's
    // primary map.
    std::shared_ptr<Object> object(const pugi::xml_node& n) {
        attributes(n, {"name", "tag", "mode", "visibility", "bias"});
        auto o = std::make_shared<Object>();
        o->name = n.attribute("name").as_string();
        o->tag = n.attribute("tag").as_string();
        o->visibility = number(n, "visibility", 1);
        // The cast drops any fraction: a bias of 2.9 becomes 2.
        o->draw_bias = static_cast<int32_t>(number(n, "bias", 0));
        // Set before the children are read, so an object without a material element still gets an
        // opaque white material; material() sets these values again when the element is there.
        o->material.set_alpha(1);
        o->material.set_diffuse_color(Velk::Color(255, 255, 255, 255));
        o->material.set_material_flag(true);
        bool geometry = false;
        for (pugi::xml_node c : n.children()) {
            if (c.type() != pugi::node_element)
                continue;
            const std::string name = c.name();
            if (name == "quad") {
                quad(c, *o);
                geometry = true;
            } else if (name == "mesh") {
                mesh(c, *o);
                geometry = true;
            } else if (name == "material") {
                material(c, *o);
            } else if (name == "place") {
                attributes(c, {"position", "rotation", "scale"});
                if (auto a = c.attribute("position")) {
                    const auto v = numbers(c, a.value(), 3);
                    o->transformation.set_position({v[0], v[1], v[2]});
                }
                if (auto a = c.attribute("rotation")) {
                    const auto v = numbers(c, a.value(), 4);
                    o->transformation.set_rotation({v[0], v[1], v[2], v[3]});
                }
                if (auto a = c.attribute("scale")) {
                    const auto v = numbers(c, a.value(), 3);
                    o->transformation.set_scale({v[0], v[1], v[2]});
                }
            } else if (name == "position" || name == "scale") {
                attributes(c, {"mode", "keys"});
                // Position and scale both take three values a key and use the same track type, so
                // one branch reads them and only the final assignment tells them apart.
                tavik::RefPtr<g::LinearVectorTrack> track(new g::LinearVectorTrack);
                const auto k = keys(c, 3);
                for (const Key& key : k)
                    track->insert({key.values[0], key.values[1], key.values[2]}, key.time);
                set_range(*track, k);
                (name == "position" ? o->transformation.position_track : o->transformation.scale_track) = track;
                // The mode belongs to the transformation, not to the track. Position, scale and
                // rotation elements all set it, so the last one read decides, even when it only
                // has the default loop.
                o->transformation.set_mode(mode(c));
            } else if (name == "rotation") {
                attributes(c, {"mode", "keys"});
                tavik::RefPtr<g::LinearRotationTrack> track(new g::LinearRotationTrack);
                // Four values a key, stored in the order written; the static rotation in a place
                // element uses the same order.
                const auto k = keys(c, 4);
                for (const Key& key : k)
                    track->insert({key.values[0], key.values[1], key.values[2], key.values[3]}, key.time);
                set_range(*track, k);
                o->transformation.rotation_track = track;
                o->transformation.set_mode(mode(c));
            } else if (name == "visibility") {
                attributes(c, {"mode", "keys"});
                auto v = std::make_shared<VisibilityController>();
                v->track = std::make_shared<g::LinearVisibilityTrack>();
                const auto k = keys(c, 1);
                for (const Key& key : k)
                    v->track->insert(key.values[0], key.time);
                set_range(*v->track, k);
                // The time span is kept in two places, the key_begin and key_end fields and the
                // controller's own begin and end, and both must match the track's range.
                v->key_begin = k.front().time;
                v->key_end = k.back().time;
                v->set_begin(v->key_begin);
                v->set_end(v->key_end);
                v->set_mode(mode(c));
                o->add_controller(v);
            } else if (name == "alpha") {
                attributes(c, {"mode", "keys"});
                auto alpha = std::make_shared<MaterialAlpha>();
                alpha->interpolator.reset(new g::LinearFloatTrack);
                const auto k = keys(c, 1);
                for (const Key& key : k)
                    alpha->interpolator->insert(key.values[0], key.time);
                // The range is set on the filled track before fit_to_keys is called on the
                // controller that owns it.
                set_range(*alpha->interpolator, k);
                alpha->fit_to_keys();
                alpha->set_mode(mode(c));
                o->material.add_controller(alpha);
            } else if (name == "switcher") {
                attributes(c, {"mode", "keys"});
                auto controller = std::make_shared<TextureAnimationController>();
                auto switcher = std::make_shared<TextureSwitcher>();
                const auto k = keys(c, 1);
                for (const Key& key : k)
                    switcher->add_key(key.time, static_cast<int32_t>(key.values[0]));
                // Counts the frames the primary map holds at this moment: three frame elements
                // read so far give 3. Frames from a material element further down would not be
                // counted, so the material has to come first.
                switcher->count = static_cast<int32_t>(o->material.primary_map().frame_entries().size());
                if (switcher->count == 0)
                    fail(c, "<switcher> comes after the frames of the material");
                switcher->start = k.front().time;
                switcher->end = k.back().time;
                controller->animation = switcher;
                controller->set_begin(switcher->start);
                controller->set_end(switcher->end);
                controller->set_mode(mode(c));
                o->material.primary_map().add_controller(controller);
            } else if (name == "texture_offset") {
                attributes(c, {"mode", "keys"});
                auto t = std::make_shared<TextureTransformationController>();
                const auto k = keys(c, 2);
                // One key feeds two tracks at the same time: "1: 0.5 0" puts 0.5 into the first
                // track and 0 into the second, both at time 1. Both tracks therefore share one
                // range.
                for (const Key& key : k) {
                    t->tracks[0].insert(key.values[0], key.time);
                    t->tracks[1].insert(key.values[1], key.time);
                }
                set_range(t->tracks[0], k);
                set_range(t->tracks[1], k);
                t->fit_to_keys();
                t->set_mode(mode(c));
                o->material.primary_map().add_controller(t);
            } else {
                fail(c, "unknown element <" + name + ">");
            }
        }
        if (!geometry)
            fail(n, "<object> needs a <quad> or a <mesh>");
        const std::string m = n.attribute("mode").as_string("mesh");
        // -1 marks an unknown mode for the test below, which works as long as the real mode
        // constants are not negative.
        o->render_mode = m == "mesh" ? Object::mesh_mode : m == "sprite" ? Object::sprite_mode
                         : m == "hidden" ? Object::hidden : -1;
        if (o->render_mode < 0)
            fail(n, "mode must be mesh, sprite or hidden");
        // Done after the loop because the tracks may come from any child, in any order.
        o->transformation.fit_to_keys();
        return o;
    }

    // Gives the object a flat rectangle at z 0 made of four vertices and two triangles.
    void quad(const pugi::xml_node& n, Object& o) {
        attributes(n, {"width", "height", "anchor", "uv", "colour"});
        const float w = number(n, "width", 0), h = number(n, "height", 0);
        // Written as a negated test so that a NaN, which from_chars accepts, is refused along with
        // zero and negative sizes. A missing width or height defaults to 0 and fails here too.
        if (!(w > 0) || !(h > 0))
            fail(n, "<quad> needs a width and a height above 0");
        const std::string anchor = n.attribute("anchor").as_string("centre");
        if (anchor != "centre" && anchor != "corner")
            fail(n, "anchor must be centre or corner");
        const auto uv = numbers(n, n.attribute("uv").as_string("0 0 1 1"), 4);
        // No vertex colour by default: the material's colour and alpha then
        // reach every path. The device takes a non-zero vertex colour in
        // place of them, and the software path multiplies by it once more.
        const uint32_t colour = static_cast<uint32_t>(std::stoul(n.attribute("colour").as_string("0"), nullptr, 16));
        // Upright on the screen: the scene's y grows upwards.
        const float x0 = anchor == "centre" ? -w / 2 : 0, y1 = anchor == "centre" ? h / 2 : 0;
        // x0 and y1 are the left and top edges. A 4 by 2 quad anchored at its centre has x0 = -2
        // and y1 = 1 and reaches down to -1; anchored at its corner it starts at 0, 0 and reaches
        // to 4, -2.
        auto mesh = std::make_shared<Mesh>();
        mesh->set_vertices({{x0, y1, 0, uv[0], uv[1], colour},
                            {x0 + w, y1, 0, uv[2], uv[1], colour},
                            {x0, y1 - h, 0, uv[0], uv[3], colour},
                            {x0 + w, y1 - h, 0, uv[2], uv[3], colour}});
        // The vertices run top left, top right, bottom left, bottom right. Both triangles share
        // the edge 1-2 and wind the same way, so reordering one would turn it over.
        mesh->set_indices({0, 1, 2, 2, 1, 3});
        // The middle of the rectangle for either anchor: 0, 0 when centred, and 2, -1 for a 4 by 2
        // quad hung from its corner.
        mesh->set_centre({x0 + w / 2, y1 - h / 2, 0});
        o.set_mesh(mesh);
    }

    void mesh(const pugi::xml_node& n, Object& o) {
        attributes(n, {"vertices", "indices"});
        auto mesh = std::make_shared<Mesh>();
        std::vector<Mesh::Vertex> vertices;
        for (const std::string& one : pieces(required(n, "vertices"))) {
            // Five numbers a vertex: three for the position, then two for the texture coordinates.
            const auto v = numbers(n, one, 5);
            vertices.push_back({v[0], v[1], v[2], v[3], v[4], 0xFFFFFFFFu});
        }
        std::vector<uint16_t> indices;
        for (const float i : numbers(n, required(n, "indices"), 0)) {
            // The vertices must be read first, as their count bounds the indices: with 4 vertices,
            // 0 to 3 are valid. The negated test also refuses NaN, and the range tests come before
            // the cast to int, so it only sees values that fit. A fraction such as 2.5 fails the
            // last comparison.
            if (!(i >= 0) || i >= static_cast<float>(vertices.size()) || i != static_cast<float>(static_cast<int>(i)))
                fail(n, "an index names no vertex");
            indices.push_back(static_cast<uint16_t>(i));
        }
        if (indices.size() % 3)
            fail(n, "indices come three a triangle");
        mesh->set_vertices(vertices);
        mesh->set_indices(indices);
        o.set_mesh(mesh);
    }

    // Reads either map of a material. Frames are added to the map passed in, in document order.
    void map(const pugi::xml_node& n, Map& m) {
        attributes(n, {"name", "wrap", "alpha_only"});
        m.set_name(n.attribute("name").as_string());
        const auto wrap = numbers(n, n.attribute("wrap").as_string("1 1"), 2);
        m.set_wrap(wrap[0] != 0, wrap[1] != 0);
        // The map's current setting serves as the fallback, so an absent attribute changes
        // nothing.
        m.set_alpha_only(flag(n, "alpha_only", m.alpha_only()));
        for (pugi::xml_node f : n.children()) {
            if (f.type() != pugi::node_element)
                continue;
            if (std::string(f.name()) != "frame")
                fail(f, "unknown element <" + std::string(f.name()) + ">");
            attributes(f, {"name", "uv", "size", "offset"});
            FrameEntry e;
            e.name = required(f, "name");
            const auto uv = numbers(f, f.attribute("uv").as_string("0 0 1 1"), 4);
            std::copy(uv.begin(), uv.end(), e.uv);
            const auto size = numbers(f, f.attribute("size").as_string("0 0"), 2);
            const auto offset = numbers(f, f.attribute("offset").as_string("0 0"), 2);
            // Sizes and offsets are parsed as floats and lose any fraction here.
            e.size[0] = static_cast<int32_t>(size[0]);
            e.size[1] = static_cast<int32_t>(size[1]);
            e.frame_offset[0] = static_cast<int32_t>(offset[0]);
            e.frame_offset[1] = static_cast<int32_t>(offset[1]);
            m.add_frame_entry(e);
        }
    }

    void material(const pugi::xml_node& n, Object& o) {
        attributes(n, {"alpha", "blend", "colour", "two_sided"});
        Material& m = o.material;
        m.set_alpha(number(n, "alpha", 1));
        // Blend is read as a number and cast, without a check against known modes, so the text
        // must give a value the material understands.
        m.set_blend_mode(static_cast<int32_t>(number(n, "blend", 0)));
        const auto c = numbers(n, n.attribute("colour").as_string("255 255 255"), 3);
        m.set_diffuse_color(Velk::Color(int(c[0]), int(c[1]), int(c[2]), 255));
        m.set_material_flag(flag(n, "two_sided", true));
        for (pugi::xml_node c2 : n.children()) {
            if (c2.type() != pugi::node_element)
                continue;
            const std::string name = c2.name();
            if (name == "map")
                map(c2, m.primary_map());
            else if (name == "second")
                map(c2, m.secondary_map());
            else
                fail(c2, "unknown element <" + name + ">");
        }
    }

    void camera(const pugi::xml_node& n, Animation& a) {
        attributes(n, {"name", "position", "rotation", "viewport", "fov", "near", "far", "orthographic"});
        tavik::RefPtr<Camera> c(new Camera);
        const auto p = numbers(n, n.attribute("position").as_string("0 0 0"), 3);
        const auto r = numbers(n, n.attribute("rotation").as_string("0 0 0 1"), 4);
        // The viewport is the one numeric camera setting without a default; position, rotation,
        // fov, the planes and the projection all have one.
        const auto v = numbers(n, required(n, "viewport"), 4);
        c->transformation.set_position({p[0], p[1], p[2]});
        c->transformation.set_rotation({r[0], r[1], r[2], r[3]});
        c->transformation.fit_to_keys();
        std::copy(v.begin(), v.end(), c->viewport);
        c->set_fov(number(n, "fov", 1));
        c->near_plane = number(n, "near", 1);
        c->far_plane = number(n, "far", 1000);
        c->orthographic = flag(n, "orthographic", false);
        // Cameras are stored by name, so a later camera with the same name takes the place of the
        // earlier one.
        a.cameras[required(n, "name")] = c;
    }

    void camera_switch(const pugi::xml_node& n, Animation& a) {
        attributes(n, {"keys"});
        // Starts a new track, so a second switch element replaces the first instead of adding to
        // it.
        a.camera_switch.reset(new NameTrack);
        for (const std::string& one : pieces(required(n, "keys"))) {
            const std::size_t colon = one.find(':');
            if (colon == std::string::npos)
                continue;
            // Extraction skips blanks and takes one word, so a camera name must not contain any:
            // "0: front; 3: side" gives front at 0 and side at 3.
            std::istringstream name(one.substr(colon + 1));
            std::string camera;
            name >> camera;
            a.camera_switch->insert(camera, numbers(n, one.substr(0, colon), 1)[0]);
        }
        if (a.camera_switch->key_count() == 0)
            fail(n, "<switch> needs at least one key");
        // The range comes from the track's own keys. The empty test above must stay in front,
        // since begin() and rbegin() may not be dereferenced on an empty track.
        a.camera_switch->set_range(a.camera_switch->keys().begin()->time, a.camera_switch->keys().rbegin()->time);
    }

    void fog(const pugi::xml_node& n, Fog& f) {
        attributes(n, {"enabled", "density", "colour"});
        f.set_enabled(flag(n, "enabled", true));
        f.set_density(number(n, "density", 0));
        const auto c = numbers(n, n.attribute("colour").as_string("0 0 0"), 3);
        f.set_color(Velk::Color(int(c[0]), int(c[1]), int(c[2]), 255));
    }

    bool sounds(const pugi::xml_node& n, Animation& a) {
        attributes(n, {"loop"});
        a.sound_list_loops = flag(n, "loop", false);
        for (pugi::xml_node s : n.children()) {
            if (s.type() != pugi::node_element)
                continue;
            if (std::string(s.name()) != "sound")
                fail(s, "unknown element <" + std::string(s.name()) + ">");
            attributes(s, {"name", "start", "stop", "loop", "fade_in"});
            auto info = std::make_shared<Animation::SoundInfo>();
            info->name = required(s, "name");
            info->start = number(s, "start", 0);
            info->stop = number(s, "stop", 0);
            info->loop = flag(s, "loop", false);
            info->fade_in = flag(s, "fade_in", false);
            a.sound_list.push_back(info);
        }
        // True even when the element lists no sound, so an empty sounds element still makes Run
        // write a .snd file.
        return true;
    }

    const std::string& text_;
    const std::string& file_;
};

// Runs the given writer on a stream over a memory buffer and returns the bytes. The flag is set
// before the header, so header and body are written under the same setting, and the stream is
// detached before the buffer is read out.
template <class Write> std::string stream_bytes(Write write) {
    std::stringbuf bytes(std::ios::out | std::ios::binary);
    tavik::io::OStream s;
    s.attach(&bytes);
    s.set_flags(tavik::io::Stream::lengths_recorded);
    s.write_header();
    write(s);
    s.detach();
    return bytes.str();
}

} // namespace

Scene parse(const std::string& text, const std::string& file) {
    // Run reaches this call twice, here and in scene_file_bytes, so registration has to bear being
    // repeated.
    register_scene_types();
    return Parser(text, file).run();
}

std::string scene_file_bytes(const Animation& animation, int version, int object_version) {
    register_scene_types();
    return stream_bytes([&](tavik::io::OStream& s) { write_animation(s, animation, version, object_version); });
}

std::string sound_list_bytes(const Animation& animation, int version) {
    return stream_bytes([&](tavik::io::OStream& s) { write_sound_list(s, animation, version); });
}

int Run(const std::vector<std::string>& args, std::string& message) {
    if (args.size() != 2) {
        message = "usage: scenegen IN.scene.xml OUT.a3d";
        return 1;
    }
    const std::string& out = args[1];
    // The length test comes first because size() - 4 would wrap round for a shorter name.
    if (out.size() < 4 || out.compare(out.size() - 4, 4, ".a3d") != 0) {
        message = out + ": the output must end in .a3d";
        return 1;
    }
    try {
        const Scene scene = parse(contentdesc::read_file(args[0]), args[0]);
        // Both files are built in memory before either is written, so a parse or serialising error
        // leaves no output behind.
        const std::string a3d = scene_file_bytes(*scene.animation);
        const std::string snd = scene.has_sounds ? sound_list_bytes(*scene.animation) : std::string();
        contentdesc::write_file(out, a3d);
        // The last four characters, known to be ".a3d", are replaced: out/intro.a3d gets
        // out/intro.snd.
        if (scene.has_sounds)
            contentdesc::write_file(out.substr(0, out.size() - 4) + ".snd", snd);
        return 0;
    } catch (const SceneError& e) {
        message = e.what();
    } catch (const contentdesc::DescriptionError& e) {
        message = e.what();
    } catch (const tavik::Exception& e) {
        // A SceneError already names file and line; this message gets the input's name added in
        // front.
        message = args[0] + ": " + e.what();
    }
    return 1;
}

} // namespace scenegen
