/*
 * Runs a character's use of things each frame and gives scripts access to its use flags. PreUpdate
 * gathers the flags of the owner's state machine. Update then collects usables into a shared
 * scratch list, runs them through the passes and rebuilds the effective flags in between.
 * Controllers reach the processor through its context, which holds addresses of its members, so
 * the order of steps inside Update decides what they see. Usables are kept by weak reference, and
 * those from the program-wide list are bound to the context just for the frame, unless an actor
 * takes hold of them meanwhile. Script natives find the processor from the calling object and
 * forward to its virtual methods.
 */
#include "engine/fsm/use_processor.h"

#include <cstddef>

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/online/gs_player_list.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

// --- context keys ---------------------------------------------------------------------

const ctrlCONTEXT_KEY gCtrlKeyUser = ctrlCONTEXT_KEY::Registered(dsSTRID("user"));
const ctrlCONTEXT_KEY gCtrlKeyUseProcessor = ctrlCONTEXT_KEY::Registered(dsSTRID("use_processor"));
const ctrlCONTEXT_KEY gCtrlKeyBody = ctrlCONTEXT_KEY::Registered(dsSTRID("body"));
const ctrlCONTEXT_KEY gCtrlKeyInputCtrl = ctrlCONTEXT_KEY::Registered(dsSTRID("input_ctrl"));

namespace {

// The mode bit "cinematic" of the suspend masks.
constexpr uint32_t kModeCinematic = 0x10;

// The candidates of the update running now; one list for every processor.
dsVECTOR<useUSABLE*>& Candidates()
{
    // Collection starts by clearing this list, so no processor may begin its Update from inside
    // another's: the outer one would lose the candidates it is walking.
    static dsVECTOR<useUSABLE*> candidates;
    return candidates;
}

// The number of a flag name; -1 for one the sets cannot hold.
int FlagNumber(const char* name)
{
    if (!name)
        return -1;
    // The upper bound matters as much as the lower: the name list can grow past what a flag set
    // holds. With a capacity of 512, number 511 is accepted and 512 gives -1.
    const int number = fsmNameIndex(dsSTRID(name));
    return number >= 0 && number < STRID_FLAGS::CAPACITY ? number : -1;
}

// --- natives ------------------------------------------------------------------------------

const char* TextArgument(int count, dsDATA* arguments, dsSTRING& holder)
{
    if (count < 1 || !arguments)
        return nullptr;
    // The returned pointer refers to the text in holder, so each native declares the string itself
    // and keeps it alive until its processor call is done.
    holder = arguments[0].AsString();
    return holder.CStr();
}

// ENTITY_TREE tells what the native pointer behind self is: an actor, whose container is searched,
// or a property, searched from itself. The natives below come in the same two forms.
template <bool ENTITY_TREE>
void SetPropertyNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    dsSTRING text;
    usePROCESSOR* processor = useFindProcessorOfScriptObject(self, ENTITY_TREE);
    const char* name = TextArgument(count, arguments, text);
    if (processor && name)
        processor->SetProperty(name);
}

template <bool ENTITY_TREE>
void ClearPropertyNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    dsSTRING text;
    usePROCESSOR* processor = useFindProcessorOfScriptObject(self, ENTITY_TREE);
    const char* name = TextArgument(count, arguments, text);
    if (processor && name)
        processor->ClearProperty(name);
}

template <bool ENTITY_TREE>
void ClearAllPropertiesNative(int /*count*/, dsDATA* /*arguments*/, sslOBJ_REF self, dsDATA* /*result*/,
                              sslOBJ_REF /*caller*/)
{
    if (usePROCESSOR* processor = useFindProcessorOfScriptObject(self, ENTITY_TREE))
        processor->ClearAllProperties();
}

template <bool ENTITY_TREE>
void IsPropertySetNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF /*caller*/)
{
    dsSTRING text;
    usePROCESSOR* processor = useFindProcessorOfScriptObject(self, ENTITY_TREE);
    const char* name = TextArgument(count, arguments, text);
    // A missing processor or name answers false through the short circuit, so scripts cannot tell
    // it from a flag that is not set.
    const bool set = processor && name && processor->IsPropertySet(name);
    if (result)
        result->AssignBool(set);
}

