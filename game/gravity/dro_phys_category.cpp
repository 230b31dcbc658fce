/*
 * Fills a category record in layers: what the record already holds stands until the class it
 * overrides by, and then its own section, replaces it. ListSources names the class that
 * ParseParams copies from, so that it can be parsed first; ParseParams then copies, reads the keys
 * and last brings the results into range. The readers hand over a field's current value as the
 * default, which lets an absent key leave the earlier layer in place. droFindPhysCategory looks
 * the records up by name.
 */
#include "game/gravity/dro_phys_category.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// The section stores a flag as an integer, so the current value goes in as 0 or 1 and any non-zero
// answer reads as true.
bool ReadBool(const psSECTION& section, const char* key, bool current)
{
    return section.GetBoolDef(key, current ? 1 : 0) != 0;
}

// Works on a copy and puts the current value back when the read fails, so a failed read cannot
// leave a half-written vector in the record.
m3dV ReadVector(const psSECTION& section, const char* key, const m3dV& current)
{
    m3dV out = current;
    if (!section.GetVector(key, out))
        out = current;
    return out;
}

}   // namespace

void droPHYS_CATEGORY::DeclareFields(const psSECTION& section, const char*) { ParseParams(section); }

// Must read the same key as ParseParams: a class named there but not listed here might still be
// unparsed when its values are wanted, and would then be passed over.
void droPHYS_CATEGORY::ListSources(const psSECTION& section, dsVECTOR<dsSTRING>& names) const
{
    const dsSTRING overrideBy = section.GetStringDef("override_by", dsSTRING());
    if (!overrideBy.IsEmpty())
        names.Push(overrideBy);
}

// The order decides which value wins. The copy from the named class comes first, so a key written
// in this section beats it, and the range checks come last so that they also cover values that
// were copied or inherited.
void droPHYS_CATEGORY::ParseParams(const psSECTION& section)
{
    const dsSTRING overrideBy = section.GetStringDef("override_by", dsSTRING());
    // The named class is parsed first (its parents before it). One that is
    // not parsed by then closes a loop or a chain too long, which the
    // registry reported: this class does without it.
    if (!overrideBy.IsEmpty()) {
        // Four cases do without the copy: an unknown name, a class naming itself, a record without
        // a registry entry, and one not parsed yet.
        const propPHYS_CATEGORY* from = propFindPhysCategory(overrideBy.CStr());
        if (from && from != this && from->GetEntry() && from->GetEntry()->isParsed)
            CopyOverride(*from);
    }
    ReadBaseKeys(section);
    ReadGameKeys(section);
    ReadAutoSelect(section);

    manipulatorRayHardness = std::clamp(manipulatorRayHardness, 0.0f, 1.0f);
    manipulatorPriority = std::clamp(manipulatorPriority, 0.0f, 1.0f);
    // The random part of a relax time stays below the relax time itself.
    if (pumpRelaxTimeRandRange * 0.5f > pumpRelaxTimeLograv)
        pumpRelaxTimeRandRange = pumpRelaxTimeLograv * 0.4f;
    // The cut leaves a range whose half is a fifth of the relax time. With a range of 2, a
    // low-gravity time of 30 and a high-gravity time of 0.5, the first check passes (1 against 30)
    // and this one cuts the range to 0.2. A cut here only shrinks the range, so the bound checked
    // before it still holds.
    if (pumpRelaxTimeRandRange * 0.5f > pumpRelaxTimeHigrav)
        pumpRelaxTimeRandRange = pumpRelaxTimeHigrav * 0.4f;
    if (!pushSpinAxis.Normalize())
        pushSpinAxis = m3dV{0.0f, 0.0f, 0.0f};
}

// Takes fields of the base record only. The pump, manipulator, push and floating values stay as
// this record had them, even when the source is a game category too. A field added to the base
// record is not carried over until it is listed here.
void droPHYS_CATEGORY::CopyOverride(const propPHYS_CATEGORY& from)
{
    typeName = from.typeName;
    nameDisp = from.nameDisp;
    nameDmgTypeThrown = from.nameDmgTypeThrown;
    velocity = from.velocity;
    radius = from.radius;
    noCollisionThrowDist = from.noCollisionThrowDist;
    cdtLinVelMax = from.cdtLinVelMax;
    cdtAngVelMax = from.cdtAngVelMax;
    velAfterFlyCdtCoef = from.velAfterFlyCdtCoef;
    maxLinVelThrownRagdoll = from.maxLinVelThrownRagdoll;
    maxLinVelStopByTouchRagdoll = from.maxLinVelStopByTouchRagdoll;
    // Every flag bit but the layer-given mark.
    flags = static_cast<uint8_t>((flags & propPHYS_CAT_LAYER_GIVEN) | (from.flags & ~propPHYS_CAT_LAYER_GIVEN));
}

