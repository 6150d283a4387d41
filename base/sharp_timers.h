#pragma once
// Timed waits that end when asked: Linux lets a sleeping thread's timer fire
// up to its slack (50 us by default) late, which a wait aimed at a byte's due
// time on the line cannot afford. Only the calling thread is changed.
namespace vurn {

void sharpenThisThreadsTimers();

}  // namespace vurn
