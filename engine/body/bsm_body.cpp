/*
 * Builds a character body from a description and answers what its parts, movers and collision code
 * ask of it. The parameter and settings records are filled from script sections, where a missing
 * key leaves the earlier value. The constructor then makes filters, registers parts by category
 * and puts the mover over the finished set, and the destructor takes these down from the mover
 * inwards. Properties of the owner are found late and held weakly, while default parts are made
 * when an unknown name is first asked for. The root matrices are the one piece of state here
 * guarded by a lock, since other threads read them.
 */
#include "engine/body/bsm_body.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_object.h"
#include "engine/actor/prop_game_info.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_cdt_hooks.h"
#include "engine/body/bsm_mover_parts.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/col/cdt_filter.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_lock.h"
#include "engine/ps/ps_section.h"

namespace {

// The owning object's flag that keeps bodies out of its collision step.
constexpr uint32_t kFlagNoBodies = 0x4000;

// The keys of the refine filter names, in cdtCHAR_FILTER_SLOT order.
constexpr const char* kRefineKeys[cdtCHAR_FILTER_COUNT] = {"refineFloor", "refineSphere", "refineBodies",
                                                           "refineColorize"};

}   // namespace

dsSTRID bfsmPartGroupName(int32_t category)
{
    // Listed in bfsmPART_CATEGORY order, because the category value is the index. The ids are made
    // once, on the first call.
    static const dsSTRID names[bfsmPART_CATEGORY_COUNT] = {dsSTRID("anim"), dsSTRID("cdt"), dsSTRID("cs"),
                                                           dsSTRID("rag")};
    return category >= 0 && category < bfsmPART_CATEGORY_COUNT ? names[category] : dsSTRID();
}

// Searches the same table that bfsmPartGroupName reads, so the two directions cannot disagree. For
// example "cs" matches at index 2, bfsmPART_MOVEMENT.
int32_t bfsmPartCategoryOfGroup(dsSTRID group)
{
    // The validity test keeps a null group from being compared with any name, so it falls through
    // to -1.
    for (int32_t category = 0; category < bfsmPART_CATEGORY_COUNT; ++category)
        if (group.IsValid() && bfsmPartGroupName(category) == group)
            return category;
    return -1;
}

void bfsmBODY_PARAMS::Read(const psSECTION& body)
{
    cdtReadCharParams(cdt, body);
    if (body.IsNull())
        return;
    // Read after the body's own keys, so a value given in both places ends up as the one in
    // "cdtParams".
    cdtReadCharParams(cdt, body.GetSectionDef("cdtParams"));
    hoReadHideoutList(body, hideouts);
    for (int32_t slot = 0; slot < cdtCHAR_FILTER_COUNT; ++slot) {
        dsSTRING name;
        if (body.GetString(kRefineKeys[slot], name))
            refine[slot] = dsSTRID(name);
    }
    body.GetFloat("radProxyOuter", proxyRadiusOuter);
    body.GetFloat("radProxyInner", proxyRadiusInner);
    body.GetFloat("proxyBottom", proxyBottom);
    body.GetFloat("proxyTop", proxyTop);
    // GetBool writes an int, so the bool goes through a temporary and is copied back only when the
    // key was found.
    int touch = proxyTouch ? 1 : 0;
    if (body.GetBool("proxyTouch", touch))
        proxyTouch = touch != 0;
    const struct {
        const char* key;
        uint8_t bit;
    } flagKeys[] = {{"isProcAnimRot", kProcAnimRot}, {"isMovingHitPart", kMovingHitPart}};
    // A key that is present can clear an inherited bit as well as set one. With flags 0x50,
    // "isProcAnimRot" false gives 0x50 & ~0x10 = 0x40, and the kMovingHitPart bit stays.
    for (const auto& flagKey : flagKeys) {
        int on = 0;
        if (body.GetBool(flagKey.key, on))
            flags = uint8_t(on ? flags | flagKey.bit : flags & ~flagKey.bit);
    }
    for (const BEHAVIOUR_KEY& flagKey : kBehaviourKeys) {
        int on = 0;
        // The operators work on int, so the result is cut back to eight bits by the cast. An
        // absent key skips the assignment and leaves its bit alone.
        if (body.GetBool(flagKey.key, on))
            behaviour = uint8_t(on ? behaviour | flagKey.bit : behaviour & ~flagKey.bit);
    }
    body.GetString("legLeft", legLeft);
    body.GetString("legRight", legRight);
    body.GetString("orgCdt", orgCdt);
    body.GetString("aimPivot", aimPivot);
    body.GetFloat("accFoot", accFoot);
    body.GetString("nameRag", nameRag);
    body.GetFloat("coefDamagePhysDestr", coefDamagePhysDestr);
    // Without the section the capsule keeps its values. Within it each value is read on its own,
    // so a section may override just one.
    if (const psSECTION capsuleSection = body.GetSectionDef("capsule"); !capsuleSection.IsNull()) {
        capsuleSection.GetFloat("hDown", capsule.hDown);
        capsuleSection.GetFloat("hUp", capsule.hUp);
        capsuleSection.GetFloat("radiusBig", capsule.radiusBig);
        capsuleSection.GetFloat("radiusSmall", capsule.radiusSmall);
    }
}

