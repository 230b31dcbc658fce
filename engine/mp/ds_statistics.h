// Value statistics: histograms of the values the multiplayer packers see.
//
// A statistics object counts how often each distinct value of one value
// type occurred. Objects are registered by statistics id in the process-wide
// dsSTATISTICS_REGISTRY and shared by reference count among the packers that
// name the same id. The registry creates an object of a type named by text
// ("byte", "word", "string", ...) through the factory registered under that
// name; the factories come from self-registering registrators, one static
// object per value type, linked into one ring during static initialisation
// and registered by dsSTATISTICS_REGISTRY::RegisterAll. A statistics id
// travels in a dsDATA as the "dsSTATISTICS_ID" value type.
//
// An object is saved to a statistics sink as its entry count followed by its
// (value, count) entries and loaded back from a statistics source, merging
// into what it holds (mp/ds_statistics_io.h has the file reader and writer).
//
// Each object guards its table with its own recursive lock; reference counts
// change by interlocked operations; the registry itself is used from the
// main thread and takes no lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/mp/mp_static_ring.h"
#include "engine/os/os_lock.h"

// A statistics id: an interned id text naming one statistics object. A
// string id converts to it implicitly. As a dsDATA it has its own value type
// ("dsSTATISTICS_ID", dsGetStatisticsIdType) that only copies the id: it has
// no operators, no conversions and no file form, and its text is "undef".
class dsSTATISTICS_ID {
public:
    constexpr dsSTATISTICS_ID() noexcept = default;
    dsSTATISTICS_ID(dsSTRID id) noexcept : id(id) {}

    dsSTRID GetStrId() const noexcept { return id; }
    const char* GetStr() const noexcept { return id.GetStr(); }
    bool IsValid() const noexcept { return id.IsValid(); }

    friend bool operator==(const dsSTATISTICS_ID& a, const dsSTATISTICS_ID& b) noexcept { return a.id == b.id; }

private:
    dsSTRID id;
};

static_assert(sizeof(dsSTATISTICS_ID) == sizeof(dsSTRID), "a statistics id fills one value word");

// Registers the "dsSTATISTICS_ID" value type at its reserved registration
// index (dsTYPE_INDEX_STATISTICS_ID). Idempotent and safe from any thread;
// the first use of the registry and dsGetStatisticsIdType call it.
void dsRegisterStatisticsIdType();
// The registered "dsSTATISTICS_ID" value type.
const dsDATA_TYPE& dsGetStatisticsIdType();

// Hash-map key policy for string ids: the interned text's address.
struct dsSTRID_KEY {
    static uint32_t Hash(const dsSTRID& key, const dsHASH_PARAMS& p)
    {
        return dsHashInt(int64_t(reinterpret_cast<intptr_t>(key.GetStr())), p.multiplier, p.addend);
    }
    static bool Equal(const dsSTRID& a, const dsSTRID& b) { return a == b; }
};

// The same policy for statistics ids.
struct dsSTATISTICS_ID_KEY {
    static uint32_t Hash(const dsSTATISTICS_ID& key, const dsHASH_PARAMS& p)
    {
        return dsSTRID_KEY::Hash(key.GetStrId(), p);
    }
    static bool Equal(const dsSTATISTICS_ID& a, const dsSTATISTICS_ID& b) { return a == b; }
};

template <class T>
struct dsSTATISTICS_KEY {
    using TYPE = dsHASH_KEY<T>;
};
template <>
struct dsSTATISTICS_KEY<dsSTRID> {
    using TYPE = dsSTRID_KEY;
};

// Whether values are to be collected into statistics during play: the debug
// switch "EnableStatisticsCollestion" of section "Debug", false when unset.
// Nothing adds values during play yet; collectors ask this first.
bool dsIsStatisticsCollectionEnabled();

// Where Load takes entries from: an entry count, then that many (value,
// count) pairs. Each read answers false when the input is missing or
// malformed; the outputs are then unspecified.
class dsSTATISTICS_SOURCE {
public:
    virtual ~dsSTATISTICS_SOURCE() = default;
    virtual bool ReadCount(int32_t& count) = 0;
    // `value` arrives holding a value of the type to read; it is replaced
    // by the value read.
    virtual bool ReadValue(dsDATA& value, int32_t& count) = 0;
};

// Where Save hands entries to; false when the output failed.
class dsSTATISTICS_SINK {
public:
    virtual ~dsSTATISTICS_SINK() = default;
    virtual bool WriteCount(int32_t count) = 0;
    virtual bool WriteValue(const dsDATA& value, int32_t count) = 0;
};

