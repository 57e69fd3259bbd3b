/*
 * Passes the arguments after the program name to psigen::Run and prints its message to stderr.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "PsiGen.h"

int main(int argc, char** argv) {
    std::string message;
    const int status = psigen::Run(std::vector<std::string>(argv + 1, argv + argc), message);
    if (!message.empty())
        std::fprintf(stderr, "psigen: %s\n", message.c_str());
    return status;
}
