// Binary object streams: the byte layer (header, raw bytes, plain values,
// texts and containers) with state bits and an exception mask. Object records
// and shared references sit on top of it (t/Registry.h); the file streams are
// in t/FileStream.h.
//
// Every field is fixed-width little-endian and written field by field.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <streambuf>
#include <string>
#include <utility>

#include "t/Exception.h"

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "object streams store floats as their IEEE bits");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "object streams store values as little-endian memory");

namespace tavik {

class AbstractFactory;

namespace io {

class Registry;
class Registry1;
class Object;
namespace stream {
class BoostRegistry;
}

// A stream buffer that can name its source and report the source's last error.
class StreamBufEx : public std::streambuf {
public:
    // The error-information link of the underlying source, or null.
    virtual const ErrorInfo* last_error() const { return nullptr; }
    // A text naming the source.
    virtual std::string name() const { return {}; }
    // Bytes left to read from the current position, or -1 when unknown.
    virtual int64_t remaining();
};

// Raised by a versioned block's reader that meets a newer version than it knows.
class IOVersionException : public Exception {
public:
    explicit IOVersionException(const char* text) noexcept : Exception(text) {}
    explicit IOVersionException(const std::string& text) noexcept : Exception(text) {}
    // "Attempt to load a newer version (<version>) of io-block <block>. The
    // maximum supported loadable version: <newest>"
    IOVersionException(int32_t version, const char* block, int32_t newest);
};

// Virtual base of both stream kinds.
class Stream {
public:
    // State bits.
    static constexpr uint32_t badbit = 1;
    static constexpr uint32_t eofbit = 2;
    static constexpr uint32_t failbit = 4;
    static constexpr uint32_t skippedbit = 8;
    // The mask of the program's saved files: bad, fail and skipped.
    static constexpr uint32_t program_mask = badbit | failbit | skippedbit;

    // Stream flags.
    static constexpr uint32_t lengths_recorded = 2;
    static constexpr uint32_t no_header = 4;
    // Set by the reader before read_header: a stream without a whole header
    // is damaged (fail, with "Damaged stream header."), never a legacy one.
    static constexpr uint32_t header_required = 8;

    // The 17 bytes that open a stream with header.
    static constexpr char tag[] = "tavik::io::Stream";
    static constexpr std::size_t tag_size = 17;

    class Error;

    explicit Stream(std::string name = {});
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream();

    virtual std::string source_name() const { return {}; }

    uint32_t state() const { return state_; }
    uint32_t flags() const { return flags_; }
    void set_flags(uint32_t flags) { flags_ = flags; }
    bool good() const { return (state_ & ~skippedbit) == 0; }
    bool fail() const { return (state_ & failbit) != 0; }
    bool bad() const { return (state_ & badbit) != 0; }
    bool eof() const { return (state_ & eofbit) != 0; }
    explicit operator bool() const { return !fail(); }
    bool operator!() const { return fail(); }

    // state |= bits (plus bad without buffer); raises when the state meets the
    // mask, with info as the nested link of the failure.
    void setstate(uint32_t bits, const ErrorInfo* info = nullptr);
    // state = bits (plus bad without buffer); the same raise test.
    void clear(uint32_t bits = 0, const ErrorInfo* info = nullptr);
    uint32_t exceptions() const { return mask_; }
    void exceptions(uint32_t mask);

    // The stream's registry, a Registry2 owned by the stream when none is set.
    Registry& registry();
    Registry* current_registry() const { return registry_; }
    // Installs r (not owned); the shared-pointer table is emptied.
    void set_registry(Registry* r);
    // Deletes the shared-pointer table and clears the registry's tables.
    void reset();
    stream::BoostRegistry& boost_registry();

    std::streambuf* rdbuf() const { return buffer_; }
    StreamBufEx* rdbuf_ex() const { return buffer_ex_; }
    const std::string& name() const { return name_; }

