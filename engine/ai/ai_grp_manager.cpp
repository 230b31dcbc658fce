/*
 * Keeps the table of scripted group classes, the groups built from them, and the waypoint
 * reservations held by units. Construction loads the classes first, because creating or joining a
 * group starts by looking up its type in that table. The manager owns the group objects: they
 * enter the list through the creation calls and leave it through one removal helper, either in the
 * per-frame update once they stop being valid or at teardown. Which group a unit belongs to is
 * read from the unit's own state, so most unit queries need no search. Reservations hold weak
 * references, so readers skip entries whose unit is gone.
 */
#include "engine/ai/ai_grp_manager.h"

#include <cstring>

#include "engine/ai/ai_group.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_unit.h"
#include "engine/ds/ds_data.h"
#include "engine/nav/nav_node.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"

namespace {

struct GRP_TYPE {
    const char* type;
    const char* className;
};
// Order matters: a parent class is looked up among the classes registered so far, so a class has
// to stand after the one its script names as parent.
const GRP_TYPE kGroupTypes[] = {
    {"BASE", "grp_base"},     {"SQUAD", "grp_squad"}, {"ATTACK", "grp_attack"}, {"DEFEND", "grp_defend"},
    {"FOLLOW", "grp_follow"}, {"MELEE", "grp_melee"}, {"CHASE", "grp_chase"},
};

// The returned pointer refers to the text inside keep, so it is good only while keep lives
// unchanged. A null unit gives the text of a default-constructed string.
const char* GrpUnitName(const aiUNIT* unit, dsSTRING& keep)
{
    keep = unit ? unit->GetName() : dsSTRING();
    return keep.CStr();
}

}   // namespace

// The loader and script system must be up before this runs; without them registration fails and
// the class table stays empty.
aiGRP_MANAGER::aiGRP_MANAGER() { RegisterGroupClasses(); }

aiGRP_MANAGER::~aiGRP_MANAGER()
{
    // Groups were built from class references in m_classes, so they are destroyed while that table
    // still exists.
    DestroyAllGroups();
    m_classes.Clear();
}

// --- classes -------------------------------------------------------------------------

void aiGRP_MANAGER::RegisterGroupClasses()
{
    // Results are ignored, so one class that fails to load does not stop the rest. Its type simply
    // gets no entry, and creating such a group later reports an unknown type.
    for (const GRP_TYPE& t : kGroupTypes)
        RegisterGroupClass(t.className, dsSTRID(t.type));
}

bool aiGRP_MANAGER::RegisterGroupClass(const char* className, dsSTRID type)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader || !className)
        return false;
    // The class name serves twice: "grp_squad" is read from the file "grp_squad.ssl", and from the
    // record of the same name under "root".
    const dsSTRING fileName = dsStrFormat("%s.ssl", className);
    const psSECTION record = loader->LoadPakRecord(fileName.CStr(), "root", className);
    return RegisterGroupClassFrom(record, className, type, fileName.CStr());
}

// Builds a script class from a loaded record and adds it to the table. The early returns all come
// before the class is named or stored, so a failed registration leaves m_classes as it was.
bool aiGRP_MANAGER::RegisterGroupClassFrom(const psSECTION& record, const char* className, dsSTRID type,
                                           const char* fileName)
{
    sslSystem* scripts = sslGetSystem();
    if (!scripts || record.IsNull() || record.IsEmpty())
        return false;
    psSECTION section;
    if (!psDataToSection(record.GetValueAt(0), section) || section.IsNull())
        return false;
    // Stays null when the section names no parent, or names one that is not registered yet; the
    // class is then treated as a root.
    sslCLASS_REF parent;
    dsSTRING parentName;
    if (section.GetString("parentClass", parentName))
        for (const CLASS_ENTRY& entry : m_classes)
            if (entry.name == parentName)
                parent = entry.cls;
    dsSTRING source;
    if (!section.GetString("#ssl", source) || source.IsEmpty())
        return false;
    // Native group functions are registered only on a root class, and before parsing. A class with
    // a parent skips that step.
    const sslCLASS_REF cls = scripts->CreateClass(parent);
    if (cls.IsNull() || (parent.IsNull() && !aiRegisterGroupFunctions(cls)))
        return false;
    const dsSTRING hint = dsStrFormat("parsing %s", fileName ? fileName : className);
    if (!cls.ParseScript(source.CStr(), hint.CStr()).IsOk())
        return false;
    scripts->NameClass(dsSTRID(className), cls);
    m_classes.Push(CLASS_ENTRY{cls, dsSTRING(className), type});
    cls.Finalize();
    return true;
}

