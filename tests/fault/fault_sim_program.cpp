/*
 * Returns a path fixed at compile time, so VURN_FAULT_SIM_PATH must be defined for this build.
 */
#include "fault_sim_program.h"

namespace vurn::fault {

const char* faultSimProgram() { return VURN_FAULT_SIM_PATH; }

}  // namespace vurn::fault
