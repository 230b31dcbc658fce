#include "os/os_fatal.h"

#include <cstring>
#include <unistd.h>

void osFatal(const char* reason)
{
    // Write with raw system calls: the heap may be the thing that failed.
    static const char prefix[] = "torvexion: fatal: ";
    ssize_t ignored = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    if (reason)
        ignored = write(STDERR_FILENO, reason, strlen(reason));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(255);
}
