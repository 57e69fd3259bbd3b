/*
 * Checks the binary format of stored objects and shared pointers in both directions. Writers are
 * compared byte by byte, and readers get written, hand-built or damaged bytes. The first
 * appearance of an object carries its factory and body, and later ones only its id. A shared
 * pointer is stored as an object record followed by a record for its count block. Many readers run
 * twice, once with an exception mask and once without, since damage must either raise or set the
 * fail state. Water counts its live instances, which exposes leaks and double frees.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "t/Factory.h"
#include "t/Registry.h"
#include "t/SharedStream.h"
#include "t/Stream.h"

#include "log_fixture.h"
#include "stream_helpers.h"

using namespace tavik::io;
using tavik::test::hex;

namespace tavik::quorvanel {
// A stored class of the tests: its body is two int32 values.
struct Water : io::Object {
    static inline int32_t short_reads = 0; // reads that leave the second value
    static inline int live = 0;
    int32_t a = 0, b = 0;
    Water() { ++live; }
    Water(const Water& o) : io::Object(), a(o.a), b(o.b) { ++live; }
    ~Water() override { --live; }
    void write(io::OStream& s) const override {
        write_int32(s, a);
        write_int32(s, b);
    }
    void read(io::IStream& s) override {
        read_int32(s, a);
        if (short_reads > 0)
            --short_reads;
        else
            read_int32(s, b);
    }
};
// A second known class, used to offer a reader an object of the wrong type.
struct Well : io::Object {
    void write(io::OStream&) const override {}
    void read(io::IStream&) override {}
};
} // namespace tavik::quorvanel

namespace tavik {
// A stored class whose factory the reading program does not know.
struct Nope : io::Object {
    void write(io::OStream& s) const override { write_int32(s, 99); }
    void read(io::IStream&) override {}
};
} // namespace tavik

using tavik::quorvanel::Water;

namespace {
tavik::Factory<Water, 2> g_water_factory("class tavik::quorvanel::Water");
tavik::Factory<tavik::quorvanel::Well, 2> g_well_factory("class tavik::quorvanel::Well");
// The comma expression runs the registration during static initialisation. The bool exists only to
// give that call a place.
const bool g_nope_named =
    (tavik::register_type_name(typeid(tavik::Nope), "class tavik::Nope"), true);
} // namespace

namespace {

const std::string kWater = "class tavik::quorvanel::Water";

// Gives an id as the four bytes it takes in the stream.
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
    // The header takes 21 bytes: 17 characters and a 4-byte number. Then follow the full record of
    // 61, a repeat of 12, a new object with a known factory of 28, and a null of 12, which makes
    // 134.
    ASSERT_EQ(bytes.size(), 134u);
    // A new object has a marker, its id, a zero word and its factory. Factory id 0 announces a new
    // name, here of 0x1D = 29 characters. The length of the body, 8, comes before the two values.
    EXPECT_EQ(bytes.substr(21, 61), hex("01FFFFFF 02000000 00000000 00000000 1D000000") + kWater +
                                        hex("08000000 01000000 05000000"));
    EXPECT_EQ(bytes.substr(82, 12), hex("01FFFFFF 02000000 00000000"));
    // The factory is now given by its id 1, so the name and its length are left out.
    EXPECT_EQ(bytes.substr(94, 28),
              hex("01FFFFFF 03000000 00000000 01000000 08000000 01000000 07000000"));
    EXPECT_EQ(bytes.substr(122, 12), hex("01FFFFFF 00000000 00000000"));
}

TEST(ObjectRecords, NotSharedObjectsAreWrittenInFullEachTime) {
    tavik::quorvanel::Water a;
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    OStream out;
    out.attach(&buffer);
    // The last argument turns sharing off. The object takes id 1 both times and its body is
    // written again, but the factory name is still stored only once, which makes the second record
    // 28 bytes instead of 61.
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
        // An empty name is refused by an exception although this test sets no exception mask on
        // the stream.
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
    // Without flags no body length is stored, so the records below go straight from the factory to
    // the two values.
    out.set_flags(0);
    out.write_object(&a, kWater);
    out.write_object(&b, kWater);
    // The legacy order is reversed. The name length comes first, and a length of 0 means that a
    // factory id follows, as in the second record with id 1. In the newer form a zero id means
    // that a name follows.
    EXPECT_EQ(buffer.str(),
              hex("01FFFFFF 02000000 00000000 1D000000") + kWater + hex("00000000 00000000") +
                  hex("01FFFFFF 03000000 00000000 00000000 01000000") + hex("00000000 00000000"));
}

namespace {

using tavik::test::Reading;
using tavik::test::Written;

// The example file: A, A, B, null.
std::string example() {
    Water a, b;
    a.a = 1, a.b = 5, b.a = 1, b.b = 7;
    Written w;
    w.stream.write_object(&a, kWater);
    w.stream.write_object(&a, kWater);
    w.stream.write_object(&b, kWater);
    w.stream.write_object(nullptr, kWater);
    return w.bytes();
}

} // namespace

TEST(ObjectRecords, ReadingTheExampleBack) {
    Reading r(example(), Stream::program_mask);
    std::unique_ptr<tavik::io::Object> first(r.stream.read_object());
    // The second record refers to the first object, so it yields the same pointer. It stays a raw
    // pointer because a second owner would delete the object twice.
    tavik::io::Object* second = r.stream.read_object();
    std::unique_ptr<tavik::io::Object> third(r.stream.read_object());
    tavik::io::Object* fourth = r.stream.read_object();
    ASSERT_TRUE(first && third);
    EXPECT_EQ(first.get(), second);
    EXPECT_NE(first.get(), third.get());
    EXPECT_EQ(fourth, nullptr);
    EXPECT_EQ(static_cast<Water*>(first.get())->b, 5);
    EXPECT_EQ(static_cast<Water*>(third.get())->b, 7);
    auto* registry = dynamic_cast<BasicRegistry*>(r.stream.current_registry());
    ASSERT_NE(registry, nullptr);
    // Three records name a class, but the name was stored once and is registered once.
    EXPECT_EQ(registry->factory_count(), 1u);
    EXPECT_TRUE(r.stream.good());
}

TEST(ObjectRecords, OldRecordsWithoutMarkerAndShortMarkers) {
    // The part after the reference is the same in the three cases: a new factory name, the body
    // length 8 and the values 1 and 2.
    const std::string body = hex("00000000 1D000000") + kWater + hex("08000000 01000000 02000000");
    // An id may stand alone or follow a marker whose first byte is 00 or 02. Unlike the 01 form,
    // none of these has the extra zero word. The id 5 has not been seen before, so it introduces a
    // new object even though lower ids are unused.
    for (const std::string& reference :
         {hex("05000000"), hex("00FFFFFF 05000000"), hex("02FFFFFF 05000000")}) {
        Reading again(std::string("tavik::io::Stream") + hex("02000000") + reference + body);
        std::unique_ptr<tavik::io::Object> o(again.stream.read_object());
        ASSERT_TRUE(o) << reference.size();
        EXPECT_EQ(static_cast<Water*>(o.get())->b, 2);
        EXPECT_TRUE(again.stream.good());
    }
}

class RecordLogTest : public LogTest {};

// The stored body has 8 bytes and the object takes only 4. With a mask the read raises and must
// delete the half-read object itself, as the caller never receives it. Without a mask the caller
// gets the object and owns it, but the stream is bad.
TEST_F(RecordLogTest, BodyReadingLessThanStoredFailsTheStream) {
    for (const uint32_t mask : {0u, Stream::program_mask}) {
        Reading r(example(), mask);
        Water::short_reads = 1;
        const int live = Water::live;
        if (mask) {
            EXPECT_THROW(r.stream.read_object(), Failure);
            EXPECT_EQ(Water::live, live); // the object went with the raise
        } else {
            std::unique_ptr<tavik::io::Object> o(r.stream.read_object());
            EXPECT_TRUE(o);
        }
        EXPECT_TRUE(r.stream.bad());
        EXPECT_TRUE(r.stream.fail());
        // Clears the counter so that a read that did not use it up cannot affect the next pass or
        // another test.
        Water::short_reads = 0;
    }
    EXPECT_NE(log_text().find("[] error: Object: class tavik::quorvanel::Water - loaded less "
                              "than must\n"),
              std::string::npos)
        << log_text();
}

TEST_F(RecordLogTest, UnknownClassIsSkipped) {
    tavik::Nope nope;
    Water w1, w2;
    w2.b = 9;
    Written w;
    w.stream.write_object(&nope, "class tavik::Nope");
    w.stream.write_object(&w1, kWater);
    w.stream.write_object(&w2, kWater);
    w.stream.write_object(&nope, "class tavik::Nope");
    // The unknown class took factory id 1 and Water took id 2. A reader has to give the skipped
    // name its id too, or this reference would point to the wrong entry.
    const std::string bytes = w.bytes();
    // The third record names its factory by id 2.
    EXPECT_NE(bytes.find(hex("01FFFFFF 04000000 00000000 02000000")), std::string::npos);

    {
        Reading r(bytes, Stream::program_mask);
        // With the mask, skipping counts as a failure and raises. The two warnings are still in
        // the log afterwards.
        EXPECT_THROW(r.stream.read_object(), Failure);
    }
    EXPECT_NE(log_text().find("[tavik.io] warning: `class tavik::Nope' factory not found.\n"
                              "[tavik.io] warning: Object skipped.\n"),
              std::string::npos)
        << log_text();

    // Without the mask the reader uses the stored length to pass over the body, returns null and
    // goes on. Skipping sets its own bit, which good() does not count as an error.
    Reading r(bytes);
    EXPECT_EQ(r.stream.read_object(), nullptr);
    EXPECT_TRUE(r.stream.state() & Stream::skippedbit);
    EXPECT_TRUE(r.stream.good());
    std::unique_ptr<tavik::io::Object> a(r.stream.read_object());
    std::unique_ptr<tavik::io::Object> b(r.stream.read_object());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(static_cast<Water*>(b.get())->b, 9);
    // The skipped id must be remembered. Otherwise this short reference would look like the start
    // of a new object and the reader would expect a factory after it.
    EXPECT_EQ(r.stream.read_object(), nullptr); // a later reference to the skipped id
    EXPECT_TRUE(r.stream.good());
}

TEST(ObjectRecords, DamagedFactoryReferences) {
    const std::string ref = hex("01FFFFFF 05000000 00000000");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case breaks the factory part or what follows it. The name of 4097 characters is present
    // in full, so the length alone is the reason to refuse it. A length of FFFFFFFF is -1 when
    // read as signed.
    const Case cases[] = {
        {"id beyond the table", ref + hex("03000000")},
        {"name length 0", ref + hex("00000000 00000000")},
        {"name length 4097", ref + hex("00000000 01100000") + std::string(4097, 'x')},
        {"negative name length", ref + hex("00000000 FFFFFFFF")},
        {"cut in the name", ref + hex("00000000 1D000000") + kWater.substr(0, 10)},
        {"cut in the body", ref + hex("00000000 1D000000") + kWater + hex("08000000 0100")},
    };
    for (const Case& c : cases) {
        const std::string bytes = std::string("tavik::io::Stream") + hex("02000000") + c.bytes;
        Reading quiet(bytes);
        // A quiet read may still hand back an object, for instance when only the body is cut, so
        // the result is owned here to be freed.
        std::unique_ptr<tavik::io::Object> cut(quiet.stream.read_object());
        EXPECT_TRUE(quiet.stream.fail()) << c.name;
        Reading raising(bytes, Stream::program_mask);
        EXPECT_THROW(raising.stream.read_object(), Failure) << c.name;
    }
}

TEST(ObjectRecords, LegacyStreamsReadLegacyReferences) {
    Water a, b;
    b.b = 4;
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    OStream out;
    out.attach(&buffer);
    Registry1 legacy;
    out.set_registry(&legacy);
    out.set_flags(0);
    out.write_object(&a, kWater);
    out.write_object(&b, kWater);
    // The bytes have no header, and from that the reader must take the legacy form, in which no
    // body lengths are stored.
    Reading r(buffer.str());
    EXPECT_EQ(r.stream.flags() & Stream::lengths_recorded, 0u);
    std::unique_ptr<tavik::io::Object> x(r.stream.read_object());
    std::unique_ptr<tavik::io::Object> y(r.stream.read_object());
    ASSERT_TRUE(x && y);
    EXPECT_EQ(static_cast<Water*>(y.get())->b, 4);
    // An id of 0 in a legacy reference is invalid.
    Reading bad(hex("01FFFFFF 07000000 00000000 00000000 00000000"));
    EXPECT_EQ(bad.stream.read_object(), nullptr);
    EXPECT_TRUE(bad.stream.fail());
}

// ---- shared pointers ---------------------------------------------------------

TEST(SharedPointers, LibraryPointersShareOneBlock) {
    const int live = Water::live;
    std::string bytes;
    {
        tavik::RefPtr<Water> x(new Water);
        x->b = 3;
        tavik::RefPtr<Water> x2 = x;
        Written w;
        write_ref_ptr(w.stream, x);
        const std::size_t after_first = w.bytes().size();
        write_ref_ptr(w.stream, x2);
        bytes = w.bytes();
        // The repeat is two references of 12 bytes: one for the object and one for its count
        // block.
        EXPECT_EQ(bytes.size() - after_first, 24u);
        // The block record looks like an object of a type named "long", which is 6C6F6E67, with
        // size 4 and a count. The stored count is 0 although two pointers are in use, because a
        // count in a file says nothing about the pointers in the reading program.
        EXPECT_EQ(bytes.substr(after_first - 32, 32),
                  hex("01FFFFFF 03000000 00000000 00000000 04000000 6C6F6E67 04000000 00000000"));
        EXPECT_EQ(x.use_count(), 2); // unchanged by the writes
        tavik::RefPtr<Water> empty;
        write_ref_ptr(w.stream, empty);
        // An empty pointer writes two null references, so a reader still finds an object and a
        // block for each pointer.
        EXPECT_EQ(w.bytes().substr(bytes.size()),
                  hex("01FFFFFF 00000000 00000000") + hex("01FFFFFF 00000000 00000000"));
        bytes = w.bytes();
    }
    EXPECT_EQ(Water::live, live);
    {
        Reading r(bytes, Stream::program_mask);
        tavik::RefPtr<Water> a, b, c;
        read_ref_ptr(r.stream, a);
        read_ref_ptr(r.stream, b);
        read_ref_ptr(r.stream, c);
        ASSERT_TRUE(a);
        EXPECT_EQ(a.get(), b.get());
        // Sharing the object is not enough. With two blocks for one object, the first count to
        // reach zero would delete it while the other pointer still held it.
        EXPECT_EQ(a.refs(), b.refs());
        EXPECT_EQ(a.refs()->use_count, 2);
        EXPECT_EQ(a.refs()->weak_count, 2);
        EXPECT_EQ(a->b, 3);
        EXPECT_FALSE(c);
    }
    EXPECT_EQ(Water::live, live);
}

TEST(SharedPointers, UseCountIsRestoredWhenTheWriteRaises) {
    tavik::RefPtr<Water> x(new Water);
    tavik::RefPtr<Water> x2 = x;
    struct FullBuf : std::streambuf {
        // Without a header the object record takes 61 bytes. That leaves 9 for the block record of
        // 32, so writing fails inside the block, after the object has gone through.
        int budget = 70;
        std::streamsize xsputn(const char*, std::streamsize n) override {
            if (budget < n)
                return 0;
            budget -= static_cast<int>(n);
            return n;
        }
        // Seeking reports success, so the failure met here comes from the byte budget and not from
        // positioning.
        pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override {
            return pos_type(off_type(0));
        }
        pos_type seekpos(pos_type p, std::ios_base::openmode) override { return p; }
    } full;
    OStream out;
    out.attach(&full);
    out.exceptions(Stream::program_mask);
    EXPECT_THROW(write_ref_ptr(out, x), Failure);
    // The count must be right on the failing path as well. One too many would leak the object, and
    // one too few would free it early.
    EXPECT_EQ(x.use_count(), 2);
}

TEST(SharedPointers, StdSharedPointersShareOneOwner) {
    const int live = Water::live;
    std::string bytes;
    {
        auto p = std::make_shared<Water>();
        p->b = 8;
        Written w;
        write_shared_ptr(w.stream, p);
        write_shared_ptr(w.stream, p);
        write_shared_ptr(w.stream, std::shared_ptr<Water>());
        bytes = w.bytes();
        EXPECT_EQ(p.use_count(), 2); // and the stream's table
    }
    EXPECT_EQ(Water::live, live);
    std::shared_ptr<Water> a, b, c;
    {
        Reading r(bytes, Stream::program_mask);
        read_shared_ptr(r.stream, a);
        read_shared_ptr(r.stream, b);
        read_shared_ptr(r.stream, c);
    }
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    // The reader's table is gone by now, so only a and b remain as owners.
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(a->b, 8);
    EXPECT_FALSE(c);
    a.reset();
    b.reset();
    EXPECT_EQ(Water::live, live);
}

TEST(SharedPointers, DamagedIdsFailTheStream) {
    tavik::RefPtr<Water> x(new Water), y(new Water);
    Written w;
    write_ref_ptr(w.stream, x);
    write_ref_ptr(w.stream, y);
    const std::string good = w.bytes();
    const std::string block_size = hex("04000000 6C6F6E67 04000000");
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string block_names_object = good;
    // x's block reference (id 3) made to point at x's object id 2.
    block_names_object.replace(block_names_object.find(hex("01FFFFFF 03000000")), 8,
                               hex("01FFFFFF 02000000"));
    std::string wrong_size = good;
    wrong_size.replace(wrong_size.find(block_size), block_size.size(),
                       hex("04000000 6C6F6E67 08000000"));
    std::string foreign_block = good;
    // y's block reference made to point at x's block (id 3).
    foreign_block.replace(foreign_block.rfind(hex("01FFFFFF 05000000")), 8,
                          hex("01FFFFFF 03000000"));
    const Case cases[] = {{"block id of an object", block_names_object},
                          {"block size 8", wrong_size},
                          {"block of another object", foreign_block}};
    const int live = Water::live;
    for (const Case& c : cases) {
        for (const uint32_t mask : {0u, Stream::program_mask}) {
            Reading r(c.bytes, mask);
            tavik::RefPtr<Water> a, b;
            try {
                read_ref_ptr(r.stream, a);
                read_ref_ptr(r.stream, b);
                // Reading to the end is right only without a mask, and the handler checks the
                // opposite, so a missing exception and an unwanted one both fail.
                EXPECT_EQ(mask, 0u) << c.name;
            } catch (const Failure&) {
                EXPECT_NE(mask, 0u) << c.name;
            }
            EXPECT_TRUE(r.stream.fail()) << c.name;
        }
    }
    // Neither a raised nor a quiet failure may leave an object from the damaged files alive.
    EXPECT_EQ(Water::live, live);
}

// Every pointer read for one object must share its one block, and the
// counts in use never come from the file: a damaged block record fails the
// stream with no object freed while a pointer still holds it.
TEST(SharedPointers, DamagedCountBlocksFailTheStream) {
    tavik::RefPtr<Water> x(new Water);
    Written w;
    write_ref_ptr(w.stream, x);
    write_ref_ptr(w.stream, x);
    const std::string good = w.bytes();
    const std::string second_block = hex("01FFFFFF 03000000 00000000");
    const std::size_t second = good.rfind(second_block);
    // Guards the offsets used below: the second pointer's block reference must be the last 12
    // bytes of the file.
    ASSERT_EQ(second + 12, good.size());
    const std::string first_count = hex("6C6F6E67 04000000 00000000");
    auto replaced = [&](std::size_t at, std::size_t n, const std::string& with) {
        std::string bytes = good;
        return bytes.replace(at, n, with);
    };
    // The count comes 8 bytes after the start of the pattern, behind the 4 bytes of the name and
    // the 4 of the size.
    const std::size_t count_at = good.find(first_count) + 8;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first case gives the second pointer a new block with id 4, whose type is named by id 2
    // because "long" was the second name stored. A stored count other than 0 is refused, even the
    // plausible 1. The last case has an object but a null block.
    const Case cases[] = {
        {"second pointer with a block of its own",
         replaced(second, 12, hex("01FFFFFF 04000000 00000000 02000000 04000000 00000000"))},
        {"stored count -1", replaced(count_at, 4, hex("FFFFFFFF"))},
        {"stored count 0x7FFFFFFF", replaced(count_at, 4, hex("FFFFFF7F"))},
        {"stored count 1", replaced(count_at, 4, hex("01000000"))},
        {"object without block", replaced(second, 12, hex("01FFFFFF 00000000 00000000"))},
    };
    const int live = Water::live;
    for (const Case& c : cases) {
        for (const uint32_t mask : {0u, Stream::program_mask}) {
            {
                Reading r(c.bytes, mask);
                tavik::RefPtr<Water> a, b;
                try {
                    read_ref_ptr(r.stream, a);
                    read_ref_ptr(r.stream, b);
                    EXPECT_EQ(mask, 0u) << c.name;
                } catch (const Failure&) {
                    EXPECT_NE(mask, 0u) << c.name;
                }
                EXPECT_TRUE(r.stream.fail()) << c.name;
                EXPECT_FALSE(b) << c.name;
                // When only the second pointer is damaged, the first may have been read correctly.
                // It must then be the sole owner, and its object must still be intact.
                if (a) {
                    EXPECT_EQ(a.use_count(), 1) << c.name;
                    EXPECT_EQ(a->b, 0) << c.name;
                }
            }
            {
                // The same bytes go through the std::shared_ptr reader, since both kinds of
                // pointer must refuse the same damage. Whether it raises is not compared here.
                Reading r(c.bytes, mask);
                std::shared_ptr<Water> a, b;
                try {
                    read_shared_ptr(r.stream, a);
                    read_shared_ptr(r.stream, b);
                } catch (const Failure&) {
                }
                EXPECT_TRUE(r.stream.fail()) << c.name;
                EXPECT_FALSE(b) << c.name;
            }
            EXPECT_EQ(Water::live, live) << c.name;
        }
    }
}

TEST(SharedPointers, ObjectOfAnotherClassFailsTheTypedReader) {
    tavik::RefPtr<tavik::quorvanel::Well> well(new tavik::quorvanel::Well);
    Written w;
    write_ref_ptr(w.stream, well);
    const int live = Water::live;
    Reading r(w.bytes());
    tavik::RefPtr<Water> p;
    // The stored class is known, so the object can be created, but it is not a Water. The pointer
    // stays empty and the stream fails, so the object is not treated as the wrong type.
    read_ref_ptr(r.stream, p);
    EXPECT_FALSE(p);
    EXPECT_TRUE(r.stream.fail());
    EXPECT_EQ(Water::live, live);
}

// Both pointers refer to an object that cannot be created. The reader still has to pass its block
// record, or the second pointer would start at the wrong place. No block is attached to the empty
// pointers, and the stream stays good with only the skipped bit set.
TEST(SharedPointers, SkippedObjectReadsEmptyAndAdoptsNoBlock) {
    tavik::RefPtr<tavik::Nope> nope(new tavik::Nope);
    Written w;
    write_ref_ptr(w.stream, nope);
    write_ref_ptr(w.stream, nope);
    Reading r(w.bytes());
    tavik::RefPtr<tavik::Nope> a, b;
    read_ref_ptr(r.stream, a);
    read_ref_ptr(r.stream, b);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(r.stream.good());
    EXPECT_TRUE(r.stream.state() & Stream::skippedbit);
}
