#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "t/Registry.h"
#include "t/Stream.h"

#include "stream_helpers.h"

using namespace tavik::io;
using tavik::test::hex;

namespace tavik::quorvanel {
// A stored class of the tests: its body is two int32 values.
struct Water : io::Object {
    int32_t a = 0, b = 0;
    int32_t short_by = 0; // bytes the reader leaves unread
    void write(io::OStream& s) const override {
        write_int32(s, a);
        write_int32(s, b);
    }
    void read(io::IStream& s) override {
        read_int32(s, a);
        if (short_by == 0)
            read_int32(s, b);
    }
};
} // namespace tavik::quorvanel

namespace {

const std::string kWater = "class tavik::quorvanel::Water";

std::string id(uint32_t v) {
    return tavik::test::bytes_of(v);
}

} // namespace

TEST(ObjectRecords, SharedObjectsTravelOnce) {
    tavik::quorvanel::Water a, b;
    a.a = 1, a.b = 5, b.a = 1, b.b = 7;
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    OStream out;
    out.attach(&buffer);
    out.write_header();
    out.write_object(&a, kWater);
    out.write_object(&a, kWater);
    out.write_object(&b, kWater);
    out.write_object(nullptr, kWater);
    ASSERT_TRUE(out.good());
    const std::string bytes = buffer.str();
    ASSERT_EQ(bytes.size(), 134u);
    EXPECT_EQ(bytes.substr(21, 61), hex("01FFFFFF 02000000 00000000 00000000 1D000000") + kWater +
                                        hex("08000000 01000000 05000000"));
    EXPECT_EQ(bytes.substr(82, 12), hex("01FFFFFF 02000000 00000000"));
    EXPECT_EQ(bytes.substr(94, 28),
              hex("01FFFFFF 03000000 00000000 01000000 08000000 01000000 07000000"));
    EXPECT_EQ(bytes.substr(122, 12), hex("01FFFFFF 00000000 00000000"));
}

TEST(ObjectRecords, NotSharedObjectsAreWrittenInFullEachTime) {
    tavik::quorvanel::Water a;
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    OStream out;
    out.attach(&buffer);
    out.write_object(&a, kWater, true);
    out.write_object(&a, kWater, true);
    const std::string bytes = buffer.str();
    ASSERT_EQ(bytes.size(), 61u + 28u);
    EXPECT_EQ(bytes.substr(4, 4), id(1));
    EXPECT_EQ(bytes.substr(61, 16), hex("01FFFFFF 01000000 00000000 01000000"));
}

TEST(ObjectRecords, EmptyFactoryNameIsRefused) {
    tavik::quorvanel::Water a;
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    OStream out;
    out.attach(&buffer);
    try {
        out.write_object(&a, "");
        FAIL();
    } catch (const tavik::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid attempt to store empty factory name.");
    }
    Registry1 legacy;
    out.set_registry(&legacy);
    EXPECT_THROW(out.write_object(&a, ""), Failure);
}

TEST(ObjectRecords, LegacyFactoryReferences) {
    tavik::quorvanel::Water a, b;
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    OStream out;
    out.attach(&buffer);
    Registry1 legacy;
    out.set_registry(&legacy);
    out.set_flags(0);
    out.write_object(&a, kWater);
    out.write_object(&b, kWater);
    EXPECT_EQ(buffer.str(),
              hex("01FFFFFF 02000000 00000000 1D000000") + kWater + hex("00000000 00000000") +
                  hex("01FFFFFF 03000000 00000000 00000000 01000000") + hex("00000000 00000000"));
}
