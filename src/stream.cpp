/*
 * Binary input and output streams over a std::streambuf, with iostream-like state bits, an
 * exception mask and object registries. setstate and clear record failures, and their mask check
 * raises a Failure through throw_failure_. An attach resets state, mask and flags; then
 * read_header or write_header settles the flags before the payload is read or written. The text
 * functions store a 32-bit length and then the bytes, and input lengths are checked against the
 * bytes left whenever the buffer can tell them.
 */
#include "t/Stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ios>
#include <vector>

#include "platform/text/text.h"
#include "t/Raise.h"
#include "t/Registry.h"
#include "t/TypeName.h"

namespace tavik::io {
namespace {

struct RegisterNames {
    RegisterNames() {
        register_type_name(typeid(IOVersionException), "class tavik::io::IOVersionException");
        register_type_name(typeid(Stream::Error), "class tavik::io::Stream::Error");
        register_type_name(typeid(ZipError), "class tavik::io::ZipError");
    }
} g_register_names;

constexpr std::size_t kTextChunk = 64 * 1024;

std::streambuf::pos_type bad_pos() {
    return std::streambuf::pos_type(std::streambuf::off_type(-1));
}

// Bytes from the current input position to the end, by seeking; -1 when the
// buffer cannot seek.
int64_t remaining_by_seeking(std::streambuf* b) {
    const auto cur = b->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (cur == bad_pos())
        return -1;
    const auto end = b->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Goes back before either result is tested, so a failed seek to the end does not leave the
    // position moved. With cur 12 and end 100 the answer is 88.
    const auto back = b->pubseekpos(cur, std::ios_base::in);
    if (end == bad_pos() || back == bad_pos())
        return -1;
    return static_cast<int64_t>(end) - static_cast<int64_t>(cur);
}

// The position of a stream's buffer in one direction, and a move to a
// position; -1 when the stream has no buffer, has failed or cannot seek.
int64_t buffer_tell(std::streambuf* b, bool failed, std::ios_base::openmode which) {
    if (!b || failed)
        return -1;
    const auto pos = b->pubseekoff(0, std::ios_base::cur, which);
    return pos == bad_pos() ? -1 : static_cast<int64_t>(pos);
}

// Refusing -1 lets a caller pass on the result of a failed tell and get -1 back.
int64_t buffer_seek(std::streambuf* b, bool failed, int64_t pos, std::ios_base::openmode which) {
    if (!b || failed || pos == -1)
        return -1;
    const auto r = b->pubseekpos(std::streambuf::pos_type(pos), which);
    return r == bad_pos() ? -1 : static_cast<int64_t>(r);
}

} // namespace

int64_t StreamBufEx::remaining() {
    return remaining_by_seeking(this);
}

IOVersionException::IOVersionException(int32_t version, const char* block, int32_t newest)
    : Exception("Attempt to load a newer version (" + std::to_string(version) + ") of io-block " +
                (block ? block : "") +
                ". The maximum supported loadable version: " + std::to_string(newest)) {}

// ---- Stream ----------------------------------------------------------------

Stream::Stream(std::string name) : name_(std::move(name)) {}

Stream::~Stream() {
    free_boost_registry();
    if (owns_registry_)
        delete registry_;
}

void Stream::check_mask(const ErrorInfo* info) {
    if (state_ & mask_)
        throw_failure_(info);
}

// The mask is tested against the whole state, so an old masked bit raises again even when the new
// bits are not masked.
void Stream::setstate(uint32_t bits, const ErrorInfo* info) {
    state_ |= bits;
    if (!buffer_)
        state_ |= badbit;
    check_mask(info);
}

// Replaces the state instead of adding to it; without a buffer badbit comes back at once, so
// clear() cannot make such a stream good.
void Stream::clear(uint32_t bits, const ErrorInfo* info) {
    state_ = bits;
    if (!buffer_)
        state_ |= badbit;
    check_mask(info);
}

void Stream::exceptions(uint32_t mask) {
    mask_ = mask;
    // Runs the mask check on the present state, so a mask that covers a bit already set raises
    // here.
    clear(state_);
}

Registry& Stream::registry() {
    if (!registry_) {
        registry_ = new Registry2;
        owns_registry_ = true;
    }
    return *registry_;
}

void Stream::set_registry(Registry* r) {
    // Must come first: for an owned registry already held, going on would delete it and then keep
    // the dangling pointer.
    if (r == registry_)
        return;
    free_boost_registry();
    if (owns_registry_)
        delete registry_;
    registry_ = r;
    owns_registry_ = false;
}

void Stream::reset() {
    free_boost_registry();
    if (registry_)
        registry_->clear();
}

stream::BoostRegistry& Stream::boost_registry() {
    if (!boost_registry_)
        boost_registry_ = new stream::BoostRegistry;
    return *boost_registry_;
}

void Stream::free_boost_registry() {
    delete boost_registry_;
    boost_registry_ = nullptr;
}

void Stream::attach_buffer(std::streambuf* buffer, Registry* registry) {
    set_registry(registry);
    buffer_ = buffer;
    buffer_ex_ = nullptr;
    // Set directly, without the mask check, so attaching a null buffer marks the stream bad but
    // does not raise. The mask is cleared too, so exceptions() has to be called after attaching.
    state_ = buffer ? 0 : badbit;
    mask_ = 0;
    flags_ = lengths_recorded;
    // set_registry returns early for an unchanged registry, so the Boost registry is dropped here
    // for that case.
    free_boost_registry();
}

void Stream::attach_buffer(StreamBufEx* buffer, Registry* registry) {
    // The cast picks the std::streambuf overload; without it this function would call itself.
    // buffer_ex_ is set afterwards because that overload clears it.
    attach_buffer(static_cast<std::streambuf*>(buffer), registry);
    buffer_ex_ = buffer;
}

void Stream::throw_failure_(const ErrorInfo* info) const {
    const TextualErrorInfo io_error("i/o error");
    const ErrorInfo* nested = info ? info : &io_error;
    std::string source;
    if (!nested->context() || !*nested->context()) {
        if (buffer_ex_)
            source = buffer_ex_->name();
        else if (buffer_)
            source = type_name(typeid(*buffer_));
        else
            source = name_;
    }
    const ErrorInfo chain(source.c_str(), nested);
    raise(SourceLocation{__FILE__, 75, "tavik::io::Stream::throw_failure_"}, Failure(chain));
}

// ---- error links -------------------------------------------------------------

const char* Stream::Error::code_text(int32_t code) {
    switch (code) {
    case 1:
        return "reading rw1 header failed";
    case 2:
        return "g1rw streams packed with dkpack are not supported";
    case 3:
        return "Encrypted g1rw streams are not supported";
    case 4:
        return "Unknown g1rw stream packer type";
    case 5:
        return "z_uncompress() failed while opening g1rw stream";
    default:
        return "";
    }
}

// Joins the code text, the buffer's last error and the base class text, each in the room the
// earlier ones left, and returns the length used.
std::size_t Stream::Error::format(char* buffer, std::size_t size) const {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    std::size_t used = 0;
    if (code_ != 0) {
        used = append_text(buffer, size, used, " ");
        used = append_text(buffer, size, used, code_text(code_));
    }
    if (const StreamBufEx* ex = stream_.rdbuf_ex())
        if (const ErrorInfo* source = ex->last_error())
            used = append_text(buffer, size, used, to_string(*source).c_str());
    if (used < size - 1)
        used += ErrorInfo::format(buffer + used, size - used);
    return used;
}

std::size_t ZipError::format(char* buffer, std::size_t size) const {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    std::size_t used = append_text(buffer, size, 0, ": ");
    const char* text = zError(code_);
    used = append_text(buffer, size, used, text ? text : "");
    if (used < size - 1)
        used += ErrorInfo::format(buffer + used, size - used);
    return used;
}

// ---- IStream ---------------------------------------------------------------

IStream::IStream(std::string name) : Stream(std::move(name)) {}

IStream::~IStream() {
    // The base does not own the legacy registry, so it has to let go of it before the delete;
    // ~Stream runs later and would otherwise still hold the pointer.
    if (legacy_registry_ && current_registry() == legacy_registry_)
        set_registry(nullptr);
    delete legacy_registry_;
}

void IStream::attach(std::streambuf* buffer, Registry* registry) {
    attach_buffer(buffer, registry);
    delete legacy_registry_;
    legacy_registry_ = nullptr;
    header_length_ = 0;
}

void IStream::attach(StreamBufEx* buffer, Registry* registry) {
    attach_buffer(buffer, registry);
    delete legacy_registry_;
    legacy_registry_ = nullptr;
    header_length_ = 0;
}

void IStream::detach() {
    reset();
    header_length_ = 0;
}

void IStream::read(void* p, std::size_t n) {
    if (!good()) {
        setstate(failbit);
        return;
    }
    if (!rdbuf()) {
        setstate(badbit | failbit);
        return;
    }
    std::streamsize got = 0;
    try {
        got = rdbuf()->sgetn(static_cast<char*>(p), static_cast<std::streamsize>(n));
    } catch (...) {
        // Not setstate, whose mask check could throw a Failure in place of the buffer's own
        // exception.
        add_state_quietly(badbit | failbit);
        throw;
    }
    if (got < static_cast<std::streamsize>(n))
        setstate(eofbit | failbit);
}

std::size_t IStream::read_some(void* p, std::size_t n) {
    if (!good()) {
        setstate(failbit);
        return 0;
    }
    if (!rdbuf()) {
        setstate(badbit | failbit);
        return 0;
    }
    std::streamsize got = 0;
    try {
        got = rdbuf()->sgetn(static_cast<char*>(p), static_cast<std::streamsize>(n));
    } catch (...) {
        add_state_quietly(badbit | failbit);
        throw;
    }
    // Asking for 10 bytes and getting 4 sets eofbit alone and returns 4; the next call finds the
    // stream not good, sets failbit and returns 0.
    if (got < static_cast<std::streamsize>(n))
        setstate(got == 0 ? (eofbit | failbit) : eofbit);
    return static_cast<std::size_t>(got);
}

int64_t IStream::tell() {
    return buffer_tell(rdbuf(), fail(), std::ios_base::in);
}

int64_t IStream::seek(int64_t pos) {
    return buffer_seek(rdbuf(), fail(), pos, std::ios_base::in);
}

int64_t IStream::bytes_left() {
    if (!rdbuf())
        return -1;
    if (StreamBufEx* ex = rdbuf_ex())
        return ex->remaining();
    return remaining_by_seeking(rdbuf());
}

// With 8 bytes left, 5 elements of 2 bytes need 10 and fail. When the bytes left are unknown the
// count passes, and the reader has to grow its memory in steps.
bool IStream::check_count(int32_t count, int64_t units) {
    if (count < 0) {
        setstate(failbit);
        return false;
    }
    const int64_t left = bytes_left();
    if (left >= 0 && static_cast<int64_t>(count) * units > left) {
        setstate(eofbit | failbit);
        return false;
    }
    return true;
}

// Accepts a stream that starts with the tag and flags; otherwise, unless header_required is set,
// goes back to the start and treats it as a legacy stream.
void IStream::read_header() {
    const int64_t start = tell();
    if (start == -1)
        set_flags(flags() & ~lengths_recorded);

    // Drops the current registry, even one passed to attach, so that registry() makes a Registry2
    // on next use. The base lets go before the delete, so it does not keep a freed pointer.
    Registry1* legacy = legacy_registry_;
    legacy_registry_ = nullptr;
    set_registry(nullptr);
    delete legacy;

    // Peek at the first 4 bytes without raising on a short file.
    char head[tag_size];
    const uint32_t saved_mask = exceptions();
    const uint32_t saved_state = state();
    exceptions(badbit);
    read(head, 4);
    const bool peeked = !fail();
    // The old state has to be back before the old mask, because exceptions() checks at once and a
    // short peek has left failbit set.
    clear(saved_state);
    exceptions(saved_mask);

    if (peeked && std::memcmp(head, tag, 4) == 0 &&
        read_some(head + 4, tag_size - 4) == tag_size - 4 &&
        std::memcmp(head + 4, tag + 4, tag_size - 4) == 0) {
        uint32_t file_flags = 0;
        read_uint32(*this, file_flags);
        if (!fail()) {
            // lengths_recorded is on after an attach, so it is dropped first and the file decides
            // it. The reader's other flags stay, and bit 0 of the file's flags is not taken over.
            set_flags((flags() & ~lengths_recorded) | (file_flags & ~1u));
            const int64_t end = tell();
            header_length_ = (start != -1 && end != -1) ? end - start : 0;
            return;
        }
    }

    if (flags() & header_required) {
        clear();
        const TextualErrorInfo info("Damaged stream header.");
        setstate(failbit, &info);
        return;
    }
    // A legacy stream without header: read again from the first byte.
    clear();
    legacy_registry_ = new Registry1;
    set_registry(legacy_registry_);
    set_flags(flags() & ~lengths_recorded);
    header_length_ = 0;
    // Works because the state was cleared above, since seek refuses a failed stream. A start of
    // -1, from a buffer that cannot tell its position, ends here as a failure.
    if (seek(start) == -1) {
        const TextualErrorInfo info("Failed to open legacy stream.");
        setstate(failbit, &info);
    }
}

void read_bool(IStream& s, bool& v) {
    uint8_t b = 0;
    read_uint8(s, b);
    if (!s.fail())
        v = b != 0;
}

namespace {

// Reads `bytes` bytes into out, which the caller has checked against the
// bytes left when they are known; otherwise in chunks, so that a damaged
// length costs no more memory than the stream holds.
void read_text_bytes(IStream& s, std::string& out, int64_t bytes, bool bounded) {
    if (bounded) {
        out.resize(static_cast<std::size_t>(bytes));
        if (bytes)
            s.read(out.data(), out.size());
        return;
    }
    // An unbounded text of 150000 bytes arrives in steps of 65536, 65536 and 18928. A failed step
    // ends the loop and leaves the unread part of that step as zero bytes.
    while (bytes > 0 && !s.fail()) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<int64_t>(bytes, static_cast<int64_t>(kTextChunk)));
        const std::size_t at = out.size();
        out.resize(at + n);
        s.read(out.data() + at, n);
        bytes -= static_cast<int64_t>(n);
    }
}