// Each key falls back to the field it fills, so a section needs to name only what differs from the
// values the record started with. A new parameter needs its line here as well as its field, or the
// class file cannot set it.
void droPHYS_CATEGORY::ReadGameKeys(const psSECTION& section)
{
    pumpMaxHeight = section.GetFloatDef("pumpMaxHeight", pumpMaxHeight);
    pumpMaxHeightRandRange = section.GetFloatDef("pumpMaxHeightRandRange", pumpMaxHeightRandRange);
    pumpTime = section.GetFloatDef("pumpTime", pumpTime);
    pumpStartDelayTime = section.GetFloatDef("pumpStartDelayTime", pumpStartDelayTime);
    pumpEndDelayTime = section.GetFloatDef("pumpEndDelayTime", pumpEndDelayTime);
    pumpMaxObjects = section.GetIntDef("pumpMaxObjects", pumpMaxObjects);
    pumpRelaxTimeLograv = section.GetFloatDef("pumpRelaxTimeLograv", pumpRelaxTimeLograv);
    pumpRelaxTimeHigrav = section.GetFloatDef("pumpRelaxTimeHigrav", pumpRelaxTimeHigrav);
    pumpRelaxTimeRandRange = section.GetFloatDef("pumpRelaxTimeRandRange", pumpRelaxTimeRandRange);
    isManipulable = ReadBool(section, "isManipulable", isManipulable);
    isPumpableLow = ReadBool(section, "isPumpableLow", isPumpableLow);
    isPumpableHi = ReadBool(section, "isPumpableHi", isPumpableHi);
    isNonManipulableInZerogArea = ReadBool(section, "isNonManipulableInZerogArea", isNonManipulableInZerogArea);
    isDropable = ReadBool(section, "isDropable", isDropable);
    isPumpInstant = ReadBool(section, "isPumpInstant", isPumpInstant);
    isPumpByDirectHit = ReadBool(section, "isPumpByDirectHit", isPumpByDirectHit);
    manipulatorMinDist = section.GetFloatDef("manipulatorMinDist", manipulatorMinDist);
    manipulatorMinDistAI = section.GetFloatDef("manipulatorMinDistAI", manipulatorMinDistAI);
    manipulatorMaxDist = section.GetFloatDef("manipulatorMaxDist", manipulatorMaxDist);
    manipulatorDefaultDist = section.GetFloatDef("manipulatorDefaultDist", manipulatorDefaultDist);
    manipulatorDefaultDistAI = section.GetFloatDef("manipulatorDefaultDistAI", manipulatorDefaultDistAI);
    manipulatorGrabMaxDist = section.GetFloatDef("manipulatorGrabMaxDist", manipulatorGrabMaxDist);
    manipulatorRayHardness = section.GetFloatDef("manipulatorRayHardness", manipulatorRayHardness);
    manipulatorFloatAngSpeedMin = section.GetFloatDef("manipulatorFloatAngSpeedMin", manipulatorFloatAngSpeedMin);
    manipulatorFloatAngSpeedMax = section.GetFloatDef("manipulatorFloatAngSpeedMax", manipulatorFloatAngSpeedMax);
    manipulatorFloatLinSpeedMin = section.GetFloatDef("manipulatorFloatLinSpeedMin", manipulatorFloatLinSpeedMin);
    manipulatorFloatLinSpeedMax = section.GetFloatDef("manipulatorFloatLinSpeedMax", manipulatorFloatLinSpeedMax);
    manipulatorObjOffset = ReadVector(section, "manipulatorObjOffset", manipulatorObjOffset);
    manipulatorPriority = section.GetFloatDef("manipulatorPriority", manipulatorPriority);
    angMotorVelMax = section.GetFloatDef("angMotorVelMax", angMotorVelMax);
    pushSpeed = section.GetFloatDef("pushSpeed", pushSpeed);
    pushAngSpeedMin = section.GetFloatDef("pushAngSpeedMin", pushAngSpeedMin);
    pushAngSpeedMax = section.GetFloatDef("pushAngSpeedMax", pushAngSpeedMax);
    pushSpinAxis = ReadVector(section, "pushSpinAxis", pushSpinAxis);
    floatMinVel = section.GetFloatDef("floatMinVel", floatMinVel);
    floatMaxVel = section.GetFloatDef("floatMaxVel", floatMaxVel);
    angleAimAssist = section.GetFloatDef("angleAimAssist", angleAimAssist);
    angleAimAssistMinizoom = section.GetFloatDef("angleAimAssistMinizoom", angleAimAssistMinizoom);
    accelHiGravFactor = section.GetFloatDef("accelHiGravFactor", accelHiGravFactor);
    linDumpZeroG = section.GetFloatDef("linDumpZeroG", linDumpZeroG);
    angDumpZeroG = section.GetFloatDef("angDumpZeroG", angDumpZeroG);
}

// Merges the list into the entries already held instead of replacing them. If the record holds a
// low-gravity entry with bounds 0 and 2000000 and the section gives that action only a
// lowGravityBound of 5, the entry becomes 5 and 2000000.
void droPHYS_CATEGORY::ReadAutoSelect(const psSECTION& section)
{
    static const dsSTRID lowAction("gvl_autoselect_lowg");
    static const dsSTRID highAction("gvl_autoselect_hig");
    const psARRAY list = section.GetArray("gravlinkAutoSelect");
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        const psSECTION element = list.GetSection(i);
        if (element.IsNull())
            continue;
        const dsSTRID action = element.GetStrIdDef("action", dsSTRID());
        // An element with another action is dropped whole, its bounds included.
        if (action != lowAction && action != highAction)
            continue;
        // Searching by action first keeps the list at one entry per action; when the same action
        // appears twice in a section, the later element overwrites the bounds it names.
        auto it = std::find_if(gravlinkAutoSelect.begin(), gravlinkAutoSelect.end(),
                               [&](const droGRAVLINK_AUTOSELECT& entry) { return entry.action == action; });
        // The insertion may move the vector's storage, so the iterator is taken again from its
        // result before the bounds are written through it.
        if (it == gravlinkAutoSelect.end())
            it = gravlinkAutoSelect.insert(gravlinkAutoSelect.end(), droGRAVLINK_AUTOSELECT{action});
        it->lowGravityBound = element.GetFloatDef("lowGravityBound", it->lowGravityBound);
        it->highGravityBound = element.GetFloatDef("highGravityBound", it->highGravityBound);
    }
}

droPHYS_CATEGORY* droFindPhysCategory(const char* name)
{
    // The cast turns a record of the plain base class into null, so callers have to test the
    // result even for a name that is registered.
    return dynamic_cast<droPHYS_CATEGORY*>(propFindPhysCategory(name));
}
