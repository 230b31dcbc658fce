// The reader of a level's "SceneAnimbin" block: the animations its state
// machines and the animation preloading marks name.
//
// Layout, little-endian: a 4-byte entry count, then per entry its name (a
// 4-byte length, then the characters, no terminator). An entry whose name
// begins with "fsm_" (letter case ignored) is followed by its data: the
// route tables of that state machine, in the route cache's block layout
// (engine/fsm/fsm_trans_cache.h); any other entry carries only its name.
// The block keeps no length per entry, so only the cache's reader can step
// past an "fsm_" entry's data: when it refuses the data, nothing after it
// can be told apart, and the reading skips to the block's end.
#pragma once

#include <cstdint>

class fioFILE;

// Reads one "fsm_" entry's data from the stream at its position; false
// when it cannot.
using wsANIMBIN_FSM_READER = bool (*)(const char* name, fioFILE& stream, void* context);

// Reads the block from the stream's position. Without readFsm the reading
// stops (true) at the first "fsm_" entry: what follows cannot be told from
// its data. When readFsm refuses an entry's data the stream goes to its end
// and the reading stops there (true): no entry is read from inside the
// refused data. False when the count names more entries than the bytes
// left can hold (each at least its 4-byte length), or a name is cut short
// or its length exceeds the bytes left. `entriesRead` (when given)
// receives the entries read before the end or the stop, an "fsm_" entry
// counting once readFsm read it.
bool wsReadSceneAnimbin(fioFILE& stream, wsANIMBIN_FSM_READER readFsm, void* context, int32_t* entriesRead = nullptr);
