/*
 * Moves object streams between files and callbacks through a memory buffer. Writing completes the
 * whole record in memory before it touches the disk; reading a file loads its bytes and hands them
 * to read_stream_bytes, which does the decoding.
 */
#include "wendle/StreamFiles.h"

#include <fstream>
#include <sstream>

#include "t/File.h"
#include "t/Stream.h"
#include "wendle/SafeWrite.h"

namespace tavik::wendle {

bool write_stream_file(const std::string& path, const std::function<void(io::OStream&)>& write) {
    std::stringbuf bytes(std::ios::out | std::ios::binary);
    {
        io::OStream out;
        out.attach(&bytes);
        out.write_header();
        write(out);
        // Nothing has touched the disk yet, so a failed record, or an exception out of write,
        // leaves the old file as it was.
        if (out.fail())
            return false;
        out.detach();
    }
    tavik::create_parent_directories(path);
    return write_file_safely(path, bytes.view());
}

bool read_stream_bytes(const std::string& bytes, const std::function<void(io::IStream&)>& read,
                       std::string* error) {
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    io::IStream in;
    try {
        in.attach(&buffer);
        // Set before the header is read, so that a bad header also ends in the catch below.
        in.exceptions(io::Stream::program_mask);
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

bool read_stream_file(const std::string& path, const std::function<void(io::IStream&)>& read,
                      std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    std::ostringstream bytes;
    // An empty file yields an empty string here, and reading the header then decides.
    bytes << file.rdbuf();
    return read_stream_bytes(bytes.str(), read, error);
}

} // namespace tavik::wendle
