/*
 * Builds smart-object descriptions from parameter sections and caches the named ones. Loading a
 * name first loads its parent, then creates a description of the wanted type, copies the parent
 * into it if the types match, and reads the section over that copy, so absent keys keep inherited
 * values. Single descriptions hold a state machine and action lists; groups hold member
 * descriptions, each a single one, and the actions that combine them. The cache and the stack of
 * names being loaded are shared, unguarded globals, so loads must not run concurrently.
 */
#include "engine/smart/smt_desc.h"

#include <algorithm>
#include <cstring>

#include "engine/fsm/fsm_factory.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/smt_obj_group.h"
#include "engine/smart/smt_obj_single.h"
#include "engine/smart/smt_script_class.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Kept sorted in the order CacheLowerBound uses, with one entry for a name; insert only at the
// position that function returns.
smtDESC_CACHE gCache;
// The names being loaded, outermost first: a "parent" chain that comes
// back to one of them is a loop.
dsVECTOR<dsSTRID> gLoading;

// The members and events of the root class, as the smart objects write and
// raise them.
int32_t CacheLowerBound(dsSTRID name)
{
    // Names are ordered by the pointer GetStr returns, not by spelling, so the cache is not in
    // alphabetical order. When no entry is at or after the name, the result equals the entry
    // count, and callers must check for that before indexing.
    const auto* at =
        std::lower_bound(gCache.begin(), gCache.end(), name, [](const smtDESC_CACHE_ENTRY& entry, dsSTRID key) {
            return entry.name.GetStr() < key.GetStr();
        });
    return int32_t(at - gCache.begin());
}

bool IsLoading(dsSTRID name)
{
    for (const dsSTRID loading : gLoading)
        if (loading == name)
            return true;
    return false;
}

}   // namespace

// Three outcomes: an absent key keeps the inherited bit, true sets it, false clears it. With flags
// 5 and bit 4, false gives 5 & ~4 = 1, and an absent key leaves 5.
void smtReadFlag(const psSECTION& section, const char* key, uint8_t bit, uint8_t& flags)
{
    if (!section.HasKey(key))
        return;
    flags = section.GetBoolDef(key, 0) ? flags | bit : flags & ~bit;
}

namespace {

void ReadPermissionFlags(const psSECTION& section, uint8_t& flags)
{
    smtReadFlag(section, "isUseActorLock", smtUSE_ACTOR_LOCK, flags);
    smtReadFlag(section, "isUseOwnerEnt", smtUSE_OWNER_ENT, flags);
    smtReadFlag(section, "isAllowUserPlayer", smtALLOW_PLAYER, flags);
    smtReadFlag(section, "isAllowUserAi", smtALLOW_AI, flags);
}

// An action's "invite" section replaces its invitation: the slot names in
// order (empty names skipped) and the team.
void ReadInvitation(const psSECTION& invite, smtINVITATION& invitation)
{
    if (invite.IsNull())
        return;
    // The whole invitation is reset first, so a section that names only a team also drops the
    // inherited slots.
    invitation = smtINVITATION{};
    const psARRAY slots = invite.GetArray("slots");
    for (int i = 0; i < slots.Count(); ++i) {
        const dsSTRING slot = slots.GetString(i, dsSTRING());
        if (!slot.IsEmpty())
            invitation.slots.Push(smtACTION_ID{dsSTRID(), dsSTRID(slot.CStr())});
    }
    const dsSTRING team = invite.GetStringDef("team", dsSTRING());
    if (!team.IsEmpty())
        invitation.team = dsSTRID(team.CStr());
}

}   // namespace

void smtReadAction(const psSECTION& section, smtACTION& action)
{
    ReadPermissionFlags(section, action.flags);
    ReadInvitation(section.GetSectionDef("invite"), action.invitation);
    const psSECTION place = section.GetSectionDef("placeChecker");
    if (place.IsNull())
        return;
    // The current value serves as the default, so a missing "pos" keeps the inherited offset.
    action.offset = place.GetVectorDef("pos", action.offset);
    const m3dV forward = place.GetVectorDef("dir", action.forward);
    // A direction shorter than about 1e-6 (squared, 1e-12) has no usable heading, so (0, 0, 0)
    // keeps the previous one. The vector is stored as read, not normalised: (0, 0, 2) keeps its
    // length of 2.
    if (forward.LengthSq() > 1e-12f)
        action.forward = forward;
    action.reach.Read(place);
}

