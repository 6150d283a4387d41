#pragma once
// The built programs that the benchmarks start.
namespace bench {

const char* cliProgram();

}  // namespace bench
