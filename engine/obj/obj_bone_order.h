// The search for an order of a template's bones in which the bones each
// skinned part uses sit close together.
//
// A part is drawn with a bone palette of at most two compact ranges of bone
// positions. objBONE_ORDER::Optimise starts from an order by mean use (every
// bone placed by the mean of the bone ids of the parts that use it) and then
// moves blocks of bones out of the parts' palette spans while that lowers
// the cost: over all parts, the palette size minus the number of bones, plus
// 100,000 for every palette that 8-bit offsets cannot address.
//
// Every trial recomputes the whole cost: the order and the parts are the
// bones of one template.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

// Two ranges of positions; the second is absent when its start is -1.
struct objBONE_PALETTE {
    int32_t firstStart = -1;
    int32_t firstLength = 0;
    int32_t secondStart = -1;
    int32_t secondLength = 0;

    int32_t Size() const { return firstLength + secondLength; }
};

// The palette of a set of positions: the single range from the smallest to
// the largest, or the split between two neighbours that gives the smallest
// total length (the earlier candidate on ties). Sorts `positions` and
// removes its duplicates. No positions give an empty palette.
objBONE_PALETTE objBonePalette(dsVECTOR<int32_t>& positions);

// A part of a skinned object as the search sees it.
struct objBONE_PART {
    uint8_t skip = 0;          // nonzero: the part costs nothing
    dsVECTOR<int32_t> bones;   // bone ids, kept sorted and distinct
    objBONE_PALETTE palette;   // positions in the order, stored by Cost
};

class objBONE_ORDER {
public:
    using ORDER = dsVECTOR<int32_t>;   // bone ids; a bone's position is its index
    using PARTS = dsVECTOR<objBONE_PART>;

    // Sorts every part's bones, orders the bones by mean use and improves the
    // order by block moves. The parts keep the palettes of the final order.
    static void Optimise(ORDER& order, PARTS& parts);

    // The cost of the order; `storePalettes` writes each part's palette.
    // `valid` turns false when some palette cannot be addressed.
    static int32_t Cost(const ORDER& order, PARTS& parts, bool storePalettes, bool& valid);

    // Tries every gap of the span of part `part` that begins at `start` (its
    // stored palette's first range; any other start answers -1), moved in
    // front of the leading bones or behind the rest of the span. Answers the
    // lowest cost seen (INT32_MAX when no gap was found); with `apply` the
    // move that gave it is made.
    static int32_t TryPartMoves(int32_t part, ORDER& order, int32_t start, PARTS& parts, bool apply);

    // The span [start, next + tail) holds the part's bones [start, start +
    // run), a gap [start + run, next) and the rest [next, next + tail).
    // Direction 1 moves the gap in front of [start, start + run), direction
    // 0 behind the rest. Answers the cost after the move; without `apply`
    // the move is undone and no palette is stored.
    static int32_t TryBlockMove(ORDER& order, int32_t direction, int32_t start, int32_t run, int32_t next, int32_t tail,
                                PARTS& parts, bool apply);

    // The order by mean use: each bone by the mean bone id of the parts that
    // use it (weighted by their sizes), then by bone id. Parts' bones must
    // be sorted and distinct.
    static void SortByMeanUse(ORDER& order, const PARTS& parts);
};
