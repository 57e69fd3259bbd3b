/*
 * Buffers a file behind the standard stream buffer interface and builds the input and output file
 * streams on it. One buffer serves both directions, one mode at a time: underflow and overflow
 * refuse while the other mode is on, and a seek ends the mode through leave_mode. file_pos_ caches
 * the file's own position, ahead of the reader by the unread characters and behind the writer by
 * the pending ones; -1 means unknown. The streams attach their buffer on construction, while open
 * and close handle the file, its header and the error state.
 */
#include "t/FileStream.h"

#include <algorithm>

#include "t/Log.h"

namespace tavik::io {
namespace {

using traits = std::char_traits<char>;
constexpr std::size_t kBufferBytes = 4096;

std::streambuf::pos_type bad_pos() {
    return std::streambuf::pos_type(std::streambuf::off_type(-1));
}

std::streambuf::pos_type as_pos(int64_t v) {
    return v < 0 ? bad_pos() : std::streambuf::pos_type(std::streambuf::off_type(v));
}

} // namespace

BasicFileBuf::BasicFileBuf() = default;

// Frees the buffer only if it was allocated here; memory given through setbuf stays the caller's.
// Nothing is flushed at this point, so a derived class that owns its file must close it in its own
// destructor, as FileBuf does.
BasicFileBuf::~BasicFileBuf() {
    if (owns_buffer_)
        delete[] buffer_;
}

void BasicFileBuf::set_file(AbstractFile* file, const char* name) {
    file_ = file;
    name_ = name ? name : "";
    forget_file_state();
}

// Asks the file once and then answers from file_pos_; a failed query leaves it negative, so the
// next call asks again.
int64_t BasicFileBuf::file_position() {
    if (file_pos_ < 0)
        file_pos_ = file_->seek(0, 1);
    return file_pos_;
}

int64_t BasicFileBuf::seek_file(int64_t offset, int origin) {
    file_pos_ = file_->seek(offset, origin);
    return file_pos_;
}

const ErrorInfo* BasicFileBuf::last_error() const {
    return file_ ? &file_->last_error() : nullptr;
}

bool BasicFileBuf::ensure_buffer() {
    if (buffer_)
        return true;
    const std::size_t page = memory_page_size();
    // Rounds up to whole pages: a page of 4096 gives 4096, a page of 16384 gives (4096 + 16383) /
    // 16384 * 16384 = 16384.
    buffer_size_ = (kBufferBytes + page - 1) / page * page;
    buffer_ = new char[buffer_size_];
    owns_buffer_ = true;
    return true;
}

void BasicFileBuf::clear_areas() {
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
}

void BasicFileBuf::end_putback() {
    if (!putting_back_)
        return;
    setg(saved_begin_, saved_next_, saved_end_);
    putting_back_ = false;
}

bool BasicFileBuf::flush_pending() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    if (n == 0)
        return true;
    const std::size_t written = file_->write(pbase(), n);
    file_pos_ = -1;
    setp(buffer_, buffer_ + buffer_size_ - 1);
    return written == n;
}

// Ends reading or writing before a seek. The flush must come before clear_areas, which drops the
// pointers it works from. An earlier failed_ is cleared first, so a seek makes the buffer usable
// again after a failed write.
bool BasicFileBuf::leave_mode() {
    failed_ = false;
    bool ok = true;
    if (writing_) {
        ok = flush_pending();
        failed_ = !ok;
        writing_ = false;
    }
    end_putback();
    reading_ = false;
    clear_areas();
    return ok;
}