template <bool ENTITY_TREE>
void IsPropertySetImmNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF /*caller*/)
{
    dsSTRING text;
    usePROCESSOR* processor = useFindProcessorOfScriptObject(self, ENTITY_TREE);
    const char* name = TextArgument(count, arguments, text);
    const bool set = processor && name && processor->IsPropertySetImm(name);
    if (result)
        result->AssignBool(set);
}

template <bool ENTITY_TREE>
void GetCurSmtObjNative(int /*count*/, dsDATA* /*arguments*/, sslOBJ_REF self, dsDATA* result, sslOBJ_REF /*caller*/)
{
    usePROCESSOR* processor = useFindProcessorOfScriptObject(self, ENTITY_TREE);
    if (result)
        dsDataFromObjectRef(*result, processor ? processor->GetCurSmtObj() : sslOBJ_REF());
}

void FillProcessorNatives(sslNATIVE_LIST& list)
{
    using INDICES = usePROCESSOR_SCRIPT_INDICES;
    // Each entry pairs the entity form with the property form and gives the offset of its index in
    // usePROCESSOR_SCRIPT_INDICES. A new native needs a field there as well as an entry here, and
    // its text must agree with the arguments the function reads.
    sslAddNative(list, &SetPropertyNative<true>, &SetPropertyNative<false>, offsetof(INDICES, setProperty),
                 "SetProperty(nameProp : string)");
    sslAddNative(list, &ClearPropertyNative<true>, &ClearPropertyNative<false>, offsetof(INDICES, clearProperty),
                 "ClearProperty(nameProp : string)");
    sslAddNative(list, &ClearAllPropertiesNative<true>, &ClearAllPropertiesNative<false>,
                 offsetof(INDICES, clearAllProperties), "ClearAllProperties()");
    sslAddNative(list, &IsPropertySetNative<true>, &IsPropertySetNative<false>, offsetof(INDICES, isPropertySet),
                 "IsPropertySet(nameProp : string) : bool");
    sslAddNative(list, &IsPropertySetImmNative<true>, &IsPropertySetImmNative<false>,
                 offsetof(INDICES, isPropertySetImm), "IsPropertySetImm(nameProp : string) : bool");
    sslAddNative(list, &GetCurSmtObjNative<true>, &GetCurSmtObjNative<false>, offsetof(INDICES, getCurSmtObj),
                 "GetCurSmtObj() : object");
}

// Initialised at compile time with just the fill function, so it does not depend on the order in
// which static objects are constructed.
constinit sslNATIVE_LIST gProcessorNatives{&FillProcessorNatives};

}   // namespace

// --- the class description ----------------------------------------------------------------

const dsCLASS_MASK& usePROCESSOR_DESC::GetClassMask() const { return propGetKindMask(propKIND_USE_PROCESSOR); }

void usePROCESSOR_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_CONTAINER_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    // The present value serves as the default, so an absent key leaves the setting as it was.
    m_isClientMode = section.GetBoolDef("isClientMode", m_isClientMode) != 0;
    m_isPlayer = section.GetBoolDef("isPlayer", m_isPlayer) != 0;
}

bool usePROCESSOR_DESC::CompileScripts(const char* context)
{
    if (!propENT_CONTAINER_DESC::CompileScripts(context))
        return false;
    // The flag is not set here but in OnCompiled or OnReplaced; until one of them has run, another
    // call binds the natives again.
    if (m_nativesBound)
        return true;
    BuildClass(false, false);
    return sslRegisterNativeList(gProcessorNatives, m_indices, GetClass(), SharesOwnerClass()) != 0;
}

void usePROCESSOR_DESC::OnCompiled() { m_nativesBound = true; }

void usePROCESSOR_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    const dsCLASS_MASK& mine = propGetKindMask(propKIND_USE_PROCESSOR);
    // Inclusion both ways means the two masks are equal. If the common part is any other class,
    // the flag stays as it is and CompileScripts still has the natives to bind.
    if (common.Includes(mine) && mine.Includes(common))
        m_nativesBound = true;
}

// --- the processor ----------------------------------------------------------------------------

