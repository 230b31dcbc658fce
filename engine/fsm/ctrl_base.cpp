/*
 * Sets up the registries in which trigger, condition and controller classes are found, turns class
 * sections into descriptions, and gives controllers their behaviour. Registration comes first, as
 * the class lookups go through those registries. ctrlCreateController then finds and parses a
 * class, makes the object and hands it the class's description; once attached, a plain controller
 * runs that description's root list against its own context. Controllers of one class therefore
 * share the same trigger objects and differ by their context and state. Runs outside the owner's
 * current pass go through ctrlRunInPass, which lends the context the single pass byte gRunPass.
 */
#include "engine/fsm/ctrl_base.h"

#include "engine/actor/ia_actor.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_names.h"
#include "engine/ps/ps_section.h"

namespace {

dsCLASS_MASK gBaseMask;
dsCLASS_MASK gPlainMask;

// The pass of ctrlRunInPass: one byte of the program rather than one of the
// call, as a context chained during the run keeps pointing at it; a nested
// run restores it on return.
uint8_t gRunPass = 0;

// The registry "controllers": class files "<class>.ctrl".
class ctrlCONTROLLER_BRAND : public BRAND_KIND {
public:
    ctrlCONTROLLER_BRAND() : BRAND_KIND(ctrlCONTROLLERS_BRAND, false) {}
    dsSTRING GetExtension() const override { return dsSTRING(".ctrl"); }
};

// The cast to ctrlBASE* before the pointer becomes void* matters: ctrlCreateController casts the
// void* straight back to ctrlBASE*, which is valid only if that very type went in. A new
// controller class needs the same cast in its create function.
void* CreateBase() { return static_cast<ctrlBASE*>(new ctrlBASE()); }
void* CreatePlain() { return static_cast<ctrlBASE*>(new ctrlPLAIN()); }

BRAND* FindBrand(const char* name)
{
    BRAND_LIST* list = BRAND_LIST::Existing();
    return list ? list->FindBrand(name) : nullptr;
}

// The factory registry of that name, made with its list file when missing.
BRAND_FACTORY* EnsureFactory(const char* name, const char* listFile, bool& created)
{
    // Tells the caller whether the registry is new, so that classes are registered in it once
    // only. A brand of that name which is no BRAND_FACTORY gives null, and registration then
    // fails.
    created = false;
    if (BRAND* existing = FindBrand(name))
        return dynamic_cast<BRAND_FACTORY*>(existing);
    BRAND_FACTORY* brand = new BRAND_FACTORY(name, false);
    brand->AddListFile(listFile);
    created = true;
    return brand;
}

}   // namespace

ctrlOWNER::~ctrlOWNER() = default;

// --- registries ----------------------------------------------------------------------

BRAND_FACTORY* ctrlGetTriggerBrand() { return dynamic_cast<BRAND_FACTORY*>(FindBrand(ctrlTRIGGERS_BRAND)); }

BRAND_FACTORY* ctrlGetConditionBrand() { return dynamic_cast<BRAND_FACTORY*>(FindBrand(ctrlCONDITIONS_BRAND)); }

BRAND_KIND* ctrlGetControllerBrand() { return dynamic_cast<BRAND_KIND*>(FindBrand(ctrlCONTROLLERS_BRAND)); }

const dsCLASS_MASK& ctrlGetBaseMask() { return gBaseMask; }

const dsCLASS_MASK& ctrlGetPlainMask() { return gPlainMask; }