BasicFileBuf::int_type BasicFileBuf::underflow() {
    if (!reading_) {
        if (!file_open() || !(file_->mode() & kOpenRead) || writing_ || failed_ || !ensure_buffer())
            return traits::eof();
        reading_ = true;
        setg(buffer_, buffer_, buffer_);
    }
    if (putting_back_) {
        // The put-back characters are used up, but the main buffer may still hold unread ones, so
        // it is looked at before the file is read.
        end_putback();
        if (gptr() < egptr())
            return traits::to_int_type(*gptr());
    }
    if (gptr() < egptr())
        return traits::to_int_type(*gptr());
    const std::size_t n = file_->read(buffer_, buffer_size_);
    // A text-mode read takes more bytes from the file than it delivers.
    if (file_pos_ >= 0 && (file_->mode() & kOpenBinary))
        file_pos_ += static_cast<int64_t>(n);
    else
        file_pos_ = -1;
    setg(buffer_, buffer_, buffer_ + n);
    return n == 0 ? traits::eof() : traits::to_int_type(*gptr());
}

// Writes out everything pending together with c, which takes the spare last place of the buffer.
// With eof as c it is a plain flush, which sync relies on. After a failed write failed_ stays set
// and blocks reading and writing until a seek or close clears it.
BasicFileBuf::int_type BasicFileBuf::overflow(int_type c) {
    if (!writing_) {
        if (!file_open() || !(file_->mode() & kOpenWrite) || reading_ || failed_ ||
            !ensure_buffer())
            return traits::eof();
        writing_ = true;
        // The last character stays free for the character of overflow.
        setp(buffer_, buffer_ + buffer_size_ - 1);
    }
    if (!traits::eq_int_type(c, traits::eof())) {
        *pptr() = traits::to_char_type(c);
        pbump(1);
    }
    if (!flush_pending()) {
        failed_ = true;
        reading_ = writing_ = false;
        clear_areas();
        return traits::eof();
    }
    return traits::eq_int_type(c, traits::eof()) ? traits::not_eof(c) : c;
}

int BasicFileBuf::sync() {
    if (writing_ && traits::eq_int_type(overflow(traits::eof()), traits::eof()))
        return -1;
    return 0;
}

// Steps back in the get area where there is room, overwriting the buffered character if c differs;
// the file is not changed. At the start of the buffer, c goes into putback_, which fills from its
// last byte towards its first while the main area's pointers are saved. Once putback_ is full, the
// call fails.
BasicFileBuf::int_type BasicFileBuf::pbackfail(int_type c) {
    if (!reading_)
        return traits::eof();
    const bool is_eof = traits::eq_int_type(c, traits::eof());
    if (gptr() > eback()) {
        gbump(-1);
        if (is_eof || traits::to_char_type(c) == *gptr())
            return traits::not_eof(c);
        *gptr() = traits::to_char_type(c);
        return c;
    }
    if (is_eof)
        return traits::eof();
    if (!putting_back_) {
        saved_begin_ = eback();
        saved_next_ = gptr();
        saved_end_ = egptr();
        putting_back_ = true;
        char* last = putback_ + sizeof putback_ - 1;
        *last = traits::to_char_type(c);
        setg(last, last, last + 1);
        return c;
    }
    if (eback() > putback_) {
        char* begin = eback() - 1;
        *begin = traits::to_char_type(c);
        setg(begin, begin, egptr());
        return c;
    }
    return traits::eof();
}

std::streamsize BasicFileBuf::showmanyc() {
    if (!file_open() || writing_ || failed_)
        return -1;
    if (putting_back_)
        return egptr() - gptr();
    const int64_t pos = file_position();
    const int64_t left = static_cast<int64_t>(file_->size()) - pos;
    // A failed position of -1 would make left come out as size + 1, hence the separate test.
    return pos >= 0 && left > 0 ? static_cast<std::streamsize>(left) : 0;
}

