/*
 * Implements the game entity: it ties an actor to its scene instance and runs that pair from init
 * message to removal. PreMessage, DefaultMessage and PostMessage wrap the base actor's handling,
 * so start work runs before the init handler and teardown after the term handler. Attached
 * effects, the follow link and an optional property container are driven from these methods, and
 * the description decides most of the optional behaviour. Many methods accept a missing instance,
 * since EndLife drops it while the entity object still exists. SaveState and LoadState keep hidden
 * state, object marks, counters and locks as chunks.
 */
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_sync_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_farm.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_container.h"
#include "engine/app/gs_frame.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_strid.h"
#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_instance_retire.h"
#include "engine/obj/obj_phys_bodies.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Scales closer to 1 than this count as 1.
constexpr float kUnitScaleEpsilon = 1e-6f;
// The longest class text (ClassNameText).
constexpr int32_t kClassTextMax = 31;
// Mode bits of the mode word that pause the game ("pause" and "freeze").
constexpr uint32_t kModePaused = 0x6;
// Instance flags the entity sets, clears and tests; their meaning is the
// instance's.
constexpr uint32_t kInstSuspendedMode0 = 0x80;
constexpr uint32_t kInstSuspendedMode1 = 0x100;
constexpr uint32_t kInstInitialised = 0x200;
constexpr uint32_t kInstExcludePvs = 0x800;
// OnLevelStartedPost sets the second bit on instances that carry the first.
constexpr uint32_t kInstLevelMark = 0x40;
constexpr uint32_t kInstLevelStarted = 0x4;
// The object flag of objects fog does not touch.
constexpr uint32_t kObjIgnoreFog = 0x40;
// The longest counter name a saved state may carry.
constexpr int32_t kCounterNameMax = 4096;
// Bits of an object's byte in the object-marks chunk.
constexpr uint8_t kMarkHidden = 0x1;
// The hidden bit has meaning only beside this one: ReadObjectMarks ignores it when the changed bit
// is clear.
constexpr uint8_t kMarkChanged = 0x2;
// Tells the reader that no bytes for this object's children follow. Writer and reader must agree
// on it, or each later byte lands on the wrong object.
constexpr uint8_t kMarkNoChildChanged = 0x4;
// The most objects the object-marks walk visits.
constexpr int32_t kMarkWalkLimit = 1000000;

void InstSetFlags(objINSTANCE* instance, uint32_t bits) { instance->SetFlagsOn(bits); }
void InstClearFlags(objINSTANCE* instance, uint32_t bits) { instance->SetFlagsOff(bits); }
void InstHide(objINSTANCE* instance) { instance->Hide(); }
void InstSetScale(objINSTANCE* instance, const m3dV& scale, bool multiply)
{
    instance->SetScale(scale.x, scale.y, scale.z, multiply);
}
m3dV InstGetPos(objINSTANCE* instance)
{
    m3dV position;
    instance->GetPos(position);
    return position;
}
void InstSetMatrix(objINSTANCE* instance, const m3dMATR& matrix, int mode) { instance->SetMatrix(matrix, mode); }
// While the frame's jobs run, the render job may be drawing the instance:
// it leaves the scene before the next frame's jobs (obj_instance_retire.h).
void InstRemoveFromScene(objINSTANCE* instance)
{
    // The link back to the entity is cut first, because the instance may stay alive for a while
    // after the retire call and must not lead back to an entity that is ending.
    instance->SetEntity(nullptr);
    if (physINSTANCE_BODIES* bodies = objGetPhysBodies())
        bodies->DetachBodies(instance);
    objRetireInstance(instance, apTestState(APP_FRAME_JOBS));
}

// Pushes the object's children so that the first is taken first.
void PushChildren(m3dOBJECT* object, dsVECTOR<m3dOBJECT*>& stack)
{
    m3dOBJECT* first = object->firstChild;
    if (!first)
        return;
    // The siblings form a ring, so the first child's prevSibling is the last child. Walking
    // backwards from there pushes C, B, A for children A, B, C, and the stack then yields A first.
    m3dOBJECT* child = first->prevSibling;
    // The bound ends the walk even if the ring never comes back to the first child.
    for (int32_t n = 0; n < kMarkWalkLimit; ++n) {
        stack.Push(child);
        if (child == first)
            break;
        child = child->prevSibling;
    }
}

// Whether the tree carries object marks to save.
bool HasObjectMarks(const m3dOBJECT* root) { return root && (root->flags & (entOBJ_CHANGED | entOBJ_CHILD_CHANGED)); }