usePROCESSOR::usePROCESSOR()
{
    // The context keeps the address of m_currentPass, so RunPass changes what controllers see by
    // assigning the member. With this and the pointers below, a processor must stay at one address
    // for its whole life.
    m_context.SetPassPtr(&m_currentPass);
    m_user.flags = &m_context.GetEffectiveFlags();
    m_user.processor = this;
}

usePROCESSOR::~usePROCESSOR()
{
    // The usables' contexts must not outlive their parent unchained.
    for (dsWEAK_REF<useUSABLE>& ref : m_usables)
        if (useUSABLE* usable = ref.Get())
            if (usable->GetBoundParent() == &m_context)
                usable->Unbind();
    // Term clears this pointer, so the call acts only when the processor is destroyed while still
    // subscribed. Otherwise the machine would go on calling OnFsmReset with a dangling pointer.
    if (m_subscribedFsm)
        m_subscribedFsm->Unsubscribe(this);
}

// Null when there is no description or it is of another class; the callers then treat the
// processor as neither a player's nor in client mode.
const usePROCESSOR_DESC* usePROCESSOR::Desc() const { return dynamic_cast<const usePROCESSOR_DESC*>(GetDesc()); }

bool usePROCESSOR::IsPlayer() const
{
    const usePROCESSOR_DESC* desc = Desc();
    return desc && desc->IsPlayer();
}

bool usePROCESSOR::Init()
{
    m_user.owner = GetOwner();
    m_user.context = &m_context;
    // Published before the container's Init so that anything run by it can already find the user
    // record. The remaining values follow only when that Init succeeds.
    m_context.SetValue(gCtrlKeyUser, &m_user);
    if (!propENT_CONTAINER::Init())
        return false;
    if (m_user.owner)
        m_context.SetValue(gCtrlKeyEntUser, m_user.owner);
    m_context.SetValue(gCtrlKeyCurUiHint, &m_currentHint);
    m_context.SetValue(gCtrlKeyPostTriggers, &m_postTriggers);
    m_context.SetValue(gCtrlKeyMpTriggers, &m_mpTriggers);
    m_context.SetValue(gCtrlKeyUseProcessor, this);
    m_context.SetValue(gCtrlKeyPostTriggerPriority, &m_postTriggerPriority);
    m_context.SetValue(gCtrlKeyAccumDist, &m_accumDist);
    return true;
}

void usePROCESSOR::OnLevelStart()
{
    propENT_CONTAINER::OnLevelStart();
    iaIACTOR* owner = GetOwner();
    propFSM* fsm = owner ? dynamic_cast<propFSM*>(propFindFsm(owner->GetContainer())) : nullptr;
    m_user.fsm = fsm;
    if (fsm) {
        if (fsmSTATE* body = fsm->GetActiveState())
            m_context.SetValue(gCtrlKeyBody, body);
        m_context.SetValue(gCtrlKeyBodyFsm, fsm);
        // A level start that finds the same machine again must not subscribe twice, and a new
        // machine replaces the old subscription, so one reset leads to one ResetUsables.
        if (m_subscribedFsm != fsm) {
            if (m_subscribedFsm)
                m_subscribedFsm->Unsubscribe(this);
            fsm->Subscribe(fsmGetResetEventId(), &OnFsmReset, this);
            m_subscribedFsm = fsm;
        }
    }
    for (const dsVECTOR<propBASE*>* list : {&GetPlainProperties(), &GetNamedProperties()})
        for (propBASE* child : *list)
            if (auto* usable = dynamic_cast<useUSABLE*>(child))
                usable->SetUser(owner);
}

void usePROCESSOR::PreUpdate()
{
    propENT_CONTAINER::PreUpdate();
    if (m_disabled)
        return;
    // Cleared here and not in Update, because both steps report into this buffer and Update adds
    // to what is gathered now.
    m_flagBuffer.ClearAll();
    if (m_user.fsm)
        m_user.fsm->ReportFlagsAndTarget(m_flagBuffer, nullptr);
}