const dsSTRING& bfsmBODY_PARAMS::DefaultOrgCdt()
{
    static const dsSTRING text("CENTRE");
    return text;
}

void bfsmBODY_SETTINGS::Read(const psSECTION& body)
{
    if (body.IsNull())
        return;
    // Indexed by category, so this must follow the enum's order. The order of the loop below has
    // no effect, since each category writes only its own slot.
    static const char* const kPartKeys[bfsmPART_CATEGORY_COUNT] = {"anim", "cdt", "cs", "rag"};
    for (int32_t category : {bfsmPART_ANIM, bfsmPART_COLLISION, bfsmPART_RAGDOLL, bfsmPART_MOVEMENT}) {
        dsSTRING name;
        // The text "empty" becomes the null id, which is how a derived state drops a part name it
        // inherited. An absent key leaves the inherited name in place.
        if (body.GetString(kPartKeys[category], name))
            parts[category] = name == "empty" ? dsSTRID() : dsSTRID(name);
    }
    dsSTRING mode;
    if (body.GetString("proc", mode))
        proc = dsSTRID(mode);
    // The current value is passed as the default, so an absent key writes back what was there.
    isClear = body.GetBoolDef("isClear", isClear ? 1 : 0) != 0;
    isSetCdtSphere = body.GetBoolDef("isSetCdtSphere", isSetCdtSphere ? 1 : 0) != 0;
    body.GetVector("cdtSpherePos", cdtSpherePos);
}

// Only "isClear" and the part names count. Settings that carry just a "proc" mode or a collision
// sphere are still reported as empty.
bool bfsmBODY_SETTINGS::IsEmpty() const
{
    if (isClear)
        return false;
    for (const dsSTRID& part : parts)
        if (!part.IsEmpty())
            return false;
    return true;
}

// The parameters are pointed at, so the description must outlive the body, but the collision
// parameters are copied. SetCdtParams therefore changes this body without touching others built
// from the same description.
bfsmBODY::bfsmBODY(const propBODY_FSM_DESC& description, const iaOBJECT* owner)
    : m_params(&description.bodyParams), m_cdt(description.bodyParams.cdt), m_owner(owner)
{
    if (m_owner)
        bsmAddBody(m_owner, this);   // its neighbours' movers find it through its owner
    const cdtFILTER_REGISTRY& filters = cdtGetFilterRegistry();
    // A slot without a name stays null, and GetCdtFilter hands that null on to its caller.
    for (int32_t slot = 0; slot < cdtCHAR_FILTER_COUNT; ++slot)
        if (!m_params->refine[slot].IsEmpty())
            m_filters[slot].reset(filters.Create(m_params->refine[slot]));
    // The set has to exist before the loop below registers into it. The part factories receive
    // this body while m_mover is still empty, so code they reach must not call GetMover.
    m_partSet = dsSHARED_PTR<bfsmPART_SET>(new bfsmPART_SET(this, m_params));
    bfsmPART_KINDS& kinds = bfsmPartKinds();
    for (const bfsmPART_GROUP& group : description.parts.groups) {
        // Looked up once per group, since all pairs of a group share its category. An unknown
        // group gives -1 and lands in the default case.
        const int32_t category = bfsmPartCategoryOfGroup(group.group);
        for (const bfsmPART_PAIR& pair : group.pairs) {
            switch (category) {
            case bfsmPART_ANIM:
                m_partSet->RegisterPart(bfsmPART_ANIM, pair.part, kinds.anim.CreatePart(pair.kind, *this));
                break;
            case bfsmPART_COLLISION:
                // Collision parts are cdtCHAR objects and not bfsmPART, so they go through their
                // own overload and are later fetched with GetNamedCollisionPart.
                m_partSet->RegisterPart(pair.part, kinds.collision.CreatePart(pair.kind, *this));
                break;
            case bfsmPART_MOVEMENT:
                m_partSet->RegisterPart(bfsmPART_MOVEMENT, pair.part, kinds.movement.CreatePart(pair.kind, *this));
                break;
            case bfsmPART_RAGDOLL:
                m_partSet->RegisterPart(bfsmPART_RAGDOLL, pair.part, kinds.ragdoll.CreatePart(pair.kind, *this));
                break;
            default:
                // A group of no category makes no part.
                break;
            }
        }
    }
    // Made after every part is registered, because SelectFirstParts picks the current parts out of
    // the set.
    m_mover = dsSHARED_PTR<bfsmMOVER>(new bfsmMOVER(m_partSet));
    m_mover->SelectFirstParts();
}

