/*
 * Lets an object input stream read a file through the pak layer. The stream opens its buffer,
 * which holds the pak handle, and reads the header when that succeeds; later block reads, seeks
 * and the count of bytes left all work on that handle's position. Opening again closes the handle
 * held before, and closing clears it, so the destructors do not close it twice.
 */
#include "paklib/PakIFStream.h"

#include "paklib/PakInterface.h"

namespace tavik::wendle {

PakIFStreamBuf::~PakIFStreamBuf() {
    if (file_)
        close();
}

paklib::PakFileHandle* PakIFStreamBuf::open(const std::string& path) {
    if (file_)
        close();
    file_ = paklib::pak_fopen(path.c_str(), "rb");
    return file_;
}

int PakIFStreamBuf::close() {
    const int r = paklib::pak_fclose(file_);
    file_ = nullptr;
    return r;
}

int64_t PakIFStreamBuf::remaining() {
    if (!file_)
        return -1;
    const int pos = paklib::pak_ftell(file_);
    paklib::pak_fseek(file_, 0, 2);
    const int end = paklib::pak_ftell(file_);
    paklib::pak_fseek(file_, pos, 0);
    return pos < 0 || end < pos ? -1 : end - pos;
}

std::streamsize PakIFStreamBuf::xsgetn(char* buffer, std::streamsize n) {
    if (!file_ || n <= 0)
        return 0;
    // One item of n bytes is asked for, so the answer is n or 0: with 5 bytes left, a request for
    // 8 reports 0.
    const std::size_t count = paklib::pak_fread(buffer, static_cast<std::size_t>(n), 1, file_);
    return static_cast<std::streamsize>(count) * n;
}

PakIFStreamBuf::pos_type PakIFStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                 std::ios_base::openmode) {
    if (!file_)
        return pos_type(off_type(-1));
    const int origin = direction == std::ios_base::beg   ? 0
                       : direction == std::ios_base::cur ? 1
                                                         : 2;
    paklib::pak_fseek(file_, static_cast<long>(offset), origin);
    return pos_type(off_type(paklib::pak_ftell(file_)));
}

PakIFStream::PakIFStream(const char* path) : Stream(path ? path : ""), IStream(path ? path : "") {
    attach(&buffer_);
    if (path && buffer_.open(path))
        read_header();
}

PakIFStream::~PakIFStream() {
    if (buffer_.is_open())
        buffer_.close();
}

} // namespace tavik::wendle
