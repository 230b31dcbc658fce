// vidMTL_PASS_REF: one render pass of a material variant while it is built,
// with the pass's material data block it owns; vidMTL_PASS_LIST: a list of
// them, one variant's passes.
//
// A reference holds a pass index (0-34; -1 when empty) and a block that
// only that pass creates, copies and frees (vidPASS::CreateParams,
// CopyParams, DestroyParams). Copying a reference makes a new block
// of the same pass and copies the source block into it; destroying or
// emptying one frees its block through its pass and sets the pass to -1.
// A block whose pass slot is empty (no pass registered there) cannot be
// freed and is dropped with the reference.
//
// Built on the loading thread; not locked.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class psSECTION;

struct vidMTL_PASS_REF {
    int32_t pass = -1;
    void* data = nullptr;

    vidMTL_PASS_REF() = default;
    // Takes over `block`, a material data block of pass `passIndex`.
    vidMTL_PASS_REF(int32_t passIndex, void* block) noexcept : pass(passIndex), data(block) {}
    vidMTL_PASS_REF(const vidMTL_PASS_REF& other);
    vidMTL_PASS_REF(vidMTL_PASS_REF&& other) noexcept : pass(other.pass), data(other.data)
    {
        other.pass = -1;
        other.data = nullptr;
    }
    vidMTL_PASS_REF& operator=(const vidMTL_PASS_REF& other);
    vidMTL_PASS_REF& operator=(vidMTL_PASS_REF&& other) noexcept;
    ~vidMTL_PASS_REF() { Reset(); }

    // Frees the block through its pass and sets the pass to -1.
    void Reset() noexcept;
    bool IsEmpty() const { return pass < 0; }
};

// A pass list: a growable array of references (the vector grows to twice
// its capacity or to the needed count). Clearing it frees every block.
// Push copies a reference, block and all; a new block is handed to the list
// with vidAppendPassRef.
using vidMTL_PASS_LIST = dsVECTOR<vidMTL_PASS_REF>;
// Initial capacity of a pass list being built.
inline constexpr int32_t vidMTL_PASS_LIST_CAPACITY = 32;

// Appends a reference that takes over `block`, a block of pass `pass`, and
// returns it (the block is not copied).
vidMTL_PASS_REF& vidAppendPassRef(vidMTL_PASS_LIST& list, int32_t pass, void* block);

// Appends to `list` a reference for each entry of a layer's "shaders"
// section whose pass exists and makes a record, the record read from the
// entry with the overrides (property text, read by objPROP_TEXT; none when
// empty) and the base name (vidPASS::ReadParams).
void vidReadShaderEntries(const psSECTION& shaders, const dsSTRING& overrides, const char* baseName,
                          vidMTL_PASS_LIST& list);
