/*
 * Hands out the front end's path, fixed at build time by a macro.
 */
#include "bench_programs.h"

namespace bench {

const char* cliProgram() { return VURN_CLI_PATH; }

}  // namespace bench
