/*
 * Implements a usable property: a set of controllers that share one context and serve one user at
 * a time. The description reads the controller list, laying each section over inherited entries,
 * and Init builds one controller object per entry. SetUser moves the usable between use processors
 * and the program-wide list, while Bind and Unbind put its context under a processor's context or
 * take it out. In a pass, Evaluate requests the enabled controllers, and ExecuteMarked and
 * ProcessMarked run those whose state bit is set. Script functions reach the same object through
 * propFindUsableOfScriptObject and end in the methods for events, flags, triggers and callbacks.
 */
#include "engine/smart/use_usable_prop.h"

#include <cstddef>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"

// Registration passes this mask on, and the search from a script object uses it to recognise a
// usable in a property tree.
dsCLASS_MASK propUSABLE_DESC::s_classMask;

// "sml_state_owner": the owner's state bits.
const ctrlCONTEXT_KEY gCtrlKeySmlStateOwner = ctrlCONTEXT_KEY::Registered(dsSTRID("sml_state_owner"));
const ctrlCONTEXT_KEY gCtrlKeyUsable = ctrlCONTEXT_KEY::Registered(dsSTRID("usable"));

namespace {

// The mode bit "cinematic" of the suspend masks.
constexpr uint32_t kUsableModeCinematic = 0x10;

// Gives the index of the first entry with the name, or -1, which callers test before indexing.
int FindEntry(const dsVECTOR<propUSABLE_CONTROLLER>& list, dsSTRID name)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].name == name)
            return i;
    return -1;
}

// Whether a controller section sets more than its class.
bool HasParameters(const psSECTION& section)
{
    for (int i = 0; i < section.Count(); ++i) {
        // "type" chooses the class and "remove" drops an entry; neither is a value for the
        // description, so a section with just these needs no copy of its own.
        const dsSTRID key = section.GetKeyName(i);
        if (!key.EqualsText("type") && !key.EqualsText("remove"))
            return true;
    }
    return false;
}

// A new description of the class holding a copy of `from`; null when the
// class cannot make one.
ctrlBASE_DESC* CopyControllerDesc(const BRAND_ENTRY* entry, const ctrlBASE_DESC* from)
{
    if (!entry || !entry->createFunc || !entry->copyFunc || !from)
        return nullptr;
    dscDESC* made = entry->createFunc();
    auto* copy = dynamic_cast<ctrlBASE_DESC*>(made);
    // The class may create a description that is not a controller's; it is deleted here because
    // nobody else holds it yet.
    if (!copy) {
        delete made;
        return nullptr;
    }
    // The entry is set after the copy, so the new description names the given class whatever the
    // copy brought over.
    entry->copyFunc(copy, from);
    copy->SetEntry(const_cast<BRAND_ENTRY*>(entry));
    return copy;
}

// Whether class `name` is `ancestor` or derives from it.
bool DerivesFrom(const BRAND_ENTRY* entry, const BRAND_ENTRY* ancestor)
{
    // The step limit ends the walk even if the parent chain should never reach null.
    for (int depth = 0; entry && depth < 256; ++depth, entry = entry->parent)
        if (entry == ancestor)
            return true;
    return false;
}

}   // namespace

// --- the description --------------------------------------------------------------------

const dsCLASS_MASK& propUSABLE_DESC::GetClassMask() const { return s_classMask; }

void propUSABLE_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    m_isExternalRegister = section.GetBoolDef("isExternalRegister", m_isExternalRegister) != 0;
    m_isUseInClientMode = section.GetBoolDef("isUseInClientMode", m_isUseInClientMode) != 0;
    const dsSTRING condition = section.GetStringDef("condition", dsSTRING());
    // A condition that does not compile is no condition.
    if (!condition.IsEmpty()) {
        m_hasCondition = m_condition.Compile(condition.CStr());
        // The failed expression is dropped, and with m_hasCondition false Evaluate does not
        // consult it.
        if (!m_hasCondition)
            m_condition = fsmFLAG_EXPRESSION();
    }
    ReadControllers(section, context);
}

