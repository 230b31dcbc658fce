// Two-part animation references: "prefix|name", where the prefix names the
// file (the project or the cinematic animation file) the name is found in,
// and a text without '|' names something of the object's own file.
//
// Used by the manager kinds, the cinematic store, the variant tables and
// the body states, which list the projects their names need.
#pragma once

#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

// Splits a reference at its first '|': the prefix is the text before it,
// lower-cased, the name the text after it; without '|' the prefix is empty
// and the name the whole text. A later '|' stays in the name. Null counts
// as empty.
void gmSplitAnimReference(const char* text, dsSTRING& prefix, dsSTRING& name);

// The same split without copying the name, for lookups: Name() points into
// the text (which must outlive the split); the lower-cased prefix is kept
// in a small buffer (a long one on the heap).
class animREF_SPLIT {
public:
    explicit animREF_SPLIT(const char* text);
    animREF_SPLIT(const animREF_SPLIT&) = delete;
    animREF_SPLIT& operator=(const animREF_SPLIT&) = delete;
    bool HasPrefix() const { return m_prefix[0] != '\0'; }
    const char* Prefix() const { return m_prefix; }
    const char* Name() const { return m_name; }

private:
    static constexpr int kSmall = 64;
    char m_small[kSmall];
    dsSTRING m_long;
    const char* m_prefix = "";
    const char* m_name = "";
};

// Inserts the lower-case prefix of every name that has one into the sorted
// set (an existing prefix is kept).
void gmCollectExternalProjects(const dsVECTOR<dsSTRING>& names, dsSORTED_STRING_VECTOR& out);
