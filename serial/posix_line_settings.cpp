/*
 * Edits a termios record in memory only; nothing here reaches a device until the caller hands the
 * record to the driver. makeRaw sets the transfer mode and leaves speed, parity, stop bits and
 * character size alone, while applyLineSetting changes just one of those four per call.
 */
#include "posix_line_settings.h"

namespace vurn::serialio {
namespace {

// Callers must test `known`, not the result: B0 is itself a valid speed_t, which asks for a
// hang-up. Rates under #ifdef exist only where the system's headers define them.
speed_t speedOf(std::uint32_t baud, bool& known) {
    known = true;
    switch (baud) {
        case 110: return B110;
        case 300: return B300;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
#ifdef B230400
        case 230400: return B230400;
#endif
#ifdef B460800
        case 460800: return B460800;
#endif
#ifdef B500000
        case 500000: return B500000;
#endif
#ifdef B921600
        case 921600: return B921600;
#endif
        default: known = false; return B0;
    }
}

}  // namespace

void makeRaw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
#ifdef CRTSCTS
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    // CLOCAL ignores the carrier line; without CREAD no input would be received.
    t.c_cflag |= CLOCAL | CREAD;
    // With ICANON off, two zeros make a read return at once with whatever is queued, possibly
    // nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

bool applyLineSetting(termios& t, LineField field, std::uint32_t value) {
    // Working on a copy keeps `t` whole even if the input speed is set and the output speed then
    // fails.
    termios changed = t;
    switch (field) {
        case LineField::BaudRate: {
            bool known = false;
            const speed_t speed = speedOf(value, known);
            if (!known || ::cfsetispeed(&changed, speed) != 0 || ::cfsetospeed(&changed, speed) != 0) return false;
            break;
        }
        case LineField::Parity:
            // Old bits go first: from odd (1) to even (2), a leftover PARODD would keep the parity
            // odd.
            changed.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
#ifdef CMSPAR
            changed.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
            switch (value) {
                case 0: break;
                case 1: changed.c_cflag |= PARENB | PARODD; break;
                case 2: changed.c_cflag |= PARENB; break;
#ifdef CMSPAR
                case 3: changed.c_cflag |= PARENB | PARODD | CMSPAR; break;
                case 4: changed.c_cflag |= PARENB | CMSPAR; break;
#endif
                default: return false;
            }
            break;
        case LineField::StopBits:
            // Two stop bits with five data bits go out as 1.5 from a UART,
            // the nearest POSIX has to 1.5.
            if (value > 2) return false;
            if (value == 0)
                changed.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
            else
                changed.c_cflag |= CSTOPB;
            break;
        case LineField::ByteSize: {
            tcflag_t size = 0;
            switch (value) {
                case 5: size = CS5; break;
                case 6: size = CS6; break;
                case 7: size = CS7; break;
                case 8: size = CS8; break;
                default: return false;  // no four-bit characters here
            }
            // CSIZE spans several bits, so OR-ing CS7 over an old CS8 could leave eight.
            changed.c_cflag = (changed.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | size;
            break;
        }
    }
    t = changed;
    return true;
}

}  // namespace vurn::serialio
