// The game executable. Until the application shell lands it brings up the
// platform layer, prints the version line and ends.
#include <cstdio>

#include "ds/ds_string.h"
#include "os/os_thread.h"

int main()
{
    osSetThreadIndex(0);
    dsTSTRING<char> version = dsStrFormat("%d.%d.%d", TVX_VERSION_MAJOR, TVX_VERSION_MINOR, TVX_VERSION_BUILD);
    std::printf("%s\n", version.CStr());
    return 0;
}
