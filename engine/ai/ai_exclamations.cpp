/*
 * Arbitrates which voice lines sound, through one table of entries that requests fill and the
 * frame step drains. A request from C++ or from the script natives works on a copy of the line's
 * descriptor, goes through a chain of refusals and, if admitted, is stored as an entry that is
 * still silent. Update later starts the sound, counts its time and erases the entry after its
 * cool-downs, calling the unit's script hooks on the way. The descriptors must be read first,
 * since a request for a name without one is refused.
 */
#include "engine/ai/ai_exclamations.h"

#include <algorithm>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/ds/ds_data.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/sound/snd_class_sounds.h"
#include "engine/sound/snd_sound_list.h"
#include "engine/sound/snd_system.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Serves both as the tolerance for equal priorities and as the least length of a sound that counts
// as started; it equals the bound in aiEX_ENTRY::IsStarted, so a duration StartSound accepts also
// reads as started.
constexpr float kExclamationEpsilon = 0.000001f;

// The object as a unit that may shout: an AI unit that is not hidden.
aiUNIT* ShoutingUnit(iaIACTOR* object)
{
    if (!object || !aiIsBrain(object))
        return nullptr;
    auto* unit = dynamic_cast<aiUNIT*>(object);
    if (!unit || (unit->GetEntityFlags() & entFLAG_HIDDEN))
        return nullptr;
    return unit;
}

// Tells the unit's script of its line: the unit table's hook (aiFUNC_ON_EX_...)
// called through the script object with the line's name.
void ExclamationCallName(aiUNIT& unit, int32_t function, dsSTRID name)
{
    dsDATA argument;
    argument.AssignString(dsSTRING(name.GetStr()));
    unit.CallScriptFunc(function, &argument, 1, nullptr);
}

// Null for a missing argument, one that does not convert to an object, or a null object; the
// natives pass that null on and the request is refused.
iaIACTOR* ExclamationActorArg(int count, dsDATA* arguments, int i)
{
    sslOBJ_REF object;
    if (i >= count || !arguments[i].GetSslRef(object, dsCONV_EXPLICIT) || object.IsNull())
        return nullptr;
    return static_cast<iaIACTOR*>(object.GetNative());
}

dsSTRING TextArg(int count, dsDATA* arguments, int i)
{
    dsSTRING text;
    if (i < count)
        arguments[i].GetString(text, dsCONV_EXPLICIT);
    return text;
}

void NativePlayInstant(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    // The owner is the system itself, handed over as `this` when LoadRecord creates the script
    // object.
    auto* system = static_cast<aiEXCLAMATIONS*>(owner);
    const bool played = system && system->PlayExclamationInstant(ExclamationActorArg(count, arguments, 0),
                                                                 TextArg(count, arguments, 1).CStr());
    if (result)
        result->AssignBool(played);
}

void NativePlay(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    auto* system = static_cast<aiEXCLAMATIONS*>(owner);
    // Stays negative when the script leaves the argument out, and PlayExclamation takes only a
    // priority of 0 or more as an override, so the configured one is kept.
    float priority = -1.0f;
    if (count > 2)
        arguments[2].GetFloat(priority, dsCONV_EXPLICIT);
    const bool admitted =
        system && system->PlayExclamation(ExclamationActorArg(count, arguments, 0), TextArg(count, arguments, 1).CStr(),
                                          priority, TextArg(count, arguments, 3).CStr());
    if (result)
        result->AssignBool(admitted);
}

void NativeCurrent(void* owner, int count, dsDATA* arguments, dsDATA* result, sslOBJ_REF)
{
    auto* system = static_cast<aiEXCLAMATIONS*>(owner);
    if (result)
        result->AssignString(system ? system->GetCurrentEx(ExclamationActorArg(count, arguments, 0)) : dsSTRING());
}

}   // namespace

