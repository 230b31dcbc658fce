/*
 * Answers named tuning factors for the difficulty level in force. DeclareFields reads the two
 * tables through ReadTable, which keeps them sorted and gives the entries one shared level count.
 * The actor itself holds just the level: GetValue picks a table by the co-op variable, finds the
 * name in it and indexes the entry by the level. The script functions check their owner and
 * arguments, then call the same actor methods. wsCreateDifficultySystem has to run before
 * wsGetDifficultySystem answers anything but null.
 */
#include "engine/world/ws_difficulty.h"

#include <algorithm>
#include <functional>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr int32_t kDifficultyPriority = 70;
constexpr float kNeutral = 1.0f;

wsDIFFICULTY_SYS* gDifficultySystem = nullptr;

bool NameBefore(const wsDIFFICULTY_DESC::ENTRY& entry, dsSTRID name)
{
    // Orders by the address of the interned text, not alphabetically; std::less gives a total
    // order even for unrelated pointers. ReadTable and Find must share this order, or the halving
    // search would miss entries.
    return std::less<const char*>()(entry.name.GetStr(), name.GetStr());
}

bool IsCoop() { return dsIsVarTrue("IsCoop"); }

// --- the script functions ----------------------------------------------------------------

wsDIFFICULTY_SYS* SystemOf(void* owner) { return dynamic_cast<wsDIFFICULTY_SYS*>(static_cast<iaIACTOR*>(owner)); }

// True when count covers needed; else the count error is reported.
bool HasArguments(int count, int needed)
{
    if (count >= needed)
        return true;
    ds_data_call::ReportMissingArguments(needed);
    return false;
}

void NativeSetLevel(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    wsDIFFICULTY_SYS* system = SystemOf(owner);
    // The owner is tested before the arguments, so a call on another kind of actor ends without a
    // count error.
    if (system && HasArguments(count, 2))
        system->SetDifficultyLevel(iaArgInt(count, arguments, 0), iaArgInt(count, arguments, 1));
}

void NativeGetLevel(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    wsDIFFICULTY_SYS* system = SystemOf(owner);
    if (system && result && HasArguments(count, 1))
        result->AssignInt(system->GetDifficultyLevel(iaArgInt(count, arguments, 0)));
}

void NativeGetValue(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    wsDIFFICULTY_SYS* system = SystemOf(owner);
    if (system && result && HasArguments(count, 2))
        result->AssignFloat(system->GetValue(iaArgString(count, arguments, 0).CStr(), iaArgInt(count, arguments, 1)));
}

}   // namespace

// --- the description -----------------------------------------------------------------

const wsDIFFICULTY_DESC::ENTRY* wsDIFFICULTY_DESC::Find(const TABLE& table, dsSTRID name)
{
    const auto at = std::lower_bound(table.begin(), table.end(), name, &NameBefore);
    // The search stops at the first entry not before the name, which may be the end or a different
    // name, so both are ruled out.
    return at != table.end() && at->name == name ? &*at : nullptr;
}

void wsDIFFICULTY_DESC::ReadTable(const psSECTION& section, TABLE& table)
{
    for (int i = 0, n = section.Count(); i < n; ++i) {
        const dsSTRID name = section.GetKeyName(i);
        psSECTION entry;
        if (!name.IsValid() || !section.ReadSection(name.GetStr(), entry) || entry.IsNull())
            continue;
        const psARRAY array = entry.GetArray("values");
        // The first array read fixes the count for the later ones. With a first array of 4 values,
        // a later [0.5 0.8] becomes 0.5, 0.8, 0, 0, and one of 6 values loses its last two.
        if (m_levelCount < 0)
            m_levelCount = array.Count();
        // One value per level whatever the array's length: 0 where it has
        // no element or one that is no number, its extra elements dropped.
        std::vector<float> values(size_t(m_levelCount), 0.0f);
        for (int k = 0, n = std::min(array.Count(), m_levelCount); k < n; ++k)
            values[size_t(k)] = array.GetFloat(k, 0.0f);
        const auto at = std::lower_bound(table.begin(), table.end(), name, &NameBefore);
        // A known name gets its values replaced in place; a new one goes in at the position found,
        // which keeps the table sorted for the next search.
        if (at != table.end() && at->name == name)
            at->values = std::move(values);
        else
            table.insert(at, ENTRY{name, std::move(values)});
    }
}

