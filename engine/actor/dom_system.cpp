/*
 * Turns marked scene nodes into domain actors, keeps each system's list of them and tracks which
 * candidates are inside them. Registration comes first: it fills the kind table that MatchNode
 * reads, so a node walked before its kind is added makes no domain. After that, both the walk of
 * the level scene and the start of an entity lead through WalkNode to CreateDomain and into
 * m_domains. During a frame MarkInside collects bits, which Update compares with m_insideLast and
 * then clears. Domains leave the list when they are removed, when their entity is removed, or at
 * level end.
 */
#include "engine/actor/dom_system.h"

#include <cctype>

#include "engine/actor/dom_player_pos.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/online/gs_player_list.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// Application flags of the entity farm while it restores entities: their
// models' domains come back with the farm's own records.
constexpr uint32_t kFarmRestoring = 0x4000000u | 0x10000000u;
// Template flag: the template's tree holds domain nodes.
constexpr uint32_t kTemplateHoldsDomains = 0x800000u;

bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

// Whether the node's property text has a block named exactly "domain";
// with `type`, the block's "type" value is written there.
bool HasDomainBlock(const m3dOBJECT* node, dsSTRING* type)
{
    if (!node || node->properties.IsEmpty())
        return false;
    objPROP_TEXT text(node->properties);
    if (!text.SelectBlock("domain", false))
        return false;
    // A block without a "type" key still counts as a domain block; the caller's string is then
    // cleared rather than left with an old value.
    if (type && !text.GetString("type", *type))
        *type = dsSTRING();
    return true;
}

bool IsEntity(const iaOBJECT* object) { return object && dynamic_cast<const entENTITY*>(object); }

// Registers the domain class of a kind; the entry, or null.
BRAND_ENTRY* RegisterDomainClass(const char* className, const char* parentName,
                                 const gsDOMAIN_KIND_FACTORIES& factories)
{
    // This check also serves the callers: a returned entry proves that the actor brand exists, so
    // they use it without testing it again.
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !className || !factories.createDesc || !factories.createDomain)
        return nullptr;
    return BrandRegisterKindClass(brand, className, parentName, factories.createDesc, factories.copyDesc,
                                  factories.createDomain, gsDOMAIN_DESC::ClassMask(), &iactor::ClassMask());
}

}   // namespace

// --- the system description ---------------------------------------------------------------

dsCLASS_MASK& gsDOMAIN_SYS_DESC::ClassMask()
{
    // One mask shared by the domain-system classes: registration hands it to the brand, and
    // gsDomainWalkLevelScene compares actors against it.
    static dsCLASS_MASK mask;
    return mask;
}

gsDOMAIN_SYS_DESC::gsDOMAIN_SYS_DESC() { SetPriority(gsDOMAIN_SYS_PRIORITY); }

void gsDOMAIN_SYS_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    SetPriority(gsDOMAIN_SYS_PRIORITY);
}

void gsDOMAIN_SYS_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

// --- the system ---------------------------------------------------------------------------

gsDOMAIN_SYS::gsDOMAIN_SYS() { iaMANAGER::Get().AddListener(iaMSG_STARTED, this); }

// A system destroyed outside the manager (a test's own) must not stay a
// listener.
gsDOMAIN_SYS::~gsDOMAIN_SYS() { iaMANAGER::Get().RemoveListener(this, 0); }

// The two messages name their object differently: iaMSG_STARTED by the sender, iaMSG_REMOVING by a
// pointer in data. The base class gets the message afterwards in either case.
int gsDOMAIN_SYS::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_STARTED: OnObjectStarted(sender); break;
    case iaMSG_REMOVING: {
        iaOBJECT* object = reinterpret_cast<iaOBJECT*>(data);
        if (IsEntity(object)) {
            OnObjectRemoved(object);
        } else {
            // One of the domains leaving on its own ("Terminate"): the list
            // must not keep it for a later search or level end.
            for (int32_t i = 0; i < m_domains.Count(); ++i) {
                if (static_cast<iaOBJECT*>(m_domains[i]) == object) {
                    // Stopping after the first hit is enough, because a domain is listed once:
                    // AddDomain pushes only new ones and AdoptDomain refuses a listed one.
                    m_domains.Erase(i);
                    break;
                }
            }
        }
        break;
    }
    case iaMSG_LEVEL_LOADING: OnLevelLoading(); break;
    default: break;
    }
    return iaIACTOR::DefaultMessage(id, data, sender);
}

