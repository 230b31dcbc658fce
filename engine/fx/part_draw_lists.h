// The particle draw lists: for each of the two views a block of
// partDRAW_GROUPS groups (the render kinds of the emitter table) of
// lists, one for each job thread, of the records that
// thread's update left with particles to show in that view. The update
// appends without locks (each thread to its own list); the drawing reads
// the lists once the update is done; the next update's preparation empties
// them. A record in a list has draw data, whose flags say in which views'
// lists it stands, so that its teardown takes it out (a list never holds a
// freed record).
//
// Threads: partAddToDrawList from the update's job threads, each with its
// own thread index; everything else while no update runs.
#pragma once

#include <cstdint>
#include <vector>

class partEMITTER;

inline constexpr int32_t partDRAW_VIEWS = 2;
inline constexpr int32_t partDRAW_GROUPS = 4;

// The lists sized for `threads` job threads (grown only; the particle
// update's preparation sizes them from the job manager's thread count).
void partSizeDrawLists(int32_t threads);
int32_t partGetDrawListThreads();

// Appends the record to list (view, group, thread) and marks its draw data;
// nothing for a record without draw data, an index out of range or a record
// already listed for the view.
void partAddToDrawList(partEMITTER* record, int32_t view, int32_t group, int32_t thread);
// The list (view, group, thread); an empty one out of range.
const std::vector<partEMITTER*>& partGetDrawList(int32_t view, int32_t group, int32_t thread);
// Whether any list of the view holds a record.
bool partHasListed(int32_t view);
// Removes every occurrence of the record from the lists of view `block`
// (each replaced by its list's last entry) and clears its mark there.
void partRemoveFromDrawLists(partEMITTER* record, int32_t block);
// Empties every list (their storage kept), the marks of the listed records
// cleared.
void partClearDrawLists();
// Empties every list and frees the storage.
void partFreeDrawLists();