const aiGRP_MANAGER::CLASS_ENTRY* aiGRP_MANAGER::FindEntry(dsSTRID type) const
{
    // The first match in registration order wins, and an invalid type never matches.
    for (const CLASS_ENTRY& entry : m_classes)
        if (entry.type == type && type.IsValid())
            return &entry;
    return nullptr;
}

sslCLASS_REF aiGRP_MANAGER::FindClass(dsSTRID type) const
{
    const CLASS_ENTRY* entry = FindEntry(type);
    return entry ? entry->cls : sslCLASS_REF();
}

// --- groups --------------------------------------------------------------------------

bool aiGRP_MANAGER::CreateNoEnemyGroups()
{
    // Both calls run before the results are combined, so a failure for ATTACK does not keep the
    // DEFEND group from being created.
    const bool attack = CreateNoEnemyGroup(dsSTRID("ATTACK"));
    const bool defend = CreateNoEnemyGroup(dsSTRID("DEFEND"));
    return attack && defend;
}

bool aiGRP_MANAGER::CreateNoEnemyGroup(dsSTRID type)
{
    const CLASS_ENTRY* entry = FindEntry(type);
    if (!entry)
        return false;
    // Type ATTACK gives "ATTACK_NO_ENEMY". A second call finds that name in use and returns false
    // without making a duplicate.
    const dsSTRING name = dsStrFormat("%s_NO_ENEMY", type.GetStr());
    if (FindGroupByName(name.CStr()))
        return false;
    aiGROUP* group = new aiGROUP(*this, type, name, entry->cls);
    group->MakeDummyGroup(true);
    m_groups.Push(group);
    return true;
}

void aiGRP_MANAGER::RemoveGroupAt(int32_t i)
{
    // The group is taken off the list before deletion, so a walk over m_groups during its
    // destruction cannot meet it. The index must be in range.
    aiGROUP* group = m_groups[i];
    m_groups.Erase(i, 1);
    delete group;
}

void aiGRP_MANAGER::DestroyAllGroups()
{
    while (!m_groups.IsEmpty())
        RemoveGroupAt(m_groups.Count() - 1);
    m_reserved.Clear();
}

void aiGRP_MANAGER::UpdateGroups(float dt)
{
    // The count is read again on each pass, so a group appended during OnFrame is also run in this
    // frame.
    for (int32_t i = 0; i < m_groups.Count(); ++i)
        m_groups[i]->OnFrame(dt);
    // Going backwards keeps the remaining indices right after an erase.
    for (int32_t i = m_groups.Count() - 1; i >= 0; --i) {
        if (m_groups[i]->IsValid())
            continue;
        // The others are told while the dying group still exists, since they receive a reference
        // to it.
        for (aiGROUP* other : m_groups)
            if (other != m_groups[i])
                other->OnRemoveOtherGroup(*m_groups[i]);
        RemoveGroupAt(i);
    }
}

void aiGRP_MANAGER::SetGroupsSuspended(bool suspended)
{
    // Reaches only groups present at the time of the call.
    for (aiGROUP* group : m_groups)
        group->SetScriptFlag(suspended);
}

void aiGRP_MANAGER::OnUnitWounded(aiUNIT* unit, float amount)
{
    if (aiGROUP* group = GetUnitGroup(unit))
        group->OnWounded(unit, amount);
}