bfsmBODY::~bfsmBODY()
{
    // The parts hold on to the body: they go with it, whoever else shares them.
    m_mover.Release();
    for (dsSHARED_PTR<bfsmPART>& part : m_defaultParts)
        part.Release();
    m_defaultCollision.Release();
    // The mover was given a share of the set too, so the set is ended explicitly and not left to
    // its last reference. The filters and parameters are members and outlive this step, as members
    // are destroyed after the destructor's body.
    m_partSet->Term();
    bsmRemoveBody(this);
}

void bfsmBODY::SetInstance(objINSTANCE* instance) { m_instance = instance; }

void bfsmBODY::SetCdtParams(const cdtCHAR_PARAMS& params)
{
    m_cdt = params;
    // Each part works on its own copy of the parameters, so changing m_cdt alone would not reach
    // parts already made.
    for (int32_t i = 0; i < PartCount(bfsmPART_COLLISION); ++i)
        if (cdtCHAR* part = GetCollisionPart(i))
            part->GetOwnParams() = params;
}

bool bfsmBODY::KeepsBodiesOut() const { return m_owner && (m_owner->GetFlags() & kFlagNoBodies) != 0; }

cdtFILTER* bfsmBODY::GetCdtFilter(int32_t slot) const
{
    // An index out of range gives null. The filter stays owned by m_filters, so callers must not
    // delete it.
    cdtFILTER* filter = slot >= 0 && slot < cdtCHAR_FILTER_COUNT ? m_filters[slot].get() : nullptr;
    // The character's own instance stays out of its own queries: its movers
    // would otherwise collect it along their path and push against it. Set
    // at every hand-out, as the entity may get or change its instance after
    // the body was built.
    if (filter)
        filter->ignoredInstance = OwnInstance();
    // In cover the cover the body holds may refine its sphere.
    if (filter && slot == cdtCHAR_FILTER_SPHERE && m_mover && m_mover->interaction)
        filter = m_mover->interaction->RefineSphereFilter(filter);
    return filter;
}

m3dV bfsmBODY::DirectionToWorld(const m3dV& direction) const
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return direction;
    m3dMATR matrix;
    instance->GetMatrix(matrix);
    m3dV out;
    return m3dV::MulDir(matrix, direction, out);
}

objINSTANCE* bfsmBODY::OwnInstance() const { return entInstanceOf(m_owner); }

int32_t bfsmBODY::PartCount(bfsmPART_CATEGORY category) const { return m_partSet->Count(category); }

bfsmPART* bfsmBODY::GetPart(bfsmPART_CATEGORY category, int32_t index) const { return m_partSet->At(category, index); }

// Const although it fills m_gameInfo, which is a mutable cache. If the property goes away the weak
// reference reads null and the next call searches again.
dsSTRID bfsmBODY::GetTeamId() const
{
    // Looked up again while there is none: the property may come later.
    if (!m_gameInfo.Get())
        m_gameInfo.Set(dynamic_cast<propBASE*>(propGetGameInfo(dynamic_cast<const iaIACTOR*>(m_owner))));
    // The reference is held as propBASE, so the team interface is reached by a second cast. A null
    // pointer passes through dynamic_cast as null and ends as the null id.
    const auto* info = dynamic_cast<const propGAME_INFO_IFACE*>(m_gameInfo.Get());
    return info ? info->GetTeam() : dsSTRID();
}