void wsDIFFICULTY_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    if (section.IsNull())
        return;
    // Inherited tables fix the level count before any array of this class.
    if (!m_diffMap.empty())
        m_levelCount = int32_t(m_diffMap.front().values.size());
    // Read before the co-op table, so when no count is known yet it is an array of this table that
    // sets it for both.
    ReadTable(section.GetSectionDef("diffMap"), m_diffMap);
    ReadTable(section.GetSectionDef("coopDiffMap"), m_coopDiffMap);
    if (!BeginOwnBinding(m_bound))
        return;
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return;
    int index = -1;
    cls.AddCbFunc("SetDifficultyLevel(idx : int, playerID : int = 0)", &NativeSetLevel, context, &index);
    cls.AddCbFunc("GetDifficultyLevel(playerID : int = 0) : int", &NativeGetLevel, context, &index);
    cls.AddCbFunc("GetValue(name: string, playerID : int = 0) : float", &NativeGetValue, context, &index);
}

// --- the actor -----------------------------------------------------------------------

const wsDIFFICULTY_DESC* wsDIFFICULTY_SYS::GetDifficultyDesc() const
{
    return dynamic_cast<const wsDIFFICULTY_DESC*>(GetClassDesc());
}

void wsDIFFICULTY_SYS::SetDifficultyLevel(int32_t idx, int32_t)
{
    const wsDIFFICULTY_DESC* desc = GetDifficultyDesc();
    // Levels count from 0, so 4 levels accept 0 to 3. While the count is still -1 no index passes
    // and the level stays as it was.
    if (desc && idx >= 0 && idx < desc->GetLevelCount())
        m_levels[0] = idx;
}

int32_t wsDIFFICULTY_SYS::GetDifficultyLevel(int32_t) const { return m_levels[0]; }

float wsDIFFICULTY_SYS::GetValue(const char* name, int32_t) const
{
    const wsDIFFICULTY_DESC* desc = GetDifficultyDesc();
    const int32_t level = m_levels.empty() ? -1 : m_levels[0];
    // The level starts at 1, so a description with a single level answers the neutral factor until
    // level 0 is set.
    if (!desc || level < 0 || level >= desc->GetLevelCount())
        return kNeutral;
    // A text never interned names no entry.
    const dsSTRID id(name, true);
    if (!id.IsValid())
        return kNeutral;
    // The variable is read at each call, so a switch to or from co-operative play shows in the
    // next lookup.
    const wsDIFFICULTY_DESC::ENTRY* entry =
        wsDIFFICULTY_DESC::Find(IsCoop() ? desc->GetCoopDiffMap() : desc->GetDiffMap(), id);
    if (!entry)
        return kNeutral;
    // The values were sized to the level count, so the range check above covers this index. With
    // values [0.5 1 2], level 2 gives 2.
    return entry->values[size_t(level)];
}

// --- the registration ----------------------------------------------------------------

bool wsCreateDifficultySystem()
{
    // The actor registry comes with the actor classes; until a run has made
    // it there is nothing to register in, which is no failure of this step.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    // Registration and start are tested separately, so after a release a new call starts an actor
    // again without registering the class twice.
    if (!brand->FindDesc(wsDIFFICULTY_CLASS)) {
        static dsCLASS_MASK mask;
        iaRegisterActorClass<wsDIFFICULTY_DESC, wsDIFFICULTY_SYS>(brand, wsDIFFICULTY_CLASS, mask);
    }
    if (gDifficultySystem)
        return true;
    gDifficultySystem =
        iaStartActorOfClass<wsDIFFICULTY_SYS>(wsDIFFICULTY_CLASS, wsDIFFICULTY_CLASS, kDifficultyPriority);
    return gDifficultySystem != nullptr;
}

void wsReleaseDifficultySystem()
{
    if (!gDifficultySystem)
        return;
    iaMANAGER::Get().RemoveObject(gDifficultySystem, nullptr);
    // Cleared so that the getter stops handing out the removed actor and a later create call
    // starts a new one.
    gDifficultySystem = nullptr;
}

wsDIFFICULTY_SYS* wsGetDifficultySystem() { return gDifficultySystem; }