// Lays the section's controllers over the entries already in m_controllers. Each child section
// removes, replaces or adds the entry of its name; a child that is no section or whose class is
// not found is skipped and leaves the inherited entry as it is.
void propUSABLE_DESC::ReadControllers(const psSECTION& section, const char* context)
{
    psSECTION list;
    if (!section.ReadSection("controllers", list) || list.IsNull())
        return;
    BRAND_KIND* brand = ctrlGetControllerBrand();
    for (int i = 0; i < list.Count(); ++i) {
        psSECTION child;
        if (!psDataToSection(list.GetValueAt(i), child) || child.IsNull())
            continue;
        const dsSTRID name = list.GetKeyName(i);
        const int existing = FindEntry(m_controllers, name);
        // Erasing closes the gap, so indices found earlier are void; each round looks its name up
        // again.
        if (existing >= 0 && child.GetBoolDef("remove", 0)) {
            m_controllers.Erase(existing);
            continue;
        }
        dsSTRING className = child.GetStringDef("type", dsSTRING());
        // Without a "type" the inherited class is kept, and for a new name the name itself is the
        // class: a new section "ctrl_weapon" with no type asks for the class "ctrl_weapon".
        if (className.IsEmpty())
            className = existing >= 0 ? m_controllers[existing].className : dsSTRING(name.GetStr());
        BRAND_ENTRY* entry = brand ? brand->FindDesc(className.CStr()) : nullptr;
        ctrlBASE_DESC* classDesc = entry ? ctrlFindClass(className.CStr()) : nullptr;
        if (!classDesc)
            continue;

        // The description the section is read over: the inherited entry's
        // when the class is the same or an unrelated one, else the class's.
        const ctrlBASE_DESC* base = classDesc;
        BRAND_ENTRY* baseEntry = entry;
        if (existing >= 0) {
            const propUSABLE_CONTROLLER& inherited = m_controllers[existing];
            BRAND_ENTRY* inheritedEntry = brand->FindDesc(inherited.className.CStr());
            if (inheritedEntry == entry || !DerivesFrom(entry, inheritedEntry)) {
                base = inherited.desc.Get();
                baseEntry = inheritedEntry;
            } else {
                base = inherited.desc.Get();   // values carried into the derived class
            }
        }
        dsREF_PTR<ctrlBASE_DESC> desc;
        // The class's own description is shared by the entries that set nothing. As soon as a
        // section has values a copy is made, because reading them into the shared one would change
        // every other user of it.
        if (HasParameters(child) || base != classDesc) {
            desc = CopyControllerDesc(baseEntry, base);
            if (desc && HasParameters(child))
                desc->DeclareFields(child, context);
        } else {
            desc = classDesc;
        }
        // When no copy could be made the entry is left untouched, so an inherited controller
        // survives.
        if (!desc)
            continue;
        // The class name must belong to the description it is stored with: Init creates the object
        // from the name and then hands it the description.
        const dsSTRING keptClass = baseEntry ? baseEntry->name : className;
        // Replacing in place keeps the entry's position, and with it the order in which Init
        // creates the controllers and the loops run them. New names go to the end.
        if (existing >= 0) {
            m_controllers[existing].className = keptClass;
            m_controllers[existing].desc = desc;
        } else {
            m_controllers.Push(propUSABLE_CONTROLLER{name, keptClass, desc});
        }
    }
}

// --- script functions -----------------------------------------------------------------------

namespace {

// ENTITY_TREE says what stands behind the script object: true for an actor, whose property tree is
// searched, false for a property, where the search starts. The other functions below follow the
// same pattern and do nothing on too few arguments or without a usable.
template <bool ENTITY_TREE>
void SendUsableEventNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    propUSABLE* usable = count >= 1 && arguments ? propFindUsableOfScriptObject(self, ENTITY_TREE) : nullptr;
    const dsSTRING event = usable ? arguments[0].AsString() : dsSTRING();
    if (usable && !event.IsEmpty())
        usable->PostEvent(dsSTRID(event.CStr()));
}

template <bool ENTITY_TREE>
void SetUsableFlagNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    propUSABLE* usable = count >= 2 && arguments ? propFindUsableOfScriptObject(self, ENTITY_TREE) : nullptr;
    if (usable)
        usable->SetUsableFlag(arguments[0].AsString().CStr(), arguments[1].AsBool());
}

