// The multiplayer packer registry: how record fields are packed, by key.
//
// One process-wide registry (Instance, never destroyed) owns every packer
// (mp_packer.h). It answers three questions: which packer encodes a data
// type by default (the type table, indexed by type index), which packer is
// bound to a key (the key list; the first entry of a key wins, found
// through a hash map of the interned id), and which factory builds a kind
// (the factory list). Init sizes the type table to the data types
// registered then and runs the packer registrators (mp_packer_kinds.h),
// which install the default packers, creators and the 28 factories of the
// sync core; DeactivateAll clears every packer's active flag at shut-down
// (packing goes on working).
//
// A key is a field key, "_" and the declaring source file's name
// (PackerKey), interned once. A keyed pack uses the key's packer when one
// is registered, else the value type's creation rule: with a null factory
// id the type's default packer (nothing registered), with a factory id a
// new packer of that kind, named after the key, activated and registered.
// A factory id no factory has, or a type without a default packer (one
// registered after Init), is reported on stderr and the value is skipped
// (readers answer false).
//
// Structures: BeginWriteStruct / EndWriteStruct group fields under a
// structure packer (mp_structure_packer.h); with the default one the bits
// are exactly those of the same calls without the structure. The write lock
// is held across an outermost written structure, the read lock across an
// outermost read one; nested structures re-enter them. A structure
// packer that opens without state (the default one) keeps nothing while
// open, so its structures take neither lock: their fields are packed as fields outside
// any structure are. Each thread has
// stacks of its own, so a field written outside any structure never
// reaches another thread's structure. A read that fails (the stream ran
// out) closes every read structure open on the thread, since nothing more
// can be read from that stream; an EndReadStruct with none open answers
// false.
//
// Readers answer false when the stream cannot deliver the value and leave
// it empty; they never read past the buffer. Raw words are byte-swapped
// with the stream's swap flag.
//
// Every field goes through a key lookup, so each thread remembers the
// answers it got (FindPacker, and ResolvePacker with a null factory id)
// in a small table of its own, keyed by the interned key's text and the
// value type (both live as long as the process). A change of the key list
// or of the type table (RegisterPacker, SetDefaultPacker,
// SetPackerCreator, Init) moves the registry's generation on, which
// invalidates every thread's table at its next lookup; a creation rule is
// taken to answer alike for a key while the registry stays unchanged. The
// table is read inline by the keyed packs, and a remembered packer of its
// type's default kind has its form (mp_packer_forms.h) run in place.
//
// The statistics signature is 0 until packer statistics are imported.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer.h"
#include "engine/mp/mp_packer_forms.h"

namespace mp {

class STRUCTURE_PACKER_BASE;

// The interned key "<fieldKey>_<sourceFile>".
dsSTRID PackerKey(const char* fieldKey, const char* sourceFile);

}   // namespace mp

// The statistics-driven packers in use (deactivated with the others) and
// the registered packer factories, for the value-statistics machinery.
class mpSTATISTICS_HOLDER {
public:
    void AddPacker(const dsSHARED_PTR<mp::PACKER>& packer) { m_packers.Push(packer); }
    void AddFactory(mp::PACKER_FACTORY* factory) { m_factories.Push(factory); }
    int GetPackerCount() const { return m_packers.Count(); }
    mp::PACKER* GetPacker(int i) const { return m_packers[i].Get(); }
    int GetFactoryCount() const { return m_factories.Count(); }
    mp::PACKER_FACTORY* GetFactory(int i) const { return m_factories[i]; }

private:
    dsVECTOR<dsSHARED_PTR<mp::PACKER>> m_packers;
    dsVECTOR<mp::PACKER_FACTORY*> m_factories;
};