bool ctrlRegisterDescriptions()
{
    bool created = false;
    BRAND_FACTORY* triggers = EnsureFactory(ctrlTRIGGERS_BRAND, ctrlTRIGGERS_LIST_FILE, created);
    if (!triggers)
        return false;
    // Parents go in before the classes that name them, and the built-in classes before those of
    // the list file, which may derive from them. A registry that was already there is left as it
    // is, so a second call registers nothing twice.
    if (created) {
        RegisterClass<ctrlDESC>("base", "null", triggers);
        RegisterClass<ctrlCONTAINER_DESC>("container", "base", triggers);
        RegisterClass<ctrlLIST_DESC>("list", "base", triggers);
        triggers->RegisterListedClasses();
    }

    BRAND_FACTORY* conditions = EnsureFactory(ctrlCONDITIONS_BRAND, ctrlCONDITIONS_LIST_FILE, created);
    if (!conditions)
        return false;
    if (created) {
        RegisterClass<ctrlCONDITION_DESC>("base", "null", conditions);
        RegisterClass<ctrlCONDITION_OPERATOR_DESC>("operator", "base", conditions);
        RegisterClass<ctrlCONDITION_AND_DESC>("and", "operator", conditions);
        RegisterClass<ctrlCONDITION_OR_DESC>("or", "operator", conditions);
        conditions->RegisterListedClasses();
    }

    if (BRAND* existing = FindBrand(ctrlCONTROLLERS_BRAND))
        return dynamic_cast<BRAND_KIND*>(existing) != nullptr;
    BRAND_KIND* controllers = new ctrlCONTROLLER_BRAND();
    // ctrl_base must come first: ctrl_plain names it as parent and passes its mask as the parent
    // mask.
    BrandRegisterKindClass(controllers, "ctrl_base", "null", &BrandCreateDesc<ctrlBASE_DESC>,
                           &BrandCopyDesc<ctrlBASE_DESC>, &CreateBase, gBaseMask, nullptr);
    BrandRegisterKindClass(controllers, "ctrl_plain", "ctrl_base", &BrandCreateDesc<ctrlPLAIN_DESC>,
                           &BrandCopyDesc<ctrlPLAIN_DESC>, &CreatePlain, gPlainMask, &gBaseMask);
    return true;
}

void ctrlUnregisterDescriptions()
{
    // A brand takes itself out of the list when it is deleted.
    for (const char* name : {ctrlCONTROLLERS_BRAND, ctrlCONDITIONS_BRAND, ctrlTRIGGERS_BRAND})
        delete FindBrand(name);
}

BRAND_ENTRY* ctrlRegisterClassFile(const char* className)
{
    BRAND_KIND* brand = ctrlGetControllerBrand();
    psSECTION section;
    if (!brand || !className || !brand->LoadDescFile(className, section))
        return nullptr;
    const dsSTRING parent = section.GetStringDef("parentDesc", dsSTRING());
    if (parent.IsEmpty())
        return nullptr;
    return brand->DeriveDesc(className, parent.CStr(), section);
}

ctrlBASE_DESC* ctrlFindClass(const char* className)
{
    BRAND_KIND* brand = ctrlGetControllerBrand();
    BRAND_ENTRY* entry = brand ? brand->FindDesc(className) : nullptr;
    if (!entry)
        return nullptr;
    // Parsing happens here, on lookup, so a class may be registered before anything asks for its
    // fields. Reading the prototype without this step could show a description whose section has
    // not been read.
    brand->ParseDescTree(entry);
    return dynamic_cast<ctrlBASE_DESC*>(entry->prototype.Get());
}

ctrlBASE* ctrlCreateController(const char* className)
{
    // Two lookups of one class: the first parses it and gives the description, the second gives
    // the registry entry that holds the create function. Both must succeed before anything is
    // allocated, so a failure leaves no object behind.
    ctrlBASE_DESC* desc = ctrlFindClass(className);
    BRAND_KIND* brand = ctrlGetControllerBrand();
    const BRAND_KIND_ENTRY* entry = brand ? dynamic_cast<const BRAND_KIND_ENTRY*>(brand->FindDesc(className)) : nullptr;
    if (!desc || !entry || !entry->objectCreateFunc)
        return nullptr;
    ctrlBASE* controller = static_cast<ctrlBASE*>(entry->objectCreateFunc());
    controller->SetDesc(desc);
    return controller;
}

// --- class descriptions --------------------------------------------------------------------

void ctrlBASE_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    // A text that does not compile is false (and logged).
    const dsSTRING text = section.GetStringDef("condition", dsSTRING());
    if (!text.IsEmpty())
        condition.CompileOrLog(text.CStr(), context);
    ctrlReadMove2Pass(section, move2pass);
    const dsSTRING usage = section.GetStringDef("typeUsage", dsSTRING());
    // Any other text, or a missing key, leaves typeUsage at the value the description already has.
    if (usage == "external")
        typeUsage = ctrlUSAGE_EXTERNAL;
    else if (usage == "internal")
        typeUsage = ctrlUSAGE_INTERNAL;
}