template <bool ENTITY_TREE>
void EvalTriggerNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    propUSABLE* usable = count >= 2 && arguments ? propFindUsableOfScriptObject(self, ENTITY_TREE) : nullptr;
    if (!usable)
        return;
    // This local reference holds the parameter list during the call, since EvalTrigger gets just a
    // bare pointer.
    const dsVECTOR_PARAM_LIST::REF params = dsDataToParams(arguments[1]);
    usable->EvalTrigger(arguments[0].AsString().CStr(), const_cast<dsVECTOR_PARAM_LIST*>(params.Get()));
}

template <bool ENTITY_TREE>
void ActivateUsableCbNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    propUSABLE* usable = count >= 1 && arguments ? propFindUsableOfScriptObject(self, ENTITY_TREE) : nullptr;
    const dsSTRING id = usable ? arguments[0].AsString() : dsSTRING();
    if (!usable || id.IsEmpty())
        return;
    const dsDATA* value = count >= 2 && !arguments[1].IsEmpty() ? &arguments[1] : nullptr;
    // An explicit null from the script is treated like an argument left out.
    if (value && value->GetType() && value->GetType()->GetTypeId() == dsTYPE_ID_NULL)
        value = nullptr;
    usable->ActivateCallback(dsSTRID(id.CStr()), value);
}

// The actor behind an actor's script object; null for any other object (a
// property's object may share its owner's class, so the native is asked
// too).
iaIACTOR* ActorOfObject(const sslOBJ_REF& object)
{
    void* native = object.IsNull() ? nullptr : object.GetNative();
    sslSystem* system = native ? sslGetSystem() : nullptr;
    const sslCLASS_REF actorClass = system ? system->FindClass(dsSTRID("iactor")) : sslCLASS_REF();
    // The native pointer is a void pointer and carries no type, so the script class is checked
    // before the cast. Without the script system or the class the answer is null.
    if (actorClass.IsNull() || !IsDerivedFrom(object.GetClass().Get(), actorClass.Get()))
        return nullptr;
    return dynamic_cast<iaIACTOR*>(static_cast<iaOBJECT*>(native));
}

template <bool ENTITY_TREE>
void SetUserSslNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* /*result*/, sslOBJ_REF /*caller*/)
{
    propUSABLE* usable = count >= 1 && arguments ? propFindUsableOfScriptObject(self, ENTITY_TREE) : nullptr;
    // An argument that is no actor arrives as null and therefore takes the current user away.
    if (usable)
        usable->SetUser(ActorOfObject(dsDataToSslRef(arguments[0])));
}

// Each function is added in both ENTITY_TREE versions, with the place of its index in
// propUSABLE_SCRIPT_INDICES and the signature scripts see. A new function needs all of these, its
// field in the struct included.
void FillUsableNatives(sslNATIVE_LIST& list)
{
    using INDICES = propUSABLE_SCRIPT_INDICES;
    sslAddNative(list, &SendUsableEventNative<true>, &SendUsableEventNative<false>, offsetof(INDICES, sendUsableEvent),
                 "SendUsableEvent(ev : string)");
    sslAddNative(list, &SetUsableFlagNative<true>, &SetUsableFlagNative<false>, offsetof(INDICES, setUsableFlag),
                 "SetUsableFlag(flag : string, isSet : bool)");
    sslAddNative(list, &EvalTriggerNative<true>, &EvalTriggerNative<false>, offsetof(INDICES, evalTrigger),
                 "EvalTrigger(name : string, p : params)");
    sslAddNative(list, &ActivateUsableCbNative<true>, &ActivateUsableCbNative<false>,
                 offsetof(INDICES, activateUsableCb), "ActivateUsableCB(cbId : string, p : * = null)");
    sslAddNative(list, &SetUserSslNative<true>, &SetUserSslNative<false>, offsetof(INDICES, setUserSsl),
                 "SetUserSSL(user : object)");
}

// Constant initialisation makes the list usable regardless of the order in which other static
// objects are built.
constinit sslNATIVE_LIST gUsableNatives{&FillUsableNatives};

}   // namespace