namespace mp {

// The value types packers carry directly.
template <class T>
concept PACKED_VALUE =
    !std::is_array_v<T> && std::is_default_constructible_v<T> && std::is_copy_assignable_v<T> && requires
{
    ds_data::dsDATA_TYPE_IMPL<T>::Instance();
};

// The forms of a fixed width (DEFAULT_FORM<T>::kBits).
template <class T>
concept FIXED_FORM = requires
{
    DEFAULT_FORM<T>::kBits;
};

// The descriptor of T's value type. The scalar and string descriptors are
// constants (no guard on a use); another type's, which may register itself
// at its first use, is taken once.
template <class T>
[[gnu::always_inline]] inline const dsDATA_TYPE& PackedType()
{
    if constexpr (requires { requires ds_data::dsDATA_TYPE_IMPL<T>::kConstantInstance; }) {
        return ds_data::dsDATA_TYPE_IMPL<T>::Instance();
    } else {
        static const dsDATA_TYPE& type = ds_data::dsDATA_TYPE_IMPL<T>::Instance();
        return type;
    }
}

// The packer as the typed packer of T, when it packs T (every packer of a
// type derives from that type's PACKER_TPL); else null.
template <class T>
PACKER_TPL<T>* AsTyped(PACKER* packer)
{
    return packer && &packer->GetDataType() == &ds_data::dsDATA_TYPE_IMPL<T>::Instance()
               ? static_cast<PACKER_TPL<T>*>(packer)
               : nullptr;
}

class PACKER_REGISTRY {
public:
    // Built and initialised by the first use, so that records pack before
    // the session start-up's Init (which builds the tables again).
    static PACKER_REGISTRY& Instance()
    {
        static PACKER_REGISTRY& registry = Make();
        return registry;
    }

    // Sizes the type table, creates the statistics holder, runs every
    // registrator in ring order and resets the statistics signature; true.
    // A second call does it again (the registrators replace what the first
    // installed and add their factories once more).
    bool Init();
    // Deactivate on every default packer, keyed packer and packer of the
    // statistics holder; they stay registered.
    void DeactivateAll();

    // Lets go of every packer registered under a key (multiplayer stop):
    // keys resolve by their type's creation rule again.
    void ReleaseKeyedPackers();
    // The first packer registered under the key, or null.
    PACKER* FindPacker(dsSTRID key) const;
    // Appends {key, packer}, taking a share of the packer; a key already
    // registered keeps resolving to its first packer.
    void RegisterPacker(dsSTRID key, const dsSHARED_PTR<PACKER>& packer);
    // Appends the factory (owned by the registry from now on) and hands it
    // to the statistics holder.
    void AddFactory(PACKER_FACTORY* factory);
    // The first factory with that id, or null.
    PACKER_FACTORY* FindFactory(dsSTRID factoryId) const;
    int GetFactoryCount() const { return m_factories.Count(); }
    PACKER_FACTORY* GetFactory(int i) const { return m_factories[i].Get(); }
    int GetKeyCount() const { return m_keys.Count(); }

    // The two halves of a type's table entry; null when none is installed.
    PACKER* GetDefaultPacker(const dsDATA_TYPE& type) const;
    const PACKER_CREATOR* GetPackerCreator(const dsDATA_TYPE& type) const;
    // Installs them (the table grows to the type's index when needed).
    void SetDefaultPacker(const dsDATA_TYPE& type, PACKER* packer);
    void SetPackerCreator(const dsDATA_TYPE& type, PACKER_CREATOR* creator);
    int GetTypeTableSize() const { return m_types.Count(); }

    // While statistics are collected (mp_stat_packer.h), keys without a
    // packer get one of their type's collecting kind instead of the
    // type's default packer: the same bits, and the values counted.
    void SetCollecting(bool on)
    {
        m_collecting = on;
        Changed();
    }
    bool IsCollecting() const { return m_collecting; }
    // The first factory of the type whose packers collect; null when none.
    PACKER_FACTORY* FindCollectingFactory(const dsDATA_TYPE& type) const;
    // The packer chosen for the statistics under the id: every usable
    // factory of their value type makes one and estimates; the largest
    // estimate above 0.0 wins, the first registered on a tie. The winner is
    // named after the key, bound to the statistics and activated, not
    // registered; null (nothing made) when no statistics are under the id
    // or no estimate is above 0.0.
    dsSHARED_PTR<PACKER> CreatePackerFromStatistics(dsSTRID statisticsId, dsSTRID key);

    mpSTATISTICS_HOLDER& GetStatisticsHolder();
    uint32_t GetStatisticsSignature() const { return m_statisticsSignature; }
    void SetStatisticsSignature(uint32_t value) { m_statisticsSignature = value; }

    // The packer a keyed operation on a value of `type` uses: the key's
    // own packer when it packs that type, else the type's creation rule. Null (reported on stderr)
    // when neither gives one.
    PACKER* ResolvePacker(dsSTRID key, const dsDATA_TYPE& type, dsSTRID factoryId);
    // The same, and whether the packer packs values of `type` (so it is a
    // PACKER_TPL of that type's C++ type).
    PACKER* ResolvePacker(dsSTRID key, const dsDATA_TYPE& type, dsSTRID factoryId, bool& typed);
    // Moves on with every change to what a lookup answers.
    uint32_t GetGeneration() const { return s_generation.load(std::memory_order_acquire); }

