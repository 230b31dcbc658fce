// The adapter table: one video driver per usable display adapter.
//
// The adapter detection fills the table through the enumerator the device
// layer installs (vidSetAdapterEnumerator); vidEnumerateAdapters runs it and
// keeps what it made. The first adapter's driver is the one the video
// start-up runs. vidShutdownVideo stops the running driver, clears the
// singleton and deletes every adapter driver; the table then is empty.
//
// Main thread only (start-up and shut-down).
#pragma once

#include <cstdint>

class vidDRIVER;

inline constexpr int32_t vidMAX_ADAPTERS = 10;

// Fills `table` with at most `capacity` new adapter drivers (the table owns
// them afterwards) and answers how many it made.
using vidADAPTER_ENUMERATOR = int32_t (*)(vidDRIVER** table, int32_t capacity);
void vidSetAdapterEnumerator(vidADAPTER_ENUMERATOR enumerator);
vidADAPTER_ENUMERATOR vidGetAdapterEnumerator();

// Releases the table and fills it again; true when at least one adapter is
// usable. False without an enumerator.
bool vidEnumerateAdapters();
// The table and its count.
vidDRIVER* const* vidGetAdapters(int32_t& count);
// The first adapter's driver; null when the table is empty.
vidDRIVER* vidGetFirstAdapter();
// Deletes every adapter driver (the running one is stopped first when it is
// among them); the count becomes 0.
void vidReleaseAdapters();
// Stops the running driver, clears the singleton and releases the adapters.
void vidShutdownVideo();
