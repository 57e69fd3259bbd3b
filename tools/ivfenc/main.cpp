/*
 * Hands the arguments after the program name to RunCommand and prints its messages to standard
 * error.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "tools/ivfenc/IvfEncoder.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string errors;
    const int status = ivfenc::RunCommand(args, errors);
    if (!errors.empty())
        std::fputs(errors.c_str(), stderr);
    return status;
}