    // --- keyed packing -----------------------------------------------------
    // Typed keyed pack and unpack: Pack<uint8_t>(key, stream, v). The type
    // is named, never deduced, so an int variable never changes its wire
    // form by changing its C++ type.
    template <PACKED_VALUE T>
    static void Pack(dsSTRID key, ds::BIT_STREAM& stream, const std::type_identity_t<T>& value,
                     dsSTRID factoryId = dsSTRID());
    template <PACKED_VALUE T>
    static bool Unpack(dsSTRID key, ds::BIT_STREAM& stream, std::type_identity_t<T>& out,
                       dsSTRID factoryId = dsSTRID());
    // A value as a dsDATA under the key; unpacking uses the type the value
    // holds before the call (an empty value reads nothing and fails).
    static void PackData(dsSTRID key, ds::BIT_STREAM& stream, const dsDATA& value, dsSTRID factoryId = dsSTRID());
    static bool UnpackData(dsSTRID key, ds::BIT_STREAM& stream, dsDATA& value, dsSTRID factoryId = dsSTRID());

    // A text under the key; the string form of the string dictionaries
    // (mp_strid_dictionaries.h). A text of 65,536 bytes or more is cut to
    // 65,535, so the length and the bytes always agree.
    static void Pack(dsSTRID key, ds::BIT_STREAM& stream, const dsSTRING& value);
    static bool Unpack(dsSTRID key, ds::BIT_STREAM& stream, dsSTRING& out);
    // An int under the key: 32 bits.
    static void Pack(dsSTRID key, ds::BIT_STREAM& stream, int32_t value);
    static bool Unpack(dsSTRID key, ds::BIT_STREAM& stream, int32_t& out);
    // A string id as its text (the null id as the empty text); the reader
    // interns the text back (the empty text gives the null id).
    static void PackStrId(dsSTRID key, ds::BIT_STREAM& stream, dsSTRID value)
    {
        if (!PackRemembered<dsSTRID>(key, stream, value))
            Pack<dsSTRID>(key, stream, value);
    }
    static bool UnpackStrId(dsSTRID key, ds::BIT_STREAM& stream, dsSTRID& out)
    {
        if (const int read = UnpackRemembered<dsSTRID>(key, stream, out); read >= 0)
            return read != 0;
        return Unpack<dsSTRID>(key, stream, out);
    }
    // A float under the key: 32 raw bits with the float default packer.
    static void PackFloat(dsSTRID key, ds::BIT_STREAM& stream, float value);
    static bool UnpackFloat(dsSTRID key, ds::BIT_STREAM& stream, float& out);
    // The bool type's default packer, no key: one bit. A byte that held
    // anything reads back as exactly 0 or 1.
    static void PackBool(ds::BIT_STREAM& stream, bool value);
    static bool UnpackBool(ds::BIT_STREAM& stream, bool& out);

    // Keyed bytes and type indices on this registry: the key's packer when
    // it packs the value's type, else with a factory id a new packer of that
    // kind registered under the key, else the type's default packer
    // (nothing registered). A type index travels as an
    // mpDATA_TYPE_ID_EXTERNAL value; -1 comes back as -1. Readers answer
    // false (value 0) when the stream cannot deliver the value.
    void PackWith(dsSTRID key, ds::BIT_STREAM& stream, uint8_t value, dsSTRID factoryId = dsSTRID());
    bool UnpackWith(dsSTRID key, ds::BIT_STREAM& stream, uint8_t& out, dsSTRID factoryId = dsSTRID());
    void PackTypeIdWith(dsSTRID key, ds::BIT_STREAM& stream, int32_t typeIndex, dsSTRID factoryId = dsSTRID());
    bool UnpackTypeIdWith(dsSTRID key, ds::BIT_STREAM& stream, int32_t& typeIndex, dsSTRID factoryId = dsSTRID());

