/*
 * Cuts the calling thread's timer slack to 1 ns, as 0 would restore the default.
 */
#include "sharp_timers.h"

#include <sys/prctl.h>

namespace vurn {

void sharpenThisThreadsTimers() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

}  // namespace vurn