// The object-marks chunk's bytes: the objects in pre-order, an object's
// children only when one of them was changed.
void WriteObjectMarks(fioFILE* file, m3dOBJECT* root)
{
    // An explicit stack replaces recursion, so a deep tree does not use up the call stack. For
    // example, take an unchanged root with two children, the first changed and hidden, the second
    // untouched, neither with changed children. The bytes are 0x00, 0x07 and 0x04.
    dsVECTOR<m3dOBJECT*> stack;
    stack.Push(root);
    for (int32_t seen = 0; !stack.IsEmpty() && seen < kMarkWalkLimit; ++seen) {
        m3dOBJECT* object = stack.Last();
        stack.Pop();
        uint8_t mark = 0;
        // The hidden bit is written only for a changed object; an unchanged one keeps whatever
        // visibility the loaded tree already has.
        if (object->flags & entOBJ_CHANGED)
            mark |= kMarkChanged | ((object->hideFlags & entOBJ_HIDDEN_FLAG) ? kMarkHidden : 0);
        if (object->flags & entOBJ_CHILD_CHANGED)
            PushChildren(object, stack);
        else
            mark |= kMarkNoChildChanged;
        file->Write(&mark, 1);
    }
}

// Applies the object-marks chunk to the tree in the same order, up to the
// chunk's end; a tree of another shape takes what fits.
void ReadObjectMarks(fioFILE* file, m3dOBJECT* root, int32_t end)
{
    dsVECTOR<m3dOBJECT*> stack;
    if (root)
        stack.Push(root);
    // The chunk end is checked before each byte, so a tree larger than the saved one does not read
    // into the next chunk.
    for (int32_t seen = 0; !stack.IsEmpty() && seen < kMarkWalkLimit && file->GetPosition() < end; ++seen) {
        m3dOBJECT* object = stack.Last();
        stack.Pop();
        uint8_t mark = 0;
        if (file->Read(&mark, 1) != 1)
            return;
        if (mark & kMarkChanged) {
            if (mark & kMarkHidden) {
                // One saved bit drives two switches, collision and rendering, which lie in
                // different flag words and are set or cleared together.
                object->hideFlags |= entOBJ_HIDDEN_COLLISION;
                object->stateFlags |= entOBJ_HIDDEN_RENDER;
            } else {
                object->hideFlags &= ~entOBJ_HIDDEN_COLLISION;
                object->stateFlags &= ~entOBJ_HIDDEN_RENDER;
            }
            // The mark is put back on the object, so a later save of the loaded state writes it
            // again.
            object->flags |= entOBJ_CHANGED;
        }
        if (!(mark & kMarkNoChildChanged)) {
            // Set on the parent as well, because WriteObjectMarks descends only through objects
            // with this flag, and HasObjectMarks looks at the root alone.
            object->flags |= entOBJ_CHILD_CHANGED;
            PushChildren(object, stack);
        }
    }
}

// The text of a counted text block: the count word, then the text.
const char* BlockText(const void* block) { return static_cast<const char*>(block) + sizeof(int32_t); }

// Both pointers stay null until their setters are called. Without a factory, Init creates no
// effects and the entity runs without them.
entEFFECTS_FACTORY gEffectsFactory = nullptr;
entPLAY_SFX_HANDLER gPlaySfxHandler = nullptr;

}   // namespace

void entSetEffectsFactory(entEFFECTS_FACTORY factory) { gEffectsFactory = factory; }

void entSetPlaySfxHandler(entPLAY_SFX_HANDLER handler) { gPlaySfxHandler = handler; }
entPLAY_SFX_HANDLER entGetPlaySfxHandler() { return gPlaySfxHandler; }

// --- construction ---------------------------------------------------------------------

entENTITY::entENTITY()
{
    SetUpdatePriority(entUPDATE_PRIORITY);
    m_follow.SetOwner(this);
}

// The effects object is deleted here and not in Term, which only empties it, so calls that test
// m_effects between the two still find a live object.
entENTITY::~entENTITY()
{
    // An instance that outlives its entity (one never terminated) forgets it.
    if (m_instance && m_instance->GetEntity() == this)
        m_instance->SetEntity(nullptr);
    m_counters.Clear();
    if (m_effects) {
        m_effects->DetachAndDeleteAll();
        delete m_effects;
        m_effects = nullptr;
    }
}