// --- smtDESC ---

dsSHARED_PTR<smtOBJ> smtDESC::CreateSmt(const smtDESC_REF& /*self*/) const { return {}; }

// Abstractness is inherited too: a child of an abstract description stays abstract until its own
// section sets "isAbstract" to false.
void smtDESC::CopyFrom(const smtDESC& parent)
{
    m_isAbstract = parent.m_isAbstract;
    m_typeName = parent.m_typeName;
    m_scriptClass = parent.m_scriptClass;
    m_propertyNames = parent.m_propertyNames;
    m_userFlags = parent.m_userFlags;
}

// Expects inherited values to be in place already, because each read falls back on, or adds to,
// what the description holds. The derived kinds call this first and then read their own keys.
void smtDESC::ReadParams(const psSECTION& section)
{
    m_isAbstract = section.GetBoolDef("isAbstract", m_isAbstract ? 1 : 0) != 0;
    ReadPermissionFlags(section, m_userFlags);
    smtReadFlag(section, "isForceOwnership", smtFORCE_OWNERSHIP, m_userFlags);

    const psARRAY properties = section.GetArray("properties");
    for (int i = 0; i < properties.Count(); ++i) {
        const dsSTRING text = properties.GetString(i, dsSTRING());
        if (text.IsEmpty())
            continue;
        const dsSTRID id(text.CStr());
        // The names stay sorted by GetStr pointer and free of duplicates, so a property repeated
        // here or already inherited is added once. Inherited names cannot be removed by this list.
        auto* at = std::lower_bound(m_propertyNames.begin(), m_propertyNames.end(), id,
                                    [](dsSTRID a, dsSTRID b) { return a.GetStr() < b.GetStr(); });
        if (at == m_propertyNames.end() || *at != id)
            m_propertyNames.Insert(int32_t(at - m_propertyNames.begin()), id);
    }

    // Done before "sslObj" is read: with the class released, a script in the same section builds
    // on a new root class instead of the parent's.
    if (section.GetBoolDef("clearSSl", 0))
        m_scriptClass.Release();
    const dsSTRING script = section.GetStringDef("sslObj", dsSTRING());
    if (script.IsEmpty())
        return;
    // Makes a new class on top of the inherited one, so the script text below does not get
    // compiled into the class the parent description uses.
    BuildScriptClass();
    if (!m_scriptClass)
        return;
    // A compile error is only logged. The description keeps the class, which is finalised in
    // either case, and loading goes on.
    const sslRESULT result = m_scriptClass.ParseScript(script.CStr(), "smart obj ssl");
    if (!result.IsOk())
        osLogOutput("smart object: its script does not compile (line %d, code %d)", result.line, result.code);
    m_scriptClass.Finalize();
}

void smtDESC::CollectEnterActions(dsVECTOR<dsSTRING>& /*out*/) const {}

void smtDESC::BuildScriptClass()
{
    sslSystem* system = sslGetSystem();
    // Must be taken before the assignment below, which overwrites the handle. Only a class with
    // nothing beneath it gets the root declarations; a derived one has them from its base.
    const bool isRoot = !m_scriptClass;
    m_scriptClass = system ? system->CreateClass(m_scriptClass) : sslCLASS_REF();
    if (isRoot && m_scriptClass)
        smtDeclareRootClass(m_scriptClass);
}

// --- smtDESC_SINGLE ---

dsSHARED_PTR<smtOBJ> smtDESC_SINGLE::CreateSmt(const smtDESC_REF& self) const
{
    // The new object is given this handle, so it must refer to this very description; any other
    // handle gives an empty result.
    if (self.Get() != this)
        return {};
    return dsSHARED_PTR<smtOBJ>(new smtOBJ_SINGLE(self));
}

void smtDESC_SINGLE::BuildScriptClass()
{
    // Sampled before the base call, which fills the handle in; afterwards a root class could no
    // longer be told from a derived one.
    const bool isRoot = !m_scriptClass;
    smtDESC::BuildScriptClass();
    if (isRoot && m_scriptClass)
        smtDeclareSingleRootClass(m_scriptClass);
}