bool gsDOMAIN_SYS::Init(intptr_t data)
{
    // Removals are heard only from here on, whereas iaMSG_STARTED is already heard from the
    // constructor on.
    iaMANAGER::Get().AddListener(iaMSG_REMOVING, this);
    return iaIACTOR::Init(data);
}

void gsDOMAIN_SYS::Update()
{
    const int32_t count = GetCandidateCount();
    const int32_t tracked = count < gsDOMAIN_MASK_CANDIDATES ? count : gsDOMAIN_MASK_CANDIDATES;
    for (int32_t i = 0; i < tracked; ++i) {
        const uint64_t bit = CandidateBit(i);
        const bool now = (m_insideNow & bit) != 0;
        const bool last = (m_insideLast & bit) != 0;
        // For candidate 3 the bit is 8: set now but clear in m_insideLast means it has entered a
        // first domain, the reverse that it has left the last one. These two calls are what
        // updates m_insideLast, so an override that skips the base version is called again on the
        // next update.
        if (now && !last)
            OnCandidateInAny(i);
        else if (!now && last)
            OnCandidateOutOfAll(i);
    }
    // The marks hold for one frame: a domain has to mark its candidates again before the next
    // Update, or they count as having left.
    m_insideNow = 0;
    iaIACTOR::Update();
}

void gsDOMAIN_SYS::Term() { iaIACTOR::Term(); }

bool gsDOMAIN_SYS::LevelStart()
{
    m_insideNow = 0;
    return iaIACTOR::LevelStart();
}

void gsDOMAIN_SYS::LevelEnd()
{
    // Removal may reach this system again (iaMSG_REMOVING): the list is
    // taken out first.
    dsVECTOR<gsDOMAIN*> domains = std::move(m_domains);
    m_domains.Clear();
    for (gsDOMAIN* domain : domains)
        iaMANAGER::Get().RemoveObject(domain, nullptr);
    iaIACTOR::LevelEnd();
}

bool gsDOMAIN_SYS::Start()
{
    iaMANAGER::Get().StartObject(this, 0);
    return true;
}

int32_t gsDOMAIN_SYS::GetCandidateCount() { return gsGetPlayerList().GetCount(); }

bool gsDOMAIN_SYS::GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking)
{
    const gsPLAYER* player = gsGetPlayerList().GetPlayer(index);
    if (!player)
        return false;
    // Asking may be null; the sync mode is then not looked at and remote players are supplied too.
    const iactor* desc = asking ? asking->GetClassDesc() : nullptr;
    // A domain of the local players counts only the players of this
    // machine.
    if (desc && desc->GetSyncMode() == iaSYNC_LOCAL_PLAYER && !player->local)
        return false;
    return gsGetPlayerPosition(player, point, &up);
}

iaIACTOR* gsDOMAIN_SYS::GetCandidateObject(int32_t index)
{
    const gsPLAYER* player = gsGetPlayerList().GetPlayer(index);
    return player ? player->entity : nullptr;
}

void gsDOMAIN_SYS::MarkInside(gsDOMAIN* domain, int32_t index)
{
    (void)domain;
    m_insideNow |= CandidateBit(index);
}

void gsDOMAIN_SYS::OnCandidateInAny(int32_t index) { m_insideLast |= CandidateBit(index); }

void gsDOMAIN_SYS::OnCandidateOutOfAll(int32_t index) { m_insideLast &= ~CandidateBit(index); }

