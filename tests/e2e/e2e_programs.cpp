/*
 * Hands the tests two program paths taken from build-time macros.
 */
#include "e2e_programs.h"

namespace vurn::e2e {

const char* cliProgram() { return VURN_CLI_PATH; }
const char* vurnpackProgram() { return VURNPACK_PATH; }

}  // namespace vurn::e2e
