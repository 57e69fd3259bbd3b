#include "game/StreamFiles.h"

#include <sstream>

#include "t/File.h"
#include "t/Stream.h"
#include "wendle/SafeWrite.h"

namespace tavik::quorvanel {

bool write_stream_file(const std::string& path, const std::function<void(io::OStream&)>& write) {
    std::stringbuf bytes(std::ios::out | std::ios::binary);
    {
        io::OStream out;
        out.attach(&bytes);
        out.write_header();
        write(out);
        if (out.fail())
            return false;
        out.detach();
    }
    tavik::create_parent_directories(path);
    return wendle::write_file_safely(path, bytes.view());
}

} // namespace tavik::quorvanel