const dsCLASS_MASK& ctrlBASE_DESC::GetClassMask() const { return gBaseMask; }

const char* ctrlBASE_DESC::GetClassName() const
{
    const BRAND_ENTRY* entry = GetEntry();
    return entry ? entry->name.CStr() : "";
}

ctrlPLAIN_DESC::ctrlPLAIN_DESC() : m_root(new ctrlLIST_DESC()) {}

// The reset trigger is looked up again by name in the copied list. Copying the reference instead
// would leave this description running a child of the other one's tree.
ctrlPLAIN_DESC::ctrlPLAIN_DESC(const ctrlPLAIN_DESC& other)
    : ctrlBASE_DESC(other), m_root(new ctrlLIST_DESC(*other.m_root))
{
    if (other.m_reset)
        m_reset = ctrlFindChild(*m_root, other.m_reset->name);
}

ctrlPLAIN_DESC& ctrlPLAIN_DESC::operator=(const ctrlPLAIN_DESC& other)
{
    if (this != &other) {
        ctrlBASE_DESC::operator=(other);
        m_root = new ctrlLIST_DESC(*other.m_root);
        // Released first, as the old trigger belongs to the list just replaced and the other
        // description may have no reset trigger to put in its place.
        m_reset.Release();
        if (other.m_reset)
            m_reset = ctrlFindChild(*m_root, other.m_reset->name);
    }
    return *this;
}

void ctrlPLAIN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlBASE_DESC::DeclareFields(section, context);
    ctrlLIST_DESC& root = *m_root;
    root.DeclareFields(section, context);

    // Abstract children were templates of the children read after them.
    for (int i = root.children.Count() - 1; i >= 0; --i) {
        // The loop runs backwards because Erase shifts the later children down: going forwards
        // would skip the one after each erased child. Null children stay in the list.
        const ctrlDESC* child = root.children[i].element.Get();
        if (child && child->IsAbstract())
            root.children.Erase(i);
    }

    // The root runs in every pass one of its children runs in, never in
    // the post-execution pass itself.
    root.flags &= static_cast<uint8_t>(~ctrlPASS_BITS);
    uint8_t collected = 0;
    root.CollectPasses(collected);
    root.flags &= static_cast<uint8_t>(~ctrlPASS_POST);

    // Done after the passes are collected, so the excluded pass given to the reset trigger does
    // not spread to the root. Without a child of that name m_reset is null and the reset event
    // does nothing.
    m_reset = ctrlFindChild(root, gFsmIdReset);
    if (m_reset)
        m_reset->SetPasses(ctrlPASS_EXCLUDED);

    // Has to stay last, as it overrides the passes worked out above. Zero means that no pass was
    // named.
    if (move2pass)
        root.SetPasses(move2pass);
}

const dsCLASS_MASK& ctrlPLAIN_DESC::GetClassMask() const { return gPlainMask; }

// --- controllers ---------------------------------------------------------------------

ctrlBASE::ctrlBASE() = default;

// Called in the destructor's body, so before m_context and the description reference are
// destroyed.
ctrlBASE::~ctrlBASE() { dsWEAK_TARGET::Destroy(); }

void ctrlBASE::SetDesc(ctrlBASE_DESC* desc)
{
    // The counted reference keeps the description alive and m_plainDesc merely points into the
    // same object, so the two must change together. For a description that is not plain it becomes
    // null, and the methods of ctrlPLAIN then do nothing.
    m_desc = desc;
    m_plainDesc = dynamic_cast<ctrlPLAIN_DESC*>(desc);
}

bool ctrlBASE::Attach(ctrlCONTEXT* parent)
{
    m_context.SetValue(gCtrlKeyCtrl, this);
    m_context.SetParent(parent);
    return true;
}

void ctrlBASE::Detach() { m_context.DetachParent(); }

void ctrlBASE::Process() {}

