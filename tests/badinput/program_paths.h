#pragma once
// The built programs that the bad-input tests start; the simulator's is
// the test support's (simulator_program.h).
#include "simulator_program.h"

namespace vurn::test {

const char* vurnpackProgram();
const char* cliProgram();

}  // namespace vurn::test