    // Builds a tavik::io::Failure naming the data source, reports it and throws it.
    [[noreturn]] void throw_failure_(const ErrorInfo* info) const;

protected:
    void attach_buffer(std::streambuf* buffer, Registry* registry);
    void attach_buffer(StreamBufEx* buffer, Registry* registry);
    void free_boost_registry();
    // Sets state bits without the raise test (an exception is already passing).
    void add_state_quietly(uint32_t bits) { state_ |= bits; }
    // The raise test of every state change.
    void check_mask(const ErrorInfo* info);

private:
    std::string name_;
    std::streambuf* buffer_ = nullptr;
    StreamBufEx* buffer_ex_ = nullptr;
    Registry* registry_ = nullptr;
    bool owns_registry_ = false;
    uint32_t state_ = badbit;
    uint32_t mask_ = 0;
    uint32_t flags_ = lengths_recorded;
    stream::BoostRegistry* boost_registry_ = nullptr;
};

// Error link naming a stream's source error and a legacy container code.
class Stream::Error : public ErrorInfo {
public:
    Error(const Stream& stream, int32_t code, const ErrorInfo* nested = nullptr)
        : ErrorInfo(nullptr, nested), stream_(stream), code_(code) {}
    std::size_t format(char* buffer, std::size_t size) const override;
    // The text of a legacy code (empty for unknown codes).
    static const char* code_text(int32_t code);

private:
    const Stream& stream_;
    int32_t code_;
};

// Error link quoting the compression library's text for a code.
class ZipError : public ErrorInfo {
public:
    explicit ZipError(int code, const ErrorInfo* nested = nullptr)
        : ErrorInfo(nullptr, nested), code_(code) {}
    std::size_t format(char* buffer, std::size_t size) const override;

private:
    int code_;
};

class IStream : public virtual Stream {
public:
    explicit IStream(std::string name = {});
    ~IStream() override;

    void attach(std::streambuf* buffer, Registry* registry = nullptr);
    void attach(StreamBufEx* buffer, Registry* registry = nullptr);
    void detach();

    // Reads n raw bytes; a short read sets eof and fail.
    void read(void* p, std::size_t n);
    // Reads up to n bytes and returns the count; fewer sets eof, none also fail.
    std::size_t read_some(void* p, std::size_t n);
    int64_t tell();
    int64_t seek(int64_t pos);
    // Moves the input position forward by n bytes (a skipped object's body).
    bool skip(uint32_t n);
    bool skip_object_body();
    void read_header();
    int64_t header_length() const { return header_length_; }

    // Bytes left to read, or -1 when the buffer cannot tell.
    int64_t bytes_left();
    // Checks a length or count read from the stream: a negative value fails
    // the stream, and so does one beyond the bytes left (eof and fail, as a
    // short read). units is the number of bytes each counted item takes at least.
    bool check_count(int32_t count, int64_t units = 1);

    // Object records (t/Registry.h): the object (new, already read, or null).
    Object* read_object(AbstractFactory* factory = nullptr);
    // A block record: the block's memory (new, already read, or null);
    // without factory it comes from tavik::Allocator.
    void* read_block(AbstractFactory* factory = nullptr);

    struct RecordRead {
        void* pointer = nullptr;
        uint32_t id = 0;
        bool created = false; // this record's body made it
    };
    RecordRead read_object_record(AbstractFactory* factory);
    // size >= 0: the stored size must be that (else the stream fails and
    // the memory is given back). discard: the body is read and the id is
    // remembered as null.
    RecordRead read_block_record(AbstractFactory* factory, int32_t size = -1, bool discard = false);

private:
    Registry1* legacy_registry_ = nullptr;
    int64_t header_length_ = 0;
};

class OStream : public virtual Stream {
public:
    explicit OStream(std::string name = {});
    ~OStream() override;

    void attach(std::streambuf* buffer, Registry* registry = nullptr);
    void attach(StreamBufEx* buffer, Registry* registry = nullptr);
    void detach();

    // Writes n raw bytes; a failed stream drops the write silently.
    void write(const void* p, std::size_t n);
    int64_t tell();
    int64_t seek(int64_t pos);
    void write_header();
    int64_t header_length() const { return header_length_; }