void smtDESC_SINGLE::CopyFrom(const smtDESC& parent)
{
    smtDESC::CopyFrom(parent);
    const auto* single = dynamic_cast<const smtDESC_SINGLE*>(&parent);
    if (!single)
        return;
    m_fsm = single->m_fsm;
    m_actionLists = single->m_actionLists;
    m_isAlwaysLoaded = single->m_isAlwaysLoaded;
}

void smtDESC_SINGLE::ReadParams(const psSECTION& section)
{
    smtDESC::ReadParams(section);
    psSECTION fsm;
    // The "fsm" key takes two forms: a section describes the machine in place and is parsed from
    // an empty description, not over the inherited one, while a string names a machine in the
    // library. With neither, the inherited machine stays.
    if (section.ReadSection("fsm", fsm) && !fsm.IsNull()) {
        m_fsm = fsmLibrary().ParseDesc(fsm, fsmDESC_REF(), "", nullptr);
    } else {
        const dsSTRING name = section.GetStringDef("fsm", dsSTRING());
        if (!name.IsEmpty())
            m_fsm = fsmLibrary().GetDesc(name.CStr(), nullptr);
    }
    m_isAlwaysLoaded = section.GetBoolDef("isAlwaysLoaded", m_isAlwaysLoaded ? 1 : 0) != 0;
    // Runs before "action_list" is read, so it empties the inherited lists but not the actions
    // this section adds.
    if (section.GetBoolDef("clearActionList", 0))
        for (dsVECTOR<smtACTION>& list : m_actionLists)
            list.Clear();

    const psSECTION actions = section.GetSectionDef("action_list");
    for (int k = 0; !actions.IsNull() && k < actions.Count(); ++k) {
        psARRAY array;
        if (!psDataToArray(actions.GetValueAt(k), array))
            continue;
        const dsSTRID key = actions.GetKeyName(k);
        const int32_t index = key == dsSTRID("enter")   ? smtACTIONS_ENTER
                              : key == dsSTRID("inner") ? smtACTIONS_INNER
                                                        : -1;
        if (index < 0)
            continue;
        // Grows the outer vector until the index exists, so a section giving one list may also
        // create empty ones before it.
        while (m_actionLists.Count() <= index)
            m_actionLists.PushDefault();
        dsVECTOR<smtACTION>& list = m_actionLists[index];
        for (int i = 0; i < array.Count(); ++i) {
            const psSECTION element = array.GetSection(i);
            const dsSTRING name = element.IsNull() ? dsSTRING() : element.GetStringDef("name", dsSTRING());
            if (name.IsEmpty())
                continue;
            const dsSTRID id(name.CStr());
            // Actions merge by name: a listed one is updated in place, a new one goes to the end.
            // Inherited "sit", "stand" with a section naming "stand", "lean" gives "sit", the
            // updated "stand", then "lean".
            smtACTION* action = nullptr;
            for (smtACTION& listed : list)
                if (listed.name == id) {
                    action = &listed;
                    break;
                }
            if (!action) {
                action = &list.PushDefault();
                action->name = id;
            }
            smtReadAction(element, *action);
        }
    }
}

void smtDESC_SINGLE::CollectEnterActions(dsVECTOR<dsSTRING>& out) const
{
    // Indexing needs at least one list; a description that never read any actions has none.
    if (m_actionLists.IsEmpty())
        return;
    for (const smtACTION& action : m_actionLists[smtACTIONS_ENTER])
        out.Push(dsSTRING(action.name.GetStr()));
}

// --- smtDESC_GROUP ---

dsSHARED_PTR<smtOBJ> smtDESC_GROUP::CreateSmt(const smtDESC_REF& self) const
{
    if (self.Get() != this)
        return {};
    return dsSHARED_PTR<smtOBJ>(new smtOBJ_GROUP(self));
}

void smtDESC_GROUP::BuildScriptClass()
{
    const bool isRoot = !m_scriptClass;
    smtDESC::BuildScriptClass();
    if (isRoot && m_scriptClass)
        smtDeclareGroupRootClass(m_scriptClass);
}

