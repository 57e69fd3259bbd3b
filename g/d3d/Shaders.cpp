/*
 * Streams shader configurations and the dictionary keyed by them, sets up the processor's first
 * entry and holds the table of shader constants. Writing and reading mirror each other field by
 * field, so a change to one needs the same change in the other. The dictionary delegates each key
 * to ShaderType and each pair to the shared-pointer functions of the stream library.
 */
#include "g/d3d/Shaders.h"

#include "t/SharedStream.h"
#include "t/Stream.h"
#include "t/TypeName.h"

namespace tavik::g::d3d {
namespace {
// The constructor of the global object below registers the names during static initialization,
// before main uses them.
struct RegisterNames {
    RegisterNames() {
        register_type_name(typeid(ShaderType), "class tavik::g::d3d::ShaderType");
        register_type_name(typeid(ShaderPair), "class tavik::g::d3d::ShaderPair");
        register_type_name(typeid(ShadersDictionary), "class tavik::g::d3d::ShadersDictionary");
    }
} g_register_names;
} // namespace

void ShaderType::write(io::OStream& s) const {
    io::write_uint8(s, 0);
    for (uint32_t v : values)
        io::write_uint32(s, v);
}

void ShaderType::read(io::IStream& s) {
    uint8_t version = 0;
    io::read_uint8(s, version);
    for (uint32_t& v : values)
        io::read_uint32(s, v);
}

void ShadersDictionary::write(io::OStream& s) const {
    io::write_uint8(s, 0);
    io::write_int32(s, int32_t(map_.size()));
    for (const auto& [type, pair] : map_) {
        // Stops at the first failure; the count already written then exceeds the entries that
        // follow.
        if (!s)
            return;
        type.write(s);
        io::write_shared_ptr(s, pair);
    }
}

void ShadersDictionary::read(io::IStream& s) {
    uint8_t version = 0;
    io::read_uint8(s, version);
    // Old entries go before the count is read, so a failed count leaves the dictionary empty.
    map_.clear();
    int32_t count = 0;
    io::read_int32(s, count);
    // Every entry takes at least its type's body.
    if (!s || !s.check_count(count, ShaderType::kBodyBytes))
        return;
    for (int32_t i = 0; i < count; ++i) {
        ShaderType type;
        type.read(s);
        std::shared_ptr<ShaderPair> pair;
        if (s)
            io::read_shared_ptr(s, pair);
        // Checked before the insertion, so an entry cut off halfway is never stored.
        if (!s)
            return;
        // When a type occurs twice in the stream, the later pair replaces the earlier one.
        map_[type] = std::move(pair);
    }
}

ShadersProcessor::ShadersProcessor(Device* d) : device(d) {
    // The entry stores this object's address, so a copied processor would hold an entry that still
    // points to the original.
    entries.push_back(Entry{d, this, ShaderType{}, nullptr});
    for (Vector4& v : unit_w_vectors)
        v = {0, 0, 0, 1};
}

// Register numbers repeat, as light_ambient and ppl_pos both have 4, so a number alone does not
// identify a constant. A float4x4 fills four registers: the 48 bones take 64 to 64 + 48 * 4 - 1 =
// 255.
const std::array<ShaderParamDesc, 20>& shader_params() {
    static const std::array<ShaderParamDesc, 20> table = {{
        {"light_ambient", "light_ambient", "float4", 4, 0},
        {"pvl_pos", "pvl_position", "float4", 5, 0},
        {"pvl_dir", "pvl_direction", "float4", 6, 0},
        {"pvl_att", "pvl_attenuation", "float4", 7, 0},
        {"pvl_diff", "pvl_diffuse", "float4", 8, 0},
        {"pvl_spec", "pvl_specular", "float4", 9, 0},
        {"pvl_spot", "pvl_spot", "float4", 10, 0},
        {"ppl_pos", "ppl_position", "float4", 4, 0},
        {"ppl_dir", "ppl_direction", "float4", 5, 0},
        {"ppl_att", "ppl_attenuation", "float4", 6, 0},
        {"ppl_diff", "ppl_diffuse", "float4", 7, 0},
        {"ppl_spec", "ppl_specular", "float4", 8, 0},
        {"ppl_spot", "ppl_spot", "float4", 9, 0},
        {"v_eye_direction", "v_eye_direction", "float4", 54, 0},
        {"p_eye_direction", "p_eye_direction", "float4", 17, 0},
        {"v_eye_position", "v_eye_position", "float4", 55, 0},
        {"p_eye_position", "p_eye_position", "float4", 18, 0},
        {"world_view_projection", "world_view_proj", "float4x4", 0, 0},
        {"inp_texture_transform", "inp_texture_transform", "float4x4", 56, 0},
        {"bones", "bones[48]", "float4x4", 64, 1},
    }};
    return table;
}

} // namespace tavik::g::d3d
