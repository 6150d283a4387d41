#include "port_words.h"

namespace vurn {

const PortWords& helpPortWords() {
    // Device Manager lists the ports as "USB Serial Port (COM3)".
    static const PortWords words{"COMn", "COM port the module is wired to: --port COM3, or --port 3", "COM3"};
    return words;
}

}  // namespace vurn
