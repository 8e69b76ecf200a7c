// Kept apart: the kernel's termios2 declarations clash with those of <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace {

// The speed code of a standard rate, else BOTHER (the rate given in the speed fields).
unsigned StandardCode(long baud)
{
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return BOTHER;
    }
}

} // namespace

bool SetTerminalRate(int fd, long baud)
{
    struct termios2 tio;
    if (baud <= 0 || ::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    unsigned code = StandardCode(baud);
    tio.c_cflag &= ~(CBAUD | CBAUD << IBSHIFT);
    tio.c_cflag |= code | code << IBSHIFT;
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}
