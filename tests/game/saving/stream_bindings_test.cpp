// The saved records' string vectors: plain and marked counts, and counts
// that the bytes left cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/farm/field_fixture.h"
#include "game/saving/StreamBindings.h"

using tavik::io::read_string_vector;
using tavik::test::le32;
using Pieces = std::vector<std::string>;

// A count may stand plain or behind the marker -2; both heads here mean three strings. A string
// length of -1 reads as an empty string, and what the vector held before is replaced. Writing uses
// the plain form.
TEST(StringVector, ReadsPlainAndMarkedCounts) {
    const std::string strings = le32(1) + "a" + le32(-1) + le32(2) + "bc";
    for (const std::string& head : {le32(-2) + le32(3), le32(3)}) {
        tavik::test::Input in(head + strings);
        Pieces v{"old"};
        read_string_vector(in.stream, v);
        EXPECT_TRUE(in.stream.good());
        EXPECT_EQ(v, (Pieces{"a", "", "bc"}));
    }
    tavik::test::Output out;
    tavik::io::write_string_vector(out.stream, {"a", "bc"});
    EXPECT_EQ(out.bytes(), le32(2) + le32(1) + "a" + le32(2) + "bc");
}

TEST(StringVector, BadCountsFailTheStreamWithoutReserving) {
    // In turn: a negative count that is not the marker, a negative count behind the marker, a
    // count far beyond the bytes, a second string of 9 bytes with only 5 left, and a marker with
    // no count.
    const std::string bad[] = {
        le32(-5),
        le32(-2) + le32(-1),
        le32(0x7FFFFFFF) + le32(1) + "a",
        le32(2) + le32(1) + "a" + le32(9) + "short",
        le32(-2),
    };
    for (const std::string& bytes : bad) {
        tavik::test::Input in(bytes);
        Pieces v;
        read_string_vector(in.stream, v);
        EXPECT_TRUE(in.stream.fail());
        // The count of 0x7FFFFFFF must not reach a reserve before the bytes are there to back it.
        EXPECT_LE(v.capacity(), 2u);

        tavik::test::Input raising(bytes, tavik::io::Stream::program_mask);
        EXPECT_THROW(read_string_vector(raising.stream, v), tavik::io::Failure);
    }
}