void smtDESC_GROUP::CopyFrom(const smtDESC& parent)
{
    smtDESC::CopyFrom(parent);
    const auto* group = dynamic_cast<const smtDESC_GROUP*>(&parent);
    if (!group)
        return;
    // If the handles share their descriptions, members still belong to the parent group at this
    // point; ReadMembers replaces a handle instead of editing what it refers to.
    m_members = group->m_members;
    m_groupActions = group->m_groupActions;
}

void smtDESC_GROUP::ReadParams(const psSECTION& section)
{
    smtDESC::ReadParams(section);
    ReadMembers(section.GetSectionDef("smtList"));
    // Has to follow ReadMembers, because it looks the actions up by the names of the members.
    ReadGroupActions(section);
}

void smtDESC_GROUP::ReadMembers(const psSECTION& list)
{
    for (int k = 0; !list.IsNull() && k < list.Count(); ++k) {
        psSECTION memberSection;
        const dsSTRID name = list.GetKeyName(k);
        if (!psDataToSection(list.GetValueAt(k), memberSection) || !name.IsValid() || name.IsEmpty())
            continue;
        smtGROUP_MEMBER* member = nullptr;
        for (smtGROUP_MEMBER& listed : m_members)
            if (listed.name == name) {
                member = &listed;
                break;
            }
        if (!member) {
            member = &m_members.PushDefault();
            member->name = name;
        }
        // A member inherited from the parent group starts from its own
        // description; a new one from what its "parent" names.
        smtDESC_REF parent = member->desc;
        if (!parent) {
            const dsSTRING parentName = memberSection.GetStringDef("parent", dsSTRING());
            // A parent containing ".ps" is a record, loaded under the text before the first ".ps":
            // "bench.ps" loads "bench". Any other text names a member of this group, which must be
            // inherited or listed earlier, since a member without a description is passed over.
            if (const char* ps = std::strstr(parentName.CStr(), ".ps")) {
                parent = smtLoadDesc(dsSTRING(parentName.CStr(), int(ps - parentName.CStr())).CStr());
            } else if (!parentName.IsEmpty()) {
                const dsSTRID other(parentName.CStr());
                for (const smtGROUP_MEMBER& listed : m_members)
                    if (listed.name == other && listed.desc) {
                        parent = listed.desc;
                        break;
                    }
            }
        }
        // The cast holds because the type "single" creates a smtDESC_SINGLE. A parent of another
        // type contributes nothing, so the member then starts from defaults.
        auto* single = static_cast<smtDESC_SINGLE*>(smtCreateDescOfType("single", parent.Get()));
        member->desc = dsSHARED_PTR<smtDESC_SINGLE>(single);
        single->ReadParams(memberSection);
    }
}

void smtDESC_GROUP::ReadGroupActions(const psSECTION& section)
{
    const psARRAY lists = section.GetArray("action_list");
    // Without entries the inherited group actions stay as they are.
    if (lists.Count() < 1)
        return;
    // The section's count decides the number of lists: a parent with three and a child with one
    // leaves one. Pairs already in a remaining list are merged with the child's below.
    m_groupActions.Resize(lists.Count());
    for (int i = 0; i < lists.Count(); ++i) {
        const psSECTION element = lists.GetSection(i);
        if (element.IsNull())
            continue;
        dsVECTOR<smtGROUP_ACTION>& pairs = m_groupActions[i];
        // Walks the members instead of the element's keys, so keys that match no member are
        // ignored and new pairs are added in member order.
        for (const smtGROUP_MEMBER& member : m_members) {
            const psSECTION sub = element.GetSectionDef(member.name.GetStr());
            const dsSTRING action = sub.IsNull() ? dsSTRING() : sub.GetStringDef("action", dsSTRING());
            if (action.IsEmpty())
                continue;
            smtGROUP_ACTION* pair = nullptr;
            for (smtGROUP_ACTION& listed : pairs)
                if (listed.member == member.name) {
                    pair = &listed;
                    break;
                }
            if (pair)
                pair->action = dsSTRID(action.CStr());
            else
                pairs.Push(smtGROUP_ACTION{member.name, dsSTRID(action.CStr())});
        }
    }
}

