/*
 * Runs a hanging or loose chain as an entity whose instance carries a ragdoll. Init poses the
 * instance from a source node or a start animation, then submits the command that puts the ragdoll
 * into the world asleep. From then on Update submits one command a frame that carries the
 * simulated pose back, unless the self-destruction timer has run out and the chain is removed.
 * Script calls, hiding and showing go through the same kind of command, while saving and loading
 * work on the ragdoll directly. The descriptor supplies the pivot, the start animation and the
 * self-destruction limits.
 */
#include "engine/physactor/phys_chain.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_ref.h"
#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/online/gs_player_list.h"
#include "engine/phys/phys_cmd.h"
#include "engine/phys/phys_cmd_ragdoll.h"
#include "engine/phys/phys_ragdoll_base.h"
#include "engine/physkit/phys_ragdoll.h"
#include "engine/physkit/phys_system.h"
#include "engine/ps/ps_section.h"

namespace {

// Below this a life time means no self-destruction.
constexpr float kChainLeastLife = 0.000001f;
// The deepest node tree the start pose walks.
constexpr int32_t kChainPoseDepth = 256;

// An operation on the ragdoll an instance had when the operation was made:
// the work runs with the live ragdoll, nothing once it is gone.
template <class WORK>
class CHAIN_CMD final : public physCMD {
public:
    CHAIN_CMD(physRAGDOLL_BASE* ragdoll, WORK work) : m_ragdoll(ragdoll), m_work(work) {}
    void Apply() override
    {
        if (physRAGDOLL_BASE* ragdoll = m_ragdoll.Get())
            m_work(*ragdoll);
    }

private:
    dsWEAK_REF<physRAGDOLL_BASE> m_ragdoll;
    WORK m_work;
};

// The work is copied into the command, so its lambda should capture by value and hold actors by
// weak reference, as the callers here do. Hide, Show, Activate and ApplyVelocity pass GetRagdoll()
// unchecked and count on the null test in Apply.
template <class WORK>
void SubmitChainCmd(physRAGDOLL_BASE* ragdoll, WORK work)
{
    physCMD::SubmitNoTarget(new CHAIN_CMD<WORK>(ragdoll, work));
}

// The void pointer must have been made from an iaIACTOR pointer, since the static_cast cannot
// check it. The dynamic_cast then answers null for an actor of another kind, and the script call
// does nothing.
entPHYS_CHAIN* ChainOf(void* owner)
{
    return owner ? dynamic_cast<entPHYS_CHAIN*>(static_cast<iaIACTOR*>(owner)) : nullptr;
}

void NativeActivate(void* owner, int, dsDATA*, dsDATA*, sslOBJ_REF)
{
    if (entPHYS_CHAIN* chain = ChainOf(owner))
        chain->Activate();
}

void NativeApplyVelocity(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    if (entPHYS_CHAIN* chain = ChainOf(owner))
        chain->ApplyVelocity(iaArgString(count, arguments, 0), iaArgFloat(count, arguments, 1),
                             iaArgFloat(count, arguments, 2));
}

// Every descendant of source (depth first) whose name names a part of the
// instance without geometry gives that part its local matrix.
void CopyChildPoses(objINSTANCE& instance, const m3dOBJECT& source, int32_t depth)
{
    // The depth limit bounds the recursion: children are visited at depths 0 to 256, and anything
    // deeper keeps its pose.
    if (depth > kChainPoseDepth || !source.firstChild)
        return;
    const m3dOBJECT* child = source.firstChild;
    do {
        m3dOBJECT* part = instance.FindObject(child->GetName());
        // A part with faces keeps its own matrix, but the walk still goes on below the source
        // child, so unmatched names do not cut off their descendants.
        if (part && part->faceCount == 0)
            part->AllocLocalMatrix() = child->GetLocal();
        CopyChildPoses(instance, *child, depth + 1);
        // The sibling list may end in null or lead back to the first child; the loop stops at
        // either.
        child = child->nextSibling;
    } while (child && child != source.firstChild);
}

}   // namespace

dsCLASS_MASK entPHYS_CHAIN_DESC::s_classMask;

entPHYS_CHAIN_DESC::~entPHYS_CHAIN_DESC() = default;

void entPHYS_CHAIN_DESC::GetClassMask(dsCLASS_MASK& out) const { out = s_classMask; }

