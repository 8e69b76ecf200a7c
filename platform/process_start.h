// What every program of the kit does first, before it opens anything.
#pragma once

namespace platform {

// Descriptors 0, 1 and 2 are made open, on /dev/null where one was closed when the program started,
// so that no file the program opens later takes their place and receives what is written to the
// standard output or error. A write beyond the file-size limit (ulimit -f) fails with EFBIG, which
// the writers say, instead of ending the process with SIGXFSZ. False when a closed descriptor could
// not be opened: the program then ends at once, before it opens anything else.
bool PrepareProcess();

} // namespace platform
