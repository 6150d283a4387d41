/*
 * Each call blocks on a HandOver of its own.
 */
#include "gui_thread.h"

#include "hand_over.h"

namespace vurn {

void runOnGuiThread(GuiThread& gui, const std::function<void()>& action) {
    HandOver(gui).run(action);
}

}  // namespace vurn