void entENTITY::SetInstance(objINSTANCE* instance)
{
    // The old instance is released only if it still names this entity; one that has since been
    // given to another entity keeps its new link.
    if (m_instance && m_instance != instance && m_instance->GetEntity() == this)
        m_instance->SetEntity(nullptr);
    m_instance = instance;
    if (instance)
        instance->SetEntity(this);
    // The follow link is told on every call, also for null, so that it does not go on using the
    // former instance.
    m_follow.OnOwnerInstanceChanged(instance);
}

// Gives null when there is no class description or it is of another type, which is why the callers
// test the result.
entity* entENTITY::GetDesc() const { return dynamic_cast<entity*>(GetClassDesc()); }

// --- counters ---------------------------------------------------------------------------

void entENTITY::SetCounter(const char* name, int32_t value)
{
    if (!name)
        return;
    // Names are unique in the list: a known name has its value replaced, and a new entry is added
    // only after the whole list has been searched.
    for (entCOUNTER& counter : m_counters) {
        if (counter.name == name) {
            counter.value = value;
            return;
        }
    }
    entCOUNTER& counter = m_counters.PushDefault();
    counter.name = dsSTRING(name);
    counter.value = value;
}

// Returns whether the flag now has the requested state. Setting a flag twice keeps one entry and
// clearing an absent one succeeds; false means an invalid or empty name, or a full list.
bool entENTITY::SetNamedFlag(dsSTRID name, bool on)
{
    if (!name.IsValid() || name.IsEmpty())
        return false;
    for (int32_t i = 0; i < m_namedFlags.Count(); ++i) {
        if (m_namedFlags[i] == name) {
            // Erasing inside the loop is fine because the function returns at once and the shifted
            // indices are not used again.
            if (!on)
                m_namedFlags.Erase(i);
            return true;
        }
    }
    if (!on)
        return true;
    if (m_namedFlags.Count() >= entMAX_NAMED_FLAGS)
        return false;
    m_namedFlags.Push(name);
    return true;
}

bool entENTITY::IsNamedFlagSet(dsSTRID name) const
{
    for (const dsSTRID& set : m_namedFlags)
        if (set == name)
            return true;
    return false;
}

int32_t entENTITY::GetCounter(const char* name) const
{
    // A missing counter reads as 0, so callers cannot tell it from a counter that was set to 0.
    if (!name)
        return 0;
    for (const entCOUNTER& counter : m_counters)
        if (counter.name == name)
            return counter.value;
    return 0;
}

// --- messages ---------------------------------------------------------------------------

int entENTITY::PreMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // Listeners hear of the end before any handler runs, while the instance is still attached;
    // PostMessage detaches it afterwards.
    if (id == iaMSG_TERM)
        iaMANAGER::Get().NotifyListeners(entMSG_TERMINATED, reinterpret_cast<intptr_t>(this), this);
    // A non-zero result from the base ends the step here, so neither the handle assignment nor
    // OnStart runs for that message.
    if (iaIACTOR::PreMessage(id, data, sender) != 0)
        return 1;
    if (id == iaMSG_INIT) {
        // A handle of -1 means none has been assigned; an entity that already has one keeps it.
        if (GetHandle() == -1)
            iaMANAGER::Get().AssignHandle(this);
        // The instance's step left from its creation: its parameter section
        // and property text set its collision and visibility switches, and
        // an instance with collision is shown in its scene's grids (the
        // scene creates every instance hidden). Init, which runs after
        // this, may hide it again ("isIgnoreColl").
        if (m_instance)
            m_instance->ApplyPropertyFlags();
        OnStart();
    }
    return 0;
}

int entENTITY::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == entMSG_EFFECT_TIME) {
        float time = 0.0f;
        // The data word holds the address of a float, not the time itself. A null address leaves
        // the time at 0.
        if (data)
            std::memcpy(&time, reinterpret_cast<const void*>(data), sizeof(time));
        AdvanceEffects(time);
    } else if (id == iaMSG_LEVEL_AFTER_START) {
        const entity* desc = GetDesc();
        if (desc && desc->HasFlag(entDESC_HIDDEN))
            Hide();
    }
    // The base handles the message too, including the ids dealt with above.
    return iaIACTOR::DefaultMessage(id, data, sender);
}