class dsSTATISTICS_BASE {
public:
    dsSTATISTICS_BASE() = default;
    dsSTATISTICS_BASE(const dsSTATISTICS_BASE&) = delete;
    dsSTATISTICS_BASE& operator=(const dsSTATISTICS_BASE&) = delete;
    virtual ~dsSTATISTICS_BASE() = default;

    virtual int GetCount() const = 0;                     // distinct values
    virtual int GetValueSize() const = 0;                 // bytes of one value
    virtual const dsDATA_TYPE& GetDataType() const = 0;   // the values' type
    virtual void Clear() = 0;
    // Under the lock: reads the entry count, then every entry, and adds
    // them to the table (merging: known values' counts grow). All or
    // nothing: a negative count or a failed read adds nothing and answers
    // false.
    virtual bool Load(dsSTATISTICS_SOURCE& reader) = 0;
    // Under the lock: writes GetCount, then every entry in table order,
    // stopping at the first write the sink reports failed (false).
    virtual bool Save(dsSTATISTICS_SINK& writer) = 0;
    virtual dsSTRID GetTypeName() const = 0;

    int32_t AddRef() { return osInterlockedIncrement(&refCount); }
    int32_t DecRef() { return osInterlockedDecrement(&refCount); }
    int32_t GetRefCount() const { return refCount; }
    dsSTATISTICS_ID GetId() const { return id; }
    bool IsShared() const { return shared != 0; }
    osCRITICAL_SECTION& GetLock() { return lock; }

private:
    friend class dsSTATISTICS_REGISTRY;
    int32_t refCount = 1;
    dsSTATISTICS_ID id;
    osCRITICAL_SECTION lock;
    uint8_t shared = 0;
};

template <class T>
class dsSTATISTICS : public dsSTATISTICS_BASE {
public:
    using TABLE = dsHASH_MAP<T, int32_t, typename dsSTATISTICS_KEY<T>::TYPE>;

    ~dsSTATISTICS() override { Clear(); }

    int GetCount() const override { return table.Count(); }
    int GetValueSize() const override
    {
        if constexpr (sizeof(T) < 4) {
            return int(sizeof(T));
        } else {
            return 4;   // strings and ids count as one 32-bit handle
        }
    }
    const dsDATA_TYPE& GetDataType() const override { return ds_data::dsDATA_TYPE_IMPL<T>::Instance(); }
    void Clear() override
    {
        dsLOCK_GUARD guard(&GetLock());
        table.Destroy();
    }
    bool Load(dsSTATISTICS_SOURCE& reader) override;
    bool Save(dsSTATISTICS_SINK& writer) override;
    // The values' type name, which is also the factory id ("byte", "word", ...).
    dsSTRID GetTypeName() const override { return dsSTRID(GetDataType().GetTypeName()); }

    // Adds count to the value's count; true when the value was there.
    bool Add(const T& value, int32_t count)
    {
        dsLOCK_GUARD guard(&GetLock());
        if (int32_t* known = table.FindValue(value)) {
            *known += count;
            return true;
        }
        table.Insert(value, count);
        return false;
    }
    bool Add(const T& value) { return Add(value, 1); }
    // Erases the value; false when it was absent.
    bool Remove(const T& value)
    {
        dsLOCK_GUARD guard(&GetLock());
        return table.Remove(value) > 0;
    }
    bool Contains(const T& value) { return table.FindValue(value) != nullptr; }
    // The value's count, 0 when absent.
    int32_t GetValueCount(const T& value)
    {
        dsLOCK_GUARD guard(&GetLock());
        const int32_t* known = table.FindValue(value);
        return known ? *known : 0;
    }
    // The table, for walking under GetLock().
    TABLE& GetTable() { return table; }

private:
    TABLE table;
};

template <class T>
bool dsSTATISTICS<T>::Load(dsSTATISTICS_SOURCE& reader)
{
    dsLOCK_GUARD guard(&GetLock());
    int32_t n = 0;
    if (!reader.ReadCount(n) || n < 0) {
        return false;
    }
    // Entries are gathered first so that a failed read merges nothing. The
    // gathering grows only as entries are actually read, so a count larger
    // than the input allocates no more than the input holds.
    dsVECTOR<T> values;
    dsVECTOR<int32_t> counts;
    dsDATA value;
    for (int32_t i = 0; i < n; ++i) {
        value.Reset(&GetDataType());
        int32_t count = 0;
        if (!reader.ReadValue(value, count) || value.GetType() != &GetDataType()) {
            return false;
        }
        values.Push(*static_cast<const T*>(value.GetConstData()));
        counts.Push(count);
    }
    for (int32_t i = 0; i < n; ++i) {
        Add(values[i], counts[i]);
    }
    return true;
}

