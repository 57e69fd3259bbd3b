#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "g/d3d/Shaders.h"
#include "t/Exception.h"
#include "t/Log.h"
#include "t/Stream.h"

#include "core/stream_helpers.h"

using namespace tavik::g::d3d;
using tavik::io::IStream;
using tavik::io::OStream;
using tavik::io::Stream;
using tavik::test::Reading;
using tavik::test::Written;

namespace {

ShaderType type_with(int index, uint32_t value) {
    ShaderType t;
    t.values[size_t(index)] = value;
    return t;
}

// A dictionary body as written after a stream header.
std::string written(const ShadersDictionary& d) {
    Written w;
    d.write(w.stream);
    return w.bytes();
}

} // namespace

TEST(Shaders, StreamBodies) {
    ShadersDictionary empty;
    Written w(false);
    empty.write(w.stream);
    EXPECT_EQ(w.bytes(), std::string("\0\0\0\0\0", 5));

    ShaderType t;
    for (int i = 0; i < ShaderType::kValues; ++i)
        t.values[size_t(i)] = uint32_t(i + 1) * 0x01010101u;
    Written body(false);
    t.write(body.stream);
    const std::string bytes = body.bytes();
    ASSERT_EQ(bytes.size(), 61u);
    EXPECT_EQ(bytes[0], '\0');
    EXPECT_EQ(bytes.substr(57), std::string("\x0F\x0F\x0F\x0F", 4));

    std::stringbuf in(bytes, std::ios::in | std::ios::binary);
    IStream r;
    r.attach(&in);
    ShaderType back;
    back.read(r);
    EXPECT_EQ(back, t);
}

TEST(Shaders, TypesOrderByUnsignedValues) {
    EXPECT_LT(type_with(3, 1), type_with(3, 0xFFFFFFFFu));
    EXPECT_LT(type_with(14, 1), type_with(14, 2));
    EXPECT_LT(type_with(14, 9), type_with(0, 1));
    ShadersDictionary d;
    d.entry(type_with(14, 2));
    d.entry(type_with(14, 1));
    d.entry(type_with(14, 1));
    ASSERT_EQ(d.map().size(), 2u);
    EXPECT_EQ(d.map().begin()->first.values[14], 1u);
}

TEST(Shaders, DictionaryReadBack) {
    ShadersDictionary two;
    two.entry(type_with(0, 7));
    two.entry(type_with(0, 9));
    const std::string bytes = written(two);

    ShadersDictionary back;
    {
        Reading r(bytes);
        back.read(r.stream);
        EXPECT_TRUE(r.stream.good());
    }
    ASSERT_EQ(back.map().size(), 2u);
    EXPECT_EQ(back.map().rbegin()->first.values[0], 9u);
    EXPECT_EQ(back.map().begin()->second, nullptr);

    // A count of 0 empties a filled dictionary.
    Reading r(written(ShadersDictionary()));
    back.read(r.stream);
    EXPECT_TRUE(r.stream.good());
    EXPECT_TRUE(back.map().empty());
}

TEST(Shaders, DamagedDictionaryBodies) {
    ShadersDictionary two;
    two.entry(type_with(0, 7));
    two.entry(type_with(0, 9));
    const std::string bytes = written(two);
    // After the stream header and the version byte.
    const size_t count_at = Written().bytes().size() + 1;

    struct Case {
        const char* name;
        std::string bytes;
        size_t entries_kept;
    };
    auto with_count = [&](int32_t n) {
        std::string b = bytes;
        std::memcpy(b.data() + count_at, &n, 4);
        return b;
    };
    const Case cases[] = {
        {"negative count", with_count(-1), 0},
        {"count beyond the bytes left", with_count(1000000), 0},
        {"second entry cut short", bytes.substr(0, bytes.size() - 3), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadersDictionary d;
        d.entry(type_with(5, 5));
        Reading r(c.bytes);
        d.read(r.stream);
        EXPECT_TRUE(r.stream.fail());
        EXPECT_EQ(d.map().size(), c.entries_kept);
    }
}

TEST(Shaders, StoredPairNeedsAFactory) {
    ShadersDictionary d;
    d.entry(type_with(1, 1)) = std::make_shared<ShaderPair>();
    const std::string bytes = written(d);
    ShadersDictionary back;
    Reading r(bytes, Stream::program_mask);
    EXPECT_THROW(back.read(r.stream), tavik::io::Failure);
}

TEST(Shaders, ProcessorAndConstantTable) {
    ShadersProcessor p(nullptr);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].processor, &p);
    EXPECT_EQ(p.entries[0].pair, nullptr);
    EXPECT_EQ(p.counter, 1);
    EXPECT_EQ(p.unit_w_vectors[2][3], 1.f);
    EXPECT_EQ(p.direction[0], -1.f);
    EXPECT_EQ(p.bones[47][15], 0.f);
    const auto& params = shader_params();
    EXPECT_STREQ(params[1].declared_name, "pvl_position");
    EXPECT_STREQ(params[19].declared_name, "bones[48]");
    EXPECT_EQ(params[19].register_index, 64u);
    EXPECT_EQ(params[19].is_array, 1);
}