bool entPHYS_CHAIN_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    if (section.IsNull())
        return true;
    const psSECTION selfDestroy = section.GetSectionDef("selfDestroy");
    if (!selfDestroy.IsNull()) {
        selfDestroy.GetFloat("timeLife", m_timeLife);
        selfDestroy.GetFloat("radDestroy", m_radDestroy);
    }
    const psSECTION constraint = section.GetSectionDef("constraint");
    if (!constraint.IsNull())
        constraint.GetString("namePivot", m_namePivot);
    section.GetString("nameStartAnim", m_nameStartAnim);
    return true;
}

bool entPHYS_CHAIN_DESC::RegisterScriptMethods()
{
    if (!entity::RegisterScriptMethods())
        return false;
    if (m_methodsBound)
        return true;
    // The flag is set before the class is built, so binding is attempted once and later calls
    // return early.
    m_methodsBound = true;
    // A class of the chain's own, derived from the entity's.
    BuildClass(false, true);
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return false;
    return cls.AddCbFunc("Activate()", &NativeActivate, "phys_chain", &m_activateIndex).IsOk() &&
           cls.AddCbFunc("ApplyVelocity(nameDir : string, linVel : float, angVel : float)", &NativeApplyVelocity,
                         "phys_chain", &m_applyVelocityIndex)
               .IsOk();
}

entPHYS_CHAIN::~entPHYS_CHAIN() = default;

const entPHYS_CHAIN_DESC* entPHYS_CHAIN::ChainDesc() const
{
    return dynamic_cast<const entPHYS_CHAIN_DESC*>(GetDesc());
}

physRAGDOLL_BASE* entPHYS_CHAIN::GetRagdoll() const { return physGetRagdoll(GetInstance()); }

// Nonzero data is read as a creation record, so it must point to memory whose kind field can be
// read. A record of the right kind rules out the start animation even when its source node is
// null. The pose has to be in place before the command is submitted, because the ragdoll is
// matched to it.
bool entPHYS_CHAIN::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    objINSTANCE* instance = GetInstance();
    const auto* create = reinterpret_cast<const entPHYS_CHAIN_CREATE*>(data);
    if (create && create->kind == entPHYS_CHAIN_CREATE::KIND) {
        if (create->sourceNode)
            TakeSourcePose(create->sourceNode);
    } else if (const entPHYS_CHAIN_DESC* desc = ChainDesc(); desc && !desc->GetNameStartAnim().IsEmpty()) {
        PlayStartAnim(desc->GetNameStartAnim());
    }
    if (physRAGDOLL_BASE* ragdoll = instance ? GetRagdoll() : nullptr) {
        // Into the world in the start pose, fully dynamic and asleep; the
        // pivot bone, when the class names one, stays keyframed where the
        // start pose put it, so the chain hangs from it.
        const entPHYS_CHAIN_DESC* desc = ChainDesc();
        const dsSTRING pivot = desc ? desc->GetNamePivot() : dsSTRING();
        SubmitChainCmd(ragdoll, [pivot](physRAGDOLL_BASE& r) {
            r.AddToWorld();
            r.MatchAnimation();
            r.SetMode(0, 1);
            // All bones are released first and the pivot is keyframed after; the other way round
            // the pivot would be released too and the chain would fall.
            r.SetAllBonesKeyframed(false);
            if (!pivot.IsEmpty())
                r.SetBoneKeyframedByName(pivot.CStr(), true);
            r.SetActive(false);
        });
    }
    return true;
}

void entPHYS_CHAIN::TakeSourcePose(m3dOBJECT* source)
{
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return;
    instance->SetDirty(objDIRTY_MATRIX);
    // Both instances are brought up to date before matrices are copied, so the source's locals are
    // current. The source node may belong to no instance, and an instance may have no animation
    // side; both are skipped.
    for (objINSTANCE* posed : {instance, source->instance})
        if (objANIM_SIDE* side = posed ? posed->GetAnimSide() : nullptr)
            side->UpdatePose(objPOSE_ALL);
    // The part named like the source node gets an identity local instead of the source's own, so
    // only the pose below that node is taken over and the chain keeps its own placement.
    if (m3dOBJECT* part = instance->FindObject(source->GetName()))
        part->AllocLocalMatrix().SetIdentity();
    CopyChildPoses(*instance, *source, 0);
}

