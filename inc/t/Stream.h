// Object input streams: the least part that the pak layer's input stream
// needs (a stream buffer that tells the bytes left, the state bits, raw
// reads, 32-bit integers and the header test). The object stream library
// replaces this header with the whole of it.
#pragma once
#include <cstdint>
#include <cstring>
#include <streambuf>
#include <string>

#include "t/Exception.h"

namespace tavik::io {

class Registry;

// A stream buffer that can report the bytes left to read.
class StreamBufEx : public std::streambuf {
public:
    virtual const ErrorInfo* last_error() const { return nullptr; }
    virtual std::string name() const { return {}; }
    // Bytes left to read from the current position, or -1 when unknown.
    virtual int64_t remaining() { return -1; }
};

class Stream {
public:
    static constexpr uint32_t badbit = 1;
    static constexpr uint32_t eofbit = 2;
    static constexpr uint32_t failbit = 4;
    static constexpr uint32_t skippedbit = 8;
    static constexpr char tag[] = "tavik::io::Stream";
    static constexpr std::size_t tag_size = 17;

    explicit Stream(std::string name = {}) : name_(std::move(name)) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    uint32_t state() const { return state_; }
    bool good() const { return (state_ & ~skippedbit) == 0; }
    bool fail() const { return (state_ & failbit) != 0; }
    bool bad() const { return (state_ & badbit) != 0; }
    bool eof() const { return (state_ & eofbit) != 0; }
    void setstate(uint32_t bits, const ErrorInfo* = nullptr) {
        state_ |= bits | (buffer_ ? 0 : badbit);
        if (state_ & mask_)
            throw Failure(failure_text_.empty() ? "i/o error" : failure_text_.c_str());
    }
    void clear(uint32_t bits = 0, const ErrorInfo* = nullptr) {
        state_ = 0;
        setstate(bits);
    }
    uint32_t exceptions() const { return mask_; }
    void exceptions(uint32_t mask) {
        mask_ = mask;
        setstate(0);
    }
    std::streambuf* rdbuf() const { return buffer_; }
    StreamBufEx* rdbuf_ex() const { return buffer_ex_; }
    const std::string& name() const { return name_; }

protected:
    void attach_buffer(StreamBufEx* buffer) {
        buffer_ = buffer_ex_ = buffer;
        state_ = buffer ? 0 : badbit;
    }
    std::string failure_text_;

private:
    std::string name_;
    std::streambuf* buffer_ = nullptr;
    StreamBufEx* buffer_ex_ = nullptr;
    uint32_t state_ = badbit;
    uint32_t mask_ = 0;
};

class IStream : public virtual Stream {
public:
    explicit IStream(std::string name = {}) : Stream(std::move(name)) {}
    ~IStream() override = default;

    void attach(StreamBufEx* buffer, Registry* = nullptr) { attach_buffer(buffer); }

    // Reads n raw bytes; a short read sets eof and fail.
    void read(void* p, std::size_t n) {
        if (!good() || !rdbuf()) {
            setstate(failbit);
            return;
        }
        const auto got = rdbuf()->sgetn(static_cast<char*>(p), static_cast<std::streamsize>(n));
        if (got != static_cast<std::streamsize>(n))
            setstate(eofbit | failbit);
    }
    int64_t bytes_left() { return rdbuf_ex() ? rdbuf_ex()->remaining() : -1; }
    // Reads the 17-byte header and the stream flags; a stream without it
    // must seek back to its start, which fails where the buffer cannot.
    void read_header() {
        char head[tag_size];
        read(head, tag_size);
        if (good() && std::memcmp(head, tag, tag_size) == 0) {
            char flags[4];
            read(flags, 4);
            return;
        }
        clear();
        if (rdbuf()->pubseekpos(0, std::ios_base::in) == std::streampos(std::streamoff(-1))) {
            failure_text_ = "Failed to open legacy stream.";
            setstate(failbit);
        }
    }
};

inline void read_int32(IStream& s, int32_t& v) {
    unsigned char b[4];
    s.read(b, 4);
    if (!s.fail())
        v = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                 (static_cast<uint32_t>(b[3]) << 24));
}

} // namespace tavik::io