bool propUSABLE_DESC::CompileScripts(const char* context)
{
    if (!propENT_DESC::CompileScripts(context))
        return false;
    // Once the functions are bound, a further compile must not register them again.
    if (m_nativesBound)
        return true;
    // The class is built first because the registration below takes it from GetClass.
    BuildClass(false, false);
    return sslRegisterNativeList(gUsableNatives, m_indices, GetClass(), SharesOwnerClass()) != 0;
}

void propUSABLE_DESC::OnCompiled() { m_nativesBound = true; }

void propUSABLE_DESC::OnReplaced(const dsCLASS_MASK& common)
{
    const dsCLASS_MASK& mine = GetClassMask();
    // Two masks that include each other are equal, so the functions count as bound for a
    // replacement of exactly this class and not for a parent or derived one.
    if (common.Includes(mine) && mine.Includes(common))
        m_nativesBound = true;
}

// The caller must pass the entityTree that fits the object: the native pointer is cast unchecked
// to an actor or to a property accordingly. Null comes back for an object without a native, an
// actor without a container or a tree without a usable.
propUSABLE* propFindUsableOfScriptObject(const sslOBJ_REF& object, bool entityTree)
{
    void* native = object.GetNative();
    if (!native)
        return nullptr;
    propBASE* root = entityTree ? static_cast<iaIACTOR*>(native)->GetContainer() : static_cast<propBASE*>(native);
    return root ? dynamic_cast<propUSABLE*>(propFindByMask(root, propUSABLE_DESC::s_classMask)) : nullptr;
}

// --- the property -------------------------------------------------------------------------

propUSABLE::propUSABLE() = default;

// Also copes with a usable that never went through Term. After Term the list membership is gone
// and the controllers are cleared, so the first steps find nothing to do. The controllers let go
// of the context before it is taken from its parent.
propUSABLE::~propUSABLE()
{
    if (m_listed)
        if (useUSABLE_SYSTEM* system = useUSABLE_SYSTEM::Get())
            system->RemoveUsable(this);
    for (int32_t i = m_controllers.Count() - 1; i >= 0; --i)
        m_controllers[i]->Detach();
    m_context.DetachParent();
    useUSABLE::Destroy();
}

const propUSABLE_DESC* propUSABLE::Desc() const { return dynamic_cast<const propUSABLE_DESC*>(GetDesc()); }

bool propUSABLE::IsUseInClientMode() const
{
    const propUSABLE_DESC* desc = Desc();
    return desc && desc->IsUseInClientMode();
}

bool propUSABLE::Init()
{
    iaIACTOR* owner = GetOwner();
    // Stored as a propBASE pointer, because readers such as useTRIG_WPN_FLAGS cast the untyped
    // value back to that type first. The values are set before any controller attaches, so Attach
    // can already look them up.
    m_context.SetValue(gCtrlKeyUsable, static_cast<propBASE*>(this));
    if (owner) {
        m_context.SetValue(gCtrlKeyEntUsable, owner);
        m_context.SetValue(gCtrlKeySmlStateOwner, &owner->GetStateBits());
    }
    const propUSABLE_DESC* desc = Desc();
    if (!desc)
        return true;
    BRAND_KIND* brand = ctrlGetControllerBrand();
    for (const propUSABLE_CONTROLLER& entry : desc->GetControllers()) {
        const auto* classEntry =
            brand ? dynamic_cast<const BRAND_KIND_ENTRY*>(brand->FindDesc(entry.className.CStr())) : nullptr;
        // An entry whose class cannot create objects is passed over; the other controllers are
        // still built.
        if (!classEntry || !classEntry->objectCreateFunc || !entry.desc)
            continue;
        dsREF_PTR<ctrlBASE> controller(static_cast<ctrlBASE*>(classEntry->objectCreateFunc()));
        // Description, actor and owner are in place before Attach, which may need them to decide.
        controller->SetDesc(entry.desc.Get());
        controller->SetActor(owner);
        controller->SetOwner(this);
        // A controller that refuses to attach is dropped. The object and its name are pushed
        // together because FindController relies on both lists having the same indices.
        if (controller->Attach(&m_context)) {
            m_controllers.Push(controller);
            m_controllerNames.Push(entry.name);
        }
    }
    if (desc->IsExternalRegister())
        EnterList();
    return true;
}

