// The AI manager's invitation of units to a smart object: units of a team
// are sent to the object's entries (the slots), the nearest by way first.
//
// Candidates are the AI units of the target registry's agents, other than
// the inviter, of the given team, whose record is valid and whose unit
// lives; with usePlayers and the players' team, each valid player record
// counts as one extra taker while the candidates are fewer than the slots.
// Fewer candidates and takers than slots: false, and nothing changes. Then
// the slots are filled in order until the chosen units and the extra takers
// cover them: for a slot, every candidate not chosen yet is measured by the
// way in its navigation system from where it stands to the node nearest the
// slot's entry (a candidate whose nearest node that is is taken at once; a
// unit outside a system or without a way counts 888,888), and the shortest
// wins; when even the best is above 888,880 the collection stops, and with
// the slots not covered the answer is false with nothing changed. Each
// chosen unit then
// has a SMART request for its slot set on its stack under
// "@invited_by_NAME@" (NAME the inviter's); the first refusal answers false
// (the units set before it keep their request), otherwise true.
//
// The major smart-object behaviour calls it when a unit sent with an
// invitation reaches an entry whose invitation (smtINVITATION, read from
// the object's description) names slots.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/smart/so_smart_obj.h"

class aiUNIT;

// The way length that counts as no way, and the longest a chosen unit may
// have.
inline constexpr float aiINVITE_NO_WAY = 888888.0f;
inline constexpr float aiINVITE_LONGEST = 888880.0f;

bool aiInviteToSmartObject(const aiUNIT& inviter, const dsSHARED_PTR<smtOBJ>& smt, const dsVECTOR<smtENTRY_ID>& slots,
                           dsSTRID team, bool useUnits, bool usePlayers);