// Reads a text length; false when the text ends here (failure or -1).
bool read_text_length(IStream& s, int32_t& length, int64_t unit, bool& bounded) {
    read_int32(s, length);
    // A length of -1 means an empty text and leaves the stream good; other negative lengths fail
    // in check_count.
    if (!s || length == -1)
        return false;
    if (!s.check_count(length, unit))
        return false;
    bounded = s.bytes_left() >= 0;
    return true;
}

} // namespace

void read_string(IStream& s, std::string& text) {
    text.clear();
    int32_t length = 0;
    bool bounded = false;
    if (!read_text_length(s, length, 1, bounded))
        return;
    read_text_bytes(s, text, length, bounded);
}

// The length counts UTF-16 units, so 3 means 6 bytes. Text is stored even after a short read, so
// success shows in the stream's state.
void read_wstring(IStream& s, std::wstring& text) {
    text.clear();
    int32_t length = 0;
    bool bounded = false;
    if (!read_text_length(s, length, 2, bounded))
        return;
    std::string bytes;
    read_text_bytes(s, bytes, static_cast<int64_t>(length) * 2, bounded);
    text = platform::wide_from_utf16le(bytes.data(), bytes.size());
}

// ---- OStream ---------------------------------------------------------------

OStream::OStream(std::string name) : Stream(std::move(name)) {}