void propUSABLE::Term()
{
    // The user goes first, while the controllers still exist to be reset and told. For an external
    // usable this step can put it back into the program-wide list, which is why LeaveList has to
    // come last.
    SetUser(nullptr);
    Detach();
    Unbind();
    for (int32_t i = m_controllers.Count() - 1; i >= 0; --i)
        m_controllers[i]->Detach();
    m_controllers.Clear();
    m_controllerNames.Clear();
    LeaveList();
}

void propUSABLE::ChangeSuspendMask(uint32_t previousMask, uint32_t newMask)
{
    // Reacts to the bit being switched on: a change from 0x01 to 0x11 resets, one from 0x11 to
    // 0x10 does not.
    if (!(previousMask & kUsableModeCinematic) && (newMask & kUsableModeCinematic))
        Reset(false);
}

void propUSABLE::EnterList()
{
    useUSABLE_SYSTEM* system = useUSABLE_SYSTEM::Get();
    // Without the system m_listed stays false, so a later call can still enter the usable.
    if (m_listed || !system)
        return;
    system->AddUsable(this);
    m_listed = true;
}

void propUSABLE::LeaveList()
{
    if (!m_listed)
        return;
    if (useUSABLE_SYSTEM* system = useUSABLE_SYSTEM::Get())
        system->RemoveUsable(this);
    // Cleared even when the system is already gone, so that the usable does not count as listed.
    m_listed = false;
}

// Hands the usable from one user to another or, with null, to nobody. The old processor releases
// it before the new one takes it, then the list membership is settled, and the controllers are
// told last. The same user again changes nothing.
void propUSABLE::SetUser(iaIACTOR* user)
{
    iaIACTOR* old = m_user.Get();
    if (user == old)
        return;
    // Losing the user stops a running use; a direct change to another actor does not reset here.
    if (!user)
        Reset(false);
    // A usable is one processor's at a time: the old user's lets it go.
    if (usePROCESSOR* previous = useFindProcessor(old))
        previous->RemoveUsable(this);
    usePROCESSOR* processor = useFindProcessor(user);
    if (processor)
        processor->AddUsable(this);
    // An external usable is in the program-wide list exactly while no use
    // processor holds it.
    const propUSABLE_DESC* desc = Desc();
    if (desc && desc->IsExternalRegister()) {
        // A user without a use processor does not take the usable out of the list: the processor
        // decides, not the actor.
        if (processor)
            LeaveList();
        else
            EnterList();
    }
    m_user.Set(user);
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->SetUser(user);
}

// Decides whether the usable takes part and prepares its controllers for it. The lock and the flag
// condition are asked first, and a refusal there leaves the controllers untouched. Otherwise the
// answer is true when at least one controller is enabled.
bool propUSABLE::Evaluate()
{
    const iaIACTOR* owner = GetOwner();
    // A locked owner blocks just a usable without a user; one already in use goes on.
    if (!m_user.Get() && owner && owner->GetLockCount() > 0)
        return false;
    const propUSABLE_DESC* desc = Desc();
    if (desc && desc->HasCondition() && !desc->GetCondition().Evaluate(m_context.GetEffectiveFlags()))
        return false;
    // A usable without controllers counts as ready, since there is none that could be disabled.
    bool any = m_controllers.IsEmpty();
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers) {
        if (controller->IsEnabled()) {
            controller->RequestReset();
            any = true;
        } else {
            // A disabled controller is reset in the same pass, so it does not keep running beside
            // the enabled ones.
            controller->Reset(false);
        }
    }
    // This bit records that there is something to undo; Reset without force does nothing until it
    // is set.
    if (any)
        m_flags |= 1;
    return any;
}

void propUSABLE::Reset(bool force)
{
    if (!(m_flags & 1) && !force)
        return;
    // Cleared before the controllers are reset, so an unforced Reset called from one of them
    // returns at once.
    m_flags = 0;
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->Reset(force);
}