    // --- fields --------------------------------------------------------------
    // To the innermost open structure's packer when one is open on this
    // thread, else packed directly (strings and ints keyed, bools with
    // PackBool, which ignores the key).
    // Inline: a field packed straight whose key's remembered packer is its
    // type's default kind runs the type's form in place, with no call.
    static void PackBoolField(dsSTRID key, ds::BIT_STREAM& stream, bool value)
    {
        // Outside any structure a bool goes with PackBool, which has no key.
        if (!(s_writeTop.stream == &stream && s_writeTop.forwards && PackRemembered<bool>(key, stream, value)))
            PackBoolFieldCall(key, stream, value);
    }
    static bool UnpackBoolField(dsSTRID key, ds::BIT_STREAM& stream, bool& out)
    {
        if (s_readTop.stream == &stream && s_readTop.forwards)
            if (const int read = UnpackRemembered<bool>(key, stream, out); read >= 0)
                return read != 0;
        return UnpackBoolFieldCall(key, stream, out);
    }
    static void PackStringField(dsSTRID key, ds::BIT_STREAM& stream, const dsSTRING& value);
    static bool UnpackStringField(dsSTRID key, ds::BIT_STREAM& stream, dsSTRING& out);
    static void PackIntField(dsSTRID key, ds::BIT_STREAM& stream, int32_t value)
    {
        if (!(GoesStraight(s_writeTop, stream) && PackRemembered<int32_t>(key, stream, value)))
            PackIntFieldCall(key, stream, value);
    }
    static bool UnpackIntField(dsSTRID key, ds::BIT_STREAM& stream, int32_t& out)
    {
        if (GoesStraight(s_readTop, stream))
            if (const int read = UnpackRemembered<int32_t>(key, stream, out); read >= 0)
                return read != 0;
        return UnpackIntFieldCall(key, stream, out);
    }
    // A float under the key, outside a structure as well (mpPackFloatField).
    static void PackFloatField(dsSTRID key, ds::BIT_STREAM& stream, float value)
    {
        if (!(GoesStraight(s_writeTop, stream) && PackRemembered<float>(key, stream, value)))
            PackFloatFieldCall(key, stream, value);
    }
    static bool UnpackFloatField(dsSTRID key, ds::BIT_STREAM& stream, float& out)
    {
        if (GoesStraight(s_readTop, stream))
            if (const int read = UnpackRemembered<float>(key, stream, out); read >= 0)
                return read != 0;
        return UnpackFloatFieldCall(key, stream, out);
    }
    // A value of T as a field: straight under its key when no structure is
    // open on the stream or the open one forwards its fields, else to the
    // structure's packer as a dsDATA.
    template <PACKED_VALUE T>
    static void PackValueField(dsSTRID key, ds::BIT_STREAM& stream, const std::type_identity_t<T>& value);
    template <PACKED_VALUE T>
    static bool UnpackValueField(dsSTRID key, ds::BIT_STREAM& stream, std::type_identity_t<T>& out);
    // The packer of the innermost structure open on the stream (for writing
    // or reading) that takes its fields as values; null when none is open
    // or it forwards them.
    static STRUCTURE_PACKER_BASE* FieldTakingPacker(const ds::BIT_STREAM& stream, bool reading);
    // Any value as a field (the float field is this with a float value).
    static void PackDataField(dsSTRID key, ds::BIT_STREAM& stream, const dsDATA& value);
    static bool UnpackDataField(dsSTRID key, ds::BIT_STREAM& stream, dsDATA& value);

    // --- structures ------------------------------------------------------------
    // Opens a write structure under the key (its packer is the key's, else
    // a new default structure packer registered under it). With fold and a
    // structure already open, the fields join the open one instead. The key
    // of End is the caller's and is not needed.
    // Inline: a structure the thread remembers as opening without state
    // opens and closes with no call.
    static void BeginWriteStruct(dsSTRID key, ds::BIT_STREAM& stream, bool fold = false)
    {
        if (__builtin_expect(!fold && s_writes.count < s_writes.capacity, 1))
            if (__builtin_expect(RemembersStateless(key), 1)) {
                PushOpen(s_writes, s_writeTop, stream);
                return;
            }
        BeginWriteStructCall(key, stream, fold);
    }
    static void EndWriteStruct(dsSTRID key, ds::BIT_STREAM& stream)
    {
        if (__builtin_expect(ClosesPlainly(s_writes), 1))
            PopOpen(s_writes, s_writeTop);
        else
            EndWriteStructCall(key, stream);
    }
    // The reading twins answer whether the stream is still readable;
    // EndReadStruct also false when no read structure is open.
    static bool BeginReadStruct(dsSTRID key, ds::BIT_STREAM& stream, bool fold = false)
    {
        if (__builtin_expect(!fold && s_reads.count < s_reads.capacity && !stream.IsOverflow(), 1))
            if (__builtin_expect(RemembersStateless(key), 1)) {
                PushOpen(s_reads, s_readTop, stream);
                return true;
            }
        return BeginReadStructCall(key, stream, fold);
    }
    static bool EndReadStruct(dsSTRID key, ds::BIT_STREAM& stream)
    {
        if (__builtin_expect(!ClosesPlainly(s_reads), 0))
            return EndReadStructCall(key, stream);
        PopOpen(s_reads, s_readTop);
        return !stream.IsOverflow();
    }
    // Open structures on the calling thread.
    static int GetWriteDepth();
    static int GetReadDepth();

