// Writing an object-stream file without ever losing the last good copy.
#pragma once
#include <functional>
#include <string>

namespace tavik::io {
class OStream;
}

namespace tavik::quorvanel {

// Creates the file's folders, writes the stream header and the record that
// `write` puts into the stream to path + ".tmp" and renames that over path.
// False (the old file unchanged) when the record failed or the file could not
// be written or renamed.
bool write_stream_file(const std::string& path, const std::function<void(io::OStream&)>& write);

} // namespace tavik::quorvanel
