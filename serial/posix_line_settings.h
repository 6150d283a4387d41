#pragma once
// How the component's line settings map onto a POSIX termios record.
#include "serial_link.h"

#include <termios.h>

namespace vurn::serialio {

// No echo, no line editing, no CR/LF translation, no flow control, reads that
// never block in the driver.
void makeRaw(termios& t);

// Replaces the one field `field` stands for; false, leaving `t` as it was,
// for a value POSIX cannot express.
bool applyLineSetting(termios& t, LineField field, std::uint32_t value);

}  // namespace vurn::serialio
