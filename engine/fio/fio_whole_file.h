// A whole file's text as a data-system string, over the OS layer's
// whole-file read (os/os_file.h).
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"

// The file's text up to its first zero byte; empty when it cannot be read.
inline dsSTRING fioReadWholeFile(const char16_t* name)
{
    int32_t size = 0;
    char* bytes = osReadWholeFileBytes(name, &size);
    dsSTRING text(bytes);
    dsFree(bytes);
    return text;
}
