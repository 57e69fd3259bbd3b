/*
 * Turns records into whole files and back through a buffer in memory, so that a callback sees only
 * a stream. Writing touches the disk once the record is complete; reading loads at most `limit`
 * bytes and parses them afterwards, with exceptions turned into false and a text.
 * read_player_stream_file requires a header and keeps the kinds of failure apart, while
 * read_stream_file requires none and answers only yes or no.
 */
#include "wendle/files/StreamFiles.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/files/file.h"
#include "t/File.h"
#include "t/SafeWrite.h"
#include "t/Stream.h"

namespace tavik::wendle {

bool write_stream_file(const std::string& path, const std::function<void(io::OStream&)>& write) {
    std::stringbuf bytes(std::ios::out | std::ios::binary);
    {
        io::OStream out;
        out.attach(&bytes);
        out.write_header();
        write(out);
        if (out.fail()) {
            errno = 0; // the record failed, not the disk
            return false;
        }
        out.detach();
    }
    // Folders are made only now, so a record that failed leaves nothing behind on the disk.
    tavik::create_parent_directories(path);
    return write_file_safely(path, bytes.view());
}

namespace {

bool read_bytes(const std::string& bytes, const std::function<void(io::IStream&)>& read,
                std::string* error, bool header_required) {
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    io::IStream in;
    try {
        in.attach(&buffer);
        // Set before the first read, so that a stream error in the header or in `read` can arrive
        // as an exception and end in the catch below.
        in.exceptions(io::Stream::program_mask);
        if (header_required)
            in.set_flags(in.flags() | io::Stream::header_required);
        in.read_header();
        read(in);
        in.detach();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    }
    return false;
}

} // namespace

bool read_stream_bytes(const std::string& bytes, const std::function<void(io::IStream&)>& read,
                       std::string* error) {
    return read_bytes(bytes, read, error, false);
}

bool read_stream_file(const std::string& path, std::uint64_t limit,
                      const std::function<void(io::IStream&)>& read, std::string* error) {
    std::string bytes;
    // The bytes are parsed only if the file was read whole, so `error` comes from the step that
    // failed.
    return read_file_bytes(path, limit, bytes, error) == StreamFileRead::read &&
           read_stream_bytes(bytes, read, error);
}

StreamFileRead read_file_bytes(const std::string& path, std::uint64_t limit, std::string& bytes,
                               std::string* error) {
    switch (platform::file_read_at_most(path, limit, bytes)) {
    case platform::FileRead::whole:
        return StreamFileRead::read;
    case platform::FileRead::too_large:
        if (error)
            *error = path + " holds more than the " + std::to_string(limit) + " bytes its kind may hold";
        return StreamFileRead::damaged;
    case platform::FileRead::not_opened: {
        // errno is copied first, because building the message may change it.
        const int reason = errno;
        if (error)
            *error = "cannot open " + path + ": " + std::strerror(reason);
        // Only ENOENT means that there is no file. With EACCES, for example, the answer is
        // not_opened, so a caller can tell a file it may not read from one that is absent.
        return reason == ENOENT ? StreamFileRead::missing : StreamFileRead::not_opened;
    }
    case platform::FileRead::read_failed:
        break;
    }
    // A read that breaks off is reported as not_opened rather than damaged, since it proves
    // nothing about the bytes on the disk.
    const int reason = errno;
    if (error)
        *error = "cannot read " + path + ": " + std::strerror(reason);
    return StreamFileRead::not_opened;
}

StreamFileRead read_player_stream_file(const std::string& path, std::uint64_t limit,
                                       const std::function<void(io::IStream&)>& read,
                                       std::string* error) {
    std::string bytes;
    const StreamFileRead got = read_file_bytes(path, limit, bytes, error);
    if (got != StreamFileRead::read)
        return got;
    // The file was read whole, so a failure from here on lies in its contents and counts as
    // damaged.
    return read_bytes(bytes, read, error, true) ? StreamFileRead::read : StreamFileRead::damaged;
}

} // namespace tavik::wendle
