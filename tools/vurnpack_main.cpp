/*
 * Copies the arguments after the program name, answers a version request first, and otherwise
 * returns runVurnpack's exit code.
 */
#include "tool_version.h"
#include "vurnpack_cli.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (vurn::printVersionIfAsked(args, "vurnpack", std::cout)) return 0;
    return vurn::runVurnpack(args, std::cout, std::cerr);
}
