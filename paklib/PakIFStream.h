// The object input stream over a file read through the pak layer, so that
// object stream files are read out of pak archives as well as from disk.
#pragma once
#include <string>

#include "t/Stream.h"

namespace paklib {
struct PakFileHandle;
}

namespace tavik::wendle {

// A stream buffer without a buffer of its own: block reads and relative
// seeks go to the pak layer; single-character reads and absolute seeks
// report failure. It tells the object stream the bytes left, which bounds
// the counts read from the file.
class PakIFStreamBuf : public tavik::io::StreamBufEx {
public:
    PakIFStreamBuf() = default;
    ~PakIFStreamBuf() override;

    paklib::PakFileHandle* open(const std::string& path);
    bool is_open() const { return file_ != nullptr; }
    int close();

    int64_t remaining() override;

protected:
    std::streamsize xsgetn(char* buffer, std::streamsize n) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;

private:
    paklib::PakFileHandle* file_ = nullptr;
};

class PakIFStream : public tavik::io::IStream {
public:
    // Opens the path and, when it opened, reads the object stream header.
    explicit PakIFStream(const char* path);
    ~PakIFStream() override;

    bool is_open() const { return buffer_.is_open(); }
    int close() { return buffer_.close(); }

private:
    PakIFStreamBuf buffer_;
};

} // namespace tavik::wendle