void usePROCESSOR::Update()
{
    propENT_CONTAINER::Update();
    // While disabled the pulse timer stands still and the effective flags keep their last values.
    if (m_disabled)
        return;
    if (m_user.fsm)
        m_user.fsm->ReportFlags(m_flagBuffer);

    const bool player = IsPlayer();
    if (player) {
        // The timer starts at zero, so a player's first update runs the UI pass. With 0.05 s left
        // and a frame of 0.016 s, 0.034 s remain and the UI bit is off; once the timer reaches
        // zero or less the bit is on for that update and a new interval is drawn, 0.25 s for a
        // random value of 0.5. Time overrun is dropped, not carried over.
        m_hintPulseTimer -= gsFRAME_STATE::GetFrameTime();
        if (m_hintPulseTimer > 0.0f) {
            m_activePasses &= static_cast<uint8_t>(~ACTIVE_UI);
        } else {
            m_activePasses |= ACTIVE_UI;
            m_hintPulseTimer = HINT_PULSE_MIN + (HINT_PULSE_MAX - HINT_PULSE_MIN) * m_random.NextFloat();
        }
    }

    dsVECTOR<useUSABLE*>& candidates = Candidates();
    CollectCandidates(candidates);
    // This pass does not depend on m_activePasses. It comes before the flags are rebuilt, so its
    // controllers still see the effective flags of the previous update.
    RunPass(ctrlPASS_MODIFY, candidates);
    for (useUSABLE* usable : candidates)
        usable->UpdateControllers();

    // Assigning throws away last frame's effective flags, so a flag nobody reports or keeps any
    // more disappears here. The merge has to come second, or the assignment would wipe out what it
    // adds.
    m_context.GetEffectiveFlags().Assign(m_flagBuffer);
    m_context.MergeFlags();

    // Goes over the whole own list, not just the candidates, so usables that failed Evaluate keep
    // their flags current too. Program-wide ones had theirs updated during collection.
    for (dsWEAK_REF<useUSABLE>& ref : m_usables)
        if (useUSABLE* usable = ref.Get())
            usable->UpdateFlags();
    for (useUSABLE* usable : candidates)
        usable->ExecuteMarked();

    if (!candidates.IsEmpty()) {
        if (m_activePasses & ACTIVE_MAIN)
            RunPass(ctrlPASS_MAIN, candidates);
        if (m_activePasses & ACTIVE_UI)
            RunPass(ctrlPASS_UI, candidates);
        AfterFrame(candidates);
    }
}

void usePROCESSOR::CollectCandidates(dsVECTOR<useUSABLE*>& candidates)
{
    candidates.Clear();
    // The index advances only past a live entry: after an erase, position i holds another entry
    // that has not been looked at yet.
    for (int32_t i = 0; i < m_usables.Count();) {
        useUSABLE* usable = m_usables[i].Get();
        if (!usable) {
            m_usables.Erase(i);
            continue;
        }
        if (usable->Evaluate())
            candidates.Push(usable);
        else
            usable->Reset(false);
        ++i;
    }
    useUSABLE_SYSTEM* system = useUSABLE_SYSTEM::Get();
    if (!IsPlayer() || m_noGlobalUsables || !system)
        return;
    for (int32_t i = 0; i < system->Count();) {
        useUSABLE* usable = system->GetAt(i);
        if (!usable) {
            system->RemoveAt(i);
            continue;
        }
        // Advanced before the checks below, since from here on the entry stays in the list
        // whichever way the loop goes on.
        ++i;
        // A usable that an actor holds is its holder's processor's to run.
        const dsWEAK_REF<iaIACTOR>* holder = usable->GetHolderRef();
        if (holder && holder->Get())
            continue;
        // Own usables are bound from AddUsable on, but these are not, so binding must come before
        // their controllers, flags and Evaluate, which then work with this user's context. A
        // rejected one is unbound at once, an accepted one in AfterFrame.
        usable->Bind(&m_context);
        usable->UpdateControllers();
        usable->UpdateFlags();
        if (usable->Evaluate()) {
            candidates.Push(usable);
        } else {
            usable->Reset(false);
            usable->Unbind();
        }
    }
}