void gsDOMAIN_SYS::OnObjectStarted(iaOBJECT* object)
{
    if (apTestState(kFarmRestoring) || !IsEntity(object))
        return;
    ScanInstance(static_cast<iaIACTOR*>(static_cast<entENTITY*>(object)));
}

void gsDOMAIN_SYS::ScanInstance(iaIACTOR* actor)
{
    objINSTANCE* instance = entInstanceOf(actor);
    if (!instance)
        return;
    const objTEMPLATE* tpl = instance->GetTemplateRef();
    if (tpl && (tpl->flags & kTemplateHoldsDomains))
        WalkNode(instance->GetRootObject());
}

void gsDOMAIN_SYS::OnObjectRemoved(iaOBJECT* object)
{
    objINSTANCE* instance = entInstanceOf(object);
    if (!instance)
        return;
    // The index moves on only when nothing is erased, because after an erase the slot holds a
    // domain not yet tested. If domains 0 and 1 both belong to the instance, both go while i stays
    // 0.
    for (int32_t i = 0; i < m_domains.Count();) {
        gsDOMAIN* domain = m_domains[i];
        m3dOBJECT* node = domain->GetVolume().sourceObject;
        if (node && node->instance && node->instance == instance) {
            // The domain is only sent a queued message here, so it may live on for a while;
            // erasing it from the list at once keeps FindDomain and LevelEnd from meeting it in
            // the meantime.
            iaMANAGER::Get().QueueMessage(domain, iaMSG_TERM, this);
            domain->SetStateFlags(gsDOM_DROPPED);
            m_domains.Erase(i);
        } else {
            ++i;
        }
    }
}

gsDOMAIN* gsDOMAIN_SYS::FindDomain(const char* name) const
{
    if (!name)
        return nullptr;
    for (gsDOMAIN* domain : m_domains)
        if (SameNameIgnoringCase(domain->GetName().CStr(), name))
            return domain;
    return nullptr;
}

void gsDOMAIN_SYS::AddKind(const char* className, gsDOMAIN_SYS* system, const char* kindName)
{
    if (!system || !className || !kindName)
        return;
    // A kind that is already in the table is appended all the same; MatchNode takes the first
    // entry that fits, so the earlier class wins.
    KIND kind;
    kind.kind = dsSTRING(kindName);
    kind.className = dsSTRING(className);
    system->m_kinds.Push(kind);
}

bool gsDOMAIN_SYS::MatchNode(m3dOBJECT* node, dsSTRING& className) const
{
    dsSTRING type;
    if (!HasDomainBlock(node, &type))
        return false;
    // The kind must be in this system's table; after that an outer domain block of any kind, even
    // one this system does not know, rules the node out.
    for (const KIND& kind : m_kinds) {
        if (!(type == kind.kind))
            continue;
        // A domain node inside a domain node is part of the outer one.
        for (const m3dOBJECT* up = node->parent; up; up = up->parent)
            if (HasDomainBlock(up, nullptr))
                return false;
        className = kind.className;
        return true;
    }
    return false;
}

bool gsDOMAIN_SYS::WalkNode(m3dOBJECT* node)
{
    if (!node)
        return false;
    // Pre-order, with an explicit stack: children in ring order.
    dsVECTOR<m3dOBJECT*> stack;
    stack.Push(node);
    while (!stack.IsEmpty()) {
        m3dOBJECT* current = stack.Last();
        stack.Pop();
        dsSTRING className;
        if (MatchNode(current, className))
            AddDomain(className.CStr(), current);
        // Marks where this node's children begin, so that only they are reversed. Children A, B, C
        // are pushed in that order and turned into C, B, A; A is popped next, and its whole
        // subtree comes before B.
        const int32_t base = stack.Count();
        for (m3dOBJECT* child = current->firstChild; child; child = current->NextChild(child))
            stack.Push(child);
        // The first child on top.
        for (int32_t a = base, b = stack.Count() - 1; a < b; ++a, --b) {
            m3dOBJECT* t = stack[a];
            stack[a] = stack[b];
            stack[b] = t;
        }
    }
    return true;
}

