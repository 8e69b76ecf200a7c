#include "platform/process_start.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool PrepareProcess()
{
    for (int wanted = 0; wanted <= 2; ++wanted) {
        if (::fcntl(wanted, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is taken: the one closed, since those below it are open by now.
        const int fd = ::open("/dev/null", O_RDWR);
        if (fd < 0)
            return false;
        if (fd != wanted) {
            const bool moved = ::dup2(fd, wanted) == wanted;
            ::close(fd);
            if (!moved)
                return false;
        }
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    return true;
}

} // namespace platform