void usePROCESSOR::RunPass(uint8_t pass, const dsVECTOR<useUSABLE*>& candidates)
{
    // Records from an earlier pass must not compete in this one.
    m_postTriggers.Clear();
    m_currentPass = pass;
    for (useUSABLE* usable : candidates)
        usable->ProcessMarked();
    // Set after the queueing and before the winner runs, so code that reads the pass through the
    // context can tell the two stages apart.
    m_currentPass |= ctrlPASS_POST;
    if (m_postTriggers.IsEmpty())
        return;
    int32_t best = 0;
    for (int32_t i = 1; i < m_postTriggers.Count(); ++i)
        if (m_postTriggers[i].priority > m_postTriggers[best].priority)
            best = i;
    // The winner may queue more records while it runs: run a copy.
    const ctrlPOST_RECORD winner = m_postTriggers[best];
    // A winner without a context ends the pass; the runner-up does not take its place.
    if (!winner.context)
        return;
    for (const ctrlCHILD& child : winner.elements) {
        ctrlDESC* element = child.element.Get();
        // Elements run in order until one both succeeds and is marked as a break. A failing break
        // element does not stop the rest.
        if (element && element->Process(*winner.context) && element->IsBreak())
            break;
    }
}

void usePROCESSOR::AfterFrame(dsVECTOR<useUSABLE*>& candidates)
{
    if (IsPlayer()) {
        for (useUSABLE* usable : candidates) {
            const dsWEAK_REF<iaIACTOR>* holder = usable->GetHolderRef();
            // A candidate with no living holder was bound for this frame only. One that an actor
            // took during the passes has a holder by now and keeps its binding.
            if (!holder || !holder->Get())
                usable->Unbind();
        }
    }
    // The list holds plain pointers, so none may remain after the update, when usables can be
    // destroyed.
    candidates.Clear();
}

void usePROCESSOR::UnbindGlobalUsables()
{
    useUSABLE_SYSTEM* system = useUSABLE_SYSTEM::Get();
    if (!system)
        return;
    for (int32_t i = 0; i < system->Count(); ++i)
        if (useUSABLE* usable = system->GetAt(i))
            if (usable->GetBoundParent() == &m_context)
                usable->Unbind();
}

void usePROCESSOR::Term()
{
    // Asked before the container's Term, because the answer comes from the description and is
    // needed again afterwards.
    const bool player = IsPlayer();
    if (player)
        UnbindGlobalUsables();
    if (m_subscribedFsm) {
        m_subscribedFsm->Unsubscribe(this);
        m_subscribedFsm = nullptr;
    }
    propENT_CONTAINER::Term();
    // Only an entry that CreateChildren made is removed, and clearing the flag keeps a second Term
    // from removing it again.
    if (player && m_playerListed) {
        gsGetPlayerList().RemoveEntity(GetOwner());
        m_playerListed = false;
    }
}

void usePROCESSOR::CreateChildren()
{
    propENT_CONTAINER::CreateChildren();
    iaIACTOR* owner = GetOwner();
    if (!IsPlayer() || !owner)
        return;
    owner->SetUpdatePriority(PLAYER_UPDATE_PRIORITY);
    gsGetPlayerList().AddEntity(owner, owner->GetSslObj(), true);
    m_playerListed = true;
}

void usePROCESSOR::ChangeSuspendMask(uint32_t previousMask, uint32_t newMask)
{
    propENT_CONTAINER::ChangeSuspendMask(previousMask, newMask);
    // Reacts to the bit turning on, not to its being on: a change from 0 to 0x10 resets the
    // usables, while 0x10 to 0x30 or back to 0 does not.
    if (!(previousMask & kModeCinematic) && (newMask & kModeCinematic))
        ResetUsables();
}

// --- flags and usables ---------------------------------------------------------------------

void usePROCESSOR::SetProperty(const char* name)
{
    const int number = FlagNumber(name);
    // Writes the persistent set only. IsPropertySet sees the flag after the merge in the next
    // Update, IsPropertySetImm at once.
    if (number >= 0)
        m_context.GetPersistentFlags().Set(static_cast<uint32_t>(number));
}

void usePROCESSOR::ClearProperty(const char* name)
{
    const int number = FlagNumber(name);
    // A flag that the state machine also reports stays effective, since only the persistent copy
    // goes. The effective copy lasts until the next Update in any case.
    if (number >= 0)
        m_context.GetPersistentFlags().Clear(static_cast<uint32_t>(number));
}

void usePROCESSOR::ClearAllProperties() { m_context.GetPersistentFlags().ClearAll(); }

bool usePROCESSOR::IsPropertySet(const char* name) const
{
    const int number = FlagNumber(name);
    return number >= 0 && m_context.GetEffectiveFlags().Test(static_cast<uint32_t>(number));
}