// The negative priority and the mode of -1 each make IsUsable fail, so callers need no separate
// "found" flag.
aiEX_DESC aiEX_DESC::NotFound()
{
    aiEX_DESC desc;
    desc.priority = -1.0f;
    desc.aiCoolDown = -1.0f;
    desc.exCoolDown = -1.0f;
    desc.mode = -1;
    return desc;
}

// The weak reference covers a unit that was destroyed, the flag one that still exists but is
// marked removed. Code that dereferences an entry's unit tests this first.
bool aiEX_ENTRY::IsUnitLost() const
{
    const aiUNIT* owner = unit.Get();
    return !owner || (owner->GetState().conditionFlags & aiFLAG_REMOVED) != 0;
}

// An entry that waits for its sound holds the unit too. With a duration of 2 s, aiCoolDown 0.3 and
// exCoolDown 0.1, the unit is free again at 2.3 s and the name already at 2.1 s.
bool aiEX_ENTRY::HoldsUnit() const { return !IsUnitLost() && (!IsStarted() || elapsed < duration + aiCoolDown); }

bool aiEX_ENTRY::HoldsName() const { return !IsUnitLost() && (!IsStarted() || elapsed < duration + exCoolDown); }

// A waiting entry has elapsed 0 and so counts as recent for a window of 0 or more. A short line
// may leave the window early: at 0.2 s long with a longer cool-down of 0.3 s it stops being recent
// at 0.5 s, even for a window of 0.8.
bool aiEX_ENTRY::IsRecent(float window) const
{
    return elapsed <= window && !IsUnitLost() &&
           (!IsStarted() || elapsed < duration + std::max(aiCoolDown, exCoolDown));
}

// The match is exact and case-sensitive. ReadParams passes SKIP as `other` to get a default,
// PlayExclamation passes -1 to learn that no override was given.
int32_t aiExModeOf(const char* text, int32_t other)
{
    if (!text)
        return other;
    if (std::strcmp(text, "SKIP") == 0)
        return aiEX_SKIP;
    if (std::strcmp(text, "DELAY") == 0)
        return aiEX_DELAY;
    if (std::strcmp(text, "REPLACE") == 0)
        return aiEX_REPLACE;
    return other;
}

// --- configuration -------------------------------------------------------------------------

void aiEXCLAMATIONS::Load()
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return;
    const psSECTION record = loader->LoadPakRecord("bass.cls", "root", "exclamations");
    dsSTRING error;
    LoadRecord(record, error);
}

void aiEXCLAMATIONS::LoadRecord(const psSECTION& record, dsSTRING& error)
{
    error.Clear();
    if (record.IsNull() || record.IsEmpty())
        return;
    // The parameters may sit one level down, as the record's first value, or directly in the
    // record when that value is no section.
    psSECTION section;
    if (!psDataToSection(record.GetValueAt(0), section) || section.IsNull())
        section = record;
    // The result is not tested: a record without the exclamation list still gets its script
    // object, and the message stays in error.
    ReadParams(section, error);

    sslSystem* scripts = sslGetSystem();
    dsSTRING text;
    if (!scripts || !section.GetString("#ssl", text) || text.IsEmpty())
        return;
    const sslCLASS_REF cls = scripts->CreateClass(sslCLASS_REF());
    // The chain stops at the first registration that fails. m_script then stays null, and
    // OnInitLevel and OnFrame leave the script out while the system itself goes on working.
    if (cls.IsNull() ||
        !cls.AddCbFunc("PlayExclamationInstant(ai : object, sound : string) : bool", &NativePlayInstant, "", nullptr)
             .IsOk() ||
        !cls.AddCbFunc("PlayExclamation(ai : object, sound : string, priority : float = -1, overlap : string = \"\")"
                       " : bool",
                       &NativePlay, "", nullptr)
             .IsOk() ||
        !cls.AddCbFunc("GetCurrentEx(ai : object) : string", &NativeCurrent, "", nullptr).IsOk())
        return;
    if (!cls.ParseScript(text.CStr(), "parsing bass.cls ssl").IsOk())
        return;
    scripts->NameClass(dsSTRID(GetName()), cls);
    m_script = scripts->CreateObject(cls, GetName(), this);
}

