/*
 * Checks that class names found in scene files lead to the right factories. The table holds
 * current and older spellings: some classes occur under two namespaces, and controllers bound to a
 * method carry its calling convention and parameter type in the name, so one controller can have
 * several. Reading looks up the factory by the stored name, while writing uses the name the caller
 * passes, normally that of the current type. An old file thus loads into today's class and is
 * saved under today's name. The factories exist only after register_scene_types().
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "a3d/SceneObjects.h"
#include "a3d/TextureControllers.h"
#include "core/stream_helpers.h"
#include "t/Factory.h"
#include "t/RefPtr.h"
#include "t/TypeName.h"

using namespace tavik;
using namespace tavik::wendle::a3d;

namespace {

// The names scene files store, current and older forms.
const char* const kStoredNames[] = {
    "class tavik::wendle::a3d::Material",
    "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<float> >",
    "class tavik::wendle::a3d::MeshMorph",
    "class tavik::wendle::a3d::TextureTransformationController",
    "class tavik::wendle::a3d::TextureAnimationController",
    "class tavik::wendle::a3d::TextureSequence",
    "class tavik::wendle::a3d::TextureSwitcher",
    "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<class tavik::math::Vector3<float> > >",
    "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<class tavik::math::Quaternion<float> > >",
    "class tavik::wendle::a3d::DiscreteTextureTransformationController",
    "class tavik::g::DiscreteInterpolator<struct tavik::g::DiscreteKey<class tavik::math::Vector3<float> > >",
    "class tavik::g::DiscreteInterpolator<struct tavik::g::DiscreteKey<class tavik::math::Quaternion<float> > >",
    "class tavik::g::LinearInterpolator<struct tavik::g::LinearFloatKey>",
    "class tavik::wendle::a3d::Map",
    "class tavik::g::DiscreteInterpolator<struct tavik::g::DiscreteKey<class std::basic_string<char,struct "
    "std::char_traits<char>,class std::allocator<char> > > >",
    "class tavik::wendle::a3d::Camera",
    "class tavik::g::DiscreteInterpolator<struct tavik::g::DiscreteFloatKey>",
    "class tavik::wendle::a3d::Fog",
    "class tavik::wendle::a3d::MapVideoTextureController",
    "class tavik::wendle::a3d::OVideoController",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,struct "
    "tavik::wendle::a3d::RgbaF,{public: void __thiscall tavik::wendle::a3d::Material::set_diffuse_color(struct "
    "tavik::wendle::a3d::RgbaF),0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,struct tavik::g::RgbaF,{public: "
    "void __thiscall tavik::wendle::a3d::Material::set_diffuse_color(struct tavik::g::RgbaF),0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,struct "
    "tavik::wendle::a3d::RgbaF,{public: void __cdecl tavik::wendle::a3d::Material::set_diffuse_color(struct "
    "tavik::wendle::a3d::RgbaF) __ptr64,0}>",
    "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<struct tavik::wendle::a3d::RgbaF> >",
    "class tavik::g::LinearInterpolator<struct tavik::g::LinearKey<struct tavik::g::RgbaF> >",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,struct tavik::wendle::a3d::RgbaF,{public: "
    "void __thiscall tavik::wendle::a3d::Fog::set_color(struct tavik::wendle::a3d::RgbaF),0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,struct tavik::g::RgbaF,{public: void "
    "__thiscall tavik::wendle::a3d::Fog::set_color(struct tavik::g::RgbaF),0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,struct tavik::wendle::a3d::RgbaF,{public: "
    "void __cdecl tavik::wendle::a3d::Fog::set_color(struct tavik::wendle::a3d::RgbaF) __ptr64,0}>",
    "class tavik::wendle::a3d::VisibilityController",
    "class tavik::g::VisibilityController",
    "class tavik::wendle::a3d::DiscreteVisibilityController",
    "class tavik::g::DiscreteVisibilityController",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::MeshMorph,float,{public: void __thiscall "
    "tavik::wendle::a3d::MeshMorph::set_morph_time(float),0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::MeshMorph,float,{public: void __cdecl "
    "tavik::wendle::a3d::MeshMorph::set_morph_time(float) __ptr64,0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,float,{public: void __thiscall "
    "tavik::wendle::a3d::Material::set_alpha(float),0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Material,float,{public: void __cdecl "
    "tavik::wendle::a3d::Material::set_alpha(float) __ptr64,0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,float,{public: void __thiscall "
    "tavik::wendle::a3d::Fog::set_density(float),0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Fog,float,{public: void __cdecl "
    "tavik::wendle::a3d::Fog::set_density(float) __ptr64,0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Camera,float,{public: void __thiscall "
    "tavik::wendle::a3d::Camera::set_fov(float),0}>",
    "class tavik::g::MethodLinearController<class tavik::wendle::a3d::Camera,float,{public: void __cdecl "
    "tavik::wendle::a3d::Camera::set_fov(float) __ptr64,0}>",
};

} // namespace

TEST(SceneTypes, EveryStoredNameFindsItsOwnFactory) {
    register_scene_types();
    // Fixes the size of the table. Long names are split into adjacent string literals, which C++
    // joins, so a lost comma would silently merge two names into one and leave both untested.
    // Whoever adds a name has to raise this number too.
    ASSERT_EQ(std::size(kStoredNames), 40u);
    for (const char* name : kStoredNames) {
        AbstractFactory* f = find_factory(name);
        // Ends the test on a missing factory, since the checks below go through the pointer, and
        // prints the name that was not found.
        ASSERT_TRUE(f) << name;
        // An older spelling has an entry under exactly that spelling, and is not answered by the
        // factory of the current name.
        EXPECT_EQ(f->name(), name);
        // A second factory for the same name would be chained behind the first. When other tests
        // in the same process have already called register_scene_types(), this also shows that
        // repeated calls add nothing.
        EXPECT_EQ(f->next(), nullptr) << "registered twice: " << name;
    }
}

TEST(SceneTypes, OlderNameReadsTheCurrentClassWhichWritesItsCurrentName) {
    register_scene_types();
    VisibilityController written;
    // A value to recognise after reading: it shows that the contents came through as well as the
    // class.
    written.set_offset(1.5f);
    test::Written w;
    // write_object() takes the name separately from the object, so a current controller can be
    // stored under the older name, as an old file would have it.
    w.stream.write_object(&written, "class tavik::g::VisibilityController");
    test::Reading r(w.bytes(), io::Stream::badbit | io::Stream::failbit);
    std::unique_ptr<io::Object> read(r.stream.read_object());
    // The older name must produce the a3d class itself. `v` only looks into the object, which
    // `read` keeps owning, so it is valid as long as `read` is.
    auto* v = dynamic_cast<VisibilityController*>(read.get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->offset(), 1.5f);

    test::Written again;
    // Here the name is taken from the object's real type, so the spelling it was read under must
    // leave no trace.
    again.stream.write_object(v, type_name_of(*v));
    // Neither name contains the other, as they part right after "class tavik::", so the two
    // searches cannot match the same text. The first requires the current name and the second
    // rules out the older one.
    EXPECT_NE(again.bytes().find("class tavik::wendle::a3d::VisibilityController"), std::string::npos);
    EXPECT_EQ(again.bytes().find("class tavik::g::VisibilityController"), std::string::npos);
}

TEST(SceneTypes, SharedReferenceFactoryCannotCopy) {
    Camera camera;
    // The factory is built around an existing camera, which is declared first and so outlives it.
    RefsIoFactory<Camera> factory(&camera);
    Camera other;
    // A request for a copy is refused with an exception, so a caller cannot end up with a second
    // camera where the factory stands for one shared object.
    EXPECT_THROW(factory.uninitialized_copy(&other, &camera), FactoryExc);
}