int64_t BasicFileBuf::remaining() {
    if (!file_open() || writing_ || failed_)
        return -1;
    const int64_t pos = file_position();
    if (pos < 0)
        return -1;
    int64_t size = size_;
    if (size < 0) {
        size = static_cast<int64_t>(file_->size());
        if (!(file_->mode() & kOpenWrite))
            size_ = size;
    }
    // Adds what the file still holds to what was read but not delivered: size 10000, position 4096
    // and 96 unread characters give 5904 + 96 = 6000.
    int64_t left = std::max<int64_t>(0, size - pos);
    if (reading_) {
        left += egptr() - gptr();
        if (putting_back_)
            left += saved_end_ - saved_next_;
    }
    return left;
}

// Counts the file bytes behind the unread characters, so that the file position minus this is
// where the reader stands. A File may hold more bytes than it delivers characters, hence
// external_length; put-back characters count one each.
int64_t BasicFileBuf::undelivered_external() const {
    const char* next = putting_back_ ? saved_next_ : gptr();
    const char* end = putting_back_ ? saved_end_ : egptr();
    int64_t n = end - next;
    if (const File* f = dynamic_cast<const File*>(file_))
        n = static_cast<int64_t>(f->external_length(next, end));
    if (putting_back_)
        n += egptr() - gptr();
    return n;
}

BasicFileBuf::pos_type BasicFileBuf::seekoff(off_type offset, std::ios_base::seekdir way,
                                             std::ios_base::openmode) {
    if (!file_open())
        return bad_pos();
    // In text mode, characters and file bytes may differ, so only offset 0 is accepted: a position
    // query or a move to the start or end.
    if (offset != 0 && !(file_->mode() & kOpenBinary))
        return bad_pos();
    if (way == std::ios_base::cur) {
        if (reading_) {
            const int64_t pos = file_position();
            if (pos < 0)
                return bad_pos();
            const int64_t logical = pos - undelivered_external();
            if (offset == 0)
                return as_pos(logical);
            // Inside the buffer a move is just a pointer step. With 10 characters behind gptr()
            // and 90 ahead, offsets from -10 to 90 qualify. While characters are put back, the get
            // area is not the main buffer, so this way is closed.
            if (!putting_back_ && offset >= eback() - gptr() && offset <= egptr() - gptr()) {
                gbump(static_cast<int>(offset));
                return as_pos(logical + offset);
            }
            if (!leave_mode())
                return bad_pos();
            return as_pos(seek_file(logical + offset, 0));
        }
        // Telling the position while writing needs no flush: a file at 100 with 20 characters
        // pending gives 120.
        if (writing_ && offset == 0) {
            const int64_t pos = file_->seek(0, 1);
            return pos < 0 ? bad_pos() : as_pos(pos + (pptr() - pbase()));
        }
        if (!leave_mode())
            return bad_pos();
        return as_pos(seek_file(offset, 1));
    }
    if (!leave_mode())
        return bad_pos();
    return as_pos(seek_file(offset, way == std::ios_base::beg ? 0 : 2));
}

BasicFileBuf::pos_type BasicFileBuf::seekpos(pos_type position, std::ios_base::openmode) {
    if (!file_open() || !leave_mode())
        return bad_pos();
    const int64_t target = static_cast<int64_t>(position);
    if (target == -1)
        return bad_pos();
    return as_pos(seek_file(target, 0));
}

std::streambuf* BasicFileBuf::setbuf(char* p, std::streamsize n) {
    if (reading_ || writing_ || failed_ || buffer_)
        return this;
    if (p && n > 0) {
        buffer_ = p;
        buffer_size_ = static_cast<std::size_t>(n);
        owns_buffer_ = false;
    } else if (!p && n == 0) {
        // One character is enough to work unbuffered: reads fetch one at a time, and the put area
        // gets 1 - 1 = 0 places, so each written character goes straight to overflow.
        buffer_ = new char[1];
        buffer_size_ = 1;
        owns_buffer_ = true;
    }
    return this;
}

BasicFileBuf* BasicFileBuf::close() {
    bool ok = file_open();
    if (ok && writing_)
        ok = flush_pending();
    reading_ = writing_ = failed_ = false;
    end_putback();
    clear_areas();
    // close_file stands left of the && so that the file is closed even after a failed flush.
    if (file_open())
        ok = file_->close_file() && ok;
    forget_file_state();
    return ok ? this : nullptr;
}

