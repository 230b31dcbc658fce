/*
 * Keeps two lookup structures: the table of kinds inside a factory, and one library of factories
 * and finished descriptions. Their vectors are sorted by the address of the name id, so they are
 * searched by bisection and the hit is then compared by name. A factory enters the library when
 * built and leaves it when destroyed; the library does not own it. Descriptions arrive through
 * GetDesc, which loads a record, lets ParseDesc settle factory and parent (which may call GetDesc
 * again) and stores the result. fsmRegisterFsmTypes fills all this at start-up and may run again
 * after a shut-down.
 */
#include "engine/fsm/fsm_factory.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/ds/ds_data.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_esender.h"
#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_logger.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_param_types.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_prop_list.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/fsm_sync_mng.h"
#include "engine/fsm/fsm_timer.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The order is by the address of the id's string, not by spelling, and serves the search alone. It
// needs equal names to give the same pointer.
uintptr_t FactoryKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

// Position of `name` in a list sorted by name id, or where it would go.
template <class ENTRY>
typename std::vector<ENTRY>::iterator Lower(std::vector<ENTRY>& entries, dsSTRID name)
{
    // The result may be end() or a neighbour with another name, so callers test for both before
    // they use the entry.
    return std::lower_bound(entries.begin(), entries.end(), FactoryKey(name),
                            [](const ENTRY& entry, uintptr_t key) { return FactoryKey(entry.name) < key; });
}

template <class ENTRY>
typename std::vector<ENTRY>::const_iterator Lower(const std::vector<ENTRY>& entries, dsSTRID name)
{
    return std::lower_bound(entries.begin(), entries.end(), FactoryKey(name),
                            [](const ENTRY& entry, uintptr_t key) { return FactoryKey(entry.name) < key; });
}

// The kind "base": the plain state and the plain description.
fsmSTATE* NewBaseState() { return new fsmSTATE_BASE(); }
fsmSTATE_DESC* NewBaseDesc() { return new fsmSTATE_DESC(); }
// CopyDesc still answers true for two "base" descriptions, because its answer depends on the kinds
// and not on what this function copies.
void CopyBaseDesc(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}

// Null until fsmRegisterFsmTypes fills it. The factory is destroyed at exit and then calls into
// fsmLibrary, so the library has to outlive it.
std::unique_ptr<fsmSTATE_FACTORY>& CommonFactory()
{
    static std::unique_ptr<fsmSTATE_FACTORY> factory;
    return factory;
}

}   // namespace

// --- factories ----------------------------------------------------------------------

fsmSTATE_FACTORY::fsmSTATE_FACTORY(const char* name) : m_name(name) { fsmLibrary().AddFactory(m_name, this); }

fsmSTATE_FACTORY::~fsmSTATE_FACTORY()
{
    // A factory destroyed before the library leaves no entry pointing at it.
    fsmLibrary().RemoveFactory(this);
}

void fsmSTATE_FACTORY::AddKind(const char* kind, fsmCREATE_STATE createState, fsmCREATE_DESC createDesc,
                               fsmCOPY_DESC copyDesc)
{
    const dsSTRID id(kind);
    auto it = std::lower_bound(m_kinds.begin(), m_kinds.end(), FactoryKey(id),
                               [](const KIND& entry, uintptr_t key) { return FactoryKey(entry.kind) < key; });
    if (it != m_kinds.end() && it->kind == id) {
        it->createState = createState;
        it->createDesc = createDesc;
        it->copyDesc = copyDesc;
        return;
    }
    // An insert can move the whole table, so a pointer from Find must not be held across it.
    // m_nextOrder never goes back: with a, b, c entered as 0, 1, 2, removing b and adding it again
    // gives it 3, and KindNames answers a, c, b.
    m_kinds.insert(it, KIND{id, createState, createDesc, copyDesc, m_nextOrder++});
}

std::vector<dsSTRID> fsmSTATE_FACTORY::KindNames() const { return Names(false); }

