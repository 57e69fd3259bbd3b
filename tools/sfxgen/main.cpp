/*
 * Hands the arguments after the program name to Run and prints any message to stderr.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "SfxGen.h"

int main(int argc, char** argv) {
    std::string message;
    const int status = sfxgen::Run(std::vector<std::string>(argv + 1, argv + argc), message);
    if (!message.empty())
        std::fprintf(stderr, "sfxgen: %s\n", message.c_str());
    return status;
}
