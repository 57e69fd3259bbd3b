/*
 * Gives the scene classes factories under their stored class names, so that objects can be made
 * from such a name. The aliases at the top make a separate controller type for each animated
 * setter. The register function then builds one static factory per class, and alias factories for
 * other spellings of some names. Its body runs to completion once, after the core and interpolator
 * types, and the factories then live until the program ends.
 */
#include <mutex>

#include "a3d/Map.h"
#include "a3d/SceneObjects.h"
#include "a3d/TextureControllers.h"
#include "a3d/VideoControllers.h"
#include "g/animation/Interpolator.h"
#include "t/Factory.h"

namespace tavik::wendle::a3d {

using MaterialColorController = g::MethodLinearController<Material, RgbaF, &Material::set_diffuse_color>;
using FogColorController = g::MethodLinearController<Fog, RgbaF, &Fog::set_color>;
using MorphTimeController = g::MethodLinearController<MeshMorph, float, &MeshMorph::set_morph_time>;
using MaterialAlphaController = g::MethodLinearController<Material, float, &Material::set_alpha>;
using FogDensityController = g::MethodLinearController<Fog, float, &Fog::set_density>;
using CameraFovController = g::MethodLinearController<Camera, float, &Camera::set_fov>;

namespace {

// A second factory of a class under an older form of its name. Only the
// factory takes the name: writers keep storing the current one.
template <class T> class AliasFactory : public Factory<T, 3> {
public:
    // The base is built without a name and given one here. The this-> is needed because the base
    // depends on T, so a plain register_name would not be looked up in it.
    explicit AliasFactory(const char* name) { this->register_name(name); }
};

} // namespace

// Belongs before the first read of a stored scene. A call made on a second thread while the first
// is running waits until all the factories exist. A new scene class needs a Factory line here,
// with the exact name its stored data carries.
void register_scene_types() {
    static std::once_flag once;
    // If the body throws, the flag stays unset and the next call runs it again; statics already
    // built are then passed over.
    std::call_once(once, [] {
        register_core_types();
        g::register_interpolator_types();
        // Static locals are built as control reaches them, in the order written. Automatic
        // variables would be gone as soon as the lambda returned.
        static Factory<Material, 3> material("class tavik::wendle::a3d::Material");
        static Factory<MeshMorph, 3> morph("class tavik::wendle::a3d::MeshMorph");
        static Factory<Map, 3> map("class tavik::wendle::a3d::Map");
        static Factory<Camera, 3> camera("class tavik::wendle::a3d::Camera");
        static Factory<Fog, 3> fog("class tavik::wendle::a3d::Fog");
        static Factory<MapVideoTextureController, 3> map_video(
            "class tavik::wendle::a3d::MapVideoTextureController");
        static Factory<TextureTransformationController, 3> texture_transformation(
            "class tavik::wendle::a3d::TextureTransformationController");
        static Factory<TextureAnimationController, 3> texture_animation(
            "class tavik::wendle::a3d::TextureAnimationController");
        static Factory<TextureSequence, 3> sequence("class tavik::wendle::a3d::TextureSequence");
        static Factory<TextureSwitcher, 3> switcher("class tavik::wendle::a3d::TextureSwitcher");
        static Factory<DiscreteTextureTransformationController, 3> discrete_texture_transformation(
            "class tavik::wendle::a3d::DiscreteTextureTransformationController");
        static Factory<VisibilityController, 3> visibility(
            "class tavik::wendle::a3d::VisibilityController");
        static Factory<DiscreteVisibilityController, 3> discrete_visibility(
            "class tavik::wendle::a3d::DiscreteVisibilityController");
        static Factory<OVideoController, 3> video("class tavik::wendle::a3d::OVideoController");
        // The name of a template instance spells out its arguments: target class, value type and
        // setter. Adjacent literals are joined with nothing between them, so the space after
        // struct has to stay inside the quotes. Renaming the setter in C++ must not change this
        // text.
        static Factory<MaterialColorController, 3> material_color(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,struct "
            "tavik::wendle::a3d::RgbaF,{public: void __thiscall "
            "tavik::wendle::a3d::Material::set_diffuse_color(struct tavik::wendle::a3d::RgbaF),0}>");
        static Factory<FogColorController, 3> fog_color(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,struct "
            "tavik::wendle::a3d::RgbaF,{public: void __thiscall "
            "tavik::wendle::a3d::Fog::set_color(struct tavik::wendle::a3d::RgbaF),0}>");
        // The value type is a plain float, so no struct stands before it, neither as an argument
        // nor in the setter's parameter list.
        static Factory<MorphTimeController, 3> morph_time(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::MeshMorph,float,{public: "
            "void __thiscall tavik::wendle::a3d::MeshMorph::set_morph_time(float),0}>");
        static Factory<MaterialAlphaController, 3> material_alpha(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,float,{public: "
            "void __thiscall tavik::wendle::a3d::Material::set_alpha(float),0}>");
        static Factory<FogDensityController, 3> fog_density(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,float,{public: void "
            "__thiscall tavik::wendle::a3d::Fog::set_density(float),0}>");
        static Factory<CameraFovController, 3> camera_fov(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Camera,float,{public: "
            "void __thiscall tavik::wendle::a3d::Camera::set_fov(float),0}>");

        // Names older builds of the library stored.
        static AliasFactory<MaterialColorController> material_color_g(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,struct "
            "tavik::g::RgbaF,{public: void __thiscall "
            "tavik::wendle::a3d::Material::set_diffuse_color(struct tavik::g::RgbaF),0}>");
        // Differs from the current name in two places: __cdecl replaces __thiscall, and __ptr64
        // follows the parameter list. The other _64 names follow the same pattern.
        static AliasFactory<MaterialColorController> material_color_64(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,struct "
            "tavik::wendle::a3d::RgbaF,{public: void __cdecl "
            "tavik::wendle::a3d::Material::set_diffuse_color(struct tavik::wendle::a3d::RgbaF) __ptr64,0}>");
        // The one type with an alias here but no Factory of its own in this function. The space
        // between the two closing brackets is part of the name.
        static AliasFactory<g::LinearColorTrack> color_track_g(
            "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<struct tavik::g::RgbaF> >");
        static AliasFactory<FogColorController> fog_color_g(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,struct "
            "tavik::g::RgbaF,{public: void __thiscall "
            "tavik::wendle::a3d::Fog::set_color(struct tavik::g::RgbaF),0}>");
        static AliasFactory<FogColorController> fog_color_64(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,struct "
            "tavik::wendle::a3d::RgbaF,{public: void __cdecl "
            "tavik::wendle::a3d::Fog::set_color(struct tavik::wendle::a3d::RgbaF) __ptr64,0}>");
        // The class itself sits in the other namespace here, whereas the material and fog _g names
        // differ only in where RgbaF lives.
        static AliasFactory<VisibilityController> visibility_g("class tavik::g::VisibilityController");
        static AliasFactory<DiscreteVisibilityController> discrete_visibility_g(
            "class tavik::g::DiscreteVisibilityController");
        // The float setters have no _g form, since no RgbaF appears in their names.
        static AliasFactory<MorphTimeController> morph_time_64(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::MeshMorph,float,{public: "
            "void __cdecl tavik::wendle::a3d::MeshMorph::set_morph_time(float) __ptr64,0}>");
        static AliasFactory<MaterialAlphaController> material_alpha_64(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,float,{public: "
            "void __cdecl tavik::wendle::a3d::Material::set_alpha(float) __ptr64,0}>");
        static AliasFactory<FogDensityController> fog_density_64(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,float,{public: void "
            "__cdecl tavik::wendle::a3d::Fog::set_density(float) __ptr64,0}>");
        static AliasFactory<CameraFovController> camera_fov_64(
            "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Camera,float,{public: "
            "void __cdecl tavik::wendle::a3d::Camera::set_fov(float) __ptr64,0}>");
    });
}

} // namespace tavik::wendle::a3d