aiEXCLAMATIONS::~aiEXCLAMATIONS()
{
    // The script object carries a raw pointer to this system as its owner, so it must not outlive
    // it. The script system is asked for again because it may be gone by now.
    if (sslSystem* scripts = sslGetSystem(); scripts && !m_script.IsNull())
        scripts->RemoveObject(m_script);
}

void aiEXCLAMATIONS::OnInitLevel()
{
    static const dsSTRID name("OnInitLevel");
    if (!m_script.IsNull())
        m_script.CallFuncByName(name, nullptr, 0, nullptr);
}

void aiEXCLAMATIONS::OnFrame(float dt)
{
    static const dsSTRID name("OnFrame");
    // The table is stepped first, so the script's OnFrame sees the lines that started or ended in
    // this frame.
    Update(dt);
    if (m_script.IsNull())
        return;
    dsDATA argument;
    argument.AssignFloat(dt);
    m_script.CallFuncByName(name, &argument, 1, nullptr);
}

bool aiEXCLAMATIONS::ReadParams(const psSECTION& section, dsSTRING& error)
{
    error.Clear();
    if (section.HasKey("exclamationPrefix"))
        section.GetString("exclamationPrefix", m_prefix);
    if (section.HasKey("exclamationPostfix"))
        section.GetString("exclamationPostfix", m_postfix);
    section.GetFloat("aiCoolDown", m_aiCoolDown);
    section.GetFloat("exCoolDown", m_exCoolDown);
    section.GetFloat("minSimSoundDelay", m_minSimSoundDelay);
    section.GetFloat("maxDistance", m_maxDistance);
    section.GetFloat("distanceDelta", m_distanceDelta);
    // A local takes the value, so m_maxSounds changes only when the read succeeds.
    int maxSounds = m_maxSounds;
    if (section.GetInt("maxSounds", maxSounds))
        m_maxSounds = maxSounds;
    psSECTION list;
    if (!section.ReadSection("exclamations", list) || list.IsNull()) {
        error = "no 'exclamations' section";
        return false;
    }
    for (int i = 0; i < list.Count(); ++i) {
        psSECTION child;
        if (!psDataToSection(list.GetValueAt(i), child) || child.IsNull())
            continue;
        aiEX_DESC desc;
        desc.name = list.GetKeyName(i);
        child.GetFloat("priority", desc.priority);
        // The general cool-downs are preset and then overridden by the line's own keys, which is
        // why they are read before this loop. With a general aiCoolDown of 0.3, a line that gives
        // 1.5 gets 1.5 and a line without the key gets 0.3.
        desc.aiCoolDown = m_aiCoolDown;
        desc.exCoolDown = m_exCoolDown;
        child.GetFloat("aiCoolDown", desc.aiCoolDown);
        child.GetFloat("exCoolDown", desc.exCoolDown);
        int count = desc.exMaxCount;
        if (child.GetInt("exMaxCount", count))
            desc.exMaxCount = count;
        int accept = 0;
        // Only the value 1 turns this on; a missing key or another number leaves it false.
        desc.isAcceptForDead = child.GetInt("isAcceptForDead", accept) && accept == 1;
        dsSTRING mode;
        child.GetString("overlapResolving", mode);
        desc.mode = aiExModeOf(mode.CStr(), aiEX_SKIP);
        m_descs.Push(desc);
    }
    return true;
}

// Linear search that returns a copy, so a caller may change the result without touching the
// configuration.
aiEX_DESC aiEXCLAMATIONS::FindDesc(dsSTRID name) const
{
    for (const aiEX_DESC& desc : m_descs)
        if (desc.name == name)
            return desc;
    return aiEX_DESC::NotFound();
}

bool aiEXCLAMATIONS::IsAcceptForDead(dsSTRID name) const
{
    const aiEX_DESC desc = FindDesc(name);
    return desc.IsUsable() && desc.isAcceptForDead;
}