std::vector<dsSTRID> fsmSTATE_FACTORY::RunKindNames() const { return Names(true); }

void fsmSTATE_FACTORY::MarkRun(dsSTRID kind)
{
    auto it = std::lower_bound(m_kinds.begin(), m_kinds.end(), FactoryKey(kind),
                               [](const KIND& entry, uintptr_t key) { return FactoryKey(entry.kind) < key; });
    if (it != m_kinds.end() && it->kind == kind)
        it->ran = true;
}

std::vector<dsSTRID> fsmSTATE_FACTORY::Names(bool runOnly) const
{
    // Pointers are sorted here instead of the table itself, whose address order the searches rely
    // on.
    std::vector<const KIND*> kinds;
    kinds.reserve(m_kinds.size());
    for (const KIND& kind : m_kinds)
        if (kind.ran || !runOnly)
            kinds.push_back(&kind);
    std::sort(kinds.begin(), kinds.end(), [](const KIND* a, const KIND* b) { return a->order < b->order; });
    std::vector<dsSTRID> names;
    names.reserve(kinds.size());
    for (const KIND* kind : kinds)
        names.push_back(kind->kind);
    return names;
}

bool fsmSTATE_FACTORY::Remove(dsSTRID kind)
{
    auto it = std::lower_bound(m_kinds.begin(), m_kinds.end(), FactoryKey(kind),
                               [](const KIND& entry, uintptr_t key) { return FactoryKey(entry.kind) < key; });
    if (it == m_kinds.end() || it->kind != kind)
        return false;
    m_kinds.erase(it);
    return true;
}

const fsmSTATE_FACTORY::KIND* fsmSTATE_FACTORY::Find(dsSTRID kind) const
{
    auto it = std::lower_bound(m_kinds.begin(), m_kinds.end(), FactoryKey(kind),
                               [](const KIND& entry, uintptr_t key) { return FactoryKey(entry.kind) < key; });
    return it != m_kinds.end() && it->kind == kind ? &*it : nullptr;
}

// A kind entered with a null creator counts as present for HasKind but gives null here, the same
// answer as an unknown kind.
fsmSTATE* fsmSTATE_FACTORY::CreateState(dsSTRID kind) const
{
    const KIND* entry = Find(kind);
    return entry && entry->createState ? entry->createState() : nullptr;
}

fsmSTATE_DESC* fsmSTATE_FACTORY::CreateDesc(dsSTRID kind, const fsmSTATE_DESC* templateDesc) const
{
    const KIND* entry = Find(kind);
    if (!entry || !entry->createDesc)
        return nullptr;
    // The entry points into m_kinds and is read again after this call, so a description creator
    // must not add or remove kinds of this factory.
    fsmSTATE_DESC* description = entry->createDesc();
    if (!description)
        return nullptr;
    description->kind = entry->kind;
    // A template of another kind is ignored, not refused: the caller still gets the fresh
    // description. The comparison also protects copy functions that cast both sides to their own
    // type, as fsmHOLDER_DESC::Copy does.
    if (templateDesc && templateDesc->kind == entry->kind && entry->copyDesc)
        entry->copyDesc(*templateDesc, *description);
    return description;
}

bool fsmSTATE_FACTORY::CopyDesc(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination) const
{
    const KIND* entry = Find(source.kind);
    if (!entry || destination.kind != source.kind)
        return false;
    if (entry->copyDesc && &source != &destination)
        entry->copyDesc(source, destination);
    return true;
}

fsmSTATE_FACTORY* fsmMakeCommonFactory(const char* name)
{
    // The constructor has already entered the factory in the library when the kinds are added. The
    // caller owns the returned pointer; for "common" that is the pointer in CommonFactory.
    auto* factory = new fsmSTATE_FACTORY(name);
    factory->AddKind("base", &NewBaseState, &NewBaseDesc, &CopyBaseDesc);
    fsmAddAnimKind(*factory);
    fsmAddTimerKind(*factory);
    fsmAddPropListKind(*factory);
    fsmAddHolderKind(*factory);
    fsmAddContainerKind(*factory);
    fsmAddEsenderKind(*factory);
    fsmAddLoggerKind(*factory);
    return factory;
}