void entENTITY::PostMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    // The base comes first, so its own term handling finishes before EndLife takes away the
    // instance.
    iaIACTOR::PostMessage(id, data, sender);
    switch (id) {
    case iaMSG_TERM: EndLife(sender); break;
    case iaMSG_LEVEL_STARTED:
        OnLevelStartedPost();
        if (m_instance)
            m_instance->Update(objDIRTY_MATRIX);
        break;
    // The data word is the address of a matrix, which is copied out before use; a null address or
    // a missing instance makes the message a no-op.
    case entMSG_MATRIX:
        if (data && m_instance) {
            m3dMATR matrix;
            std::memcpy(&matrix, reinterpret_cast<const void*>(data), sizeof(matrix));
            InstSetMatrix(m_instance, matrix, 2);
        }
        break;
    // The end is queued as an ordinary term message with the entity as its own sender, so it
    // passes through the same steps as any other removal and does not tear the entity down inside
    // this handler.
    case entMSG_SELF_TERMINATE: iaMANAGER::Get().QueueMessage(this, iaMSG_TERM, this); break;
    default: break;
    }
}

void entENTITY::EndLife(iaOBJECT* remover)
{
    // The entity stops following, and its followers stay where they are.
    m_follow.OnOwnerTerm();
    // The entity leaves the manager before its instance goes. Unqueue then withdraws it from the
    // manager's queue, so it is not left waiting there.
    iaMANAGER::Get().RemoveObject(this, remover);
    iaMANAGER::Get().Unqueue(this);
    if (m_instance) {
        // The follow link lets go of the instance before the scene does, and m_instance is cleared
        // last because the removal call still needs it.
        m_follow.OnOwnerInstanceChanged(nullptr);
        InstRemoveFromScene(m_instance);
        m_instance = nullptr;
    }
}

// --- managed-object operations -----------------------------------------------------------

int entENTITY::GetSubPriority() const { return m_follow.GetDepth(); }

// The description gives the starting mask, or the plain actor default when there is none, and the
// container adjusts it last and so has the final word.
uint32_t entENTITY::GetSuspendableMask() const
{
    const entity* desc = GetDesc();
    uint32_t mask = desc ? desc->GetSuspendableMask() : iaACTOR_SUSPENDABLE;
    if (propCONTAINER* container = GetContainer())
        container->AdjustSuspendableMask(&mask);
    return mask;
}

void entENTITY::OnTermQueued(iaOBJECT* sender)
{
    // An entity that asked to be left alone by the removal hooks ends here
    // only; otherwise its network identity tells the other machines.
    if (GetEntityFlags() & entFLAG_SKIP_SYNCABLE)
        return;
    if (const auto hook = entGetSyncHooks().termQueued)
        hook(this, sender);
}

void entENTITY::OnRemove(iaOBJECT* remover) { iaIACTOR::OnRemove(remover); }

// An entity whose description has any properties is listed whatever its name; the base's test by
// name decides for the rest.
bool entENTITY::IsLevelListed(const char* name) const
{
    const entity* desc = GetDesc();
    if (desc) {
        if (const propCONTAINER_DESC* properties = desc->GetContainerDesc())
            if (!properties->IsEmpty())
                return true;
    }
    return iaIACTOR::IsLevelListed(name);
}

// Builds class name, a bar and template name, cut to kClassTextMax characters. With class "entity"
// the first seven are taken, leaving 24 for the template name; without an instance the text is
// "entity|".
dsSTRING entENTITY::ClassNameText() const
{
    const iactor* desc = GetClassDesc();
    if (!desc || !desc->GetEntry())
        return iaIACTOR::ClassNameText();
    const char* tpl = m_instance ? m_instance->GetTemplateName().CStr() : "";
    dsSTRING text = dsStrFormat("%s|%s", desc->GetEntry()->name.CStr(), tpl);
    if (text.Length() > kClassTextMax)
        text = dsSTRING(text.CStr(), kClassTextMax);
    return text;
}

dsSTRING entENTITY::GetName() const { return m_instance ? m_instance->GetName() : iaIACTOR::GetName(); }

// The name is written to both places because GetName reads the instance's while there is one and
// the base's after it is gone.
void entENTITY::SetName(const dsSTRING& name)
{
    if (m_instance)
        m_instance->SetName(name.CStr());
    iaIACTOR::SetName(name);
}

dsSTRING entENTITY::Dump() const
{
    dsSTRING text = iaIACTOR::Dump();
    if (const entENTITY* followed = m_follow.GetFollowedEntity())
        text = dsStrFormat("%sFollow: %s\r\n", text.CStr(), followed->GetName().CStr());
    return text;
}

void entENTITY::FindObject(const char* name, void** out)
{
    if (!out)
        return;
    *out = nullptr;
    if (m_instance)
        *out = m_instance->FindObject(name);
}