    // What a reader outside the registry does after a field failed: an
    // overflowed stream closes the thread's read structures on it. False.
    static bool ReadFailedOn(ds::BIT_STREAM& stream) { return ReadFailed(stream); }

    // A new default structure packer, named after the key, active and
    // registered under it.
    STRUCTURE_PACKER_BASE* CreateStructurePacker(dsSTRID key);

    // The innermost structure open on the calling thread for writing and
    // for reading: its stream (null when none is open) and whether it
    // forwards its fields (so they go straight; true too when none is open,
    // so that the common cases need one test). Kept by the structure calls
    // for the inline field paths.
    struct OPEN_TOP {
        const ds::BIT_STREAM* stream;
        bool forwards;
    };
    static inline thread_local OPEN_TOP s_writeTop = {nullptr, true};
    static inline thread_local OPEN_TOP s_readTop = {nullptr, true};

    // One open structure of the calling thread: `packer` its structure
    // packer, null for one that opens without state (never called, as its
    // fields go straight). `own` is a packer made for
    // this structure alone (deleted at its close), when the key's packer
    // could not serve it (it is not a structure packer, or it is already
    // writing further out). `forwards` caches the packer's ForwardsFields;
    // `locked` says the entry holds the registry's lock (the entry of a
    // packer that opens without state does not, and that packer is never
    // called). `start` is the stream's position at the open (what a
    // written structure's end needs); `nesting` counts folded opens.
    struct OPEN_ENTRY {
        STRUCTURE_PACKER_BASE* packer;
        ds::BIT_STREAM* stream;
        STRUCTURE_PACKER_BASE* own;
        uint32_t start;
        int32_t nesting;
        bool forwards;
        bool locked;
    };
    // A thread's open structures, innermost last: plain words, so that a
    // use costs no per-thread construction check. The storage grows out of
    // line and is freed when the thread ends.
    struct OPEN_STACK {
        OPEN_ENTRY* entries;
        uint32_t count;
        uint32_t capacity;
    };
    static inline thread_local OPEN_STACK s_writes = {};
    static inline thread_local OPEN_STACK s_reads = {};
    // Closes the innermost entry (its own packer already let go of) and
    // publishes the one outside it.
    static void PopOpen(OPEN_STACK& stack, OPEN_TOP& published)
    {
        const uint32_t count = --stack.count;
        published = count ? OPEN_TOP{stack.entries[count - 1].stream, stack.entries[count - 1].forwards}
                          : OPEN_TOP{nullptr, true};
    }

private:
    PACKER_REGISTRY() = default;
    static PACKER_REGISTRY& Make();

    // Whether a field on the stream goes straight under its key: no
    // structure is open on it, or the open one forwards its fields.
    static bool GoesStraight(const OPEN_TOP& top, const ds::BIT_STREAM& stream)
    {
        return __builtin_expect(top.forwards || top.stream != &stream, 1);
    }
    // The value in its type's form when the thread remembers the key's
    // packer as the type's default kind (null factory id); false when it
    // does not, and nothing is written.
    template <PACKED_VALUE T>
    [[gnu::always_inline]] static bool PackRemembered(dsSTRID key, ds::BIT_STREAM& stream, const T& value)
    {
        if constexpr (HAS_PLAIN_DEFAULT_FORM<T>) {
            if (__builtin_expect(DirectSlot<T>(key), 1)) {
                DEFAULT_FORM<T>::Write(stream, value);
                return true;
            }
        }
        return false;
    }
    // The reading twin: 1 read, 0 failed (out empty, the thread's read
    // structures on an overflowed stream closed), -1 not remembered
    // (nothing read).
    template <PACKED_VALUE T>
    [[gnu::always_inline]] static int UnpackRemembered(dsSTRID key, ds::BIT_STREAM& stream, T& out)
    {
        if constexpr (HAS_PLAIN_DEFAULT_FORM<T>) {
            if (__builtin_expect(DirectSlot<T>(key), 1)) {
                // A fixed-width read that succeeded has not overflowed the stream.
                if (DEFAULT_FORM<T>::Read(stream, out) && (FIXED_FORM<T> || !stream.IsOverflow()))
                    return 1;
                out = T();
                ReadFailed(stream);
                return 0;
            }
        }
        return -1;
    }
    // The fields' paths through the structure packers and the registry.
    static void PackBoolFieldCall(dsSTRID key, ds::BIT_STREAM& stream, bool value);
    static bool UnpackBoolFieldCall(dsSTRID key, ds::BIT_STREAM& stream, bool& out);
    static void PackIntFieldCall(dsSTRID key, ds::BIT_STREAM& stream, int32_t value);
    static bool UnpackIntFieldCall(dsSTRID key, ds::BIT_STREAM& stream, int32_t& out);
    static void PackFloatFieldCall(dsSTRID key, ds::BIT_STREAM& stream, float value);
    static bool UnpackFloatFieldCall(dsSTRID key, ds::BIT_STREAM& stream, float& out);