bool bfsmBODY::FillPushRecord(cdtPUSH_BODY& out) const
{
    const cdtCHAR* part = m_partSet->CollisionAt(0);
    if (!part)
        return false;
    // The owner is written after the part has filled the record, so the body's owner is the one
    // that stands. When there is no collision part, the record is left untouched.
    part->FillPushRecord(out);
    out.owner = const_cast<iaOBJECT*>(m_owner);
    return true;
}

propFSM* bfsmBODY::FindFsm() const
{
    // Looked up again while there is none: the property may come later.
    if (!m_fsm.Get())
        m_fsm.Set(bsmFindFsm(m_owner));
    return m_fsm.Get();
}

void bfsmBODY::NotifyStateMachine(dsSTRID eventId, void* record)
{
    if (propFSM* fsm = FindFsm())
        fsm->Notify(eventId, record);
}

void bfsmBODY::SetBodyCollisionOff(bool off)
{
    if (propFSM* fsm = FindFsm())
        fsm->SetBodyCollisionOff(off);
}

bool bfsmBODY::AllowsBodyPushing() const
{
    const propFSM* fsm = FindFsm();
    return !fsm || !fsm->IsBodyCollisionOff();
}

cdtCHAR* bfsmBODY::GetCollisionPart(int32_t index) const { return m_partSet->CollisionAt(index); }

// One lock serves all bodies, so it should be held only for short copies. As a function-local
// static it is made on first use, and the language makes that first use thread-safe.
osCRITICAL_SECTION& bfsmSharedMatrixLock()
{
    static osCRITICAL_SECTION lock;
    return lock;
}

void bfsmBODY::SetRootMatrices(const m3dMATR& instance, const m3dMATR& origin)
{
    dsLOCK_GUARD guard(&bfsmSharedMatrixLock());
    m_rootMatrices[0] = instance;
    m_rootMatrices[1] = origin;
    // Set inside the lock together with the matrices, so a reader that sees the flag also sees
    // both of them complete.
    m_rootMatricesFilled = true;
}

bool bfsmBODY::GetRootMatrices(m3dMATR& instance, m3dMATR& origin) const
{
    dsLOCK_GUARD guard(&bfsmSharedMatrixLock());
    if (!m_rootMatricesFilled)
        return false;
    instance = m_rootMatrices[0];
    origin = m_rootMatrices[1];
    return true;
}

// Node lookup and matrix reads happen before the lock is taken. SetRootMatrices locks only for the
// copy, which keeps readers on other threads from waiting on the search.
void bfsmBODY::StoreRootMatrices()
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    m3dOBJECT* node = GetNode(bfsmNODE_ORG_CDT);
    m3dMATR world, origin;
    instance->GetMatrix(world);
    // Covers both a missing node and a node that yields no matrix. In either case the origin
    // becomes the instance's own matrix, so readers always get a usable pair.
    if (!node || !node->GetWorldMatrix(instance, &origin))
        origin = world;
    SetRootMatrices(world, origin);
}

// Registered parts are searched first, and the fallback is shared by every unknown name of the
// category. Asking for two different unknown movement names returns the same part.
dsSHARED_PTR<bfsmPART> bfsmBODY::GetNamedPart(bfsmPART_CATEGORY category, dsSTRID name) const
{
    if (category == bfsmPART_MOVEMENT || category == bfsmPART_RAGDOLL) {
        const bfsmPART_LIST<bfsmPART>& list = category == bfsmPART_MOVEMENT ? m_partSet->movement : m_partSet->ragdoll;
        if (const int32_t at = list.Find(name); at >= 0)
            return list.At(at).part;
        dsSHARED_PTR<bfsmPART>& part = m_defaultParts[category];
        if (!part.Get()) {
            // The default parts need a mutable body, although asking for a part is a const
            // operation. The result is kept in m_defaultParts, so this runs once per category.
            bfsmBODY& self = const_cast<bfsmBODY&>(*this);
            part = category == bfsmPART_MOVEMENT ? dsSHARED_PTR<bfsmPART>(new bfsmCS_PART(bfsmAnimMoverSource(self)))
                                                 : dsSHARED_PTR<bfsmPART>(new bfsmRAG_PART(self));
        }
        return part;
    }
    // Only movement and ragdoll have returned by now. The category test keeps a collision request
    // from receiving an animation part that happens to have the same name.
    if (const int32_t at = m_partSet->anim.Find(name); at >= 0 && category == bfsmPART_ANIM)
        return m_partSet->anim.At(at).part;
    return dsSHARED_PTR<bfsmPART>(chrDefaultAnimPart());
}