fsmSTATE_FACTORY* fsmGetCommonFactory() { return CommonFactory().get(); }

// --- the library ----------------------------------------------------------------------

fsmLIBRARY& fsmLibrary()
{
    // Never destroyed: factories that static objects own leave it at exit.
    static dsIMMORTAL<fsmLIBRARY> library;
    return library.object;
}

bool fsmLibraryCreate()
{
    // The call is made for its side effect: it constructs the function's static library.
    fsmLibrary();
    return true;
}

void fsmLibraryDestroy() { fsmLibrary().Clear(); }

bool fsmLIBRARY::AddFactory(dsSTRID name, fsmSTATE_FACTORY* factory)
{
    auto it = Lower(m_factories, name);
    if (it != m_factories.end() && it->name == name)
        return false;
    m_factories.insert(it, FACTORY_ENTRY{name, factory});
    return true;
}

void fsmLIBRARY::RemoveFactory(const fsmSTATE_FACTORY* factory)
{
    // Matched by pointer and not by name: a factory whose name was already taken has no entry, and
    // its end must not remove the entry of the first one.
    std::erase_if(m_factories, [factory](const FACTORY_ENTRY& entry) { return entry.factory == factory; });
}

fsmSTATE_FACTORY* fsmLIBRARY::FindFactory(dsSTRID name) const
{
    auto it = Lower(m_factories, name);
    return it != m_factories.end() && it->name == name ? it->factory : nullptr;
}

fsmDESC_REF fsmLIBRARY::FindDesc(dsSTRID name) const
{
    auto it = Lower(m_descs, name);
    return it != m_descs.end() && it->name == name ? it->ref : fsmDESC_REF();
}

// The factory argument counts only for the load that builds the description. A kept description is
// answered as it was built, whichever factory the caller passes.
fsmDESC_REF fsmLIBRARY::GetDesc(const char* name, fsmSTATE_FACTORY* factory)
{
    const dsSTRID id(name);
    if (id.IsEmpty())
        return fsmDESC_REF();
    {
        // The iterator stays inside this block: parsing can come back to GetDesc through "parent"
        // and insert into m_descs, which would invalidate it. That is why the list is searched
        // again before the insert at the end.
        auto it = Lower(m_descs, id);
        if (it != m_descs.end() && it->name == id)
            return it->ref;
    }
    // A "parent" chain that comes back to a description being loaded.
    for (size_t i = 0; i < m_loading.size(); ++i) {
        if (m_loading[i] == id) {
            osLogOutput("state machine '%s': its \"parent\" chain leads back to itself through '%s'; refused", name,
                        m_loading.back().GetStr());
            // More than one request can be refused during one load; the smallest index keeps the
            // outermost name that lies on a loop.
            m_loopFrom = std::min(m_loopFrom, i);
            return fsmDESC_REF();
        }
    }
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return fsmDESC_REF();
    const psSECTION section = loader->LoadPakRecord(name, "", "");
    if (section.IsEmpty())
        return fsmDESC_REF();

    // Pushed only after the early returns, so that each push is matched by the pop after the
    // parse.
    m_loading.push_back(id);
    const fsmDESC_REF result = ParseDesc(section, fsmDESC_REF(), name, factory);
    m_loading.pop_back();
    // After the pop, the size is the index this name had. Take C with parent A, A with parent B
    // and B with parent A: the list is C, A, B and the loop starts at 1. B (index 2) and A (index
    // 1) are on the loop and are not kept; A then resets the mark, so C (index 0) is kept.
    const bool onLoop = m_loopFrom <= m_loading.size();
    if (m_loopFrom >= m_loading.size())
        m_loopFrom = SIZE_MAX;
    if (result.IsEmpty() || onLoop)
        return result;
    auto it = Lower(m_descs, id);
    if (it == m_descs.end() || it->name != id)
        m_descs.insert(it, DESC_ENTRY{id, result});
    return result;
}

