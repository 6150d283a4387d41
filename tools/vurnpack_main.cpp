#include "vurnpack_cli.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vurn::runVurnpack(args, std::cout, std::cerr);
}