// --- requests ------------------------------------------------------------------------------

bool aiEXCLAMATIONS::PlayExclamationInstant(iaIACTOR* object, const char* sound)
{
    aiUNIT* unit = ShoutingUnit(object);
    if (!unit)
        return false;
    sndPLAY_PARAMS params;
    unit->PlaySoundEx(dsSTRID(sound ? sound : ""), &params, "HEAD", false);
    return true;
}

// True means admitted, not audible: the sound starts in a later Update and may still fail there,
// which the unit's script learns through the cancelled hook.
bool aiEXCLAMATIONS::PlayExclamation(iaIACTOR* object, const char* name, float priority, const char* overlap)
{
    aiUNIT* unit = ShoutingUnit(object);
    if (!unit || !name)
        return false;
    const dsSTRID id(name, true);
    if (!id.IsValid())
        return false;
    // The overrides below change this copy only, so they last for one request.
    aiEX_DESC desc = FindDesc(id);
    if (!desc.IsUsable())
        return false;
    if (priority >= 0.0f)
        desc.priority = priority;
    const int32_t mode = aiExModeOf(overlap, -1);
    if (mode != -1)
        desc.mode = mode;
    return TryStart(unit, desc);
}

dsSTRING aiEXCLAMATIONS::GetCurrentEx(const iaIACTOR* object) const
{
    const auto* unit = aiIsBrain(object) ? dynamic_cast<const aiUNIT*>(object) : nullptr;
    // The unit holds its line through aiCoolDown, so the name is still returned for that time
    // after the sound has ended.
    const int32_t held = unit ? FindUnitHolder(unit) : -1;
    return held >= 0 ? dsSTRING(m_entries[held].name.GetStr()) : dsSTRING();
}

// The tests that only refuse come first and Admit comes last, because Admit may cut a playing line
// to make room. A refusal after it would have silenced that line for nothing.
bool aiEXCLAMATIONS::TryStart(aiUNIT* unit, const aiEX_DESC& desc)
{
    if (!unit)
        return false;
    const aiVOICE_IF* voice = unit->GetSubsystems().snd.Get();
    if (!voice)
        return false;
    const dsSTRID sound = voice->Resolve(desc.name.GetStr(), m_prefix.CStr(), m_postfix.CStr());
    if (!sound.IsValid() || desc.exMaxCount == 0)
        return false;
    const float distance = unit->DistToNearestPlayer();
    // A unit at exactly m_maxDistance still passes.
    if (distance > m_maxDistance)
        return false;
    if (!voice->Accepts(desc.name.GetStr()))
        return false;
    if (unit->IsDead() && !IsAcceptForDead(desc.name))
        return false;
    if (!Admit(unit, desc, distance))
        return false;
    aiEX_ENTRY entry;
    entry.name = desc.name;
    entry.sound = sound;
    entry.unit = dsWEAK_REF<aiUNIT>(unit);
    entry.priority = desc.priority;
    entry.aiCoolDown = desc.aiCoolDown;
    entry.exCoolDown = desc.exCoolDown;
    // The distance is kept as it was at admission; later comparisons in Loses use this value, not
    // the unit's current distance.
    entry.distance = distance;
    entry.mode = desc.mode;
    // A unit can be free while its entry still lives, when exCoolDown is longer than aiCoolDown.
    // With 2 s against 0.3 s, a request 1 s after the end finds such an entry and overwrites it,
    // which keeps one entry per unit and also releases the old name.
    const int32_t existing = FindEntryOf(unit);
    if (existing >= 0)
        m_entries[existing] = entry;
    else
        m_entries.Push(entry);
    return true;
}