// ---- FileBuf ---------------------------------------------------------------

FileBuf::FileBuf() {
    set_file(&file_);
}

FileBuf::~FileBuf() {
    close();
}

FileBuf* FileBuf::open(const std::string& path, uint32_t mode) {
    forget_file_state();
    return file_.open_file(path, mode) ? this : nullptr;
}

// ---- file streams ----------------------------------------------------------

namespace {

// Closes what was open, takes the new mask, opens the file and writes or
// reads the header; a failed open raises per mask with the path and the
// system's error text.
template <class S, class Header>
void open_stream(S& stream, FileBuf& buffer, const std::string& path, uint32_t mode, uint32_t mask,
                 Header header) {
    if (buffer.is_open()) {
        buffer.close();
        stream.detach();
    }
    stream.clear();
    stream.exceptions(mask);
    // Binary mode is forced: seekoff needs it for offsets other than 0, and underflow needs it to
    // advance the cached position.
    if (!buffer.open(path, mode | kOpenBinary)) {
        const ErrorInfo info(path.c_str(), &buffer.file_object().last_error());
        stream.setstate(Stream::failbit, &info);
        return;
    }
    if (!(stream.flags() & Stream::no_header))
        header();
}

// Closes the buffer, flushing what is pending. A failed flush or close of an
// open file means the file does not hold what was written: the stream turns
// bad and fail, raising per mask with the path and the system's error text.
// The stream is detached whatever happens.
template <class S> void close_stream(S& stream, FileBuf& buffer) {
    const bool was_open = buffer.is_open();
    const std::string path = buffer.file_object().path();
    const bool closed = buffer.close() != nullptr;
    stream.detach();
    if (was_open && !closed) {
        const ErrorInfo info(path.c_str(), &buffer.file_object().last_error());
        stream.setstate(Stream::badbit | Stream::failbit, &info);
    }
}

// The destructors' close: a failure cannot be raised there, so it is logged.
void close_logged(FileBuf& buffer) {
    const bool was_open = buffer.is_open();
    const std::string path = buffer.file_object().path();
    // close also returns null for a buffer that was not open, so was_open tells a failure from
    // having nothing to do.
    if (buffer.close() || !was_open)
        return;
    char text[512];
    buffer.file_object().last_error().format(text, sizeof text);
    log_text_entry(io_error_log, "'" + path + "' close failed: ") << text << std::endl;
}

} // namespace

IFStream::IFStream() {
    attach(static_cast<StreamBufEx*>(&file_buffer_));
}

// Because this constructor delegates, the object counts as constructed when open raises, so the
// destructor still runs and closes the buffer.
IFStream::IFStream(const std::string& path, uint32_t mode, uint32_t mask) : IFStream() {
    open(path, mode, mask);
}

IFStream::~IFStream() {
    close_logged(file_buffer_);
}

void IFStream::open(const std::string& path, uint32_t mode, uint32_t mask) {
    open_stream(*this, file_buffer_, path, mode | kOpenRead, mask, [this] { read_header(); });
}

void IFStream::close() {
    close_stream(*this, file_buffer_);
}

OFStream::OFStream() {
    attach(static_cast<StreamBufEx*>(&file_buffer_));
}

OFStream::OFStream(const std::string& path, uint32_t mode, uint32_t mask) : OFStream() {
    open(path, mode, mask);
}

OFStream::~OFStream() {
    close_logged(file_buffer_);
}

void OFStream::open(const std::string& path, uint32_t mode, uint32_t mask) {
    open_stream(*this, file_buffer_, path, mode | kOpenWrite, mask, [this] { write_header(); });
}

void OFStream::close() {
    close_stream(*this, file_buffer_);
}

} // namespace tavik::io
