// File stream buffers and the binary file streams. The buffer never converts
// characters (one byte a character); imbue is accepted and ignored.
#pragma once
#include <cstdint>
#include <string>

#include "t/File.h"
#include "t/Stream.h"

namespace tavik::io {

// A stream buffer over any tavik::AbstractFile (not owned).
class BasicFileBuf : public StreamBufEx {
public:
    BasicFileBuf();
    ~BasicFileBuf() override;
    BasicFileBuf(const BasicFileBuf&) = delete;
    BasicFileBuf& operator=(const BasicFileBuf&) = delete;

    void set_file(AbstractFile* file, const char* name = nullptr);
    AbstractFile* file() const { return file_; }
    bool file_open() const { return file_ && file_->mode() != 0; }
    // Flushes and closes the file: this buffer, or null when the file was
    // not open or a step failed. The buffer is idle afterwards.
    BasicFileBuf* close();

    const ErrorInfo* last_error() const override;
    std::string name() const override { return name_; }
    // Asks the system for the file's size once for a file open only for
    // reading and follows the position itself, so that checking a count
    // against the bytes left costs no system call.
    int64_t remaining() override;

protected:
    // A newly opened file: its size and position are not known yet.
    void forget_file_state() {
        size_ = -1;
        file_pos_ = -1;
    }

    int_type underflow() override;
    int_type overflow(int_type c) override;
    int_type pbackfail(int_type c) override;
    std::streamsize showmanyc() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir way,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::streambuf* setbuf(char* p, std::streamsize n) override;
    int sync() override;
    void imbue(const std::locale&) override {}

private:
    bool ensure_buffer();
    // Flushes pending output and ends the current mode (before a seek).
    bool leave_mode();
    bool flush_pending();
    void clear_areas();
    void end_putback();
    // Characters delivered by the file but not yet to the reader.
    int64_t undelivered_external() const;
    // The file's position, asked of the system only when not known.
    int64_t file_position();
    // Records where the file stands after a seek (-1 for a failed one).
    int64_t seek_file(int64_t offset, int origin);

    AbstractFile* file_ = nullptr;
    bool owns_buffer_ = false;
    bool reading_ = false;
    bool writing_ = false;
    bool failed_ = false;
    bool putting_back_ = false;
    char* buffer_ = nullptr;
    std::size_t buffer_size_ = 0;
    char* saved_begin_ = nullptr;
    char* saved_next_ = nullptr;
    char* saved_end_ = nullptr;
    char putback_[8] = {};
    std::string name_;
    int64_t size_ = -1;     // the size of a file open only for reading, once known
    int64_t file_pos_ = -1; // the file's own position, -1 when not known
};

// The buffer with the tavik::File it owns.
class FileBuf : public BasicFileBuf {
public:
    FileBuf();
    ~FileBuf() override;

    FileBuf* open(const std::string& path, uint32_t mode);
    bool is_open() const { return file_.mode() != 0; }
    File& file_object() { return file_; }

private:
    File file_;
};

class FStreamMixin {
public:
    FileBuf& filebuf() { return file_buffer_; }

protected:
    FileBuf file_buffer_;
};

// An object input stream over a file: opening reads the stream header.
class IFStream : public FStreamMixin, public IStream {
public:
    IFStream();
    IFStream(const std::string& path, uint32_t mode = kOpenRead, uint32_t mask = 0);
    ~IFStream() override;

    void open(const std::string& path, uint32_t mode = kOpenRead, uint32_t mask = 0);
    void close();
    bool is_open() const { return file_buffer_.is_open(); }
};

// An object output stream over a file: opening writes the stream header.
class OFStream : public FStreamMixin, public OStream {
public:
    OFStream();
    OFStream(const std::string& path, uint32_t mode = kOpenWrite | kOpenTruncate,
             uint32_t mask = 0);
    ~OFStream() override;

    void open(const std::string& path, uint32_t mode = kOpenWrite | kOpenTruncate,
              uint32_t mask = 0);
    void close();
    bool is_open() const { return file_buffer_.is_open(); }
};

} // namespace tavik::io
