#include "wendle/SafeWrite.h"

#include <cstdio>
#include <fstream>

namespace tavik::wendle {

bool write_file_safely(const std::string& path, std::string_view bytes) {
    if (path.empty())
        return false;
    const std::string temporary = path + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open())
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        written = !out.fail();
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

} // namespace tavik::wendle