    struct KEY_ENTRY {
        dsSTRID key;
        dsSHARED_PTR<PACKER> packer;
    };
    struct TYPE_ENTRY {
        dsSHARED_PTR<PACKER> defaultPacker;
        dsSHARED_PTR<PACKER_CREATOR> creator;
    };

    // After a failed read: when the stream has overflowed, closes the
    // thread's read structures on it. False.
    static bool ReadFailed(ds::BIT_STREAM& stream);
    // The lookups behind the thread's remembered answers.
    PACKER* FindPackerUncached(dsSTRID key) const;
    // Whether the packer is a structure packer that opens without state
    // for as long as the registry keeps its generation.
    bool OpensStateless(PACKER* packer) const;
    // Whether the thread remembers the key's structure packer as opening
    // without state.
    [[gnu::always_inline]] static bool RemembersStateless(dsSTRID key) { return DirectSlot<void>(key); }
    // Opens the entry of a structure that opens without state (there is
    // room on the stack).
    [[gnu::always_inline]] static void PushOpen(OPEN_STACK& stack, OPEN_TOP& published, ds::BIT_STREAM& stream)
    {
        stack.entries[stack.count++] = OPEN_ENTRY{nullptr, &stream, nullptr, stream.GetBitPos(), 0, true, false};
        published = OPEN_TOP{&stream, true};
    }
    // Whether the innermost entry closes by a pop alone: not folded, and
    // holding no lock (so its packer keeps nothing and it owns none).
    [[gnu::always_inline]] static bool ClosesPlainly(const OPEN_STACK& stack)
    {
        if (stack.count == 0)
            return false;
        const OPEN_ENTRY& top = stack.entries[stack.count - 1];
        return top.nesting == 0 && !top.locked;
    }
    static void BeginWriteStructCall(dsSTRID key, ds::BIT_STREAM& stream, bool fold);
    static void EndWriteStructCall(dsSTRID key, ds::BIT_STREAM& stream);
    static bool BeginReadStructCall(dsSTRID key, ds::BIT_STREAM& stream, bool fold);
    static bool EndReadStructCall(dsSTRID key, ds::BIT_STREAM& stream);
    PACKER* ResolveUncached(dsSTRID key, const dsDATA_TYPE& type, dsSTRID factoryId);
    // Generations are odd (see RESOLVED_SLOT), so they step by two.
    void Changed() { s_generation.fetch_add(2, std::memory_order_acq_rel); }

public:
    // The thread's remembered lookups: two slots per (key, type) by hash,
    // the pair's first one holding the newest answer, so that two keys of
    // one record whose hashes meet do not evict each other on every field.
    // A null type stands for FindPacker. `stamp` is the generation the
    // answer holds for (always odd) when the packer is direct (its type's
    // default kind, PACKER::WritesDefaultForm; for FindPacker, a structure
    // packer that opens without state, OpensStateless), one less otherwise:
    // so the inline paths ask for a direct answer with one comparison.
    struct RESOLVED_SLOT {
        const char* key;
        const dsDATA_TYPE* type;
        PACKER* packer;
        uint32_t stamp;
        bool typed;
        bool IsDirect() const { return (stamp & 1) != 0; }
        static uint32_t Stamp(uint32_t generation, bool direct) { return direct ? generation : generation - 1; }
    };
    static constexpr uint32_t kResolvedSlotBits = 8;
    // By the key alone (a key's answers for its types share its pair; a
    // key is used with one type but for a rare mismatch).
    static uint32_t ResolvedSlotIndex(dsSTRID key)
    {
        const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(key.GetStr())) * 0x9E3779B97F4A7C15ull;
        // The first slot of a pair: a pair is one two-way bucket, so two
        // keys whose hashes fall on either slot of it share both.
        return uint32_t(mixed >> (64 - kResolvedSlotBits)) & ~1u;
    }
    // The slot of the pair at `index` that holds (key, type) for this
    // generation, or null.
    [[gnu::always_inline]] static RESOLVED_SLOT* MatchingSlot(uint32_t index, dsSTRID key, const dsDATA_TYPE* type,
                                                              uint32_t generation)
    {
        RESOLVED_SLOT* slot = &s_resolvedSlots[index];
        if (slot->key == key.GetStr() && slot->type == type && (slot->stamp | 1) == generation)
            return slot;
        slot = &s_resolvedSlots[index ^ 1];
        return slot->key == key.GetStr() && slot->type == type && (slot->stamp | 1) == generation ? slot : nullptr;
    }
    // The direct answers again, by value type (void: FindPacker's, for
    // structures), for the types whose keyed fields have inline paths: the
    // key and the stamp of every direct answer StoreSlot takes for such a
    // type, two slots per key as above, so that an inline path tests a key
    // and a generation, not the type. An answer holds for its generation,
    // so these stay right when the slots above let it go.
    struct DIRECT_SLOT {
        const char* key;
        uint32_t stamp;
    };
    template <class T>
    static constexpr bool HAS_DIRECT_TABLE =
        std::is_void_v<T> || std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
        std::is_same_v<T, dsSTRID>;
    // Whether the thread remembers a direct answer for the key and T (void:
    // a structure packer that opens without state) in this generation.
    template <class T>
    [[gnu::always_inline]] static bool DirectSlot(dsSTRID key)
    {
        const uint32_t generation = s_generation.load(std::memory_order_acquire);
        const uint32_t index = ResolvedSlotIndex(key);
        if constexpr (HAS_DIRECT_TABLE<T>) {
            const DIRECT_SLOT* slot = &s_directSlots<T>[index];
            // The first slot holds the answer but for a meeting of hashes:
            // each of its tests is laid out as the path taken.
            if (__builtin_expect(slot->key == key.GetStr(), 1) && __builtin_expect(slot->stamp == generation, 1))
                return true;
            ++slot;
            return slot->key == key.GetStr() && slot->stamp == generation;
        } else {
            const RESOLVED_SLOT* slot = MatchingSlot(index, key, &PackedType<T>(), generation);
            return slot && slot->stamp == generation;
        }
    }
    // Puts an answer first in its pair; the answer there moves to the
    // second slot unless it is of the same (key, type). A direct answer
    // goes into its type's direct table as well.
    static void StoreSlot(uint32_t index, const RESOLVED_SLOT& answer)
    {
        RESOLVED_SLOT& first = s_resolvedSlots[index];
        if (first.key != answer.key || first.type != answer.type)
            s_resolvedSlots[index ^ 1] = first;
        first = answer;
        if (answer.IsDirect()) {
            if (!answer.type)
                StoreDirect<void>(index, answer);
            else if (answer.type == &PackedType<bool>())
                StoreDirect<bool>(index, answer);
            else if (answer.type == &PackedType<int32_t>())
                StoreDirect<int32_t>(index, answer);
            else if (answer.type == &PackedType<float>())
                StoreDirect<float>(index, answer);
            else if (answer.type == &PackedType<dsSTRID>())
                StoreDirect<dsSTRID>(index, answer);
        }
    }
    template <class T>
    static void StoreDirect(uint32_t index, const RESOLVED_SLOT& answer)
    {
        DIRECT_SLOT& first = s_directSlots<T>[index];
        if (first.key != answer.key)
            s_directSlots<T>[index ^ 1] = first;
        first = DIRECT_SLOT{answer.key, answer.stamp};
    }
    // The thread's remembered answer for a keyed value of `type` with the
    // null factory id, or null; no registry call.
    static const RESOLVED_SLOT* RememberedSlot(dsSTRID key, const dsDATA_TYPE* type, dsSTRID factoryId)
    {
        if (factoryId.IsValid() && !factoryId.IsEmpty())
            return nullptr;
        return MatchingSlot(ResolvedSlotIndex(key), key, type, s_generation.load(std::memory_order_acquire));
    }

private:
    static inline thread_local RESOLVED_SLOT s_resolvedSlots[1u << kResolvedSlotBits] = {};
    template <class T>
    static inline thread_local DIRECT_SLOT s_directSlots[1u << kResolvedSlotBits] = {};
    // One registry per process: its generation lives beside the slots.
    static inline std::atomic<uint32_t> s_generation{1};

