// Object-stream files: written without ever losing the last good copy, read
// whole into memory and through a stream that fails on any short read or
// count past the end.
#pragma once
#include <functional>
#include <string>

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::wendle {

// Creates the file's folders, writes the stream header and the record that
// `write` puts into the stream to path + ".tmp" and renames that over path.
// False (the old file unchanged) when the record failed or the file could not
// be written or renamed.
bool write_stream_file(const std::string& path, const std::function<void(io::OStream&)>& write);

// Reads the stream header from the bytes, then hands the stream to `read`,
// with every failure raising. False when the header or `read` failed (what
// `read` stored before the failure stays); the error text goes to *error.
bool read_stream_bytes(const std::string& bytes, const std::function<void(io::IStream&)>& read,
                       std::string* error = nullptr);
// The same over the whole file at path; false when it cannot be read.
bool read_stream_file(const std::string& path, const std::function<void(io::IStream&)>& read,
                      std::string* error = nullptr);

} // namespace tavik::wendle