// Nothing keeps playing afterwards: the start frame is applied once. Without a template, or with a
// name it does not know, the pose stays as it is.
void entPHYS_CHAIN::PlayStartAnim(const dsSTRING& name)
{
    objINSTANCE* instance = GetInstance();
    objTEMPLATE* tpl = instance ? instance->tpl : nullptr;
    const int32_t index = tpl ? tpl->FindPartByName(name.CStr()) : -1;
    const objANIM_SEQUENCE* sequence = index >= 0 ? tpl->GetPart(index) : nullptr;
    if (!sequence)
        return;
    // The animation's first frame, and the instance brought up to it once.
    tpl->PoseAt(sequence->startFrame, instance->GetRootObject());
    instance->SetDirty(objDIRTY_TREE);
    instance->Update(objDIRTY_TREE);
}

void entPHYS_CHAIN::Update()
{
    entENTITY::Update();
    physRAGDOLL_BASE* ragdoll = GetRagdoll();
    if (!ragdoll)
        return;
    // The test comes before the command is submitted, so a chain that has just been removed asks
    // for no more pose work.
    if (TestSelfDestroy(gsFRAME_STATE::GetFrameTime())) {
        iaMANAGER::Get().RemoveObject(this, this);
        return;
    }
    dsWEAK_REF<entPHYS_CHAIN> self(this);
    SubmitChainCmd(ragdoll, [self](physRAGDOLL_BASE& r) {
        entPHYS_CHAIN* chain = self.Get();
        // Puts the ragdoll to sleep on the first pass only; without the flag each frame would undo
        // Activate. If the chain is already gone, the pose work below still runs for the ragdoll.
        if (chain && !(chain->GetChainFlags() & entPHYS_CHAIN_FIRST_PASS)) {
            chain->SetChainFlags(entPHYS_CHAIN_FIRST_PASS);
            r.SetActive(false);
        }
        r.RefreshRootVelocities();
        r.UpdatePose(false);
        physSYSTEM* system = physGetSystem();
        auto* listed = dynamic_cast<physRAGDOLL*>(&r);
        // A hidden chain has been taken out of the world and must not be listed; a ragdoll of
        // another class fails the cast and is not listed either.
        if (system && listed && r.IsInWorld())
            system->ListRagdoll(listed);
    });
}

// Advances m_timer, so it should run once a frame. The chain has to rest with no player near for
// the whole life time without a break, as movement or a near player sets the timer back to zero.
// With a life time of 5 and steps of 0.5, the tenth undisturbed call answers true.
bool entPHYS_CHAIN::TestSelfDestroy(float t)
{
    const entPHYS_CHAIN_DESC* desc = ChainDesc();
    physRAGDOLL_BASE* ragdoll = GetRagdoll();
    if (!desc || desc->GetTimeLife() < kChainLeastLife)
        return false;
    // A moving chain never removes itself.
    if (ragdoll && ragdoll->IsSimulated()) {
        m_timer = 0.0f;
        return false;
    }
    objINSTANCE* instance = GetInstance();
    if (!instance)
        return false;
    m3dV position;
    instance->GetPos(position);
    const float radius = desc->GetRadDestroy();
    const gsPLAYER_LIST& players = gsGetPlayerList();
    for (int32_t i = 0; i < players.GetCount(); ++i) {
        const gsPLAYER* player = players.GetPlayer(i);
        auto* entity = player ? dynamic_cast<entENTITY*>(player->entity) : nullptr;
        if (!entity || !entity->GetInstance())
            continue;
        m3dV at;
        entity->GetInstance()->GetPos(at);
        const m3dV d = at - position;
        // Squared distances avoid a square root. With a radius of 10, a player 8 away gives 64 <
        // 100 and resets the timer, while one exactly 10 away does not. A radius of zero lets no
        // player hold the chain.
        if (m3dV::Dot(d, d) < radius * radius) {
            m_timer = 0.0f;
            return false;
        }
    }
    m_timer += t;
    return m_timer >= desc->GetTimeLife();
}

void entPHYS_CHAIN::Hide()
{
    entENTITY::Hide();
    SubmitChainCmd(GetRagdoll(), [](physRAGDOLL_BASE& r) { r.RemoveFromWorld(false); });
}