    dsVECTOR<TYPE_ENTRY> m_types;
    dsVECTOR<KEY_ENTRY> m_keys;
    dsHASH_MAP<dsSTRID, int32_t, dsSTRID_KEY> m_keyIndex;   // first entry of each key
    dsVECTOR<dsSHARED_PTR<PACKER_FACTORY>> m_factories;
    dsSHARED_PTR<mpSTATISTICS_HOLDER> m_holder;
    osCRITICAL_SECTION m_writeLock;
    osCRITICAL_SECTION m_readLock;
    uint32_t m_statisticsSignature = 0;
    bool m_collecting = false;
};

template <PACKED_VALUE T>
void PACKER_REGISTRY::Pack(dsSTRID key, ds::BIT_STREAM& stream, const std::type_identity_t<T>& value, dsSTRID factoryId)
{
    const dsDATA_TYPE& type = PackedType<T>();
    bool typed = false;
    PACKER* packer = nullptr;
    if (const RESOLVED_SLOT* slot = RememberedSlot(key, &type, factoryId)) {
        if constexpr (HAS_PLAIN_DEFAULT_FORM<T>) {
            if (slot->IsDirect()) {
                DEFAULT_FORM<T>::Write(stream, value);
                return;
            }
        }
        packer = slot->packer;
        typed = slot->typed;
    } else {
        packer = Instance().ResolvePacker(key, type, factoryId, typed);
    }
    if (typed) {
        static_cast<PACKER_TPL<T>*>(packer)->LockedPack(stream, value);
    } else if (packer) {
        dsDATA data;
        data.AssignTyped(&type, &value);
        packer->PackData(stream, data);
    }
}

