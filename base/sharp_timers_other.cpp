// Systems without a timer slack: their timers are as sharp as they get.
#include "sharp_timers.h"

namespace vurn {

void sharpenThisThreadsTimers() {}

}  // namespace vurn