// Tries to join first if asked, then creates a group with the unit as its first member. Names are
// unique across types here: if the name belongs to a group of another type, the join finds no
// match and creation is refused as well. The unit has left its old group by then, even if the call
// fails.
bool aiGRP_MANAGER::CreateGroup(aiUNIT* unit, dsSTRID type, const dsSTRING& name, bool join, dsSTRING& error)
{
    const CLASS_ENTRY* entry = FindEntry(type);
    if (!entry) {
        error =
            dsStrFormat("unknown group type: %s (can't find group class by type while create group)", type.GetStr());
        return false;
    }
    dsSTRING unitName;
    if (!unit || aiUnitNavSys(*unit) < 0) {
        error = dsStrFormat("ai unit '%s' without nav system", GrpUnitName(unit, unitName));
        return false;
    }
    if (join && JoinExistingGroup(unit, name, type, entry->cls, error))
        return true;
    LeaveGroup(unit);
    if (!name.IsEmpty() && FindGroupByName(name.CStr())) {
        // Appended rather than assigned, so the rejection reason written by the join attempt stays
        // in front.
        if (join)
            error += "failed to join existing group";
        else
            error += dsStrFormat("join group is disabled and group '%s' is already exist", name.CStr());
        return false;
    }
    // An empty name is replaced by type and serial: SQUAD with serial 4 becomes "Auto_SQUAD_4".
    const dsSTRING groupName = name.IsEmpty() ? dsStrFormat("Auto_%s_%d", type.GetStr(), m_autoNameSerial) : name;
    aiGROUP* group = new aiGROUP(*this, type, groupName, entry->cls);
    // The serial advances for named and rejected groups too, and restarts at 0 after the largest
    // int32_t value instead of overflowing.
    m_autoNameSerial = m_autoNameSerial == 0x7FFFFFFF ? 0 : m_autoNameSerial + 1;
    // The group is listed only once it has accepted its creator. A rejected one was never in
    // m_groups, so it is deleted directly.
    if (group->AddMember(unit)) {
        m_groups.Push(group);
        return true;
    }
    delete group;
    error = dsStrFormat("just created group %s:'%s' reject first member (creator) '%s'", type.GetStr(),
                        groupName.CStr(), GrpUnitName(unit, unitName));
    return false;
}

bool aiGRP_MANAGER::JoinGroup(aiUNIT* unit, const dsSTRING& name, dsSTRID type, dsSTRING& error)
{
    const CLASS_ENTRY* entry = FindEntry(type);
    if (!entry) {
        error =
            dsStrFormat("unknown group type: %s (can't find group class by type while join group). ", type.GetStr());
        return false;
    }
    return JoinExistingGroup(unit, name, type, entry->cls, error);
}

bool aiGRP_MANAGER::JoinExistingGroup(aiUNIT* unit, const dsSTRING& name, dsSTRID type, const sslCLASS_REF& cls,
                                      dsSTRING& error)
{
    if (cls.IsNull()) {
        error = dsStrFormat("unknown group type'%s' (group class is null). ", type.GetStr());
        return false;
    }
    // Leaving comes before the search, so a unit that finds no place ends up without a group.
    LeaveGroup(unit);
    for (aiGROUP* group : m_groups) {
        // An empty name accepts any group of the type, and the loop goes on to the next one after
        // a rejection. With a name, the first rejection ends the search. If nothing matches, error
        // is left untouched.
        if (group->GetTypeId() != type || (!name.IsEmpty() && !(group->GetName() == name)))
            continue;
        if (group->AddMember(unit))
            return true;
        if (!name.IsEmpty()) {
            dsSTRING unitName;
            error = dsStrFormat("group %s:'%s' reject member '%s'. ", type.GetStr(), name.CStr(),
                                GrpUnitName(unit, unitName));
            return false;
        }
    }
    return false;
}

void aiGRP_MANAGER::LeaveGroup(aiUNIT* unit)
{
    if (aiGROUP* group = GetUnitGroup(unit))
        group->RemoveMember(unit);
}

bool aiGRP_MANAGER::IsUnitGroupLeader(const aiUNIT* unit) const
{
    const aiGROUP* group = GetUnitGroup(unit);
    return group && group->IsGroupLeader(unit);
}

// Membership comes from the unit's state, not from a search of m_groups.
aiGROUP* aiGRP_MANAGER::GetUnitGroup(const aiUNIT* unit) const { return unit ? unit->GetState().group : nullptr; }

aiGROUP* aiGRP_MANAGER::FindGroupByName(const char* name) const
{
    for (aiGROUP* group : m_groups)
        if (name && !std::strcmp(group->GetName().CStr(), name))
            return group;
    return nullptr;
}

void aiGRP_MANAGER::NotifyMemberRemoved(const aiGROUP& group, aiUNIT* unit)
{
    for (aiGROUP* other : m_groups)
        if (other != &group)
            other->OnRemoveOtherGroupMember(group, unit);
}

// --- reservations --------------------------------------------------------------------

int32_t aiGRP_MANAGER::FindReservation(const aiUNIT* unit) const
{
    // The null test matters: a weak reference to a vanished unit also yields null, so a null
    // argument would otherwise match a stale entry.
    for (int32_t i = 0; unit && i < m_reserved.Count(); ++i)
        if (m_reserved[i].unit.Get() == unit)
            return i;
    return -1;
}