// Showing puts the ragdoll back into the world but does not ask for it to be woken; Activate does
// that.
void entPHYS_CHAIN::Show()
{
    entENTITY::Show();
    SubmitChainCmd(GetRagdoll(), [](physRAGDOLL_BASE& r) { r.AddToWorld(); });
}

void entPHYS_CHAIN::Activate()
{
    SubmitChainCmd(GetRagdoll(), [](physRAGDOLL_BASE& r) { r.SetActive(true); });
}

// The node is looked up when the command runs, so the direction is the one it has then: the third
// row of its world matrix. An empty or unknown name gives the world's y axis. With linear 3 and
// angular 2, the velocities are 3 along that direction and 2 about a random axis.
void entPHYS_CHAIN::ApplyVelocity(const dsSTRING& direction, float linear, float angular)
{
    dsWEAK_REF<entPHYS_CHAIN> self(this);
    SubmitChainCmd(GetRagdoll(), [self, direction, linear, angular](physRAGDOLL_BASE& r) {
        entPHYS_CHAIN* chain = self.Get();
        objINSTANCE* instance = chain ? chain->GetInstance() : nullptr;
        const m3dOBJECT* node = instance && !direction.IsEmpty() ? instance->FindObject(direction.CStr()) : nullptr;
        m3dV dir{0.0f, 1.0f, 0.0f};
        if (node) {
            const m3dMATR& world = node->GetWorld();
            dir = m3dV{world.m[2][0], world.m[2][1], world.m[2][2]};
            dir.NormalizeOrUp();
        }
        m3dRAND& random = m3dGlobalRand();
        // Three draws are taken from the shared generator even when angular is zero, and the
        // braces fix their order as x, y, z. Changing either shifts what later users of the
        // generator get. Normalising makes angular alone set the spin's size; a zero draw gives no
        // spin.
        m3dV spin{random.NextFloatRange(-0.5f, 0.5f), random.NextFloatRange(-0.5f, 0.5f),
                  random.NextFloatRange(-0.5f, 0.5f)};
        if (!spin.Normalize())
            spin = m3dV{0.0f, 0.0f, 0.0f};
        physCmdRagdollBoneVelocities(&r, 0, dir * linear, spin * angular);
    });
}

// The layout is the entity's state, one byte telling whether bones follow, then the bone
// transforms if it is 1. LoadState reads in this order, so the two must change together. A hidden
// chain, being out of the world, saves no bones.
void entPHYS_CHAIN::SaveState(fioFILE* file)
{
    if (!file)
        return;
    entENTITY::SaveState(file);
    physRAGDOLL_BASE* ragdoll = GetRagdoll();
    const uint8_t inWorld = ragdoll && ragdoll->IsInWorld() ? 1 : 0;
    file->WriteSwapped(&inWorld, 1, 1);
    if (inWorld)
        ragdoll->WriteBoneTransforms(*file);
}

void entPHYS_CHAIN::LoadState(fioFILE* file)
{
    if (!file)
        return;
    entENTITY::LoadState(file);
    uint8_t inWorld = 0;
    // A failed read or a byte other than 1 leaves the ragdoll as Init set it up.
    if (file->Read(&inWorld, 1, 1) != 1 || inWorld != 1)
        return;
    physRAGDOLL_BASE* ragdoll = GetRagdoll();
    if (!ragdoll)
        return;
    ragdoll->ReadBoneTransforms(*file);
    // The pose is refreshed from the bones just read, then the ragdoll is put to sleep: a chain
    // saved in motion comes back at rest in its saved shape.
    ragdoll->UpdatePose(true);
    ragdoll->SetActive(false);
}

// The "entity" kind must be registered first, because the chain's kind is derived from it; without
// it nothing is registered and the answer is false. A repeated call finds "phys_chain" and adds
// nothing, and the last lookup reports whether the registration took.
bool physRegisterChain()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("entity"))
        return false;
    if (!brand->FindDesc("phys_chain"))
        BrandRegisterKindClass(brand, "phys_chain", "entity", &BrandCreateDesc<entPHYS_CHAIN_DESC>,
                               &BrandCopyDesc<entPHYS_CHAIN_DESC>, &iaCreateActorObject<entPHYS_CHAIN>,
                               entPHYS_CHAIN_DESC::s_classMask, &entity::ClassMask());
    return brand->FindDesc("phys_chain") != nullptr;
}
