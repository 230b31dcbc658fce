/*
 * Keeps the process-wide table of statistics objects and the factories that make them by type
 * name. The static registrators below only join a ring; RegisterAll walks it, and each one hands
 * the registry a factory. GetOrCreate then serves a known id from the table or builds a new object
 * through a factory, so RegisterAll must run before new ids are requested by type name. Release
 * and DestroyAll end the objects' lives.
 */
#include "engine/mp/ds_statistics.h"

#include <atomic>
#include <mutex>

#include "engine/ds/ds_word_type.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_message_id.h"
#include "engine/os/dbg_debug.h"

bool dsIsStatisticsCollectionEnabled() { return dbgGetSwitch("Debug/EnableStatisticsCollestion", 0) != 0; }

// --- the statistics-id value type ---------------------------------------------------

namespace ds_data {

// The id in the value word; everything beyond storage goes through the
// operator table under type id 0, which has no entries.
template <>
class dsDATA_TYPE_IMPL<dsSTATISTICS_ID> final : public dsOPAQUE_WORD_TYPE<dsSTATISTICS_ID> {
public:
    constexpr dsDATA_TYPE_IMPL() noexcept : dsOPAQUE_WORD_TYPE<dsSTATISTICS_ID>(dsTYPE_INDEX_STATISTICS_ID) {}

    static const dsDATA_TYPE_IMPL& Instance() noexcept
    {
        // constinit demands constant initialisation, so the instance is ready even for code that
        // runs during static initialisation.
        static constinit dsIMMORTAL<dsDATA_TYPE_IMPL> instance;
        return instance.object;
    }

    const char* GetTypeName() const override { return "dsSTATISTICS_ID"; }
};

}   // namespace ds_data

namespace {

// Becomes true only after the type is registered. The release store pairs with the acquire load,
// so a thread that sees true also sees the finished registration.
std::atomic<bool> g_idTypeRegistered{false};

}   // namespace

void dsRegisterStatisticsIdType()
{
    if (g_idTypeRegistered.load(std::memory_order_acquire))
        return;
    static std::once_flag once;
    // Threads that arrive together wait here until the one registration has finished, so none
    // returns early.
    std::call_once(once, [] {
        dsRegisterTypeIndex(&ds_data::dsDATA_TYPE_IMPL<dsSTATISTICS_ID>::Instance());
        g_idTypeRegistered.store(true, std::memory_order_release);
    });
}

const dsDATA_TYPE& dsGetStatisticsIdType()
{
    dsRegisterStatisticsIdType();
    return ds_data::dsDATA_TYPE_IMPL<dsSTATISTICS_ID>::Instance();
}

// --- registrators ------------------------------------------------------------------

// The basic types' registrators, in this order.
static dsSTATISTICS_TYPE_REGISTRATOR<uint8_t> g_registerByte;
// Objects in one source file are constructed in definition order, so this sequence is also the
// order in which RegisterAll adds their factories.
static dsSTATISTICS_TYPE_REGISTRATOR<int16_t> g_registerShort;
static dsSTATISTICS_TYPE_REGISTRATOR<uint16_t> g_registerWord;
static dsSTATISTICS_TYPE_REGISTRATOR<int32_t> g_registerInt;
static dsSTATISTICS_TYPE_REGISTRATOR<uint32_t> g_registerDword;
static dsSTATISTICS_TYPE_REGISTRATOR<dsSTRING> g_registerString;
static dsSTATISTICS_TYPE_REGISTRATOR<dsSTRID> g_registerStrId;
// The multiplayer value types, right after them.
static dsSTATISTICS_TYPE_REGISTRATOR<net::MESSAGE_ID> g_registerMessageId;
static dsSTATISTICS_TYPE_REGISTRATOR<mpDATA_TYPE_ID_EXTERNAL> g_registerTypeIdExternal;

// --- registry --------------------------------------------------------------------