template <class T>
bool dsSTATISTICS<T>::Save(dsSTATISTICS_SINK& writer)
{
    dsLOCK_GUARD guard(&GetLock());
    if (!writer.WriteCount(GetCount())) {
        return false;
    }
    dsDATA value;
    for (auto it = table.begin(); it != table.end(); ++it) {
        value.AssignTyped(&GetDataType(), &it.Key());
        if (!writer.WriteValue(value, it.Value())) {
            return false;
        }
    }
    return true;
}

class dsSTATISTICS_FACTORY_BASE {
public:
    virtual ~dsSTATISTICS_FACTORY_BASE() = default;
    // A new, empty, unregistered object with reference count 1.
    virtual dsSTATISTICS_BASE* Create() const = 0;
    virtual dsSTRID GetName() const = 0;
};

template <class T>
class dsSTATISTICS_FACTORY : public dsSTATISTICS_FACTORY_BASE {
public:
    dsSTATISTICS_BASE* Create() const override { return new dsSTATISTICS<T>; }
    dsSTRID GetName() const override { return dsSTRID(ds_data::dsDATA_TYPE_IMPL<T>::Instance().GetTypeName()); }
};

// A member of the process-wide registrator ring (mp_static_ring.h: a walk
// from GetHead visits the registrators in construction order).
class dsSTATISTICS_TYPE_REGISTRATOR_BASE : public mpSTATIC_RING<dsSTATISTICS_TYPE_REGISTRATOR_BASE> {
public:
    dsSTATISTICS_TYPE_REGISTRATOR_BASE() = default;
    virtual ~dsSTATISTICS_TYPE_REGISTRATOR_BASE() = default;

    virtual void Register() = 0;
};

template <class T>
class dsSTATISTICS_TYPE_REGISTRATOR : public dsSTATISTICS_TYPE_REGISTRATOR_BASE {
public:
    void Register() override;
};

class dsSTATISTICS_REGISTRY {
public:
    static dsSTATISTICS_REGISTRY& Instance();

    dsSTATISTICS_BASE* Find(dsSTATISTICS_ID id);
    // The registered object with its count raised by one; or, for a new id,
    // a new object from the factory named factoryId, stored under id with
    // the shared flag and count 1. Null, and nothing stored, when no
    // factory has that name.
    dsSTATISTICS_BASE* GetOrCreate(dsSTATISTICS_ID id, dsSTRID factoryId, bool shared);
    // The same for one value type, without a factory; null when the id is
    // registered with another type.
    template <class T>
    dsSTATISTICS<T>* GetOrCreateTyped(dsSTATISTICS_ID id);
    void AddRef(dsSTATISTICS_ID id);
    // A shared object loses one reference and survives while any remain;
    // otherwise (the last reference, or not shared) it is destroyed and its
    // id removed. Returns the remaining count, or the number of entries
    // removed; 0 for an unknown id.
    int Release(dsSTATISTICS_ID id);

    dsSTATISTICS_FACTORY_BASE* FindFactory(dsSTRID factoryId) const;
    void RegisterFactory(dsSTATISTICS_FACTORY_BASE* factory);   // the registry owns it
    // Calls Register on every registrator of the ring, once around.
    void RegisterAll();
    // Destroys every object, whatever its count, and every factory.
    void DestroyAll();

    int GetFactoryCount() const { return factories.Count(); }
    int GetObjectCount() const { return objects.Count(); }
    // Calls f (id, object) for every registered object, in table order.
    template <class F>
    void ForEach(F&& f)
    {
        for (auto it = objects.begin(); it != objects.end(); ++it)
            f(it.Key(), *it.Value());
    }

private:
    dsSTATISTICS_REGISTRY() = default;
    void Store(dsSTATISTICS_ID id, dsSTATISTICS_BASE* object, bool shared);

    dsHASH_MAP<dsSTATISTICS_ID, dsSTATISTICS_BASE*, dsSTATISTICS_ID_KEY> objects;
    dsVECTOR<dsSTATISTICS_FACTORY_BASE*> factories;
};

template <class T>
void dsSTATISTICS_TYPE_REGISTRATOR<T>::Register()
{
    dsSTATISTICS_REGISTRY::Instance().RegisterFactory(new dsSTATISTICS_FACTORY<T>);
}

template <class T>
dsSTATISTICS<T>* dsSTATISTICS_REGISTRY::GetOrCreateTyped(dsSTATISTICS_ID id)
{
    if (dsSTATISTICS_BASE* known = Find(id)) {
        dsSTATISTICS<T>* typed = dynamic_cast<dsSTATISTICS<T>*>(known);
        if (typed) {
            typed->AddRef();
        }
        return typed;   // null when the id holds another type
    }
    dsSTATISTICS<T>* made = new dsSTATISTICS<T>;
    Store(id, made, true);
    return made;
}
