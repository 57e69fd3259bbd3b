/*
 * Passes the arguments after the program name to Run and prints its message, if any, to stderr.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "SceneGen.h"

int main(int argc, char** argv) {
    std::string message;
    const int status = scenegen::Run(std::vector<std::string>(argv + 1, argv + argc), message);
    if (!message.empty())
        std::fprintf(stderr, "scenegen: %s\n", message.c_str());
    return status;
}
