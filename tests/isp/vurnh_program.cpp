/*
 * Hands the tests the tool's path from VURNH_PATH, which comes from outside.
 */
#include "vurnh_program.h"

namespace vurn::test {

const char* vurnhProgram() { return VURNH_PATH; }

}  // namespace vurn::test
