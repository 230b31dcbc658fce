#include "engine/smart/use_usable_prop.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/use_processor.h"
#include "engine/fsm/use_usable_system.h"
#include "engine/ps/ps_section.h"

dsCLASS_MASK propUSABLE_DESC::s_classMask;

namespace {

// The mode bit "cinematic" of the suspend masks.
constexpr uint32_t kUsableModeCinematic = 0x10;

int FindController(const dsVECTOR<propUSABLE_CONTROLLER>& list, dsSTRID name)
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
    if (!copy) {
        delete made;
        return nullptr;
    }
    entry->copyFunc(copy, from);
    copy->SetEntry(const_cast<BRAND_ENTRY*>(entry));
    return copy;
}

// Whether class `name` is `ancestor` or derives from it.
bool DerivesFrom(const BRAND_ENTRY* entry, const BRAND_ENTRY* ancestor)
{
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
    // A condition that does not compile is false (and logged): the usable
    // is never available.
    if (!condition.IsEmpty()) {
        m_condition.CompileOrLog(condition.CStr(), context);
        m_hasCondition = true;
    }
    ReadControllers(section, context);
}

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
        const int existing = FindController(m_controllers, name);
        if (existing >= 0 && child.GetBoolDef("remove", 0)) {
            m_controllers.Erase(existing);
            continue;
        }
        dsSTRING className = child.GetStringDef("type", dsSTRING());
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
        if (HasParameters(child) || base != classDesc) {
            desc = CopyControllerDesc(baseEntry, base);
            if (desc && HasParameters(child))
                desc->DeclareFields(child, context);
        } else {
            desc = classDesc;
        }
        if (!desc)
            continue;
        const dsSTRING keptClass = baseEntry ? baseEntry->name : className;
        if (existing >= 0) {
            m_controllers[existing].className = keptClass;
            m_controllers[existing].desc = desc;
        } else {
            m_controllers.Push(propUSABLE_CONTROLLER{name, keptClass, desc});
        }
    }
}

// --- the property -------------------------------------------------------------------------

propUSABLE::propUSABLE() = default;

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

bool propUSABLE::Init()
{
    iaIACTOR* owner = GetOwner();
    if (owner)
        m_context.SetValue(gCtrlKeyEntUsable, owner);
    const propUSABLE_DESC* desc = Desc();
    if (!desc)
        return true;
    BRAND_KIND* brand = ctrlGetControllerBrand();
    for (const propUSABLE_CONTROLLER& entry : desc->GetControllers()) {
        const auto* classEntry =
            brand ? dynamic_cast<const BRAND_KIND_ENTRY*>(brand->FindDesc(entry.className.CStr())) : nullptr;
        if (!classEntry || !classEntry->objectCreateFunc || !entry.desc)
            continue;
        dsREF_PTR<ctrlBASE> controller(static_cast<ctrlBASE*>(classEntry->objectCreateFunc()));
        controller->SetDesc(entry.desc.Get());
        controller->SetActor(owner);
        controller->SetOwner(this);
        if (controller->Attach(&m_context))
            m_controllers.Push(controller);
    }
    if (desc->IsExternalRegister())
        if (useUSABLE_SYSTEM* system = useUSABLE_SYSTEM::Get()) {
            system->AddUsable(this);
            m_listed = true;
        }
    return true;
}

void propUSABLE::Term()
{
    SetUser(nullptr);
    if (m_listed) {
        if (useUSABLE_SYSTEM* system = useUSABLE_SYSTEM::Get())
            system->RemoveUsable(this);
        m_listed = false;
    }
    Detach();
    Unbind();
    for (int32_t i = m_controllers.Count() - 1; i >= 0; --i)
        m_controllers[i]->Detach();
    m_controllers.Clear();
}

void propUSABLE::ChangeSuspendMask(uint32_t previousMask, uint32_t newMask)
{
    if (!(previousMask & kUsableModeCinematic) && (newMask & kUsableModeCinematic))
        Reset(false);
}

namespace {

usePROCESSOR* ProcessorOf(iaIACTOR* actor)
{
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    return container ? dynamic_cast<usePROCESSOR*>(propFindUseProcessor(container)) : nullptr;
}

}   // namespace

void propUSABLE::SetUser(iaIACTOR* user)
{
    iaIACTOR* old = m_user.Get();
    if (user == old)
        return;
    if (!user)
        Reset(false);
    if (usePROCESSOR* previous = ProcessorOf(old))
        previous->RemoveUsable(this);
    usePROCESSOR* processor = ProcessorOf(user);
    if (processor)
        processor->AddUsable(this);
    // An external usable is in the program-wide list exactly while no use
    // processor holds it.
    const propUSABLE_DESC* desc = Desc();
    useUSABLE_SYSTEM* system = useUSABLE_SYSTEM::Get();
    if (desc && desc->IsExternalRegister() && system && m_listed == (processor != nullptr)) {
        if (processor)
            system->RemoveUsable(this);
        else
            system->AddUsable(this);
        m_listed = !m_listed;
    }
    m_user.Set(user);
}

bool propUSABLE::IsAvailable()
{
    const iaIACTOR* owner = GetOwner();
    if (!GetHolder() && owner && owner->GetLockCount() > 0)
        return false;
    const propUSABLE_DESC* desc = Desc();
    if (desc && desc->HasCondition() && !desc->GetCondition().Evaluate(m_context.GetEffectiveFlags()))
        return false;
    m_flags |= 1;
    if (m_controllers.IsEmpty())
        return true;
    bool any = false;
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers) {
        if (controller->IsEnabled()) {
            controller->RequestReset();
            any = true;
        } else {
            controller->Reset(false);
        }
    }
    return any;
}

void propUSABLE::Reset(bool force)
{
    if (!(m_flags & 1) && !force)
        return;
    m_flags = 0;
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->Reset(force);
}

void propUSABLE::Attach(iaIACTOR* owner) { useUSABLE_HOLDER::Attach(owner); }

void propUSABLE::ReattachControllers()
{
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->Attach(&m_context);
}

void propUSABLE::Bind(ctrlCONTEXT* processorContext)
{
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

void propUSABLE::PrepareControllers() {}

void propUSABLE::RunPass()
{
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        if (controller->GetState() & 1)
            controller->Process();
}

void propUSABLE::AfterModifyPass() {}

void propUSABLE::MergeContextFlags()
{
    m_context.MergeFlags();
    for (dsREF_PTR<ctrlBASE>& controller : m_controllers)
        controller->GetContext().MergeFlags();
}

// --- registration ---------------------------------------------------------------------------

bool propRegisterUsable()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !brand->FindDesc("prop_ent") || brand->FindDesc(propUSABLE_CLASS))
        return true;
    RegisterKindClass<propUSABLE_DESC, propUSABLE>(propUSABLE_CLASS, "prop_ent", brand, propUSABLE_DESC::s_classMask,
                                                   &propENT_DESC::s_classMask);
    return true;
}