void aiGRP_MANAGER::ReleaseReservedWP(aiUNIT* unit)
{
    // Entries of units that are gone go with any release.
    for (int32_t i = m_reserved.Count() - 1; i >= 0; --i)
        if (!m_reserved[i].unit.Get())
            m_reserved.Erase(i, 1);
    // Looked up after the purge, because erasing entries shifts the indices. A null unit gets this
    // far, so it purges and releases nothing else.
    const int32_t at = FindReservation(unit);
    if (at < 0)
        return;
    // Copied out before the erase, since the groups are told the number afterwards.
    const int32_t wp = m_reserved[at].wp;
    m_reserved.Erase(at, 1);
    for (aiGROUP* group : m_groups)
        group->OnWPReleased(wp);
}

int32_t aiGRP_MANAGER::GetReservedWP(const aiUNIT* unit) const
{
    const int32_t at = FindReservation(unit);
    return at < 0 ? -1 : m_reserved[at].wp;
}

// A unit holds at most one reservation, so a new one overwrites the old. Nothing stops two units
// from reserving the same waypoint. The number is stored as int16_t and must fit that range.
void aiGRP_MANAGER::SetReservedWP(aiUNIT* unit, int32_t wp)
{
    if (!unit)
        return;
    const int32_t at = FindReservation(unit);
    if (at >= 0)
        m_reserved[at].wp = int16_t(wp);
    else
        m_reserved.Push(RESERVATION{dsWEAK_REF<aiUNIT>(unit), int16_t(wp)});
}

bool aiGRP_MANAGER::IsWPReserved(int32_t wp) const
{
    for (const RESERVATION& r : m_reserved)
        if (r.unit.Get() && r.wp == wp)
            return true;
    return false;
}

void aiGRP_MANAGER::CollectReserved(const aiUNIT* except, dsVECTOR<int16_t>& out) const
{
    // Appends to out without clearing it, and a waypoint reserved by two units appears twice.
    for (const RESERVATION& r : m_reserved)
        if (r.unit.Get() && r.unit.Get() != except)
            out.Push(r.wp);
}

// Adds up how strongly other units' reservations weigh against a waypoint. With two peers on wp
// itself and one elsewhere, the result is twice aiPEER_PENALTY plus one curve value. The unit's
// own reservation does not count.
float aiGRP_MANAGER::GetPeerPenalty(int32_t wp, const m3dV& position, const m3dSPL_LINEAR1D& curve,
                                    const aiUNIT* unit) const
{
    if (wp < 0)
        return 0.0f;
    aiSYSTEM* system = aiGetSystem();
    float sum = 0.0f;
    for (const RESERVATION& r : m_reserved) {
        if (!r.unit.Get() || r.unit.Get() == unit)
            continue;
        if (r.wp == wp) {
            sum += aiPEER_PENALTY;
        } else if (const navNODE* node = system ? system->GetNavNode(r.wp) : nullptr) {
            m3dV centre;
            node->GetCenter(centre);
            // The curve is fed the squared distance, so its keys must be squared too: a node
            // centre offset by 3 and 4 on two axes is looked up at 25, not 5.
            const float value = curve.Evaluate((centre - position).LengthSq());
            sum += value;
        }
    }
    return sum;
}

// --- lookups -------------------------------------------------------------------------

dsSTRING aiGRP_MANAGER::GetGroupName(const aiUNIT* unit) const
{
    const aiGROUP* group = GetUnitGroup(unit);
    return group ? group->GetName() : dsSTRING("[no group]");
}

int32_t aiGRP_MANAGER::FindGroupIndexOfUnit(const aiUNIT* unit) const
{
    // Asks the groups themselves instead of reading the unit's state. The index holds only until
    // the list changes.
    for (int32_t i = 0; unit && i < m_groups.Count(); ++i)
        if (m_groups[i]->IsContain(unit))
            return i;
    return -1;
}

int32_t aiGRP_MANAGER::GetGroupMembersCount(const aiUNIT* unit) const
{
    const aiGROUP* group = GetUnitGroup(unit);
    return group ? group->GetMembersCount() : 0;
}

const char* aiGRP_MANAGER::GetGroupType(const aiUNIT* unit) const
{
    const aiGROUP* group = GetUnitGroup(unit);
    return group ? group->GetType() : "[N/A]";
}
