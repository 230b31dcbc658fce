// Small routines the body states and their descriptions share while they
// load their parameters, pick animations and synchronise movement.
//
// - ReadNamedStateRecords fills a list of named records from a section
//   whose keys name them; a new key may name an earlier key as its
//   "parent" and starts as a copy of that record (a later or unknown
//   parent gives nothing); a key met again is reset to defaults and loaded
//   again, keeping its first place.
// - WriteUnitDirection, ReadUnitDirection: a direction as two 16-bit
//   angles (polar over [0, pi], azimuth over [-pi, pi]); what is read is
//   of unit length, and a direction too short (or not finite) is sent as
//   (0, 0, 1).
// - PickFromList, PickIdFromList: the next choice of a non-repeating
//   choice (m3dRAND_CYCLE) clamped to the list; ShuffleList: a random
//   permutation drawn from the process-wide generator.
// - FindRange: the first entry whose [lo, hi] holds x (1e-6 of slack);
//   FindPrefixEntry: the first name the text begins with.
// - GetDefaultHoldTarget: the cover movement object the holding states
//   hold when they have no target of their own (the base, which answers
//   as no cover does). One object, made on first use and released with
//   the lazily made singletons (at a level's unload and at shut-down);
//   the holders' copies keep theirs alive.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/anim/anm_body_key.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/ps/ps_section.h"

namespace ds {
class BIT_STREAM;
}
class hoINTERACTION;

// One named record of a list read by ReadNamedStateRecords. BODY is
// default-constructible, copyable and has Load(const psSECTION&), which
// leaves what the section does not hold.
template <class BODY>
struct bfsmNAMED_STATE_RECORD {
    dsSTRID name;
    BODY body;
};

// Fills or updates `list` from `value` when it is a section (see the top);
// a key with the null name is skipped.
template <class BODY>
void ReadNamedStateRecords(const dsDATA& value, dsVECTOR<bfsmNAMED_STATE_RECORD<BODY>>& list)
{
    psSECTION section;
    if (!psDataToSection(value, section))
        return;
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID name = section.GetKeyName(i);
        if (name.IsEmpty())
            continue;
        psSECTION own;
        psDataToSection(section.GetValueAt(i), own);
        int32_t at = -1;
        for (int32_t r = 0; r < list.Count() && at < 0; ++r)
            if (list[r].name == name)
                at = r;
        if (at >= 0) {
            list[at].body = BODY();
        } else {
            bfsmNAMED_STATE_RECORD<BODY> added;
            const dsSTRING parent = own.IsNull() ? dsSTRING() : own.GetStringDef("parent", dsSTRING());
            if (!parent.IsEmpty()) {
                const dsSTRID parentName(parent.CStr());
                for (const bfsmNAMED_STATE_RECORD<BODY>& record : list)
                    if (record.name == parentName) {
                        added.body = record.body;
                        break;
                    }
            }
            added.name = name;
            at = list.Push(std::move(added));
        }
        list[at].body.Load(own);
    }
}

void WriteUnitDirection(ds::BIT_STREAM& stream, const m3dV& vector);
// (0, 0, 1) when the stream holds too few bits (the stream reports it).
m3dV ReadUnitDirection(ds::BIT_STREAM& stream);

// The entry of the next choice, clamped to the last entry, its index in
// `outIndex` when given; {-1, -1} and no step for an empty list.
objBODY_KEY PickFromList(m3dRAND_CYCLE& choice, const dsVECTOR<objBODY_KEY>& list, int32_t* outIndex = nullptr);
// The same over ids; the null id for an empty list.
dsSTRID PickIdFromList(m3dRAND_CYCLE& choice, const dsVECTOR<dsSTRID>& list);
void ShuffleList(dsVECTOR<objBODY_KEY>& list);

// A range entry of a caller's table: three words of the caller's, then
// the range.
struct bfsmRANGE_ENTRY {
    int32_t words[3] = {};
    float lo = 0.0f;
    float hi = 0.0f;
};
// The index of the first entry with lo - 1e-6 < x < hi + 1e-6; -1 for none.
int32_t FindRange(const dsVECTOR<bfsmRANGE_ENTRY>& table, float x);
// The index of the first name `text` begins with (case-sensitive); -1 for
// none, a null text or an empty list. A null name never matches.
int32_t FindPrefixEntry(const dsVECTOR<dsSTRID>& names, const char* text);

std::shared_ptr<hoINTERACTION> GetDefaultHoldTarget();