fsmDESC_REF fsmLIBRARY::ParseDesc(const psSECTION& section, const fsmDESC_REF& base, const char* name,
                                  fsmSTATE_FACTORY* factory)
{
    fsmDESC_REF result;
    result.description.Reset(new fsmDESC());
    // Taken when the description is parsed, and not from the parent: a later SetRootCreator leaves
    // handles already built as they are.
    result.rootCreator = m_rootCreator ? m_rootCreator : &fsmNewMachine;

    const dsSTRING factoryName = section.GetStringDef("nameStateFactory", dsSTRING());
    if (!factoryName.IsEmpty())
        factory = FindFactory(dsSTRID(factoryName));

    fsmDESC_REF inherited = base;
    if (inherited.IsEmpty()) {
        // The parent is requested with the factory settled above, so a parent loaded here for the
        // first time is read with the child's factory unless its own record names one.
        const dsSTRING parent = section.GetStringDef("parent", dsSTRING());
        if (!parent.IsEmpty())
            inherited = GetDesc(parent.CStr(), factory);
    }
    if (!inherited.IsEmpty()) {
        *result.description = *inherited.description;
        // Only a starting value: a factory settled above replaces it in the next step.
        result.factory = inherited.factory;
    }
    if (factory)
        result.factory = factory;
    // Reading states needs a factory, so Read is skipped. The handle is still not empty, and
    // GetDesc can keep it.
    if (!result.factory)
        return result;
    result.description->Read(section, result.factory, dsSTRID(name));
    return result;
}

// The handle from FindDesc is a temporary; after the return the entry in m_descs is what keeps the
// description alive. A machine that is to outlast ClearDescs needs a handle held by the caller.
dsSHARED_PTR<fsmMACHINE> fsmLIBRARY::InstantiateByName(dsSTRID name) const { return FindDesc(name).Instantiate(); }

std::unique_ptr<fsmHOLDER> fsmLIBRARY::InstantiateWithHolderByName(dsSTRID name) const
{
    return FindDesc(name).InstantiateWithHolder();
}

void fsmLIBRARY::ClearDescs()
{
    m_descs.clear();
    m_descs.shrink_to_fit();
}

void fsmLIBRARY::Clear()
{
    // The factories themselves and the root creator are left alone. Resetting the loading state
    // lets the next GetDesc start without an old loop mark.
    m_descs.clear();
    m_factories.clear();
    m_loading.clear();
    m_loopFrom = SIZE_MAX;
}

// --- registration ---------------------------------------------------------------------

void fsmRegisterFsmTypes()
{
    // The property registry is made again with every new registry list:
    // the class goes into each one that lacks it.
    propRegisterFsm();
    propRegisterFsmSync();
    static std::once_flag once;
    // The factory's constructor enters it in the library, so on the first call the AddFactory
    // below finds the name taken and changes nothing.
    std::call_once(once, [] { CommonFactory().reset(fsmMakeCommonFactory("common")); });
    // A shut-down emptied the library: the factory enters it again.
    fsmLibrary().AddFactory(CommonFactory()->GetName(), CommonFactory().get());
    // The script system forgets its types when it terminates: they go into
    // the running system whenever it lacks them.
    sslSystem* system = sslGetSystem();
    const struct {
        const char* name;
        const dsDATA_TYPE* type;
    } types[] = {{"fsmPARAM", &fsmGetParamType()},
                 {"EVENT_CB_PARAM", &fsmGetEventCbParamType()},
                 {"TIMER_PARAM", &fsmGetTimerParamType()}};
    for (const auto& t : types)
        if (!system->FindType(dsSTRID(t.name)))
            system->RegisterType(dsSTRID(t.name), t.type);
}
