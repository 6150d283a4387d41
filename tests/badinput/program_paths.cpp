/*
 * Turns VURNPACK_PATH and VURN_CLI_PATH into functions that tests can call.
 */
#include "program_paths.h"

namespace vurn::test {

const char* vurnpackProgram() { return VURNPACK_PATH; }
const char* cliProgram() { return VURN_CLI_PATH; }

}  // namespace vurn::test
