/*
 * Returns the program path that the build supplies as VURN_RECORDS_PATH.
 */
#include "records_program.h"

namespace vurn::test {

std::string recordsProgram() { return VURN_RECORDS_PATH; }

}  // namespace vurn::test