gsDOMAIN* gsDOMAIN_SYS::CreateDomain(const char* className, m3dOBJECT* node)
{
    // The order of steps matters: the node, the name, the node's own description and the system
    // are all set before StartObject, so that the domain is complete when the manager starts it.
    gsDOMAIN* domain = dynamic_cast<gsDOMAIN*>(iaCreateActorByClass(className));
    if (!domain)
        return nullptr;
    domain->GetVolume().sourceObject = node;
    dsSTRING name;
    if (node && node->instance)
        name = dsStrFormat("%s|%s", node->instance->GetName().CStr(), node->GetName());
    else
        name = dsSTRING(node ? node->GetName() : "");
    domain->SetName(name);
    if (node && !node->params.IsNull() && !node->params.IsEmpty()) {
        BRAND_KIND* brand = iaGetActorBrand();
        const dsSTRING context = dsStrFormat("Creating domain %s", name.CStr());
        dsREF_PTR<dscDESC> own = brand ? brand->InitDescByName(domain->ClassNameText().CStr(), node->params,
                                                               context.CStr(), domain->GetClassDesc())
                                       : dsREF_PTR<dscDESC>();
        // If no description comes back, the domain keeps the one it was created with.
        if (iactor* desc = dynamic_cast<iactor*>(own.Get()))
            domain->SetClassDesc(desc);
    }
    domain->SetSystem(this);
    if (!iaMANAGER::Get().StartObject(domain, 0)) {
        // Until StartObject succeeds the domain belongs to this method, which deletes it;
        // afterwards removal goes through the manager, as in LevelEnd.
        delete domain;
        return nullptr;
    }
    return domain;
}

void gsDOMAIN_SYS::AddDomain(const char* className, m3dOBJECT* node)
{
    if (gsDOMAIN* domain = CreateDomain(className, node))
        m_domains.Push(domain);
}

void gsDOMAIN_SYS::AdoptDomain(gsDOMAIN* domain)
{
    if (!domain || m_domains.FindFrom(domain) >= 0)
        return;
    domain->SetSystem(this);
    m_domains.Push(domain);
}

// --- the standard systems -------------------------------------------------------------------

int32_t gsDOMAIN_LOCAL_SYS::GetCandidateCount() { return gsGetPlayerList().GetLocalCount(); }

gsDOMAIN_VIEWS& gsGetDomainViews()
{
    static gsDOMAIN_VIEWS views;
    return views;
}

int32_t gsDOMAIN_CAMERA_SYS::GetCandidateCount()
{
    const gsDOMAIN_VIEWS& views = gsGetDomainViews();
    // A second view counts only beside a first one, so index 0 is the first view and index 1 the
    // second.
    return views.hasFirst ? (views.hasSecond ? 2 : 1) : 0;
}

bool gsDOMAIN_CAMERA_SYS::GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking)
{
    (void)asking;
    const gsDOMAIN_VIEWS& views = gsGetDomainViews();
    if (index < 0 || index >= GetCandidateCount())
        return false;
    point = index == 0 ? views.first : views.second;
    up = {0.0f, 0.0f, 0.0f};
    return true;
}

iaIACTOR* gsDOMAIN_CAMERA_SYS::GetCandidateObject(int32_t index)
{
    (void)index;
    return nullptr;
}

// --- registration -------------------------------------------------------------------------