bool entENTITY::IsFarmable()
{
    const entity* desc = GetDesc();
    if (desc && desc->HasFlag(entDESC_NO_FARM))
        return false;
    if (!iaIACTOR::IsFarmable())
        return false;
    // A follower is farmed only with what it follows.
    entENTITY* followed = m_follow.GetFollowedEntity();
    // The question travels up the follow chain, so one unfarmable target keeps all its followers
    // out. An entity that follows itself counts as following nothing, which stops the recursion.
    return !followed || followed == this || followed->IsFarmable();
}

// An entity without an instance counts as gone, just like one whose instance is disabled.
bool entENTITY::IsInstanceGone() const { return !m_instance || (m_instance->GetFlags() & objINST_DISABLED); }

bool entENTITY::InitFlagQuery() const { return (GetFlags() & 0x200) != 0; }

bool entENTITY::IsKeptOnReload() const
{
    const entity* desc = GetDesc();
    return (desc && desc->HasFlag(entDESC_KEEP_LEVEL_RELOAD)) || (m_entityFlags & entFLAG_KEEP_ON_RELOAD);
}

void entENTITY::OnStart()
{
    // An entity that starts while the level is already running gets the keep mark that
    // IsKeptOnReload tests; one started before that depends on its description's flag.
    if (apTestState(APP_LEVEL_RUNNING))
        m_entityFlags |= entFLAG_KEEP_ON_RELOAD;
    if (m_instance)
        SetFlags(iaFLAG_HAS_INSTANCE);
}

// --- initialisation ---------------------------------------------------------------------

bool entENTITY::NeedsUpdate() const
{
    // Any single reason to update is enough, so the tests return true one by one and false is
    // reached only when none applies. Init uses the answer to decide whether to set the no-update
    // flags.
    const entity* desc = GetDesc();
    if (desc && desc->GetProgram())
        return true;
    if (propCONTAINER* container = GetContainer())
        if (!container->GetPlainProperties().IsEmpty() || !container->GetNamedProperties().IsEmpty())
            return true;
    // A missing description or entry is treated as plain "entity", so the name test below does not
    // force an update for it.
    const char* className = desc && desc->GetEntry() ? desc->GetEntry()->name.CStr() : "entity";
    if (std::strcmp(className, "entity") != 0 && std::strcmp(className, "simple") != 0 &&
        std::strcmp(className, "dynamic") != 0)
        return true;
    if (std::strcmp(className, "dynamic") == 0 && m_instance && m_instance->tpl && m_instance->tpl->GetPartCount() > 0)
        return true;
    const sslOBJ_REF& script = GetSslObj();
    // Without a script object there are no functions to look through, and the entity is updated.
    if (script.IsNull())
        return true;
    // Script functions of the class's own (not inherited).
    const sslCLASS_REF cls = script.GetClass();
    // A function inherited from a parent class does not count; one declared by the class itself is
    // enough.
    for (int i = 0; i < cls.GetMemberCount(); ++i)
        if (cls.GetMemberKind(i) == MK_SSL_FUNC && !cls->members[i].inherited)
            return true;
    return false;
}

void entENTITY::ApplyScale()
{
    const entity* desc = GetDesc();
    if (!desc || !m_instance)
        return;
    const float* inst = desc->GetScaleInst();
    // One axis away from 1 is enough to apply all three.
    const bool instScaled = std::fabs(inst[0] - 1.0f) >= kUnitScaleEpsilon ||
                            std::fabs(inst[1] - 1.0f) >= kUnitScaleEpsilon ||
                            std::fabs(inst[2] - 1.0f) >= kUnitScaleEpsilon;
    if (instScaled)
        InstSetScale(m_instance, m3dV{inst[0], inst[1], inst[2]}, false);
    const float effect = desc->GetScaleEffect();
    // The effect scale asks to multiply only if an instance scale was set just before. With (2, 1,
    // 1) and an effect scale of 1.5 the second call multiplies, towards (3, 1.5, 1.5); with an
    // instance scale of 1 it sets 1.5 outright.
    if (std::fabs(effect - 1.0f) >= kUnitScaleEpsilon)
        InstSetScale(m_instance, m3dV{effect, effect, effect}, instScaled);
}

