// The compile of one transition description into one layer's table.
//
// Three levels: the layer's table of sequences, one table per group of the
// description (its members), and one table between groups. Every pair of
// mentioned sequences starts as "NOT_EXIST"; the rules write cells at the
// level they name; the group levels are flattened into the layer table;
// pairs still without a transition are routed through chains of direct
// ones (breadth first); chains whose intermediate would only interrupt are
// shortened. Every buffer belongs to the call, so compiles may overlap.
//
// Choices of the compile:
// - A sequence qualified by a group ("g1::a") stands for that sequence
//   wherever no other form applies: "g1::a" -> "b", "a" -> "g2::b" and
//   "g1::a" -> "g2::b" write the pair (a -> b), "g1::a" -> "g2::" a to every
//   member of g2. Both qualified in one group ("g::a" -> "g::b") is the
//   group's own form: every pair of its members.
// - Filling a pair without a transition along a found chain writes each
//   step's cell (d -> b) through the next hop and leaves the hop's own way
//   to b to the next step; no waiting hop is written over it.
// - The chain collapse gives up after as many steps as the table has states
//   (a cycle of intermediates) and leaves the cells as they were.
// - A description of more than 255 groups leaves the rest out (a sequence's
//   group is a byte, 255 none).
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class animTRANSITION_TABLE;
struct animSEQ_TABLE;
struct animTRAN_DESC;

// A name's group (-1: none) and sequence slot (-1: none or the undefined
// slot, -4: any). False when the sequence is not in the table (or has no
// slot in this layer) or the group is not one of the compile's.
struct animTRAN_NAME {
    int32_t group = -1;
    int32_t slot = -1;
};

// Compiles the description into the table (sized and defaulted by the
// caller), resolving names in the sequence table; sequenceLayer -1 takes
// sequences of any layer, else only that layer's. False when a pair of
// mentioned sequences stays without any chain of transitions (every cell
// is still written, but chains are not shortened); the first such pair is
// named in *error when given.
bool animTranCompile(animTRANSITION_TABLE& table, const animTRAN_DESC& desc, const animSEQ_TABLE* sequences,
                     int32_t sequenceLayer, dsSTRING* error);

// Shortens the chain of intermediates from a to b: while the next step's
// own way to b interrupts, (a -> b) takes that way's time, next and blend
// (keeping its mode). A walk that has not reached b after n steps (a cycle
// of intermediates) is undone: false, the cells as they were.
bool animTranCollapseChain(animTRANSITION_TABLE& table, int32_t a, int32_t b);
