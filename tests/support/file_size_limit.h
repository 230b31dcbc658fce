// Test support: runs a write under a file-size limit, as a full disk would cut
// it (writes past the limit fail with EFBIG instead of raising SIGXFSZ).
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace tvxtest {

// Calls write() with the process's file-size limit set to `bytes`, restores
// the limit and the signal's handler, and answers what write() answered
// (false as well when the limit cannot be set).
template <typename WRITE>
bool WithFileSizeLimit(rlim_t bytes, WRITE&& write)
{
    struct rlimit old;
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return false;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = bytes;
    bool result = false;
    if (setrlimit(RLIMIT_FSIZE, &small) == 0) {
        result = write();
        setrlimit(RLIMIT_FSIZE, &old);
    }
    signal(SIGXFSZ, oldHandler);
    return result;
}

}   // namespace tvxtest