bool usePROCESSOR::IsPropertySetImm(const char* name) const
{
    const int number = FlagNumber(name);
    if (number < 0)
        return false;
    // The effective set alone would miss a flag set since the last merge; the persistent set alone
    // would miss those reported by the state machine.
    return m_context.GetEffectiveFlags().Test(static_cast<uint32_t>(number)) ||
           m_context.GetPersistentFlags().Test(static_cast<uint32_t>(number));
}

void usePROCESSOR::SetUsedEntity(iaIACTOR* entity) { m_usedEntity.Set(entity); }

iaIACTOR* usePROCESSOR::GetUsedEntity() const { return m_usedEntity.Get(); }

TVX_STAND_IN("usePROCESSOR::GetHideoutLink",
             "the link to the cover the user is in, which the player's cover controller keeps up to date");
const useHIDEOUT_LINK& usePROCESSOR::GetHideoutLink() const { return m_hideoutLink; }

// The record is a plain pointer owned elsewhere, so whoever set it must clear it with SetCurSmtObj
// before the record goes away.
sslOBJ_REF usePROCESSOR::GetCurSmtObj() const { return m_curSmtObj ? m_curSmtObj->scriptObject : sslOBJ_REF(); }

void usePROCESSOR::ResetUsables()
{
    for (dsWEAK_REF<useUSABLE>& ref : m_usables)
        if (useUSABLE* usable = ref.Get())
            usable->Reset(false);
}

// The context is the processor pointer handed over when OnLevelStart subscribed.
void usePROCESSOR::OnFsmReset(void* context, void* /*data*/) { static_cast<usePROCESSOR*>(context)->ResetUsables(); }

void usePROCESSOR::AddUsable(useUSABLE* usable)
{
    if (!usable)
        return;
    const usePROCESSOR_DESC* desc = Desc();
    if (desc && desc->IsClientMode() && !usable->IsUseInClientMode())
        return;
    // A usable already listed is left untouched, neither attached nor bound again. RemoveUsable
    // relies on this when it stops at the first match.
    for (const dsWEAK_REF<useUSABLE>& ref : m_usables)
        if (ref.Get() == usable)
            return;
    m_usables.PushDefault().Set(usable);
    usable->Attach(GetOwner());
    usable->Bind(&m_context);
}

void usePROCESSOR::RemoveUsable(useUSABLE* usable)
{
    for (int32_t i = 0; i < m_usables.Count(); ++i) {
        if (m_usables[i].Get() == usable) {
            if (usable->GetBoundParent() == &m_context)
                usable->Unbind();
            const dsWEAK_REF<iaIACTOR>* holder = usable->GetHolderRef();
            // Detached only while this owner is still the holder; if another actor has taken the
            // usable, that hold must survive the removal.
            if (holder && holder->Get() == GetOwner())
                usable->Attach(nullptr);
            m_usables.Erase(i);
            return;
        }
    }
}

// --- lookup and registration ------------------------------------------------------------------

usePROCESSOR* useFindProcessorOfScriptObject(const sslOBJ_REF& object, bool entityTree)
{
    void* native = object.GetNative();
    if (!native)
        return nullptr;
    // The native arrives as an untyped pointer and the cast is unchecked, so entityTree must match
    // the real kind of object.
    propBASE* root = entityTree ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return dynamic_cast<usePROCESSOR*>(propFindUseProcessor(root));
}

usePROCESSOR* useFindProcessor(iaIACTOR* actor)
{
    return actor ? dynamic_cast<usePROCESSOR*>(propFindUseProcessor(actor->GetContainer())) : nullptr;
}

bool useRegisterProcessor()
{
    BRAND_KIND* brand = propGetBrand();
    // True is returned even when nothing was registered, so it does not prove the class exists. If
    // the parent was missing, a later call can still register it.
    if (!brand || !brand->FindDesc("prop_entcontainer") || brand->FindDesc("use_processor"))
        return true;
    RegisterKindClass<usePROCESSOR_DESC, usePROCESSOR>("use_processor", "prop_entcontainer", brand,
                                                       propGetKindMask(propKIND_USE_PROCESSOR),
                                                       &propENT_CONTAINER_DESC::s_classMask);
    return true;
}