bool entENTITY::Init(intptr_t data)
{
    m_timeScale = gsFRAME::GetTimeScale();
    const entity* desc = GetDesc();
    ApplyScale();
    if (desc && m_instance && desc->HasFlag(entDESC_IGNORE_COLL))
        InstHide(m_instance);
    if (desc && m_instance && desc->HasFlag(entDESC_IGNORE_FOG))
        m3dOBJECT::SetFlagsTree(m_instance->GetRootObject(), kObjIgnoreFog);
    if (desc && gEffectsFactory) {
        m_effects = gEffectsFactory(*desc, desc->GetScaleEffect(), m_instance);
        // Only effects that want the time subscribe; the message comes back through DefaultMessage
        // to AdvanceEffects.
        if (m_effects && m_effects->WantsTime())
            iaMANAGER::Get().AddListener(entMSG_EFFECT_TIME, this);
    }
    if (desc && m_instance && desc->HasFlag(entDESC_EXCLUDE_PVS))
        InstSetFlags(m_instance, kInstExcludePvs);
    m_follow.SetOwner(this);
    // A follower is always updated, even when the follow was set before the
    // start.
    if (((desc && desc->HasFlag(entDESC_NO_UPDATE)) || !NeedsUpdate()) && !m_follow.GetFollowedEntity())
        SetFlags(0xC00);
    const bool ok = iaIACTOR::Init(data);
    // Marked after the base's Init and whatever its result, so the bit says that Init has run, not
    // that it succeeded.
    if (m_instance)
        InstSetFlags(m_instance, kInstInitialised);
    return ok;
}

void entENTITY::Update()
{
    // A follower's matrix is recomputed from its target every frame (the
    // update message's first step; the actor's update pass runs it here).
    m_follow.RefreshIfFollowing();
    // Runs after the follow refresh, so effects on a follower work with this frame's matrix and
    // not the last one.
    if (m_effects)
        m_effects->Update(gsFRAME::GetFrameTime());
    iaIACTOR::Update();
}

void entENTITY::Term()
{
    // The base ends first while the effects are still attached. The emptied effects object remains
    // until the destructor.
    iaIACTOR::Term();
    if (m_effects)
        m_effects->DetachAndDeleteAll();
}

void entENTITY::OnLevelStarted()
{
    iaIACTOR::OnLevelStarted();
    const entity* desc = GetDesc();
    // The target is looked up by name in the scene at this point and not in Init. If the scene,
    // the instance or its entity is missing, no follow is set up.
    if (desc && !desc->GetConstraintActor().IsEmpty()) {
        objSCENE* scene = objGetScene();
        objINSTANCE* target = scene ? scene->FindInstance(desc->GetConstraintActor().CStr()) : nullptr;
        if (target && target->GetEntity()) {
            const dsSTRING& node = desc->GetConstraintObj();
            // An empty node name passes a null object, so the follow is given the target entity
            // without a particular part of it.
            m3dOBJECT* object = node.IsEmpty() ? nullptr : target->FindObject(node.CStr());
            m_follow.FollowEntity(target->GetEntity(), object, desc->HasFlag(entDESC_USE_OFS));
        }
    }
    if (desc && m_instance && !desc->HasFlag(entDESC_NO_FARM))
        entFarmRegisterEntity(m_instance, desc->GetFarmParams(), GetDesc(), mpGetEntityNetId(this));
}

void entENTITY::OnFollowTerm() { entRaiseFollowTerm(*this); }

void entENTITY::OnLevelStartedPost()
{
    const int32_t handle = GetHandle();
    // Handles -1 and -2 are both left out, as is an instance without the level mark.
    if (handle != -1 && handle != -2 && m_instance && (m_instance->GetFlags() & kInstLevelMark))
        InstSetFlags(m_instance, kInstLevelStarted);
}

// --- effects and suspension ----------------------------------------------------------------

void entENTITY::AdvanceEffects(float time)
{
    // Either mode bit turns the step into 0, but Advance is still called, so the effects get their
    // call while time stands still.
    if (gsFRAME::GetMode() & kModePaused)
        time = 0.0f;
    if (m_effects)
        m_effects->Advance(time);
}

