// Kept apart: the kernel's termios2 declarations clash with those of <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetTerminalRate(int fd, long baud)
{
    struct termios2 tio;
    if (baud <= 0 || ::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    tio.c_cflag &= ~(CBAUD << IBSHIFT);
    tio.c_cflag |= BOTHER << IBSHIFT;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}
