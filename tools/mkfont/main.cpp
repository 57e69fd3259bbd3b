// mkfont: makes an image font (glyph sheet and descriptor) from a TrueType face.
#include <cstdio>
#include <string>
#include <vector>

#include "MkFont.h"

int main(int argc, char** argv) {
    std::string message;
    const int status = mkfont::Run(std::vector<std::string>(argv + 1, argv + argc), message);
    if (!message.empty())
        std::fprintf(stderr, "mkfont: %s\n", message.c_str());
    return status;
}
