/*
 * Returns the help's port wording from a static, so the reference stays valid.
 */
#include "port_words.h"

namespace vurn {

const PortWords& helpPortWords() {
    static const PortWords words{"PATH", "serial port the module is wired to (a number n: COMn)", "/dev/ttyUSB0"};
    return words;
}

}  // namespace vurn
