/*
 * Pins down the stored byte layout of the object streams and how they behave on damaged, short or
 * missing data. Tests write through Output and compare raw bytes, or feed hand-made bytes through
 * Input and look at the values, the state bits and the position afterwards. Many failures are
 * checked in both modes: with no exception mask they only set state bits, with program_mask they
 * raise Failure. The expected bytes are little-endian, so a change that breaks one of them also
 * breaks files already stored.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "t/Registry.h"
#include "t/Stream.h"

#include "stream_helpers.h"

using tavik::io::IStream;
using tavik::io::OStream;
using tavik::io::Stream;
using namespace tavik::io;
using tavik::test::bytes_of;
using tavik::test::hex;

// Damaged lengths must never turn into allocations beyond the data: under
// AddressSanitizer any allocation above this limit aborts the test run.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=64";
}

namespace {

const std::string kTag = "tavik::io::Stream";

// Writes no header by itself, so a test sees just the bytes of its own writes. The buffer is
// declared before the stream and therefore outlives it.
struct Output {
    std::stringbuf buffer{std::ios::out | std::ios::binary};
    OStream stream;
    Output() { stream.attach(&buffer); }
    std::string bytes() const { return buffer.str(); }
};

struct Input {
    std::stringbuf buffer;
    IStream stream;
    // The header is left unread, since several tests set flags first or have none. The mask comes
    // after attach(), because a stream without a buffer is bad and setting a mask on a bad stream
    // raises at once.
    explicit Input(const std::string& bytes, uint32_t mask = 0)
        : buffer(bytes, std::ios::in | std::ios::binary) {
        stream.attach(&buffer);
        stream.exceptions(mask);
    }
};

// A buffer that cannot seek, so the stream cannot tell the bytes left.
class ForwardOnlyBuf : public std::streambuf {
public:
    explicit ForwardOnlyBuf(std::string data) : data_(std::move(data)) {
        // The get area points into data_ itself, so the text must be moved in first. The inherited
        // underflow() reports the end once the area is used up, and the inherited seek functions
        // report failure.
        setg(data_.data(), data_.data(), data_.data() + data_.size());
    }

private:
    std::string data_;
};

// The tag has 17 characters and the flags take 4 bytes, which gives the header length of 21 that
// the tests expect.
std::string header(uint32_t flags) {
    return kTag + bytes_of<uint32_t>(flags);
}

} // namespace

TEST(ObjectStream, PlainValuesMatchTheStoredLayout) {
    Output out;
    out.stream.write_header();
    write_int32(out.stream, 7);
    write_string(out.stream, std::string("abc"));
    write_wstring(out.stream, std::wstring(L"ab"));
    write_bool(out.stream, true);
    write_container(out.stream, std::list<std::string>{"x", "yz"});
    ASSERT_TRUE(out.stream.good());
    EXPECT_EQ(out.stream.header_length(), 21);

    // The sizes add up as 21 for the header, 4 for the int, 4+3 for the text, 4+2*2 for the wide
    // text, 1 for the bool and 4+5+6 for the list: 56 bytes. Wide characters are stored as
    // two-byte units although wchar_t is wider on Linux.
    const std::string expected = header(2) + hex("07000000") + hex("03000000616263") +
                                 hex("0200000061006200") + hex("01") +
                                 hex("02000000 01000000 78 02000000 797A");
    ASSERT_EQ(expected.size(), 56u);
    EXPECT_EQ(out.bytes(), expected);

    Input in(out.bytes(), Stream::program_mask);
    // The values carry no type marks, so the reads below must follow the order of the writes
    // exactly.
    in.stream.read_header();
    EXPECT_EQ(in.stream.flags(), Stream::lengths_recorded);
    EXPECT_EQ(in.stream.header_length(), 21);
    int32_t i = 0;
    std::string s;
    std::wstring w;
    bool b = false;
    std::list<std::string> list;
    read_int32(in.stream, i);
    read_string(in.stream, s);
    read_wstring(in.stream, w);
    read_bool(in.stream, b);
    read_list(in.stream, list);
    EXPECT_TRUE(in.stream.good());
    EXPECT_EQ(i, 7);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(w, L"ab");
    EXPECT_TRUE(b);
    EXPECT_EQ(list, (std::list<std::string>{"x", "yz"}));
}

TEST(ObjectStream, WideTextCountsUtf16Units) {
    Output out;
    // U+1F600 is one wchar_t here but two UTF-16 units, D83D and DE00. The stored count is
    // therefore 3 for a text of two characters.
    write_wstring(out.stream, std::wstring(L"a\U0001F600"));
    EXPECT_EQ(out.bytes(), hex("03000000 6100 3DD8 00DE"));
    Input in(out.bytes());
    std::wstring w;
    read_wstring(in.stream, w);
    EXPECT_EQ(w, L"a\U0001F600");
}

TEST(ObjectStream, ListsAndVectorsTakeTheMarkerSetsDoNot) {
    // The first four bytes are -2, the marker, and the real count of 2 follows it. Lists and
    // vectors skip the marker; a set takes it for its count and fails.
    const std::string body = hex("FEFFFFFF 02000000 01000000 78 02000000 797A");
    {
        Input in(body);
        std::list<std::string> list;
        read_list(in.stream, list);
        EXPECT_TRUE(in.stream.good());
        EXPECT_EQ(list, (std::list<std::string>{"x", "yz"}));
    }
    {
        Input in(body);
        std::vector<std::string> vec;
        read_list(in.stream, vec);
        EXPECT_EQ(vec, (std::vector<std::string>{"x", "yz"}));
        // Written back, the count is direct.
        Output out;
        write_container(out.stream, vec);
        EXPECT_EQ(out.bytes(), hex("02000000 01000000 78 02000000 797A"));
    }
    {
        Input in(body);
        // The old element shows that read_set empties its target even when the read then fails.
        std::set<std::string> set{"old"};
        read_set(in.stream, set);
        EXPECT_TRUE(in.stream.fail());
        EXPECT_TRUE(set.empty());
    }
    {
        Input in(body, Stream::program_mask);
        std::set<std::string> set;
        EXPECT_THROW(read_set(in.stream, set), tavik::io::Failure);
    }
}

TEST(ObjectStream, RepeatedKeysAndElements) {
    // The map holds "a" twice, with 1 and then 2, and the later value wins. Counts are of stored
    // elements, not distinct ones: both pairs must be consumed, or the set after them would start
    // at the wrong byte.
    Input in(hex("02000000 01000000 61 01000000 01000000 61 02000000") +
             hex("02000000 01000000 78 01000000 78"));
    std::map<std::string, int32_t> map;
    std::set<std::string> set;
    read_map(in.stream, map);
    read_set(in.stream, set);
    EXPECT_TRUE(in.stream.good());
    EXPECT_EQ(map, (std::map<std::string, int32_t>{{"a", 2}}));
    EXPECT_EQ(set, (std::set<std::string>{"x"}));
}

TEST(ObjectStream, BoolAndEmptyTexts) {
    // The bool takes a single byte, and 2 reads as true just as 1 does. Lengths 0 and -1 both give
    // an empty text.
    Input in(hex("02 00000000 FFFFFFFF 05000000"));
    bool b = false;
    std::string empty = "x", minus_one = "y";
    read_bool(in.stream, b);
    read_string(in.stream, empty);
    read_string(in.stream, minus_one);
    EXPECT_TRUE(b);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(minus_one, "");
    int32_t next = 0;
    read_int32(in.stream, next); // -1 read no bytes
    EXPECT_EQ(next, 5);
    EXPECT_TRUE(in.stream.good());

    Output out;
    write_string(out.stream, std::string());
    EXPECT_EQ(out.bytes(), hex("00000000"));
}

TEST(ObjectStream, HeaderFlags) {
    struct Case {
        uint32_t stored;
        uint32_t flags;
    };
    // Stored flags of 3 come back as 2: the lowest bit is dropped on reading, while the header
    // still counts as whole.
    for (const Case c : {Case{2, 2}, Case{0, 0}, Case{3, 2}}) {
        Input in(header(c.stored) + "rest");
        in.stream.read_header();
        EXPECT_TRUE(in.stream.good());
        EXPECT_EQ(in.stream.flags(), c.flags) << c.stored;
        EXPECT_EQ(in.stream.header_length(), 21);
        EXPECT_EQ(in.stream.tell(), 21);
        EXPECT_EQ(dynamic_cast<Registry1*>(in.stream.current_registry()), nullptr);
    }
}

TEST(ObjectStream, StreamsWithoutHeaderAreLegacy) {
    // The samples miss the tag in different ways: too short, different after four characters, one
    // character short, and wrong only in the last character although four more bytes follow.
    for (const std::string& bytes : {std::string("abc"), std::string("tavixxxxxxxxxxxxxxxxxxxx"),
                                     std::string("tavik::io::Strea"),
                                     std::string("tavik::io::StreaX") + bytes_of<int32_t>(2)}) {
        Input in(bytes, Stream::program_mask);
        in.stream.read_header();
        EXPECT_TRUE(in.stream.good()) << bytes;
        EXPECT_EQ(in.stream.flags() & Stream::lengths_recorded, 0u);
        EXPECT_NE(dynamic_cast<Registry1*>(in.stream.current_registry()), nullptr);
        // The bytes taken while looking for the tag are given back, so the first read starts at
        // bytes[0].
        EXPECT_EQ(in.stream.tell(), 0);
        EXPECT_EQ(in.stream.header_length(), 0);
        char first = 0;
        read_char(in.stream, first);
        EXPECT_EQ(first, bytes[0]);
    }
}

// Where the reader needs a header (the player's files), a damaged or missing
// one fails the stream instead of being read again as a legacy stream, so
// the tag's own bytes are never taken for data.
TEST(ObjectStream, ARequiredHeaderThatIsNotWholeFailsTheStream) {
    std::string flipped = header(2) + bytes_of<int32_t>(7);
    flipped[3] ^= 0x5A;
    flipped[4] ^= 0x21;
    // The second sample is cut at 20 bytes: its tag is whole but the flags lack their last byte.
    // The last one is plain data with no tag at all.
    for (const std::string& bytes : {flipped, header(2).substr(0, 20), std::string(),
                                     std::string("tavik::io::Strea"), bytes_of<int32_t>(7)}) {
        Input in(bytes, Stream::program_mask);
        // The flag has to be set before read_header(), and is or-ed in so that the flags already
        // there stay.
        in.stream.set_flags(in.stream.flags() | Stream::header_required);
        try {
            in.stream.read_header();
            FAIL() << "read as a stream: " << bytes.size() << " bytes";
        } catch (const tavik::io::Failure&) {
        }
        EXPECT_TRUE(in.stream.fail());
        EXPECT_EQ(in.stream.current_registry(), nullptr);
    }
    // The counter-check: with the same flag set, an intact header is accepted and the data behind
    // it is read.
    Input whole(header(2) + bytes_of<int32_t>(7), Stream::program_mask);
    whole.stream.set_flags(whole.stream.flags() | Stream::header_required);
    whole.stream.read_header();
    int32_t value = 0;
    read_int32(whole.stream, value);
    EXPECT_EQ(value, 7);
}

TEST(ObjectStream, TruncatedHeaderFlagsRaise) {
    // Once the whole tag has matched there is no way back to the legacy form. One flag byte out of
    // four is an error even though header_required is not set.
    Input in(kTag + "\x02", Stream::program_mask);
    EXPECT_THROW(in.stream.read_header(), tavik::io::Failure);
}

TEST(ObjectStream, ReadingPastTheEnd) {
    {
        // Two bytes cannot fill an int32: the target keeps its 42, and tell() gives -1 for as long
        // as the stream is failed.
        Input in(hex("0102"));
        int32_t v = 42;
        read_int32(in.stream, v);
        EXPECT_EQ(in.stream.state(), Stream::eofbit | Stream::failbit);
        EXPECT_EQ(v, 42);
        EXPECT_FALSE(in.stream);
        EXPECT_EQ(in.stream.tell(), -1);
        read_int32(in.stream, v);
        EXPECT_TRUE(in.stream.fail());
    }
    {
        Input in(hex("0102"), Stream::program_mask);
        int32_t v = 0;
        EXPECT_THROW(read_int32(in.stream, v), tavik::io::Failure);
        // Reading again from a failed stream raises again, unlike writing, where later calls are
        // dropped in silence.
        EXPECT_THROW(read_int32(in.stream, v), tavik::io::Failure);
    }
}

TEST(ObjectStream, StreamWithoutBufferIsBad) {
    IStream in;
    EXPECT_TRUE(in.bad());
    in.attach(static_cast<std::streambuf*>(nullptr));
    // clear() cannot make a stream good while it has no buffer; badbit stays.
    in.clear();
    EXPECT_EQ(in.state(), Stream::badbit);
    int32_t v = 0;
    read_int32(in, v);
    EXPECT_EQ(in.state(), Stream::badbit | Stream::failbit);
    // Already bad: setting the mask raises at once.
    EXPECT_THROW(in.exceptions(Stream::program_mask), tavik::io::Failure);
}

TEST(ObjectStream, FailedWritesAreDroppedWithoutNewRaise) {
    struct FullBuf : std::streambuf {
        // The buffer has no put area, so the very first byte already lands in overflow() and is
        // refused.
        int_type overflow(int_type) override { return traits_type::eof(); }
    } full;
    OStream out;
    out.attach(&full);
    write_int32(out, 1);
    EXPECT_EQ(out.state(), Stream::eofbit | Stream::failbit);
    write_int32(out, 2); // dropped, state unchanged
    EXPECT_EQ(out.state(), Stream::eofbit | Stream::failbit);

    OStream raising;
    raising.attach(&full);
    raising.exceptions(Stream::program_mask);
    EXPECT_THROW(write_int32(raising, 1), tavik::io::Failure);
    // Only the write that breaks the stream raises. A caller that swallows that exception gets no
    // second one and must check the state.
    EXPECT_NO_THROW(write_int32(raising, 2));
}

TEST(ObjectStream, FailureNamesThePlainBufferType) {
    Input in(hex("01"), Stream::program_mask);
    int32_t v = 0;
    try {
        read_int32(in.stream, v);
        FAIL() << "no raise";
    } catch (const tavik::io::Failure& e) {
        const std::string text = e.what();
        // Only the start of the text is compared: the buffer's type appears under its readable
        // libstdc++ name, and its template arguments would follow.
        EXPECT_EQ(text.rfind("i/o error ('class std::__cxx11::basic_stringbuf", 0), 0u) << text;
    }
}

TEST(ObjectStream, VersionExceptionText) {
    // The arguments are the version found, the name of the block and the highest version
    // supported, in that order.
    const tavik::io::IOVersionException e(3, "ws_version", 1);
    EXPECT_STREQ(e.what(), "Attempt to load a newer version (3) of io-block ws_version. The "
                           "maximum supported loadable version: 1");
}

TEST(ObjectStream, ErrorLinks) {
    Input in("");
    // The nested error's text goes at the end, here the "!". Code 9 has no text of its own and
    // leaves just the blank; -3 is zlib's code for damaged data.
    const tavik::TextualErrorInfo nested("!");
    EXPECT_EQ(tavik::to_string(Stream::Error(in.stream, 4, &nested)),
              " Unknown g1rw stream packer type!");
    EXPECT_EQ(tavik::to_string(Stream::Error(in.stream, 9)), " ");
    EXPECT_EQ(tavik::to_string(tavik::io::ZipError(-3)), ": data error");
}

TEST(DamagedLengths, FailWithoutAllocating) {
    struct Case {
        const char* name;
        std::string bytes;
        void (*read)(IStream&);
    };
    const std::string pad(36, '\0');
    // Each sample is 40 bytes long, so a believed count would ask for far more than is there.
    // FFFFFF7F is 2147483647 and 0000FF7F is 2147418112. For a text, -1 would mean empty, but the
    // -2 of the last sample has to fail. The marked list spends 8 bytes on marker and count and so
    // takes 4 bytes less padding.
    const Case cases[] = {
        {"text", hex("FFFFFF7F") + pad,
         [](IStream& s) {
             std::string t;
             read_string(s, t);
         }},
        {"wide text", hex("FFFFFF7F") + pad,
         [](IStream& s) {
             std::wstring t;
             read_wstring(s, t);
         }},
        {"vector", hex("FFFFFF7F") + pad,
         [](IStream& s) {
             std::vector<int32_t> v;
             read_list(s, v);
         }},
        {"marked list", hex("FEFFFFFF FFFFFF7F") + pad.substr(4),
         [](IStream& s) {
             std::list<std::string> v;
             read_list(s, v);
         }},
        {"set", hex("FFFFFFFF") + pad,
         [](IStream& s) {
             std::set<std::string> v;
             read_set(s, v);
         }},
        {"map", hex("0000FF7F") + pad,
         [](IStream& s) {
             std::map<std::string, std::string> v;
             read_map(s, v);
         }},
        {"negative text", hex("FEFFFFFF") + pad,
         [](IStream& s) {
             std::string t;
             read_string(s, t);
         }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.bytes.size(), 40u) << c.name;
        Input quiet(c.bytes);
        c.read(quiet.stream);
        EXPECT_TRUE(quiet.stream.fail()) << c.name;
        Input raising(c.bytes, Stream::program_mask);
        EXPECT_THROW(c.read(raising.stream), tavik::io::Failure) << c.name;
    }
}

TEST(DamagedLengths, UnknownSizeReadsTextInChunks) {
    // With bytes_left() at -1 the length cannot be compared with the data. The reader has to grow
    // the text as bytes arrive and stop after the 100000 that exist, instead of reserving
    // 2147483647 at once.
    ForwardOnlyBuf buffer(hex("FFFFFF7F") + std::string(100000, 'a'));
    IStream in;
    in.attach(&buffer);
    EXPECT_EQ(in.bytes_left(), -1);
    std::string text;
    read_string(in, text);
    EXPECT_EQ(in.state(), Stream::eofbit | Stream::failbit);

    ForwardOnlyBuf list_buffer(hex("FFFFFF7F 01000000 61"));
    IStream list_in;
    list_in.attach(&list_buffer);
    std::vector<std::string> list;
    read_list(list_in, list);
    EXPECT_TRUE(list_in.fail());
    // One element is whole; the bound of 2 leaves open whether the element that failed stays in
    // the vector as well.
    EXPECT_LE(list.size(), 2u); // stopped at the first failure
    EXPECT_EQ(list.front(), "a");
}
