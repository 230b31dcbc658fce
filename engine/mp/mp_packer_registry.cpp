/*
 * Turns keyed values into stream bits and back: each call finds a packer for its key and value
 * type, then runs that packer or writes the type's default form in place. Field calls first look
 * at the calling thread's innermost open structure; when it is on the same stream and keeps its
 * fields, its packer gets the value, otherwise the value takes the keyed path. Lookups go through
 * per-thread slots stamped with a generation number, so each change to the key list or type table
 * must move that number on. A structure whose packer keeps state holds a registry lock from begin
 * to end, so both calls belong on the same thread, innermost structure first.
 */
#include "engine/mp/mp_packer_registry.h"

#include <cstdio>
#include <new>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_packer_kinds.h"
#include "engine/mp/mp_structure_packer.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_message_id.h"
#include "engine/net/net_recipient_list.h"

namespace mp {

namespace {

using OPEN_ENTRY = PACKER_REGISTRY::OPEN_ENTRY;
using OPEN_STACK = PACKER_REGISTRY::OPEN_STACK;

// Frees the thread's structure stacks (and the packers of structures still
// open) when the thread ends; made by the first growth of either stack.
struct STACK_STORAGE {
    ~STACK_STORAGE()
    {
        // Entries whose packer belongs to the registry have a null `own`, and deleting null does
        // nothing, so only packers made for a single structure are freed here.
        for (OPEN_STACK* stack : {&PACKER_REGISTRY::s_writes, &PACKER_REGISTRY::s_reads}) {
            for (uint32_t i = 0; i < stack->count; ++i)
                delete stack->entries[i].own;
            // Zeroing the stack afterwards leaves count and capacity both 0, so a structure opened
            // later in the thread's shutdown takes the growth path instead of writing into freed
            // storage.
            delete[] stack->entries;
            *stack = OPEN_STACK{};
        }
    }
    bool made = false;
};
thread_local STACK_STORAGE gStackStorage;

// Moves the entries to a larger array. Every OPEN_ENTRY pointer or reference taken earlier, for
// instance from Top, dangles afterwards, so none may be kept across a push.
[[gnu::noinline]] void Grow(OPEN_STACK& stack)
{
    // The value is not read anywhere; the write itself matters. A thread_local with a destructor
    // is set up at its first use in the thread, so without this touch the destructor would not run
    // and the stacks would leak.
    gStackStorage.made = true;
    // Capacity goes 0, 8, 16, 32: the first open of a thread allocates 8 entries, the ninth nested
    // one makes it 16.
    const uint32_t capacity = stack.capacity ? stack.capacity * 2 : 8;
    auto* entries = new OPEN_ENTRY[capacity];
    // Plain copies are enough: `own` is a raw pointer, so deleting the old array frees no packer
    // and the new entry carries on the ownership.
    for (uint32_t i = 0; i < stack.count; ++i)
        entries[i] = stack.entries[i];
    delete[] stack.entries;
    stack.entries = entries;
    stack.capacity = capacity;
}

// Null on an empty stack. The pointer holds until the next push that grows the stack or the pop of
// that entry.
OPEN_ENTRY* Top(const OPEN_STACK& stack) { return stack.count ? &stack.entries[stack.count - 1] : nullptr; }

// Opens an entry and publishes it for the inline field paths. `published` must be the top that
// belongs to `stack`, or those paths would judge fields by the wrong structure. The returned
// reference lasts until the next push.
[[gnu::always_inline]] inline OPEN_ENTRY& PushEntry(OPEN_STACK& stack, PACKER_REGISTRY::OPEN_TOP& published,
                                                    STRUCTURE_PACKER_BASE* packer, ds::BIT_STREAM& stream,
                                                    bool forwards, bool locked)
{
    if (stack.count == stack.capacity)
        Grow(stack);
    OPEN_ENTRY& entry = stack.entries[stack.count++];
    // The bit position is taken now, before the structure packer writes anything, because EndWrite
    // later needs the place where the structure began. `own` starts null and `nesting` at 0.
    entry = OPEN_ENTRY{packer, &stream, nullptr, stream.GetBitPos(), 0, forwards, locked};
    published = PACKER_REGISTRY::OPEN_TOP{&stream, forwards};
    return entry;
}

// Closes the innermost entry, deleting a packer made for it alone.
void PopEntry(OPEN_STACK& stack, PACKER_REGISTRY::OPEN_TOP& published)
{
    // The delete comes before PopOpen lowers the count, while count - 1 still names this entry.
    // The stack must not be empty: count is unsigned, so 0 - 1 would wrap to a huge index; the
    // callers test for it.
    delete stack.entries[stack.count - 1].own;
    PACKER_REGISTRY::PopOpen(stack, published);
}

// The two stacks: written structures and read ones.
[[gnu::always_inline]] inline OPEN_ENTRY& PushWriteEntry(STRUCTURE_PACKER_BASE* packer, ds::BIT_STREAM& stream,
                                                         bool forwards, bool locked)
{
    return PushEntry(PACKER_REGISTRY::s_writes, PACKER_REGISTRY::s_writeTop, packer, stream, forwards, locked);
}

[[gnu::always_inline]] inline OPEN_ENTRY& PushReadEntry(STRUCTURE_PACKER_BASE* packer, ds::BIT_STREAM& stream,
                                                        bool forwards, bool locked)
{
    return PushEntry(PACKER_REGISTRY::s_reads, PACKER_REGISTRY::s_readTop, packer, stream, forwards, locked);
}

void PopWriteEntry() { PopEntry(PACKER_REGISTRY::s_writes, PACKER_REGISTRY::s_writeTop); }

void PopReadEntry() { PopEntry(PACKER_REGISTRY::s_reads, PACKER_REGISTRY::s_readTop); }

// The data types registered now: one past the highest index in use.
int RegisteredTypeCount()
{
    // The scan runs over the whole index range instead of stopping at the first gap. With types at
    // indices 0, 1 and 5 the answer is 6, and the table entries for 2 to 4 simply stay without a
    // packer.
    int count = 0;
    for (int i = 0; i < dsTYPE_INDEX_COUNT; ++i)
        if (dsGetTypeByIndex(i))
            count = i + 1;
    return count;
}

// The value types of the sync core's kinds, registered before the table
// is sized.
void TouchPackedTypes()
{
    (void)dsGetByteType();
    (void)dsGetStringType();
    (void)dsGetStrIdType();
    (void)net::GetRecipientListType();
    (void)net::GetMessageIdType();
    (void)mpGetTypeIdExternalType();
    (void)mpGetPackedStructureType();
}

// The caller owns the result: CreateStructurePacker hands it to a shared pointer,
// LockedStructurePacker stores it in an entry's `own`, which PopEntry deletes.
STRUCTURE_PACKER_BASE* NewSimple(dsSTRID key)
{
    auto* packer = new STRUCTURE_PACKER_SIMPLE();
    packer->SetName(key);
    packer->Activate();
    packer->SetOwnsStatistics(false);
    return packer;
}

// The structure packer registered under a key (made for it when there is
// none); null when the key's packer is not a structure packer.
STRUCTURE_PACKER_BASE* KeyStructurePacker(PACKER_REGISTRY& registry, dsSTRID key)
{
    PACKER* known = registry.FindPacker(key);
    // Creating a packer also registers it, which moves the generation on and drops the remembered
    // lookups of all threads. Later opens of the key find the packer and avoid that cost.
    return known ? known->AsStructurePacker() : registry.CreateStructurePacker(key);
}

// The packer a locked structure uses: the key's, or in `own` one of this
// structure's own when the key's cannot serve (none, or already writing
// further out).
STRUCTURE_PACKER_BASE* LockedStructurePacker(STRUCTURE_PACKER_BASE* keyed, dsSTRID key, STRUCTURE_PACKER_BASE*& own,
                                             bool writing)
{
    // A structure written inside another of the same key finds the key's packer busy with the
    // outer one and gets its own, so the outer state is not overwritten. For reading, IsWriting is
    // not asked and the key's packer serves nested structures too.
    if (keyed && !(writing && keyed->IsWriting()))
        return keyed;
    delete own;
    own = NewSimple(key);
    return own;
}

}   // namespace

dsSTRID PackerKey(const char* fieldKey, const char* sourceFile)
{
    // A null part counts as empty but the underscore stays: "hp" with "unit.cpp" gives
    // "hp_unit.cpp", and a null field key gives "_unit.cpp".
    dsSTRING text(fieldKey ? fieldKey : "");
    text += "_";
    text += sourceFile ? sourceFile : "";
    return dsSTRID(text);
}

// --- the registry ------------------------------------------------------------------

PACKER_REGISTRY& PACKER_REGISTRY::Make()
{
    // Never destroyed: records may pack from static destructors.
    auto* made = new PACKER_REGISTRY();
    // This runs while Instance's static is still being initialised, so nothing called from Init
    // may call Instance: re-entering that initialisation is undefined behaviour. Registrators get
    // the registry as an argument instead.
    made->Init();
    return *made;
}

// The order matters: the value types must exist before the table is sized by them, and the factory
// list and holder must be fresh before the registrators fill them. Init itself does not clear
// m_keys, so keyed packers outlive a second call.
bool PACKER_REGISTRY::Init()
{
    LinkSyncCorePackerKinds();
    TouchPackedTypes();
    m_types.Resize(RegisteredTypeCount());
    // The registrators add their factories afresh, to the list and to the
    // holder's.
    m_factories.Clear();
    // The holder keeps bare pointers to factories that m_factories owns. Since the list was just
    // cleared, the old holder has to go as well, or its pointers would outlive their factories.
    m_holder = dsSHARED_PTR<mpSTATISTICS_HOLDER>(new mpSTATISTICS_HOLDER());
    // The registrators form a ring, so the walk tests for the head after each step; testing before
    // the first step would run none. The null test also ends a list that is not closed.
    if (PACKER_REGISTRATOR* head = PACKER_REGISTRATOR::GetHead()) {
        PACKER_REGISTRATOR* at = head;
        do {
            at->Run(*this);
            at = at->GetNext();
        } while (at && at != head);
    }
    m_statisticsSignature = 0;
    // Comes after the registrators, so that answers remembered while the tables were being filled
    // are not used again.
    Changed();
    return true;
}

// Type entries may have no default packer, hence the null tests. The generation stays as it is,
// because lookups still give the same packers.
void PACKER_REGISTRY::DeactivateAll()
{
    for (TYPE_ENTRY& entry : m_types)
        if (PACKER* packer = entry.defaultPacker.Get())
            packer->Deactivate();
    for (KEY_ENTRY& entry : m_keys)
        if (PACKER* packer = entry.packer.Get())
            packer->Deactivate();
    // Reads m_holder directly, since GetStatisticsHolder would create a holder just to find it
    // empty.
    if (mpSTATISTICS_HOLDER* h = m_holder.Get())
        for (int i = 0; i < h->GetPackerCount(); ++i)
            if (PACKER* packer = h->GetPacker(i))
                packer->Deactivate();
}

// Answers from the thread's slot when it can. A null result is remembered too, so repeated misses
// stay cheap; registering a packer moves the generation on and so ends that answer.
PACKER* PACKER_REGISTRY::FindPacker(dsSTRID key) const
{
    // Read before the lookup on purpose: if the registry changes meanwhile, the answer is stored
    // under the old generation and will not match next time.
    const uint32_t generation = GetGeneration();
    const uint32_t index = ResolvedSlotIndex(key);
    if (const RESOLVED_SLOT* slot = MatchingSlot(index, key, nullptr, generation))
        return slot->packer;
    auto find = [&]() __attribute__((noinline))
    {
        PACKER* packer = FindPackerUncached(key);
        // With generation 7, a packer that opens without state gets stamp 7 and any other answer
        // gets 6. MatchingSlot accepts both, as 6 | 1 is 7, while the direct test accepts 7 alone.
        StoreSlot(index, RESOLVED_SLOT{key.GetStr(), nullptr, packer,
                                       RESOLVED_SLOT::Stamp(generation, OpensStateless(packer)), false});
        return packer;
    };
    return find();
}

// Null and packers that are not structure packers give false. While collecting, the answer is
// false for every packer, so no structure is remembered as stateless and each open asks its packer
// again.
bool PACKER_REGISTRY::OpensStateless(PACKER* packer) const
{
    // Only collecting makes a default structure packer keep state, and
    // collecting can start only with a change of generation.
    const STRUCTURE_PACKER_BASE* structure = packer && !m_collecting ? packer->AsStructurePacker() : nullptr;
    return structure && structure->OpensWithoutState();
}

PACKER* PACKER_REGISTRY::FindPackerUncached(dsSTRID key) const
{
    // The pointer is tested, not the value behind it, because index 0 is a valid answer: the first
    // registered key.
    const int32_t* index = const_cast<dsHASH_MAP<dsSTRID, int32_t, dsSTRID_KEY>&>(m_keyIndex).FindValue(key);
    return index ? m_keys[*index].packer.Get() : nullptr;
}

void PACKER_REGISTRY::RegisterPacker(dsSTRID key, const dsSHARED_PTR<PACKER>& packer)
{
    // Taken before the push, so it is the new entry's position. With three entries a new key maps
    // to 3; registering the same key again appends entry 4, but the map still says 3. The later
    // packer is kept alive and gets deactivated with the rest, yet lookups do not return it.
    const int32_t index = m_keys.Count();
    m_keys.Push(KEY_ENTRY{key, packer});
    if (!m_keyIndex.FindValue(key))
        m_keyIndex.Insert(key, index);
    Changed();
}

void PACKER_REGISTRY::AddFactory(PACKER_FACTORY* factory)
{
    if (!factory)
        return;
    // Ownership passes to the list here; the holder receives a bare pointer that is good only as
    // long as the list keeps the factory.
    m_factories.Push(dsSHARED_PTR<PACKER_FACTORY>(factory));
    GetStatisticsHolder().AddFactory(factory);
}

PACKER_FACTORY* PACKER_REGISTRY::FindFactory(dsSTRID factoryId) const
{
    for (const dsSHARED_PTR<PACKER_FACTORY>& factory : m_factories)
        if (factory.Get() && factory.Get()->FactoryId() == factoryId)
            return factory.Get();
    return nullptr;
}

PACKER* PACKER_REGISTRY::GetDefaultPacker(const dsDATA_TYPE& type) const
{
    const int index = type.GetTypeIndex();
    // A type registered after the table was sized can have an index beyond it: with 20 entries,
    // index 20 gives null instead of reading past the end. The returned pointer is borrowed and
    // lasts until the entry is replaced.
    return index >= 0 && index < m_types.Count() ? m_types[index].defaultPacker.Get() : nullptr;
}

const PACKER_CREATOR* PACKER_REGISTRY::GetPackerCreator(const dsDATA_TYPE& type) const
{
    const int index = type.GetTypeIndex();
    return index >= 0 && index < m_types.Count() ? m_types[index].creator.Get() : nullptr;
}

// Takes ownership in every case: a packer whose type index is out of range is deleted at once, so
// the caller must not touch it after the call.
void PACKER_REGISTRY::SetDefaultPacker(const dsDATA_TYPE& type, PACKER* packer)
{
    const int index = type.GetTypeIndex();
    if (index < 0 || index >= dsTYPE_INDEX_COUNT) {
        delete packer;
        return;
    }
    if (index >= m_types.Count())
        m_types.Resize(index + 1);
    // The old packer loses the table's share here. Threads may still remember its bare pointer,
    // which is why the generation must move on right after.
    m_types[index].defaultPacker = dsSHARED_PTR<PACKER>(packer);
    Changed();
}

// Takes ownership as SetDefaultPacker does. The generation moves because the answers ResolvePacker
// remembers come from the creators.
void PACKER_REGISTRY::SetPackerCreator(const dsDATA_TYPE& type, PACKER_CREATOR* creator)
{
    const int index = type.GetTypeIndex();
    if (index < 0 || index >= dsTYPE_INDEX_COUNT) {
        delete creator;
        return;
    }
    if (index >= m_types.Count())
        m_types.Resize(index + 1);
    m_types[index].creator = dsSHARED_PTR<PACKER_CREATOR>(creator);
    Changed();
}

// Creates the holder when there is none yet. Don't keep the reference across Init, which replaces
// the holder.
mpSTATISTICS_HOLDER& PACKER_REGISTRY::GetStatisticsHolder()
{
    if (!m_holder.Get())
        m_holder = dsSHARED_PTR<mpSTATISTICS_HOLDER>(new mpSTATISTICS_HOLDER());
    return *m_holder.Get();
}

PACKER* PACKER_REGISTRY::ResolvePacker(dsSTRID key, const dsDATA_TYPE& type, dsSTRID factoryId)
{
    bool typed = false;
    return ResolvePacker(key, type, factoryId, typed);
}

PACKER* PACKER_REGISTRY::ResolvePacker(dsSTRID key, const dsDATA_TYPE& type, dsSTRID factoryId, bool& typed)
{
    // Only the answers of the null factory id stay the same from call to
    // call; a named kind may make a packer (and so changes the registry).
    const bool remembered = !factoryId.IsValid() || factoryId.IsEmpty();
    // Read before resolving, for the same reason as in FindPacker: an answer found while the
    // registry changes is stored already out of date.
    const uint32_t generation = GetGeneration();
    const uint32_t index = ResolvedSlotIndex(key);
    if (remembered)
        if (const RESOLVED_SLOT* slot = MatchingSlot(index, key, &type, generation)) {
            typed = slot->typed;
            return slot->packer;
        }
    // Out of line, so that the remembered answer costs no more than the
    // few loads above.
    auto resolve = [&]() __attribute__((noinline))
    {
        PACKER* packer = ResolveUncached(key, type, factoryId);
        // False when a creator returned a packer of another value type. Callers must then not cast
        // it to the type's PACKER_TPL, and the answer is not marked direct either.
        typed = packer && &packer->GetDataType() == &type;
        // A missing packer is not remembered: each such value is reported.
        if (remembered && packer)
            StoreSlot(index,
                      RESOLVED_SLOT{key.GetStr(), &type, packer,
                                    RESOLVED_SLOT::Stamp(generation, typed && packer->WritesDefaultForm()), typed});
        return packer;
    };
    return resolve();
}

// A packer of the right type already under the key wins even when a factory id is given, so a
// named kind is made on the key's first use and found again afterwards. The uncached lookup keeps
// a second, typeless answer from taking a place in the slot pair that the caller is about to fill.
PACKER* PACKER_REGISTRY::ResolveUncached(dsSTRID key, const dsDATA_TYPE& type, dsSTRID factoryId)
{
    // A key's packer serves the values of its own type; a value of another
    // type under the key goes by that type's rule, on both ends alike.
    PACKER* known = FindPackerUncached(key);
    if (known && &known->GetDataType() == &type)
        return known;
    // A missing creator and a creator that returns null end alike, in the report and a null
    // answer.
    if (const PACKER_CREATOR* creator = GetPackerCreator(type))
        if (PACKER* made = creator->CreatePacker(key, factoryId))
            return made;
    std::fprintf(stderr, "mp: no packer for %s values (key '%s'); the value is skipped\n", type.GetTypeName(),
                 key.GetStr());
    return nullptr;
}

STRUCTURE_PACKER_BASE* PACKER_REGISTRY::CreateStructurePacker(dsSTRID key)
{
    STRUCTURE_PACKER_BASE* packer = NewSimple(key);
    // The key list's share keeps the returned bare pointer alive. The key should have no packer
    // yet, as in KeyStructurePacker, because lookups keep returning a key's first one.
    RegisterPacker(key, dsSHARED_PTR<PACKER>(packer));
    return packer;
}

// --- keyed packing -----------------------------------------------------------------

void PACKER_REGISTRY::PackData(dsSTRID key, ds::BIT_STREAM& stream, const dsDATA& value, dsSTRID factoryId)
{
    if (!value.GetType()) {
        std::fprintf(stderr, "mp: an empty value under key '%s' is skipped\n", key.GetStr());
        return;
    }
    // A remembered answer avoids the call to Instance. A null from ResolvePacker has already been
    // reported, so nothing more is said here and nothing is written.
    const RESOLVED_SLOT* slot = RememberedSlot(key, value.GetType(), factoryId);
    if (PACKER* packer = slot ? slot->packer : Instance().ResolvePacker(key, *value.GetType(), factoryId))
        packer->PackData(stream, value);
}

bool PACKER_REGISTRY::UnpackData(dsSTRID key, ds::BIT_STREAM& stream, dsDATA& value, dsSTRID factoryId)
{
    // Kept aside before reading, because the packer may change the value; on failure the value
    // goes back to an empty one of this type.
    const dsDATA_TYPE* type = value.GetType();
    const RESOLVED_SLOT* slot = type ? RememberedSlot(key, type, factoryId) : nullptr;
    PACKER* packer = slot ? slot->packer : type ? Instance().ResolvePacker(key, *type, factoryId) : nullptr;
    const bool ok = packer && packer->UnpackData(stream, value);
    if (!ok) {
        value.Reset(type);
        ReadFailed(stream);
    }
    return ok;
}

void PACKER_REGISTRY::Pack(dsSTRID key, ds::BIT_STREAM& stream, const dsSTRING& value)
{
    // Naming the template argument selects the template. A plain Pack call would pick this
    // overload again and recurse without end; the int and string readers and writers around it
    // rely on the same thing.
    Pack<dsSTRING>(key, stream, value);
}

bool PACKER_REGISTRY::Unpack(dsSTRID key, ds::BIT_STREAM& stream, dsSTRING& out)
{
    return Unpack<dsSTRING>(key, stream, out);
}

void PACKER_REGISTRY::Pack(dsSTRID key, ds::BIT_STREAM& stream, int32_t value) { Pack<int32_t>(key, stream, value); }

bool PACKER_REGISTRY::Unpack(dsSTRID key, ds::BIT_STREAM& stream, int32_t& out)
{
    return Unpack<int32_t>(key, stream, out);
}

void PACKER_REGISTRY::PackFloat(dsSTRID key, ds::BIT_STREAM& stream, float value) { Pack<float>(key, stream, value); }

bool PACKER_REGISTRY::UnpackFloat(dsSTRID key, ds::BIT_STREAM& stream, float& out)
{
    return Unpack<float>(key, stream, out);
}

namespace {

// A keyed value of T on the given registry, with its fallback type's rule.
template <class T>
void RegistryPackWith(PACKER_REGISTRY& registry, dsSTRID key, ds::BIT_STREAM& stream, const T& value, dsSTRID factoryId)
{
    const dsDATA_TYPE& type = PackedType<T>();
    bool typed = false;
    PACKER* packer = nullptr;
    if (const PACKER_REGISTRY::RESOLVED_SLOT* slot = PACKER_REGISTRY::RememberedSlot(key, &type, factoryId)) {
        packer = slot->packer;
        typed = slot->typed;
    } else {
        packer = registry.ResolvePacker(key, type, factoryId, typed);
    }
    // Without a packer of exactly this type nothing is written; the reading twin returns false in
    // the same case, so neither end moves its stream.
    if (!packer || !typed)
        return;
    if constexpr (HAS_PLAIN_DEFAULT_FORM<T>) {
        if (packer->WritesDefaultForm()) {
            DEFAULT_FORM<T>::Write(stream, value);
            return;
        }
    }
    // The cast relies on `typed`: the packer's data type is T's, and packers of a type derive from
    // its PACKER_TPL.
    static_cast<PACKER_TPL<T>*>(packer)->LockedPack(stream, value);
}

template <class T>
bool RegistryUnpackWith(PACKER_REGISTRY& registry, dsSTRID key, ds::BIT_STREAM& stream, T& out, dsSTRID factoryId)
{
    const dsDATA_TYPE& type = PackedType<T>();
    bool typed = false;
    PACKER* packer = nullptr;
    if (const PACKER_REGISTRY::RESOLVED_SLOT* slot = PACKER_REGISTRY::RememberedSlot(key, &type, factoryId)) {
        packer = slot->packer;
        typed = slot->typed;
    } else {
        packer = registry.ResolvePacker(key, type, factoryId, typed);
    }
    // Cleared before any return, so a missing packer leaves an empty value and not the caller's
    // old one.
    out = T();
    if (!packer || !typed)
        return false;
    if constexpr (HAS_PLAIN_DEFAULT_FORM<T>) {
        if (packer->WritesDefaultForm()) {
            // Both the form's answer and the overflow flag must be good; otherwise whatever was
            // read is thrown away.
            if (DEFAULT_FORM<T>::Read(stream, out) && !stream.IsOverflow())
                return true;
            out = T();
            return false;
        }
    }
    return static_cast<PACKER_TPL<T>*>(packer)->LockedUnpack(stream, out);
}

}   // namespace

void PACKER_REGISTRY::PackWith(dsSTRID key, ds::BIT_STREAM& stream, uint8_t value, dsSTRID factoryId)
{
    RegistryPackWith<uint8_t>(*this, key, stream, value, factoryId);
}

bool PACKER_REGISTRY::UnpackWith(dsSTRID key, ds::BIT_STREAM& stream, uint8_t& out, dsSTRID factoryId)
{
    if (RegistryUnpackWith<uint8_t>(*this, key, stream, out, factoryId))
        return true;
    // ReadFailed returns false in every case, so it closes the structures of an overflowed stream
    // and supplies the answer at once.
    return ReadFailed(stream);
}

void PACKER_REGISTRY::PackTypeIdWith(dsSTRID key, ds::BIT_STREAM& stream, int32_t typeIndex, dsSTRID factoryId)
{
    RegistryPackWith<mpDATA_TYPE_ID_EXTERNAL>(*this, key, stream, mpDATA_TYPE_ID_EXTERNAL(typeIndex), factoryId);
}

bool PACKER_REGISTRY::UnpackTypeIdWith(dsSTRID key, ds::BIT_STREAM& stream, int32_t& typeIndex, dsSTRID factoryId)
{
    mpDATA_TYPE_ID_EXTERNAL value;
    const bool ok = RegistryUnpackWith<mpDATA_TYPE_ID_EXTERNAL>(*this, key, stream, value, factoryId);
    // A failed read gives 0, which a good read can give as well, so callers must test the returned
    // flag and not the index.
    typeIndex = ok ? value.typeIndex : 0;
    return ok || ReadFailed(stream);
}

// Goes from the type table straight to the packer, with no key and no remembered slot. When the
// packer writes the default form it is run in place; without a packer no bit is written.
void PACKER_REGISTRY::PackBool(ds::BIT_STREAM& stream, bool value)
{
    static const dsDATA_TYPE& type = dsGetBoolType();
    PACKER_TPL<bool>* packer = AsTyped<bool>(Instance().GetDefaultPacker(type));
    if (packer && packer->WritesDefaultForm())
        DEFAULT_FORM<bool>::Write(stream, value);
    else if (packer)
        packer->LockedPack(stream, value);
}

bool PACKER_REGISTRY::UnpackBool(ds::BIT_STREAM& stream, bool& out)
{
    PACKER_TPL<bool>* packer = AsTyped<bool>(Instance().GetDefaultPacker(dsGetBoolType()));
    const bool ok = packer && packer->LockedUnpack(stream, out);
    if (!ok) {
        out = false;
        ReadFailed(stream);
    }
    return ok;
}

// --- fields --------------------------------------------------------------------------

namespace {

// The open write structure the field joins: the thread's innermost, when
// the field goes to its stream.
OPEN_ENTRY* OpenWriteStructure(const ds::BIT_STREAM& stream)
{
    OPEN_ENTRY* top = Top(PACKER_REGISTRY::s_writes);
    return top && top->stream == &stream ? top : nullptr;
}

// The reading twin. Only the innermost entry is compared: with an outer structure on stream A and
// an inner one on B, a field read from A counts as outside any structure until the inner one
// closes.
OPEN_ENTRY* OpenReadStructure(const ds::BIT_STREAM& stream)
{
    OPEN_ENTRY* top = Top(PACKER_REGISTRY::s_reads);
    return top && top->stream == &stream ? top : nullptr;
}

}   // namespace

STRUCTURE_PACKER_BASE* PACKER_REGISTRY::FieldTakingPacker(const ds::BIT_STREAM& stream, bool reading)
{
    if (reading) {
        const OPEN_ENTRY* open = OpenReadStructure(stream);
        // Entries opened without state have a null packer but always forward, so the `forwards`
        // test keeps that null from being taken for a structure packer.
        return open && !open->forwards ? open->packer : nullptr;
    }
    const OPEN_ENTRY* open = OpenWriteStructure(stream);
    return open && !open->forwards ? open->packer : nullptr;
}

void PACKER_REGISTRY::PackDataField(dsSTRID key, ds::BIT_STREAM& stream, const dsDATA& value)
{
    if (OPEN_ENTRY* open = OpenWriteStructure(stream))
        open->packer->PackField(stream, key, value);
    else
        PackData(key, stream, value);
}

bool PACKER_REGISTRY::UnpackDataField(dsSTRID key, ds::BIT_STREAM& stream, dsDATA& value)
{
    OPEN_ENTRY* open = OpenReadStructure(stream);
    if (!open)
        return UnpackData(key, stream, value);
    const dsDATA_TYPE* type = value.GetType();
    const bool ok = open->packer->UnpackField(stream, key, value) && value.GetType() == type && !stream.IsOverflow();
    if (!ok) {
        value.Reset(type);
        ReadFailed(stream);
    }
    return ok;
}

namespace {

// A typed field: under its key, straight into the stream, when no write
// structure is open on it or the open one forwards its fields; else to the
// structure's packer as a dsDATA.
template <class T, class WRAP>
void PackTypedField(dsSTRID key, ds::BIT_STREAM& stream, const T& value, WRAP wrap)
{
    OPEN_ENTRY* open = OpenWriteStructure(stream);
    // `forwards` is tested before the packer is used, because an entry opened without state has
    // none. `wrap` runs on this branch alone, so a field that goes straight builds no dsDATA.
    if (open && !open->forwards)
        open->packer->PackField(stream, key, wrap(value));
    else
        PACKER_REGISTRY::Pack<T>(key, stream, value);
}

// The reading twin; `empty` gives the dsDATA a structure packer fills.
template <class T, class EMPTY>
bool UnpackTypedField(dsSTRID key, ds::BIT_STREAM& stream, T& out, EMPTY empty)
{
    OPEN_ENTRY* open = OpenReadStructure(stream);
    if (!open || open->forwards)
        return PACKER_REGISTRY::Unpack<T>(key, stream, out);
    // The value must carry its type already, since UnpackDataField takes the type to read from it.
    dsDATA value = empty();
    const bool ok = PACKER_REGISTRY::UnpackDataField(key, stream, value);
    // The cast holds because, with a structure open, UnpackDataField succeeds only if the value
    // still has the type it came with.
    out = ok ? *static_cast<const T*>(value.GetConstData()) : T();
    return ok;
}

}   // namespace

// A bool has three routes: with no structure on the stream it goes through PackBool and the key is
// ignored; in a forwarding structure it is packed under its key; otherwise the structure's packer
// gets it. Reader and writer must therefore open the same structures around it.
void PACKER_REGISTRY::PackBoolFieldCall(dsSTRID key, ds::BIT_STREAM& stream, bool value)
{
    if (OpenWriteStructure(stream))
        PackTypedField<bool>(key, stream, value, [](bool v) { return dsDATA(v); });
    else
        PackBool(stream, value);
}

bool PACKER_REGISTRY::UnpackBoolFieldCall(dsSTRID key, ds::BIT_STREAM& stream, bool& out)
{
    if (!OpenReadStructure(stream))
        return UnpackBool(stream, out);
    return UnpackTypedField<bool>(key, stream, out, [] { return dsDATA(false); });
}

void PACKER_REGISTRY::PackStringField(dsSTRID key, ds::BIT_STREAM& stream, const dsSTRING& value)
{
    PackTypedField<dsSTRING>(key, stream, value, [](const dsSTRING& v) { return dsDATA(v); });
}

bool PACKER_REGISTRY::UnpackStringField(dsSTRID key, ds::BIT_STREAM& stream, dsSTRING& out)
{
    return UnpackTypedField<dsSTRING>(key, stream, out, [] { return dsDATA::FromString(dsSTRING()); });
}

void PACKER_REGISTRY::PackIntFieldCall(dsSTRID key, ds::BIT_STREAM& stream, int32_t value)
{
    PackTypedField<int32_t>(key, stream, value, [](int32_t v) { return dsDATA(int(v)); });
}

bool PACKER_REGISTRY::UnpackIntFieldCall(dsSTRID key, ds::BIT_STREAM& stream, int32_t& out)
{
    return UnpackTypedField<int32_t>(key, stream, out, [] { return dsDATA(0); });
}

void PACKER_REGISTRY::PackFloatFieldCall(dsSTRID key, ds::BIT_STREAM& stream, float value)
{
    PackTypedField<float>(key, stream, value, [](float v) { return dsDATA::FromFloat(v); });
}

bool PACKER_REGISTRY::UnpackFloatFieldCall(dsSTRID key, ds::BIT_STREAM& stream, float& out)
{
    return UnpackTypedField<float>(key, stream, out, [] { return dsDATA::FromFloat(0.0f); });
}

// --- structures ------------------------------------------------------------------------

void PACKER_REGISTRY::BeginWriteStructCall(dsSTRID key, ds::BIT_STREAM& stream, bool fold)
{
    // A folded open adds no entry, it only counts: begin, folded begin, end, end takes `nesting`
    // from 0 to 1 and back to 0, and the last end closes the structure.
    if (fold && s_writes.count) {
        ++Top(s_writes)->nesting;
        return;
    }
    // Tested again although the inline path has done so, because that path also comes here when
    // the stack is full, as on a thread's first open with capacity 0. The push below can grow it.
    if (RemembersStateless(key)) {
        PushWriteEntry(nullptr, stream, true, false);
        return;
    }
    PACKER_REGISTRY& registry = Instance();
    // For a new key the first open creates and registers the packer, the second finds and
    // remembers it, and from the third on the inline path can serve it, as long as the generation
    // stays the same.
    STRUCTURE_PACKER_BASE* keyed = KeyStructurePacker(registry, key);
    if (keyed && keyed->OpensWithoutState()) {
        PushWriteEntry(nullptr, stream, true, false);
        return;
    }
    // The lock comes before the choice of packer. Once it is held, no other thread is inside a
    // locked write, so a key's packer that is still writing belongs to a structure further out on
    // this thread.
    registry.m_writeLock.Enter();
    // Pushed before its packer is known, because a packer made for this structure alone is stored
    // in the entry's `own`. The reference stays good as nothing else is pushed until the function
    // ends.
    OPEN_ENTRY& entry = PushWriteEntry(nullptr, stream, false, true);
    entry.packer = LockedStructurePacker(keyed, key, entry.own, true);
    entry.forwards = entry.packer->ForwardsFields();
    s_writeTop.forwards = entry.forwards;   // the push published the entry before its packer was known
    entry.packer->BeginWrite(stream);
}

void PACKER_REGISTRY::EndWriteStructCall(dsSTRID key, ds::BIT_STREAM& stream)
{
    (void)stream;
    if (!s_writes.count) {
        std::fprintf(stderr, "mp: the end of structure '%s' without its begin is ignored\n", key.GetStr());
        return;
    }
    OPEN_ENTRY& top = *Top(s_writes);
    if (top.nesting > 0) {
        --top.nesting;
        return;
    }
    // Opened without state: no packer to call and no lock to leave.
    if (!top.locked) {
        PopWriteEntry();
        return;
    }
    // Uses the stream and start position saved at the open, not the caller's argument. EndWrite
    // must precede the pop, which may delete the packer, and the lock is left last so that no
    // other thread uses the packer before it has finished.
    top.packer->EndWrite(*top.stream, top.start);
    PopWriteEntry();
    Instance().m_writeLock.Leave();
}

bool PACKER_REGISTRY::BeginReadStructCall(dsSTRID key, ds::BIT_STREAM& stream, bool fold)
{
    // An overflowed stream opens nothing, not even a folded level, and the read structures on top
    // of the stack that belong to it are closed.
    if (stream.IsOverflow()) {
        ReadFailed(stream);
        return false;
    }
    if (fold && s_reads.count) {
        ++Top(s_reads)->nesting;
        return true;
    }
    if (RemembersStateless(key)) {
        PushReadEntry(nullptr, stream, true, false);
        return true;
    }
    PACKER_REGISTRY& registry = Instance();
    STRUCTURE_PACKER_BASE* keyed = KeyStructurePacker(registry, key);
    if (keyed && keyed->OpensWithoutState()) {
        PushReadEntry(nullptr, stream, true, false);
        return true;
    }
    registry.m_readLock.Enter();
    OPEN_ENTRY& entry = PushReadEntry(nullptr, stream, false, true);
    // Passes false for writing, so the key's packer is used whenever there is one, also when an
    // outer read structure of the same key already uses it.
    entry.packer = LockedStructurePacker(keyed, key, entry.own, false);
    entry.forwards = entry.packer->ForwardsFields();
    s_readTop.forwards = entry.forwards;   // the push published the entry before its packer was known
    // If the stream overflowed in BeginRead, ReadFailed also closes the entry just pushed and
    // leaves its lock.
    if (!entry.packer->BeginRead(stream))
        return ReadFailed(stream);
    return true;
}

bool PACKER_REGISTRY::EndReadStructCall(dsSTRID key, ds::BIT_STREAM& stream)
{
    (void)key;
    // No report here, unlike on the writing side: ReadFailed may have closed the structure early,
    // and a reader that then reaches its end just gets false.
    if (!s_reads.count)
        return false;
    OPEN_ENTRY& top = *Top(s_reads);
    if (top.nesting > 0) {
        --top.nesting;
        return !stream.IsOverflow();
    }
    if (top.locked) {
        // Same order as for writing: the packer finishes, the pop may delete it, then the lock is
        // released.
        top.packer->EndRead();
        PopReadEntry();
        Instance().m_readLock.Leave();
    } else {
        PopReadEntry();
    }
    return !stream.IsOverflow();
}

// Counts entries, so folded opens don't raise it.
int PACKER_REGISTRY::GetWriteDepth() { return int(s_writes.count); }

int PACKER_REGISTRY::GetReadDepth() { return int(s_reads.count); }

bool PACKER_REGISTRY::ReadFailed(ds::BIT_STREAM& stream)
{
    // Nothing more can be read from an overflowed stream: its structures
    // close here, whether or not the reader reaches their ends.
    if (!stream.IsOverflow())
        return false;
    // Works outwards from the innermost entry and stops at the first one on another stream. With
    // entries on A, B, B, a failure on B closes the two inner ones and leaves A open.
    while (s_reads.count && Top(s_reads)->stream == &stream) {
        // Copied before the pop, after which Top would name the next entry outwards. Each locked
        // entry entered the lock once, so it is left once per entry.
        const bool locked = Top(s_reads)->locked;
        if (locked)
            Top(s_reads)->packer->EndRead();
        PopReadEntry();
        if (locked)
            Instance().m_readLock.Leave();
    }
    return false;
}

}   // namespace mp

// Uses the type table alone, so neither a key's packer nor an open structure sees the value.
// Without a float packer nothing is written.
void mpDefaultFloatPack(ds::BIT_STREAM& stream, float value)
{
    if (auto* packer = mp::AsTyped<float>(mp::PACKER_REGISTRY::Instance().GetDefaultPacker(dsGetFloatType())))
        packer->LockedPack(stream, value);
}

bool mpDefaultFloatUnpack(ds::BIT_STREAM& stream, float& out)
{
    auto* packer = mp::AsTyped<float>(mp::PACKER_REGISTRY::Instance().GetDefaultPacker(dsGetFloatType()));
    // A failure only clears `out` and answers false. Closing the read structures of an overflowed
    // stream is left to the caller, through ReadFailedOn.
    const bool ok = packer && packer->LockedUnpack(stream, out);
    if (!ok)
        out = 0.0f;
    return ok;
}
