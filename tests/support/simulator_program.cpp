#include "simulator_program.h"

namespace vurn::test {

const char* simulatorProgram() { return VURN480_SIM_PATH; }

}  // namespace vurn::test