// The default part is kept by the body and not registered in the part set, so PartCount and
// GetCollisionPart do not see it.
dsSHARED_PTR<cdtCHAR> bfsmBODY::GetNamedCollisionPart(dsSTRID name) const
{
    if (const int32_t at = m_partSet->collision.Find(name); at >= 0)
        return m_partSet->collision.At(at).part;
    if (!m_defaultCollision.Get()) {
        m_defaultCollision = dsSHARED_PTR<cdtCHAR>(new cdtCHAR(const_cast<bfsmBODY&>(*this)));
        // These four values are written over the part's own parameters once, when it is made.
        // Later calls return the same part with whatever it holds by then.
        cdtCHAR_PARAMS& params = m_defaultCollision->GetOwnParams();
        params.radCdt = 0.3f;
        params.radCdtSafe = 0.2f;
        params.radCdtAnim = 0.3f;
        params.charPhysWeight = 20.0f;
    }
    return m_defaultCollision;
}

m3dOBJECT* bfsmBODY::GetNode(bfsmBODY_NODE node) const
{
    objINSTANCE* instance = GetInstance();
    if (!instance || !instance->root)
        return nullptr;
    // Node names from the description may be empty, as the leg and aim pivot names are by default.
    // Such a name gives null without searching the tree.
    const auto find = [&](const char* name) {
        return name && *name ? m3dOBJECT::FindByName(instance->root, name) : nullptr;
    };
    switch (node) {
    case bfsmNODE_ORG_CDT: return find(m_params->orgCdt.CStr());
    case bfsmNODE_HEAD:
        if (m3dOBJECT* head = find("HEAD"))
            return head;
        // A skeleton without "HEAD" answers with the collision origin node, so GetHeadFrame may
        // report that node's frame.
        return find(m_params->orgCdt.CStr());
    case bfsmNODE_CAMERA: return find("CAM");
    case bfsmNODE_LEG_LEFT: return find(m_params->legLeft.CStr());
    case bfsmNODE_LEG_RIGHT: return find(m_params->legRight.CStr());
    case bfsmNODE_AIM_PIVOT: return find(m_params->aimPivot.CStr());
    case bfsmNODE_PIVOT_TURN: return find(bfsmBODY_PARAMS::PIVOT_TURN_NODE);
    default: return nullptr;
    }
}

bool bfsmBODY::IsFootOnGround() const
{
    m3dOBJECT* foot = GetNode(bfsmNODE_LEG_LEFT);
    // The right leg stands in only when the left node does not exist. A left foot that is in the
    // air is not made up for by a right foot on the ground.
    if (!foot)
        foot = GetNode(bfsmNODE_LEG_RIGHT);
    objINSTANCE* instance = GetInstance();
    m3dMATR world, node;
    if (!foot || !foot->GetWorldMatrix(instance, &node))
        return false;
    // The instance needs no test of its own here, because GetNode finds no foot without one.
    instance->GetMatrix(world);
    // Row 1 of the matrix is the up axis and row 3 the position. Measuring along the up axis keeps
    // the test meaningful for a tilted character.
    const m3dV up{world.m[1][0], world.m[1][1], world.m[1][2]};
    const m3dV offset{node.m[3][0] - world.m[3][0], node.m[3][1] - world.m[3][1], node.m[3][2] - world.m[3][2]};
    const float height = m3dV::Dot(offset, up);
    // With accFoot 0.05 and up (0, 1, 0), an offset of (0.2, 0.03, 0) gives height 0.03 and counts
    // as on the ground. Heights of 0.08 and -0.01 do not, as a foot below the origin is refused
    // too.
    return height >= 0.0f && height <= m_params->accFoot;
}

bool bfsmBODY::GetHeadFrame(m3dV& up, m3dV& position) const
{
    m3dOBJECT* head = GetNode(bfsmNODE_HEAD);
    m3dMATR node;
    // Both outputs are written only past this test, so a caller may preset them and ignore a false
    // answer.
    if (!head || !head->GetWorldMatrix(GetInstance(), &node))
        return false;
    up = m3dV{node.m[1][0], node.m[1][1], node.m[1][2]};
    position = m3dV{node.m[3][0], node.m[3][1], node.m[3][2]};
    return true;
}

void bfsmBODY::FillCoverParams(hoEDGE_QUERY& query, bool localPlayer) const
{
    hoFillBodyCoverParams(query, localPlayer, &m_params->hideouts);
}