// Usage is tested before the flags. Without an owner or a holder reference the controller counts
// as not held, so an internal one is off and an external one goes on to its condition. A
// controller with no description is enabled.
bool ctrlBASE::IsEnabled() const
{
    const ctrlBASE_DESC* desc = m_desc.Get();
    if (!desc)
        return true;
    const dsWEAK_REF<iaIACTOR>* holder = m_owner ? m_owner->GetHolderRef() : nullptr;
    const bool held = holder && holder->Get() != nullptr;
    if (held && desc->typeUsage == ctrlUSAGE_EXTERNAL)
        return false;
    if (!held && desc->typeUsage == ctrlUSAGE_INTERNAL)
        return false;
    return desc->condition.Evaluate(m_context.GetEffectiveFlags());
}

void ctrlBASE::OnEvent(dsSTRID /*eventId*/, dsPARAM_LIST_VIEW* /*params*/) {}

void ctrlBASE::RunTrigger(const char* /*name*/, dsPARAM_LIST_VIEW* /*params*/) {}

void ctrlBASE::Reset(bool force)
{
    if (!force && !(m_state & 1))
        return;
    // Cleared before the event is sent, so a RequestReset made by the handler survives and brings
    // another reset later. The whole byte goes to zero, not just bit 0.
    m_state = 0;
    OnEvent(fsmGetResetEventId(), nullptr);
}

void ctrlBASE::Execute() {}

void ctrlBASE::UpdateStep() {}

void ctrlBASE::SetUser(iaIACTOR* /*user*/) {}

void ctrlBASE::ActivateCallback(dsSTRID /*id*/, const dsDATA* /*value*/) {}

const ctrlPLAIN_DESC* ctrlPLAIN::GetPlainDesc() const { return m_plainDesc; }

void ctrlPLAIN::Process()
{
    if (ctrlPLAIN_DESC* desc = m_plainDesc)
        desc->GetRoot()->Process(m_context);
}

void ctrlPLAIN::OnEvent(dsSTRID eventId, dsPARAM_LIST_VIEW* /*params*/)
{
    ctrlPLAIN_DESC* desc = m_plainDesc;
    if (desc && desc->GetResetTrigger() && eventId == fsmGetResetEventId())
        ctrlRunInPass(desc->GetResetTrigger(), m_context, ctrlPASS_EXCLUDED);
}

void ctrlPLAIN::RunTrigger(const char* name, dsPARAM_LIST_VIEW* params)
{
    ctrlPLAIN_DESC* desc = m_plainDesc;
    const dsSTRID id(name, true);
    if (!desc || !id.IsValid())
        return;
    // The local counted reference keeps the trigger alive until its run is over.
    dsREF_PTR<ctrlDESC> trigger = ctrlFindChild(*desc->GetRoot(), id);
    if (!trigger)
        return;
    // The context gets only the pointer, so it is cleared straight after the run and does not
    // outlast the caller's parameters.
    m_context.SetValue(gCtrlKeyParamList, params);
    ctrlRunInPass(trigger.Get(), m_context, ctrlPASS_EXCLUDED);
    m_context.ClearValue(gCtrlKeyParamList);
}

bool ctrlRunInPass(ctrlDESC* trigger, ctrlCONTEXT& context, uint8_t pass)
{
    if (!trigger)
        return false;
    // Both the byte's value and the context's pointer are saved. In a nested run on the same
    // context the pointer already leads to gRunPass, so putting back the pointer alone would leave
    // the outer run in the inner pass. With outer pass A and inner pass B the byte goes 0, A, B,
    // A, 0.
    const uint8_t outerRunPass = gRunPass;
    uint8_t* previous = context.GetPassPtr();
    gRunPass = pass;
    context.SetPassPtr(&gRunPass);
    const bool result = trigger->Process(context);
    context.SetPassPtr(previous);
    gRunPass = outerRunPass;
    return result;
}

void ctrlSetClassRef(ctrlCLASS_REF& holder, ctrlBASE_DESC* desc)
{
    holder.desc = desc;
    holder.mask = desc ? desc->GetClassMask() : dsCLASS_MASK();
}