dsSTATISTICS_REGISTRY& dsSTATISTICS_REGISTRY::Instance()
{
    // The registry is allocated once and never deleted, so no exit-time destructor runs for it;
    // its contents go only through Release or DestroyAll.
    static dsSTATISTICS_REGISTRY* instance = [] {
        dsRegisterStatisticsIdType();
        return new dsSTATISTICS_REGISTRY;
    }();
    return *instance;
}

dsSTATISTICS_BASE* dsSTATISTICS_REGISTRY::Find(dsSTATISTICS_ID id)
{
    dsSTATISTICS_BASE** found = objects.FindValue(id);
    return found ? *found : nullptr;
}

void dsSTATISTICS_REGISTRY::Store(dsSTATISTICS_ID id, dsSTATISTICS_BASE* object, bool shared)
{
    // Both callers look the id up first, so an id reaching this point is new. The reference count
    // is left at its initial 1, which belongs to the caller.
    object->id = id;
    object->shared = shared ? 1 : 0;
    objects.Insert(id, object);
}

dsSTATISTICS_BASE* dsSTATISTICS_REGISTRY::GetOrCreate(dsSTATISTICS_ID id, dsSTRID factoryId, bool shared)
{
    // For a known id, factoryId and shared are ignored: the object keeps the type and flag it was
    // created with.
    if (dsSTATISTICS_BASE* known = Find(id)) {
        known->AddRef();
        return known;
    }
    const dsSTATISTICS_FACTORY_BASE* factory = FindFactory(factoryId);
    if (factory == nullptr) {
        return nullptr;
    }
    dsSTATISTICS_BASE* made = factory->Create();
    Store(id, made, shared);
    return made;
}

void dsSTATISTICS_REGISTRY::AddRef(dsSTATISTICS_ID id)
{
    if (dsSTATISTICS_BASE* known = Find(id)) {
        known->AddRef();
    }
}

int dsSTATISTICS_REGISTRY::Release(dsSTATISTICS_ID id)
{
    dsSTATISTICS_BASE* known = Find(id);
    if (known == nullptr) {
        return 0;
    }
    // A shared object with count 2 drops to 1 and stays; the next call takes it to 0 and destroys
    // it. An object that is not shared skips the count, so its first Release destroys it even
    // after extra AddRef calls.
    if (known->IsShared()) {
        const int32_t left = known->DecRef();
        if (left > 0) {
            return left;
        }
    }
    // The entry leaves the table before the object is deleted, so Find cannot return a dead
    // pointer.
    const int removed = objects.Remove(id);
    delete known;
    return removed;
}

dsSTATISTICS_FACTORY_BASE* dsSTATISTICS_REGISTRY::FindFactory(dsSTRID factoryId) const
{
    // The first match wins, so a later factory with the same name is owned but not found.
    for (dsSTATISTICS_FACTORY_BASE* factory : factories) {
        if (factory->GetName() == factoryId) {
            return factory;
        }
    }
    return nullptr;
}

void dsSTATISTICS_REGISTRY::RegisterFactory(dsSTATISTICS_FACTORY_BASE* factory)
{
    if (factory) {
        factories.Push(factory);
    }
}

void dsSTATISTICS_REGISTRY::RegisterAll()
{
    // Each call creates a fresh set of factories, with no check for names already registered.
    // After DestroyAll, another call is needed before objects can be made by name again.
    dsSTATISTICS_TYPE_REGISTRATOR_BASE* head = dsSTATISTICS_TYPE_REGISTRATOR_BASE::GetHead();
    if (head == nullptr) {
        return;
    }
    dsSTATISTICS_TYPE_REGISTRATOR_BASE* r = head;
    // The ring closes on its head, so the test must follow the step; tested first, it would end
    // the walk before any Register call.
    do {
        r->Register();
        r = r->GetNext();
    } while (r != head);
}

void dsSTATISTICS_REGISTRY::DestroyAll()
{
    // Reference counts are not consulted, so pointers still held elsewhere dangle afterwards;
    // users must have let go of their objects before this runs.
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        delete it.Value();
    }
    objects.Destroy();
    for (dsSTATISTICS_FACTORY_BASE* factory : factories) {
        delete factory;
    }
    factories.Clear();
}
