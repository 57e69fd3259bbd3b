// Object-stream files: written without ever losing the last good copy, read
// whole into memory and through a stream that fails on any short read or
// count past the end. Every read names the largest size the file's kind may
// have: a larger file is damage, refused by its size before a byte of it is
// read (a file past any size the game writes would otherwise fill the memory
// and keep the start waiting).
#pragma once
#include <cstdint>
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

// How reading one of the player's stream files went.
enum class StreamFileRead {
    read,       // the header and the record were read whole
    missing,    // no file of that name
    not_opened, // there, but it could not be opened or read (permission, a
                // folder in its place, an input/output error): not damage
    damaged,    // read, but its header is not whole or its record failed;
                // or larger than its kind's limit, and not read at all
};
// The same as read_stream_bytes over the whole file at path (read_file_bytes);
// false when it cannot be read or is larger than `limit` bytes.
bool read_stream_file(const std::string& path, std::uint64_t limit,
                      const std::function<void(io::IStream&)>& read, std::string* error = nullptr);
// The whole file at path through the platform's file calls (which open
// nothing but a regular file): `read` when every byte came, else `missing` or
// `not_opened`, or `damaged` (and nothing read) when the file holds more than
// `limit` bytes; the reason goes to *error.
StreamFileRead read_file_bytes(const std::string& path, std::uint64_t limit, std::string& bytes,
                               std::string* error = nullptr);

// Reads the player's file at path whole through the platform's file calls
// (a file larger than `limit` bytes is damaged, and not read), then its
// header, which must be whole (a file without one is damaged, never a legacy
// stream), and hands the stream to `read` with every failure raising. The
// reason of anything but `read` goes to *error.
StreamFileRead read_player_stream_file(const std::string& path, std::uint64_t limit,
                                       const std::function<void(io::IStream&)>& read,
                                       std::string* error = nullptr);

} // namespace tavik::wendle
