/*
 * Checks the registry that finds a factory by class name, and the factories' own work of creating,
 * copying and deleting objects. Constructing a named factory registers it and destroying it takes
 * it out again, so each test controls the registry through the lifetimes of its factories.
 * Factories of one name form a chain from newest to oldest, which next() follows. The last test
 * also reads the log, where a raised factory exception leaves an entry.
 */
#include <gtest/gtest.h>

#include "log_fixture.h"
#include "t/Factory.h"
#include "t/RefPtr.h"
#include "t/TypeName.h"

namespace tavik::g::d3d {
struct Tex {
    virtual ~Tex() = default;
    int level = 5;
};
} // namespace tavik::g::d3d

namespace {

struct Plain {
    virtual ~Plain() = default;
    int value = 1;
};
struct Other {
    virtual ~Other() = default;
};

} // namespace

using tavik::Factory;
using tavik::find_factory;

// A lookup answers the newest factory of a name. Destroying that one brings the older one back,
// and after the last the name is unknown.
TEST(Factories, NewestRegistrationFirstAndUnregistration) {
    auto first = std::make_unique<Factory<Plain, 2>>("class test::Chained");
    EXPECT_EQ(find_factory("class test::Chained"), first.get());
    EXPECT_EQ(first->next(), nullptr);
    auto second = std::make_unique<Factory<Plain, 3>>("class test::Chained");
    EXPECT_EQ(find_factory(std::string("class test::Chained")), second.get());
    EXPECT_EQ(second->next(), first.get());
    second.reset();
    EXPECT_EQ(find_factory("class test::Chained"), first.get());
    first.reset();
    EXPECT_EQ(find_factory("class test::Chained"), nullptr);
}

TEST(Factories, OutOfOrderDestructionKeepsTheChainSound) {
    auto a = std::make_unique<Factory<Plain, 2>>("class test::Order");
    auto b = std::make_unique<Factory<Plain, 2>>("class test::Order");
    auto c = std::make_unique<Factory<Plain, 2>>("class test::Order");
    // Removing the middle one must join its neighbours: c's next becomes a. Without that, c would
    // still lead to a destroyed factory.
    b.reset(); // the middle one
    EXPECT_EQ(find_factory("class test::Order"), c.get());
    EXPECT_EQ(c->next(), a.get());
    a.reset(); // the oldest, while a newer one is registered
    EXPECT_EQ(find_factory("class test::Order"), c.get());
    EXPECT_EQ(c->next(), nullptr);
    c.reset();
    EXPECT_EQ(find_factory("class test::Order"), nullptr);
}

TEST(Factories, LegacyNamespaceNames) {
    Factory<tavik::g::d3d::Tex, 3> tex("class tavik::g::d3d::Tex");
    // A lookup also accepts long namespace names for the short registered ones, such as graphics
    // for g and direct3d for d3d. The parts are replaced one by one, so the mixed form in the
    // following lookup works too.
    EXPECT_EQ(find_factory("class tavik::graphics::direct3d::Tex"), &tex);
    EXPECT_EQ(find_factory("class tavik::graphics::d3d::Tex"), &tex);
    // The lookup goes by the registered text, not by the type: this factory makes Other objects
    // under the name of an X.
    Factory<Other, 2> all("class win::g::math::sg::d3d::X");
    EXPECT_EQ(find_factory("class windows::graphics::mathematics::scene_graph::direct3d::X"), &all);
    EXPECT_EQ(find_factory("class tavik::graphics::Missing"), nullptr);
    EXPECT_EQ(find_factory("class tavik::Missing"), nullptr);
    EXPECT_EQ(find_factory(""), nullptr);
    // The registration gives the class its stored name.
    EXPECT_EQ(tavik::type_name(typeid(tavik::g::d3d::Tex)), "class tavik::g::d3d::Tex");
}

TEST(Factories, CreateCopyAndDelete) {
    Factory<tavik::g::d3d::Tex, 3> factory("class tavik::g::d3d::Tex");
    auto* made = static_cast<tavik::g::d3d::Tex*>(factory.create_obj());
    // A value other than the default 5 proves that the copy took the object's state and was not
    // freshly made.
    made->level = 9;
    // allocate() gives raw memory without an object in it; uninitialized_copy then builds the copy
    // there, and delete_obj ends both the object and its memory.
    void* memory = factory.allocate();
    factory.uninitialized_copy(memory, made);
    auto* copy = static_cast<tavik::g::d3d::Tex*>(memory);
    EXPECT_EQ(copy->level, 9);
    factory.uninitialized_copy(nullptr, made); // no memory: nothing
    factory.delete_obj(copy);
    factory.delete_obj(made);
    factory.delete_obj(nullptr);

    Factory<Plain, 2> unnamed; // neither registered nor unregistered
    EXPECT_TRUE(unnamed.name().empty());
    EXPECT_EQ(find_factory(""), nullptr);
}

TEST_F(LogTest, FactoryWithoutCopyRaisesFactoryExc) {
    Factory<Plain, 2> factory("class test::NoCopy");
    Plain object;
    void* memory = factory.allocate();
    std::string what;
    try {
        // A factory with 2 as its second argument cannot copy, unlike the one with 3 above. It
        // raises before any object exists in the memory, which is why the memory is released raw
        // and not through delete_obj.
        factory.uninitialized_copy(memory, &object);
    } catch (const tavik::FactoryExc& e) {
        what = e.what();
        EXPECT_EQ(e.code(), 0);
    }
    ::operator delete(memory);
    EXPECT_EQ(what, "Factory<t::Factory::uninitialized_copy(): The factory does not support this "
                    "method.> not found");
    // The continuation lines are indented by the 19 characters of "[exception] error: " and 4
    // more.
    const std::string indent(19 + 4, ' ');
    EXPECT_EQ(log_text(), "[exception] error: class tavik::FactoryExc\n" + indent +
                              "AbstractFactory(301) : tavik::throw_factory_exception : \n" +
                              indent + what + "\n");

    tavik::RefsIoFactory<Plain> refs(&object);
    // This factory refuses even a null target, which the copying factory above accepts silently.
    EXPECT_THROW(refs.uninitialized_copy(nullptr, &object), tavik::FactoryExc);
    EXPECT_NE(log_text().find("AbstractFactory(301)"), std::string::npos);
    try {
        tavik::throw_factory_exception(std::string(3000, 'n'));
    } catch (const tavik::FactoryExc& e) {
        EXPECT_EQ(std::string(e.what()).size(), 2047u); // cut to the text buffer
        EXPECT_EQ(e.name().size(), 3000u);
    }
    EXPECT_NE(log_text().find("AbstractFactory(306)"), std::string::npos);
}