OStream::~OStream() = default;

void OStream::attach(std::streambuf* buffer, Registry* registry) {
    attach_buffer(buffer, registry);
    header_length_ = 0;
}

void OStream::attach(StreamBufEx* buffer, Registry* registry) {
    attach_buffer(buffer, registry);
    header_length_ = 0;
}

void OStream::detach() {
    reset();
    header_length_ = 0;
}

// Does nothing on a stream that is not good and, unlike read, adds no failbit.
void OStream::write(const void* p, std::size_t n) {
    if (!good())
        return;
    if (!rdbuf()) {
        setstate(badbit | failbit);
        return;
    }
    if (n == 0)
        return;
    std::streamsize put = 0;
    try {
        put = rdbuf()->sputn(static_cast<const char*>(p), static_cast<std::streamsize>(n));
    } catch (...) {
        add_state_quietly(badbit | failbit);
        throw;
    }
    if (put < static_cast<std::streamsize>(n))
        setstate(eofbit | failbit);
}

int64_t OStream::tell() {
    return buffer_tell(rdbuf(), fail(), std::ios_base::out);
}

int64_t OStream::seek(int64_t pos) {
    return buffer_seek(rdbuf(), fail(), pos, std::ios_base::out);
}

void OStream::write_header() {
    const int64_t start = tell();
    // Has to precede the flags written below, so that a sink without positions does not announce
    // recorded lengths.
    if (start == -1)
        set_flags(flags() & ~lengths_recorded);
    if (good())
        write(tag, tag_size);
    write_uint32(*this, flags());
    const int64_t end = tell();
    header_length_ = (start != -1 && end != -1) ? end - start : 0;
}

// Lengths above 0x7FFFFFFF set failbit before a byte is written, because the stored length is a
// signed 32-bit number.
void write_string(OStream& s, const char* data, std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        s.setstate(Stream::failbit);
        return;
    }
    write_int32(s, static_cast<int32_t>(length));
    if (s && s.good())
        s.write(data, length);
}

void write_wstring(OStream& s, const wchar_t* data, std::size_t count) {
    const std::string bytes = platform::utf16le_from_wide(std::wstring_view(data, count));
    // Counted after the conversion: where wchar_t has 32 bits, one character beyond U+FFFF becomes
    // 2 units and 4 bytes.
    const std::size_t units = bytes.size() / 2;
    if (units > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        s.setstate(Stream::failbit);
        return;
    }
    write_int32(s, static_cast<int32_t>(units));
    if (s && s.good())
        s.write(bytes.data(), bytes.size());
}

} // namespace tavik::io