void smtDESC_GROUP::CollectEnterActions(dsVECTOR<dsSTRING>& out) const
{
    // Joins member and action with two underscores: member "left" and action "sit" give
    // "left__sit".
    auto join = [&out](dsSTRID member, const char* action) {
        dsSTRING text(member.GetStr());
        text += "__";
        text += action;
        out.Push(text);
    };
    // A group without actions of its own offers the enter actions of each member instead, prefixed
    // in the same way.
    if (m_groupActions.IsEmpty()) {
        for (const smtGROUP_MEMBER& member : m_members) {
            if (!member.desc)
                continue;
            dsVECTOR<dsSTRING> actions;
            member.desc->CollectEnterActions(actions);
            for (const dsSTRING& action : actions)
                join(member.name, action.CStr());
        }
        return;
    }
    // All lists are flattened into one, without removing duplicates: a pair present in two lists
    // is written twice.
    for (const dsVECTOR<smtGROUP_ACTION>& pairs : m_groupActions)
        for (const smtGROUP_ACTION& pair : pairs)
            join(pair.member, pair.action.GetStr());
}

// --- creation and the cache ---

smtDESC* smtCreateDescOfType(const char* type, const smtDESC* parent)
{
    // Returns a raw pointer that the caller must take ownership of, or null for a null or unknown
    // type.
    smtDESC* desc = nullptr;
    if (type && std::strcmp(type, "single") == 0)
        desc = new smtDESC_SINGLE();
    else if (type && std::strcmp(type, "group") == 0)
        desc = new smtDESC_GROUP();
    if (!desc)
        return nullptr;
    // Inheritance needs equal types. A group made with a single as parent copies nothing, not even
    // the fields both kinds have.
    if (parent && parent->GetTypeName() == dsSTRING(type))
        desc->CopyFrom(*parent);
    desc->m_typeName = dsSTRING(type);
    return desc;
}

smtDESC_REF smtCreateDesc(const psSECTION& section, const smtDESC_REF& parent)
{
    // A section without "type" takes its parent's type, which also makes the copy from the parent
    // apply; without a parent it is "single".
    const dsSTRING fallback = parent ? parent->GetTypeName() : dsSTRING("single");
    const dsSTRING type = section.GetStringDef("type", fallback);
    smtDESC_REF desc(smtCreateDescOfType(type.CStr(), parent.Get()));
    if (!desc) {
        osLogOutput("smart object: unknown type '%s'", type.CStr());
        return {};
    }
    desc->ReadParams(section);
    return desc;
}

smtDESC_REF smtLoadDesc(const char* name)
{
    if (!name || !*name)
        return {};
    const dsSTRID id(name);
    const int32_t at = CacheLowerBound(id);
    if (at < gCache.Count() && gCache[at].name == id)
        return gCache[at].desc;
    // If A names B as parent and B names A, loading A pushes A, then B, and the second request for
    // A ends here. B is then created without a parent, and A from B.
    if (IsLoading(id)) {
        osLogOutput("smart object '%s': its \"parent\" chain leads back to itself; refused", name);
        return {};
    }
    psLOADER* loader = psLOADER::Get();
    const psSECTION section = loader ? loader->LoadPakRecord(name, nullptr, "smart object") : psSECTION();
    // A missing or empty record is not cached, so the next request for the name tries the loader
    // again.
    if (section.IsNull() || section.Count() == 0)
        return {};

    // The name stays on the stack until smtCreateDesc returns, because a group's members can load
    // parents of their own there. The matching Pop comes before the null check, so a failed
    // creation leaves the stack balanced.
    gLoading.Push(id);
    smtDESC_REF parent;
    const dsSTRING parentName = section.GetStringDef("parent", dsSTRING());
    if (!parentName.IsEmpty())
        parent = smtLoadDesc(parentName.CStr());
    const smtDESC_REF desc = smtCreateDesc(section, parent);
    gLoading.Pop();
    if (!desc)
        return {};
    // The position is searched again because loading the parent or a member may have inserted
    // entries since the first search, leaving the earlier index out of date.
    gCache.Insert(CacheLowerBound(id), smtDESC_CACHE_ENTRY{id, desc});
    return desc;
}

const smtDESC_CACHE& smtGetDescCache() { return gCache; }

// Drops the cache's own handles, so the next request for a name reads its record again.
void smtClearDescCache() { gCache = smtDESC_CACHE(); }