// Decides on the state of the table alone. SKIP never changes the table, while REPLACE may cancel
// an entry before it returns true, so a true answer has to be followed by storing the new line.
bool aiEXCLAMATIONS::Admit(aiUNIT* unit, const aiEX_DESC& desc, float distance)
{
    switch (desc.mode) {
    case aiEX_SKIP:
        // With exMaxCount 2, two holders refuse a third request. A negative count skips this test
        // and falls to the single-holder rule below; 0 was refused in TryStart.
        if (desc.exMaxCount >= 0 && CountNameHolders(desc.name) >= desc.exMaxCount)
            return false;
        if (IsFull() || FindUnitHolder(unit) >= 0)
            return false;
        if (desc.exMaxCount < 0 && FindNameHolder(desc.name) >= 0)
            return false;
        // Looks at entries of all names, so any line that began a moment ago refuses this one,
        // even on another unit.
        return FindRecentStart(m_minSimSoundDelay) < 0;
    case aiEX_REPLACE: {
        if (desc.exMaxCount >= 0 && CountNameHolders(desc.name) >= desc.exMaxCount)
            return false;
        // A unit that already holds a line competes only with that line. Fullness does not matter
        // then, since the cut entry gives up its slot.
        const int32_t own = FindUnitHolder(unit);
        if (own >= 0)
            return ReplaceIfWeaker(own, desc, distance);
        if (IsFull())
            return ReplaceWeakest(desc, distance);
        return true;
    }
    default:   // DELAY is refused: nothing is queued
        return false;
    }
}

// With equal priorities, tolerance 4 and the request at 25, an entry at 30 loses because 5 is more
// than 4, while one at 28 stays. The tolerance keeps units at nearly the same distance from
// cutting each other back and forth.
bool aiEXCLAMATIONS::Loses(float a, float b, float c, float d, float tolerance)
{
    if (a - b > kExclamationEpsilon)
        return false;
    if (b - a > kExclamationEpsilon)
        return true;
    return c - d > tolerance;
}

bool aiEXCLAMATIONS::ReplaceIfWeaker(int32_t entry, const aiEX_DESC& desc, float distance)
{
    if (entry < 0)
        return false;
    // Refers into the table, so it must not be used after Cancel, which may erase the entry.
    const aiEX_ENTRY& held = m_entries[entry];
    if (!Loses(held.priority, desc.priority, held.distance, distance, m_distanceDelta))
        return false;
    Cancel(entry);
    return true;
}

// Searches from the request downwards: the first entry that loses to it becomes the candidate,
// then each entry that loses to the candidate takes its place. For a request of priority 1 at 10
// and entries (1, 12), (0, 5), (0, 20), the candidate moves through all three and ends at the
// last.
bool aiEXCLAMATIONS::ReplaceWeakest(const aiEX_DESC& desc, float distance)
{
    int32_t candidate = -1;
    for (int32_t i = 0; i < m_entries.Count(); ++i) {
        const float priority = candidate < 0 ? desc.priority : m_entries[candidate].priority;
        const float against = candidate < 0 ? distance : m_entries[candidate].distance;
        if (Loses(m_entries[i].priority, priority, m_entries[i].distance, against, kExclamationEpsilon))
            candidate = i;
    }
    // The search used almost no tolerance, so the winner is tested again with m_distanceDelta. An
    // entry of equal priority only 2 farther is found above but kept here when the delta is 4.
    return candidate >= 0 && ReplaceIfWeaker(candidate, desc, distance);
}

void aiEXCLAMATIONS::Cancel(int32_t entry)
{
    // An entry whose unit is lost has nothing to stop or notify; it is left for Update, which
    // erases it.
    if (m_entries[entry].IsUnitLost())
        return;
    // Has to come before the erase, as it reads the sound, the unit and the name from the entry.
    StopSound(m_entries[entry]);
    m_entries.Erase(entry);
}

// --- the table ---------------------------------------------------------------------------

int32_t aiEXCLAMATIONS::FindEntryOf(const aiUNIT* unit) const
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].unit.Get() == unit)
            return i;
    return -1;
}

int32_t aiEXCLAMATIONS::FindUnitHolder(const aiUNIT* unit) const
{
    const int32_t i = FindEntryOf(unit);
    return i >= 0 && m_entries[i].HoldsUnit() ? i : -1;
}