void entENTITY::SetEffectColor(float r, float g, float b, float a)
{
    // NaN counts as 0.
    const auto unit = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    r = unit(r);
    g = unit(g);
    b = unit(b);
    a = unit(a);
    const auto byte = [](float v) { return m3dCOLOR::ChannelByte(v * 255.0f); };
    // Packed with alpha in the top byte, then red, green and blue: opaque red (1, 0, 0, 1) gives
    // 0xFFFF0000. The value is stored even when there are no effects to colour.
    m_effectColor = (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
    if (m_effects)
        m_effects->SetColor(r, g, b, a);
}

// Returns 0 when the mode was handled. Any other mode changes nothing and returns a non-zero
// value: 2 gives 1, and -1 gives -2.
int entENTITY::SetSuspended(int mode)
{
    if (mode != 0 && mode != 1)
        return mode - 1;
    // Each mode has its own bit, so an instance suspended in both modes stays suspended in one
    // after ClearSuspended has lifted the other.
    if (m_instance)
        InstSetFlags(m_instance, mode == 0 ? kInstSuspendedMode0 : kInstSuspendedMode1);
    if (m_effects)
        m_effects->Suspend(mode);
    if (propCONTAINER* container = GetContainer())
        container->OnSuspend(mode);
    return 0;
}

// Mirrors SetSuspended part by part, with the same modes and return values; a part added to one
// needs its counterpart in the other.
int entENTITY::ClearSuspended(int mode)
{
    if (mode != 0 && mode != 1)
        return mode - 1;
    if (m_instance)
        InstClearFlags(m_instance, mode == 0 ? kInstSuspendedMode0 : kInstSuspendedMode1);
    if (m_effects)
        m_effects->Resume(mode);
    if (propCONTAINER* container = GetContainer())
        container->OnResume(mode);
    return 0;
}

m3dOBJECT* entENTITY::GetRootObject() const { return m_instance ? m_instance->GetRootObject() : nullptr; }

void entENTITY::OnContact(const physCOLLISION_EVENT& contact)
{
    if (propCONTAINER* container = GetContainer())
        container->OnContact(contact);
}

void entENTITY::GetCenter(m3dV& out) const
{
    // Zeroed first, so a caller gets the origin and not stale values when there is no instance.
    out = {0.0f, 0.0f, 0.0f};
    if (m_instance)
        m_instance->GetCenter(out);
}

// --- notice -----------------------------------------------------------------------------------

void entENTITY::ReleaseRef(const void* positionSource, void* block)
{
    // The notice lives on this stack frame and listeners receive its address, so it is valid only
    // during the NotifyListeners call; a listener that needs it later must copy it.
    entNOTICE notice;
    notice.header = {iaMSG_DATA_TAG, 0, static_cast<uint16_t>(sizeof(entNOTICE))};
    notice.soundWords[0] = GetSoundList().GetPriority(0);
    notice.soundWords[1] = GetSoundList().GetPriority(1);
    m3dV position = {0.0f, 0.0f, 0.0f};
    // A given source wins over the instance's position, and with neither the notice carries the
    // origin.
    if (positionSource)
        std::memcpy(&position, positionSource, sizeof(position));
    else if (m_instance)
        position = InstGetPos(m_instance);
    notice.position[0] = position.x;
    notice.position[1] = position.y;
    notice.position[2] = position.z;
    notice.name = GetName();
    notice.classText = ClassNameText();
    notice.text = block ? dsSTRING(BlockText(block)) : dsSTRING();
    iaMANAGER::Get().NotifyListeners(entMSG_NOTICE, reinterpret_cast<intptr_t>(&notice), this);
    iaIACTOR::ReleaseRef(positionSource, block);
}

// --- saved state ------------------------------------------------------------------------------

void entENTITY::SaveState(fioFILE* file)
{
    if (!file)
        return;
    // The base writes its part first, and LoadState reads it first; the two orders must stay the
    // same.
    iaIACTOR::SaveState(file);
    fioCHUNK chunk;
    // The chunk has no content: its presence alone says that the entity was hidden.
    if (m_entityFlags & entFLAG_HIDDEN) {
        file->BeginChunk(entCHUNK_HIDDEN, &chunk);
        file->EndChunk(&chunk);
    }
    if (m_instance && HasObjectMarks(m_instance->GetRootObject())) {
        file->BeginChunk(entCHUNK_MARKS, &chunk);
        WriteObjectMarks(file, m_instance->GetRootObject());
        file->EndChunk(&chunk);
    }
    if (!m_counters.IsEmpty()) {
        file->BeginChunk(entCHUNK_COUNTERS, &chunk);
        const uint32_t count = static_cast<uint32_t>(m_counters.Count());
        // The count goes first, then a name and a 4-byte value for each counter, which is the
        // layout LoadState expects.
        file->WriteSwapped(&count, 4, 4);
        for (const entCOUNTER& counter : m_counters) {
            fioWriteString(file, counter.name);
            file->WriteSwapped(&counter.value, 4, 4);
        }
        file->EndChunk(&chunk);
    }
    const iactor* desc = GetClassDesc();
    const int32_t locks = GetLockCount();
    // Locks are saved only when they differ from the description's number. With 2 in the
    // description, a count of 2 writes nothing and a count of 1 writes the chunk; without a
    // description it is always written.
    if (!desc || locks != desc->GetNmbLocks()) {
        file->BeginChunk(entCHUNK_LOCKS, &chunk);
        file->WriteSwapped(&locks, 4, 4);
        file->EndChunk(&chunk);
    }
    file->WriteEndChunk();
}

void entENTITY::LoadState(fioFILE* file)
{
    if (!file)
        return;
    iaIACTOR::LoadState(file);
    fioCHUNK chunk;
    while (file->HasMoreChunks(&chunk)) {
        // A chunk whose end lies before its header or past the file ends the
        // reading: the state is cut off.
        if (chunk.end < file->GetPosition() || chunk.end > file->GetSize())
            break;
        switch (chunk.id) {
        case entCHUNK_HIDDEN: Hide(); break;
        case entCHUNK_MARKS:
            if (m_instance)
                ReadObjectMarks(file, m_instance->GetRootObject(), chunk.end);
            break;
        case entCHUNK_COUNTERS: {
            uint32_t count = 0;
            // This break leaves only the switch, so SkipChunk below still moves on to the next
            // chunk.
            if (file->Read(&count, 4, 4) != 4)
                break;
            // The stored count does not bound the loop alone: if it says 3 but the chunk has room
            // for one entry, reading stops at the chunk's end.
            for (uint32_t i = 0; i < count && file->GetPosition() < chunk.end; ++i) {
                dsSTRING name;
                int32_t value = 0;
                // A bad name or a value that would cross the chunk's end stops the loop before
                // SetCounter, so a partial entry is not stored while earlier ones remain.
                if (fioReadString(file, name) < 0 || name.Length() > kCounterNameMax ||
                    file->GetPosition() + 4 > chunk.end || file->Read(&value, 4, 4) != 4)
                    break;
                // Loading merges into the list: a counter of the same name is replaced, and one
                // that the save does not mention keeps its value.
                SetCounter(name.CStr(), value);
            }
            break;
        }
        case entCHUNK_PHYSICS:
            osLogOutput("entity %s: the save's physics chunk 245 is passed over: physics state is the physics "
                        "property's chunk 241\n",
                        GetName().CStr());
            break;
        case entCHUNK_LOCKS: {
            int32_t locks = 0;
            // A chunk too short for the number leaves the lock count as it was.
            if (chunk.end - file->GetPosition() >= 4 && file->Read(&locks, 4, 4) == 4)
                SetLockCount(locks);
            break;
        }
        default: break;
        }
        // Moves to the chunk's end however much of it was read, which is also how unknown ids are
        // passed over.
        file->SkipChunk(&chunk);
        if (file->HasError())
            break;
    }
}

// --- placing ----------------------------------------------------------------------------------

void entSetWorldMatrix(entENTITY* entity, const m3dMATR& matrix, bool noSync)
{
    if (!entity)
        return;
    propCONTAINER* container = entity->GetContainer();
    // The container gets the first say: if it accepts the matrix, the instance is not set here as
    // well.
    if (!(container && container->OnSetMatrix(matrix))) {
        if (objINSTANCE* instance = entity->GetInstance())
            InstSetMatrix(instance, matrix, 0);
    }
    // A placement made here reaches the other machines; a received one
    // (noSync) never goes back.
    if (!noSync)
        if (const auto hook = entGetSyncHooks().sendTransport)
            hook(entity, matrix);
}

// --- registration -----------------------------------------------------------------------------

bool entRegisterEntityClasses()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return false;
    // Each class is looked up before it is registered, so a second call does not register it
    // twice.
    if (!brand->FindDesc("entity"))
        iaRegisterActorClass<entity, entENTITY>(brand, "entity", entity::ClassMask());
    // Uses the same description type and entity object as "entity" and refers to that class by
    // name, so it is registered after it.
    if (!brand->FindDesc("ent_end_effect"))
        BrandRegisterKindClass(brand, "ent_end_effect", "entity", &BrandCreateDesc<entity>, &BrandCopyDesc<entity>,
                               &iaCreateActorObject<entENTITY>, entity::ClassMask(), &iactor::ClassMask());
    // Both names are looked up again, so the result reflects what the brand now holds.
    return brand->FindDesc("entity") && brand->FindDesc("ent_end_effect");
}
