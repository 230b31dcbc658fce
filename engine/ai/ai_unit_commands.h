// What the unit's movement commands (aiUNIT::MoveToPoint ... UseTurret,
// ai_unit_commands_move.cpp) share with their callers: the smart-object
// name a script gives ("OBJECT", "OBJECT:ENTRY", "OBJECT:GROUP:ENTRY"), the
// entry it names, and the major smart-object request (kind MAJOR_SMART)
// that UseSmartObject places: the walk to an entry followed by its use.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_behav_params.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class aiUNIT;
class propTURRET_AIM;

// The parts of a smart-object name: the text after the last ':' is the
// entry, the text between the last two the group; an empty part matches
// any entry.
struct aiSMART_NAME {
    dsSTRING object;
    dsSTRING group;
    dsSTRING entry;
    // An entry or a group was named.
    bool NamesEntry() const { return !entry.IsEmpty() || !group.IsEmpty(); }
};
aiSMART_NAME aiSplitSmartName(const char* text);

// The index of the first entry whose name and group match the name's
// (an empty part matches any); -1 for none.
int32_t aiFindSmartEntry(const dsVECTOR<smtENTRY>& entries, const aiSMART_NAME& name);

// The invitation bits of a major smart-object request.
enum : uint32_t {
    aiINVITE_AI = 0x1,
    aiINVITE_PLAYER = 0x2,
};
// "AI" and "AI&PLAYER" invite AI units, "PLAYER" and "AI&PLAYER" players;
// any other text nobody.
uint32_t aiInviteBits(const char* invite);

class bhvMAJOR_SMART_PARAMS : public bhvSMART_PARAMS {
public:
    bhvMAJOR_SMART_PARAMS() { kind = bhvMAJOR_SMART; }
    dsSTRING smtName;            // the object by name when smt is empty
    bool hasEntry = false;       // the entry was named; else the behaviour chooses
    uint32_t invite = 0;         // aiINVITE_...
    dsSTRID typeSpeed;           // the move type of the walk there ("AUTO" when unset)
    float waitTime = 0.0f;       // kept with the behaviour
    bool waitWhileBusy = true;   // wait for a busy object instead of failing
};

// The turret aiming property of the smart object's entity; null for none.
propTURRET_AIM* aiTurretOf(const smtOBJ& smt);

// Of the entries the unit's body accepts, the nearest to the unit with a
// squared distance below bestSq (the first on ties); -1 for none.
int32_t aiNearestSmartEntry(aiUNIT& unit, const smtOBJ& smt, dsVECTOR<smtENTRY>& entries, float bestSq);