// Sets the holder that decides between external and internal controllers; the user is separate and
// changes through SetUser.
void propUSABLE::Attach(iaIACTOR* owner) { useUSABLE_HOLDER::Attach(owner); }

void propUSABLE::ReattachControllers()
{
    // Attaching again to the same context lets the controllers pick up its changed parent.
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->Attach(&m_context);
}

void propUSABLE::Bind(ctrlCONTEXT* processorContext)
{
    // Binding to the parent already set is skipped, which spares the controllers a needless new
    // attach.
    if (!processorContext || m_context.GetParent() == processorContext)
        return;
    m_context.SetParent(processorContext);
    ReattachControllers();
}

void propUSABLE::Unbind()
{
    if (!m_context.GetParent())
        return;
    m_context.DetachParent();
    ReattachControllers();
}

void propUSABLE::ExecuteMarked()
{
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        if (controller->GetState() & 1)
            controller->Execute();
}

void propUSABLE::ProcessMarked()
{
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        if (controller->GetState() & 1)
            controller->Process();
}

void propUSABLE::UpdateControllers()
{
    // Unlike the two loops above, this one steps every controller, marked or not.
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->UpdateStep();
}

void propUSABLE::UpdateFlags()
{
    // The usable's own context merges first, then the contexts of the controllers attached to it.
    m_context.MergeFlags();
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->GetContext().MergeFlags();
}

// --- what scripts ask -------------------------------------------------------------------------

void propUSABLE::PostEvent(dsSTRID eventId, dsPARAM_LIST_VIEW* params)
{
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->OnEvent(eventId, params);
}

void propUSABLE::SetUsableFlag(const char* flag, bool isSet)
{
    // A null or empty name gets -1, like a name without an index, and is ignored along with
    // numbers past the flag set's capacity.
    const int number = flag && *flag ? fsmNameIndex(dsSTRID(flag)) : -1;
    if (number < 0 || number >= STRID_FLAGS::CAPACITY)
        return;
    if (isSet)
        m_context.GetPersistentFlags().Set(static_cast<uint32_t>(number));
    else
        m_context.GetPersistentFlags().Clear(static_cast<uint32_t>(number));
}

ctrlBASE* propUSABLE::FindController(dsSTRID name) const
{
    // The position in the name list is the position in the controller list; Init fills and Term
    // clears both together.
    for (int32_t i = 0; i < m_controllerNames.Count(); ++i)
        if (m_controllerNames[i] == name)
            return m_controllers[i].Get();
    return nullptr;
}

// The name has the form controller, bar, trigger: "weapon|fire" runs the trigger "fire" of the
// controller "weapon". The first bar splits, so "a|b|c" hands "b|c" to "a". A name without a bar
// or with nothing after it is ignored.
void propUSABLE::EvalTrigger(const char* name, dsPARAM_LIST_VIEW* params)
{
    const char* bar = name ? std::strchr(name, '|') : nullptr;
    if (!bar || bar[1] == '\0')
        return;
    // A name the id table does not hold names no controller.
    const dsSTRING controllerName(name, static_cast<int32_t>(bar - name));
    const dsSTRID id(controllerName.CStr(), true);
    ctrlBASE* controller = id.IsValid() ? FindController(id) : nullptr;
    if (controller)
        controller->RunTrigger(bar + 1, params);
}

void propUSABLE::ActivateCallback(dsSTRID id, const dsDATA* value)
{
    // The id goes to every controller, and each decides for itself; a null value means the script
    // gave none.
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->ActivateCallback(id, value);
}

// --- registration ---------------------------------------------------------------------------

bool propRegisterUsable()
{
    BRAND_KIND* brand = propGetBrand();
    // The parent class "prop_ent" has to be registered before this one, and a repeated call
    // registers nothing more.
    if (!brand || !brand->FindDesc("prop_ent") || brand->FindDesc(propUSABLE_CLASS))
        return true;
    RegisterKindClass<propUSABLE_DESC, propUSABLE>(propUSABLE_CLASS, "prop_ent", brand, propUSABLE_DESC::s_classMask,
                                                   &propENT_DESC::s_classMask);
    return true;
}