    // Object records (t/Registry.h).
    void write_object(const Object* object, const std::string& type_name, bool not_shared = false);
    void write_block(const void* data, int32_t size, const std::string& type_name,
                     bool not_shared = false);

private:
    int64_t header_length_ = 0;
};

// ---- plain values ----------------------------------------------------------

namespace detail {
template <class T> void read_raw(IStream& s, T& v) {
    unsigned char b[sizeof(T)];
    s.read(b, sizeof b);
    if (!s.fail())
        std::memcpy(&v, b, sizeof b);
}
template <class T> void write_raw(OStream& s, T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof b);
    s.write(b, sizeof b);
}
} // namespace detail

inline void read_int32(IStream& s, int32_t& v) {
    detail::read_raw(s, v);
}
inline void read_uint32(IStream& s, uint32_t& v) {
    detail::read_raw(s, v);
}
inline void read_int16(IStream& s, int16_t& v) {
    detail::read_raw(s, v);
}
inline void read_uint16(IStream& s, uint16_t& v) {
    detail::read_raw(s, v);
}
inline void read_int8(IStream& s, int8_t& v) {
    detail::read_raw(s, v);
}
inline void read_uint8(IStream& s, uint8_t& v) {
    detail::read_raw(s, v);
}
inline void read_char(IStream& s, char& v) {
    detail::read_raw(s, v);
}
inline void read_float(IStream& s, float& v) {
    detail::read_raw(s, v);
}
inline void read_double(IStream& s, double& v) {
    detail::read_raw(s, v);
}
// Any byte other than 0 reads as true.
void read_bool(IStream& s, bool& v);
// 8 raw bytes (a 64-bit value or a pair of 32-bit ones).
inline void read_binary_8(IStream& s, void* data) {
    s.read(data, 8);
}

inline void write_int32(OStream& s, int32_t v) {
    detail::write_raw(s, v);
}
inline void write_uint32(OStream& s, uint32_t v) {
    detail::write_raw(s, v);
}
inline void write_int16(OStream& s, int16_t v) {
    detail::write_raw(s, v);
}
inline void write_uint16(OStream& s, uint16_t v) {
    detail::write_raw(s, v);
}
inline void write_int8(OStream& s, int8_t v) {
    detail::write_raw(s, v);
}
inline void write_uint8(OStream& s, uint8_t v) {
    detail::write_raw(s, v);
}
inline void write_char(OStream& s, char v) {
    detail::write_raw(s, v);
}
inline void write_float(OStream& s, float v) {
    detail::write_raw(s, v);
}
inline void write_double(OStream& s, double v) {
    detail::write_raw(s, v);
}
// Written as 0 or 1.
inline void write_bool(OStream& s, bool v) {
    write_uint8(s, v ? 1 : 0);
}
inline void write_binary_8(OStream& s, const void* data) {
    s.write(data, 8);
}

// Texts: an int32 length, then the bytes (narrow) or UTF-16LE units (wide).
// A stored length of -1 reads as an empty text.
void read_string(IStream& s, std::string& text);
void read_wstring(IStream& s, std::wstring& text);
void write_string(OStream& s, const char* data, std::size_t length);
inline void write_string(OStream& s, const std::string& text) {
    write_string(s, text.data(), text.size());
}
// count is the number of wide characters; the stored length counts UTF-16 units.
void write_wstring(OStream& s, const wchar_t* data, std::size_t count);
inline void write_wstring(OStream& s, const std::wstring& text) {
    write_wstring(s, text.data(), text.size());
}

// Element readers and writers for the container templates.
inline void read_value(IStream& s, int32_t& v) {
    read_int32(s, v);
}
inline void read_value(IStream& s, uint32_t& v) {
    read_uint32(s, v);
}
inline void read_value(IStream& s, int16_t& v) {
    read_int16(s, v);
}
inline void read_value(IStream& s, uint16_t& v) {
    read_uint16(s, v);
}
inline void read_value(IStream& s, int8_t& v) {
    read_int8(s, v);
}
inline void read_value(IStream& s, uint8_t& v) {
    read_uint8(s, v);
}
inline void read_value(IStream& s, char& v) {
    read_char(s, v);
}
inline void read_value(IStream& s, bool& v) {
    read_bool(s, v);
}
inline void read_value(IStream& s, float& v) {
    read_float(s, v);
}
inline void read_value(IStream& s, double& v) {
    read_double(s, v);
}
inline void read_value(IStream& s, std::string& v) {
    read_string(s, v);
}
inline void read_value(IStream& s, std::wstring& v) {
    read_wstring(s, v);
}
inline void write_value(OStream& s, int32_t v) {
    write_int32(s, v);
}
inline void write_value(OStream& s, uint32_t v) {
    write_uint32(s, v);
}
inline void write_value(OStream& s, int16_t v) {
    write_int16(s, v);
}
inline void write_value(OStream& s, uint16_t v) {
    write_uint16(s, v);
}
inline void write_value(OStream& s, int8_t v) {
    write_int8(s, v);
}
inline void write_value(OStream& s, uint8_t v) {
    write_uint8(s, v);
}
inline void write_value(OStream& s, char v) {
    write_char(s, v);
}
inline void write_value(OStream& s, bool v) {
    write_bool(s, v);
}
inline void write_value(OStream& s, float v) {
    write_float(s, v);
}
inline void write_value(OStream& s, double v) {
    write_double(s, v);
}
inline void write_value(OStream& s, const std::string& v) {
    write_string(s, v);
}
inline void write_value(OStream& s, const std::wstring& v) {
    write_wstring(s, v);
}

struct ValueReader {
    template <class T> void operator()(IStream& s, T& v) const { read_value(s, v); }
};
struct ValueWriter {
    template <class T> void operator()(OStream& s, const T& v) const { write_value(s, v); }
};

// ---- containers ------------------------------------------------------------
// An int32 count, then the elements in the container's order (a map: key,
// then value). Writers stop before the next element once the stream failed.

template <class Container, class WriteElem = ValueWriter>
void write_container(OStream& s, const Container& c, WriteElem write_elem = {}) {
    if (c.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        s.setstate(Stream::failbit);
        return;
    }
    write_int32(s, static_cast<int32_t>(c.size()));
    for (const auto& e : c) {
        if (s.fail())
            break;
        write_elem(s, e);
    }
}

template <class Map, class WriteKey = ValueWriter, class WriteValue = ValueWriter>
void write_map(OStream& s, const Map& m, WriteKey write_key = {}, WriteValue write_val = {}) {
    write_container(s, m, [&](OStream& o, const auto& entry) {
        write_key(o, entry.first);
        write_val(o, entry.second);
    });
}

// Lists and vectors (anything with emplace_back): the count may be preceded
// by the marker -2. Elements are appended one at a time and reading stops at
// the first failure; nothing is reserved from the stored count.
template <class Sequence, class ReadElem = ValueReader>
void read_list(IStream& s, Sequence& c, ReadElem read_elem = {}) {
    c.clear();
    int32_t count = 0;
    read_int32(s, count);
    if (!s)
        return;
    if (count == -2) {
        read_int32(s, count);
        if (!s)
            return;
    }
    if (!s.check_count(count))
        return;
    for (int32_t i = 0; i < count; ++i) {
        c.emplace_back();
        read_elem(s, c.back());
        if (!s)
            break;
    }
}

// Sets: no marker; a repeated element is kept once.
template <class Set, class ReadElem = ValueReader>
void read_set(IStream& s, Set& c, ReadElem read_elem = {}) {
    c.clear();
    int32_t count = 0;
    read_int32(s, count);
    if (!s || !s.check_count(count))
        return;
    for (int32_t i = 0; i < count; ++i) {
        typename Set::value_type v{};
        read_elem(s, v);
        if (!s)
            break;
        c.insert(std::move(v));
    }
}

// Maps: no marker; an entry replaces one read earlier under the same key.
template <class Map, class ReadKey = ValueReader, class ReadValue = ValueReader>
void read_map(IStream& s, Map& m, ReadKey read_key = {}, ReadValue read_val = {}) {
    m.clear();
    int32_t count = 0;
    read_int32(s, count);
    if (!s || !s.check_count(count))
        return;
    for (int32_t i = 0; i < count; ++i) {
        typename Map::key_type k{};
        read_key(s, k);
        if (!s)
            break;
        typename Map::mapped_type v{};
        read_val(s, v);
        if (!s)
            break;
        m.insert_or_assign(std::move(k), std::move(v));
    }
}

} // namespace io
} // namespace tavik