int32_t aiEXCLAMATIONS::FindNameHolder(dsSTRID name) const
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].name == name && m_entries[i].HoldsName())
            return i;
    return -1;
}

// Counts the asking unit's own entry as well, so with exMaxCount 1 a unit cannot replace its line
// by the same line.
int32_t aiEXCLAMATIONS::CountNameHolders(dsSTRID name) const
{
    int32_t count = 0;
    for (const aiEX_ENTRY& entry : m_entries)
        count += entry.name == name && entry.HoldsName() ? 1 : 0;
    return count;
}

int32_t aiEXCLAMATIONS::FindRecentStart(float window) const
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].IsRecent(window))
            return i;
    return -1;
}

void aiEXCLAMATIONS::Update(float dt)
{
    // The index advances only when the entry stays, since an erase moves the next entry into its
    // place.
    for (int32_t i = 0; i < m_entries.Count();) {
        aiEX_ENTRY& entry = m_entries[i];
        const bool lost = entry.IsUnitLost();
        if (entry.IsStarted()) {
            if (!entry.finished) {
                // Time is tested before dt is added. With a duration of 1 s and steps of 0.5 s,
                // the sound starts in one Update, the next two raise elapsed to 0.5 and 1.0, and
                // the third after the start reports the end. The finished flag limits that report
                // to one call while the entry waits out its cool-downs.
                entry.finished = lost || entry.elapsed >= entry.duration;
                if (entry.finished && !lost)
                    ExclamationCallName(*entry.unit.Get(), aiFUNC_ON_EX_PLAYED, entry.name);
            }
            // The longer cool-down decides, because the same entry guards both the unit and the
            // name.
            if (lost || entry.elapsed >= entry.duration + std::max(entry.aiCoolDown, entry.exCoolDown)) {
                m_entries.Erase(i);
                continue;
            }
            entry.elapsed += dt;
            ++i;
            continue;
        }
        float duration = -1.0f;
        if (!lost && StartSound(entry, duration)) {
            // Storing the length is what turns the entry from waiting to started; elapsed is still
            // 0 and grows from the next Update on.
            entry.duration = duration;
            ++i;
            continue;
        }
        if (!lost)
            ExclamationCallName(*entry.unit.Get(), aiFUNC_ON_EX_CANCELLED, entry.name);
        m_entries.Erase(i);
    }
}

bool aiEXCLAMATIONS::StartSound(aiEX_ENTRY& entry, float& duration)
{
    duration = -1.0f;
    aiUNIT* unit = entry.unit.Get();
    if (entry.IsUnitLost() || !entry.sound.IsValid())
        return false;
    sndPLAY_PARAMS params;
    sndSOUND_ENTRY* playing = unit->PlaySoundEx(entry.sound, &params, "HEAD", true);
    if (!playing) {
        unit->StopSound(entry.sound);
        return false;
    }
    // GetTime is in milliseconds, so 1500 becomes 1.5 s. A playing entry without a sound object
    // counts as 0 s long.
    duration = playing->sound ? static_cast<float>(playing->sound->GetTime()) * 0.001f : 0.0f;
    dsDATA arguments[2];
    arguments[0].AssignString(dsSTRING(entry.name.GetStr()));
    arguments[1].AssignFloat(duration);
    unit->CallScriptFunc(aiFUNC_ON_EX_STARTED, arguments, 2, nullptr);
    // A sound without length returns false although the started hook has run; Update then calls
    // the cancelled hook and erases the entry.
    return duration > kExclamationEpsilon;
}

// Also used for an entry whose sound has not begun yet, so a line cut while waiting is reported as
// cancelled too.
bool aiEXCLAMATIONS::StopSound(aiEX_ENTRY& entry)
{
    if (entry.IsUnitLost() || !entry.sound.IsValid())
        return false;
    aiUNIT* unit = entry.unit.Get();
    unit->StopSound(entry.sound);
    ExclamationCallName(*unit, aiFUNC_ON_EX_CANCELLED, entry.name);
    return true;
}