template <PACKED_VALUE T>
bool PACKER_REGISTRY::Unpack(dsSTRID key, ds::BIT_STREAM& stream, std::type_identity_t<T>& out, dsSTRID factoryId)
{
    const dsDATA_TYPE& type = PackedType<T>();
    out = T();
    bool typed = false;
    PACKER* packer = nullptr;
    if (const RESOLVED_SLOT* slot = RememberedSlot(key, &type, factoryId)) {
        if constexpr (HAS_PLAIN_DEFAULT_FORM<T>) {
            if (slot->IsDirect()) {
                if (DEFAULT_FORM<T>::Read(stream, out) && !stream.IsOverflow())
                    return true;
                out = T();
                ReadFailed(stream);
                return false;
            }
        }
        packer = slot->packer;
        typed = slot->typed;
    } else {
        packer = Instance().ResolvePacker(key, type, factoryId, typed);
    }
    bool ok = false;
    if (typed) {
        ok = static_cast<PACKER_TPL<T>*>(packer)->LockedUnpack(stream, out);
    } else if (packer) {
        dsDATA value;
        value.Reset(&type);
        ok = packer->UnpackData(stream, value) && value.GetType() == &type;
        if (ok)
            out = *static_cast<const T*>(value.GetConstData());
    }
    if (!ok) {
        out = T();
        ReadFailed(stream);
    }
    return ok;
}

template <PACKED_VALUE T>
void PACKER_REGISTRY::PackValueField(dsSTRID key, ds::BIT_STREAM& stream, const std::type_identity_t<T>& value)
{
    if (FieldTakingPacker(stream, false)) {
        dsDATA data;
        data.AssignTyped(&ds_data::dsDATA_TYPE_IMPL<T>::Instance(), &value);
        PackDataField(key, stream, data);
    } else {
        Pack<T>(key, stream, value);
    }
}

template <PACKED_VALUE T>
bool PACKER_REGISTRY::UnpackValueField(dsSTRID key, ds::BIT_STREAM& stream, std::type_identity_t<T>& out)
{
    if (!FieldTakingPacker(stream, true))
        return Unpack<T>(key, stream, out);
    dsDATA data;
    data.Reset(&ds_data::dsDATA_TYPE_IMPL<T>::Instance());
    const bool ok = UnpackDataField(key, stream, data);
    out = ok ? *static_cast<const T*>(data.GetConstData()) : T();
    return ok;
}

}   // namespace mp

// A float field under the key: to the innermost open structure's packer
// when a structure is open, else with the float type's default packer (32
// raw bits). The reader answers false (out 0) when the stream ends first.
inline void mpPackFloatField(float value, ds::BIT_STREAM& stream, dsSTRID key)
{
    mp::PACKER_REGISTRY::PackFloatField(key, stream, value);
}
inline bool mpUnpackFloatField(ds::BIT_STREAM& stream, dsSTRID key, float& out)
{
    return mp::PACKER_REGISTRY::UnpackFloatField(key, stream, out);
}
// The float type's default packer, no key: 32 raw bits.
void mpDefaultFloatPack(ds::BIT_STREAM& stream, float value);
bool mpDefaultFloatUnpack(ds::BIT_STREAM& stream, float& out);
