// Linux's own test helpers: the device on which every write fails
// (Sink::full, /dev/full) and private mounts (PrivateMount). A build for
// plain POSIX (ORDEL_PORTABLE_POSIX) leaves them out, as it leaves out the
// program's Linux-only calls, so that it builds and runs the tests as macOS
// and the BSDs do; the tests that need them skip there, and say why.
#pragma once

#if defined(__linux__) && !defined(ORDEL_PORTABLE_POSIX)
#define ORDEL_LINUX_HELPERS 1
#endif