gsDOMAIN_SYS* gsDomainRegisterWithSystem(const char* className, const char* parentName, const char* kindName,
                                         const gsDOMAIN_KIND_FACTORIES& factories)
{
    BRAND_KIND* brand = iaGetActorBrand();
    // A missing system factory is noticed only after the domain class has been registered, so a
    // null result does not mean that nothing was registered.
    if (!RegisterDomainClass(className, parentName, factories) || !factories.createSysDesc || !factories.createSystem)
        return nullptr;
    const dsSTRING sysName = dsStrFormat("%s_sys", className);
    // The root system cannot derive from itself: for class "domain" the name is "domain_sys" and
    // the parent "iactor", while "dom_camera" gives "dom_camera_sys" under "domain_sys".
    const char* sysParent = SameNameIgnoringCase(sysName.CStr(), "domain_sys") ? "iactor" : "domain_sys";
    BRAND_ENTRY* entry =
        BrandRegisterKindClass(brand, sysName.CStr(), sysParent, factories.createSysDesc, factories.copySysDesc,
                               factories.createSystem, gsDOMAIN_SYS_DESC::ClassMask(), &iactor::ClassMask());
    if (!entry)
        return nullptr;
    brand->ParseDescTree(entry);
    gsDOMAIN_SYS* system = dynamic_cast<gsDOMAIN_SYS*>(iaCreateActorByClass(sysName.CStr()));
    if (!system)
        return nullptr;
    system->SetName(sysName);
    gsDOMAIN_SYS::AddKind(className, system, kindName);
    return system;
}

gsDOMAIN_SYS* domRegisterSystemClass(const char* className, const char* parentName, const char* shortName)
{
    return domRegisterSystemClass(className, parentName, shortName, gsDomainKindFactories<gsDOMAIN_DESC, gsDOMAIN>());
}

gsDOMAIN_SYS* domRegisterSystemClass(const char* className, const char* parentName, const char* shortName,
                                     const gsDOMAIN_KIND_FACTORIES& factories)
{
    BRAND_KIND* brand = iaGetActorBrand();
    BRAND_ENTRY* entry = RegisterDomainClass(className, parentName, factories);
    // The parent links are data and may loop: the walk is bounded.
    for (int32_t steps = 0; entry && steps < 256; ++steps, entry = entry->parent) {
        // For a class "dom_a" with parent "dom_b" this looks for "dom_a_sys" and then "dom_b_sys".
        // The first registered name settles it: further ancestors are not tried, even when no live
        // actor bears that name.
        const dsSTRING sysName = dsStrFormat("%s_sys", entry->name.CStr());
        BRAND_ENTRY* sysEntry = brand->FindDesc(sysName.CStr());
        if (!sysEntry)
            continue;
        // Finding the actor by name relies on gsDomainRegisterWithSystem naming each system after
        // its class.
        iaIACTOR_ITERATOR it;
        for (it.Start(); it.Get(); it.Next()) {
            // A system on its way out binds nothing.
            const uint32_t gone = iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD;
            if (it.Get()->GetName() == sysName && !(it.Get()->GetFlags() & gone)) {
                gsDOMAIN_SYS* system = dynamic_cast<gsDOMAIN_SYS*>(it.Get());
                if (!system)
                    return nullptr;
                gsDOMAIN_SYS::AddKind(className, system, shortName);
                return system;
            }
        }
        return nullptr;
    }
    return nullptr;
}

void gsDomainWalkLevelScene(m3dOBJECT* root)
{
    if (!root)
        return;
    const dsCLASS_MASK& sysMask = gsDOMAIN_SYS_DESC::ClassMask();
    // While the mask is empty no domain system class is registered, so there is nothing to walk
    // for.
    if (sysMask.IsEmpty())
        return;
    iaIACTOR_ITERATOR it;
    for (it.Start(); it.Get(); it.Next()) {
        dsCLASS_MASK mask;
        it.Get()->GetClassMask(mask);
        if (!mask.Includes(sysMask))
            continue;
        // Each system matches against its own kind table, so the tree is walked once per system,
        // and a node whose kind two systems know yields a domain in both.
        if (gsDOMAIN_SYS* system = dynamic_cast<gsDOMAIN_SYS*>(it.Get()))
            system->WalkNode(root);
    }
}
