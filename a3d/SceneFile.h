// The ".a3d" records: the animation and its objects, morphs, materials and
// fog, read at every version and written at any of them (the scene tool and
// the tests write older versions to check the readers).
#pragma once
#include <cstdint>
#include <memory>

#include "a3d/Animation.h"
#include "a3d/TextureControllers.h"

namespace tavik::wendle::a3d {

inline constexpr int32_t kAnimationNewest = 7;
inline constexpr int32_t kObjectNewest = 7;
inline constexpr int32_t kMorphNewest = 3;
inline constexpr int32_t kMaterialNewest = 6;
inline constexpr int32_t kMeshNewest = 2;

void read_animation(io::IStream& s, Animation& animation);
void read_object(io::IStream& s, Object& object);
void read_morph(io::IStream& s, MeshMorph& morph);
void read_material(io::IStream& s, Material& material);
void read_fog(io::IStream& s, Fog& fog);

// What object records of versions 1 to 6 hold besides the newest fields.
struct LegacyObjectFields {
    g::DiscreteTransformationController transformation;
    bool sprite = false;
    // Versions 2 to 5.
    std::shared_ptr<TextureAnimationController> texture_animation;
};

// Versions older than the newest leave out what they lack. An animation of
// version 2 stores its first camera as the legacy camera.
void write_animation(io::OStream& s, const Animation& animation, int32_t version = kAnimationNewest,
                     int32_t object_version = kObjectNewest);
void write_object(io::OStream& s, const Object& object, int32_t version = kObjectNewest,
                  const LegacyObjectFields* legacy = nullptr);
void write_mesh(io::OStream& s, const Mesh& mesh, int32_t version = kMeshNewest);
void write_morph(io::OStream& s, const MeshMorph& morph, int32_t version = kMorphNewest);
void write_material(io::OStream& s, const Material& material, int32_t version = kMaterialNewest);
void write_fog(io::OStream& s, const Fog& fog);

// The sound list (".snd") at a version 0 to 3.
void write_sound_list(io::OStream& s, const Animation& animation, int32_t version = 3);

} // namespace tavik::wendle::a3d
