/*
 * Holds the process-wide adapter table and owns the drivers in it. Enumeration empties the table,
 * lets the installed enumerator fill it and clamps the reported count, which later bounds the
 * release loop.
 */
#include "engine/video/vid_adapters.h"

#include "engine/video/vid_driver.h"

namespace {
vidADAPTER_ENUMERATOR gEnumerator = nullptr;
vidDRIVER* gAdapters[vidMAX_ADAPTERS] = {};
int32_t gAdapterCount = 0;
}   // namespace

void vidSetAdapterEnumerator(vidADAPTER_ENUMERATOR enumerator) { gEnumerator = enumerator; }
vidADAPTER_ENUMERATOR vidGetAdapterEnumerator() { return gEnumerator; }

bool vidEnumerateAdapters()
{
    vidReleaseAdapters();
    if (!gEnumerator)
        return false;
    int32_t made = gEnumerator(gAdapters, vidMAX_ADAPTERS);
    if (made < 0)
        made = 0;
    if (made > vidMAX_ADAPTERS)
        made = vidMAX_ADAPTERS;
    gAdapterCount = made;
    return gAdapterCount > 0 && gAdapters[0] != nullptr;
}

vidDRIVER* const* vidGetAdapters(int32_t& count)
{
    count = gAdapterCount;
    return gAdapters;
}

vidDRIVER* vidGetFirstAdapter() { return gAdapterCount > 0 ? gAdapters[0] : nullptr; }

void vidReleaseAdapters()
{
    for (int32_t i = 0; i < gAdapterCount; ++i) {
        vidDRIVER* adapter = gAdapters[i];
        gAdapters[i] = nullptr;
        if (!adapter)
            continue;
        // The current driver must leave the singleton before its delete, or vidGetDriver would
        // answer a dangling pointer.
        if (vidGetDriver() == adapter) {
            adapter->StopDriver();
            vidSetDriver(nullptr);
        }
        delete adapter;
    }
    gAdapterCount = 0;
}

void vidShutdownVideo()
{
    // Also covers a running driver that is not in the table; with the singleton cleared, the
    // release below does not stop it again.
    if (vidDRIVER* driver = vidGetDriver()) {
        driver->StopDriver();
        vidSetDriver(nullptr);
    }
    vidReleaseAdapters();
}
