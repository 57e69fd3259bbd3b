/*
 * Hands the arguments after the program name to Run, prints the report it fills in and exits with
 * its status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "ContentCheck.h"

int main(int argc, char** argv) {
    std::string out;
    const int status = contentcheck::Run(std::vector<std::string>(argv + 1, argv + argc), out);
    std::fputs(out.c_str(), stdout);
    return status;
}
