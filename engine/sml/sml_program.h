// Compiled rule programs and their interpreter.
//
// A class description's rules compile (sml_compile.h) into one smlPROGRAM:
// a flat array of 32-bit words run from start to end once per frame for
// each actor of the class, with the actor as context. The entries record
// which words came from which rule key, so that a derived description can
// inherit or splice its parent's rules.
//
// Instructions, opcode word first:
//   0  condition  handler index, n, n argument words; sets the truth value
//   1  action     handler index, n, n argument words
//   2  not        negates the truth value
//   3  jump       operand: target minus the operand's own position
//   4  jump when the truth value is true, else continue after the operand
//   5  jump when the truth value is false, else continue after the operand
//   any other word: skipped
// The handler index is the position in the registry's condition or action
// array (sml_registry.h). While an entry compiles, its jumps carry
// smlOP_MARK and a label number instead of the offset; the compiler resolves
// them before the entry is done.
//
// Programs are reference counted, main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

enum : int32_t {
    smlOP_CONDITION = 0,
    smlOP_ACTION = 1,
    smlOP_NOT = 2,
    smlOP_JUMP = 3,
    smlOP_JUMP_TRUE = 4,
    smlOP_JUMP_FALSE = 5,
};

// The top bit of a jump that still holds a label number.
constexpr uint32_t smlOP_MARK = 0x80000000u;

// The words of one rule key within the program's code.
struct smlENTRY {
    dsSTRID key;
    int start;
    int length;
};

class smlPROGRAM {
public:
    // A new empty program holding one reference, the creator's.
    smlPROGRAM() = default;
    smlPROGRAM(const smlPROGRAM&) = delete;
    smlPROGRAM& operator=(const smlPROGRAM&) = delete;

    void AddRef() { ++refCount; }
    // Drops one reference; the program is deleted with the last.
    void Release();
    int RefCount() const { return refCount; }

    // The entry of `key`; null when there is none.
    const smlENTRY* FindEntry(dsSTRID key) const;

    dsVECTOR<smlENTRY> entries;
    dsVECTOR<int32_t> code;

private:
    ~smlPROGRAM() = default;

    int refCount = 1;
};

// Runs the whole program once on `context`, the truth value starting false.
// A malformed word (a call that overruns the code, an index with no handler,
// a jump that does not lead forward inside the code) ends the run or skips
// that call, so no code can read outside the program or loop. Handlers may
// write caches into their own argument words.
void smlRunProgram(void* context, smlPROGRAM* program);
