/*
 * Passes the arguments after the program name to imgpack::Run and prints its message, if any, to
 * standard error.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "ImgPack.h"

int main(int argc, char** argv) {
    std::string message;
    const int status = imgpack::Run(std::vector<std::string>(argv + 1, argv + argc), message);
    if (!message.empty())
        std::fprintf(stderr, "imgpack: %s\n", message.c_str());
    return status;
}
