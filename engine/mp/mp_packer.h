// Packers: the objects that write one value type into a bit stream and read
// it back, and the factories, creators and registrators that make them.
//
// A packer knows one data type and one wire form for it. Every packer has
// an active flag (set by Activate, clear after construction), the key it is
// registered under (its name) and a recursive lock of its own, held around
// each pack and unpack, so one packer may serve several threads. A packer
// that keeps no state between calls (its Pack and Unpack touch only the
// stream and the value, as the fixed wire forms do) says so once, at
// construction (SetStateless): any number of threads may then run it at
// once, and the lock, which would guard nothing, is not taken.
// mp::PACKER_TPL<T> is the typed base: PackData and UnpackData move the
// value through a dsDATA, Pack and Unpack through a T.
//
// Readers answer false when the stream cannot deliver the value (its
// overflow flag is set) and leave the value empty (the type's empty value);
// they never read past the stream's buffer.
//
// mp::PACKER_FACTORY builds packers of one kind, named by its factory id (a
// string id of the kind's class name). mp::PACKER_CREATOR is a value type's
// rule for a key that has no packer yet (mp_packer_kinds.h). A
// mp::PACKER_REGISTRATOR is a static object linked, at static start-up,
// into a ring that the registry's Init runs in construction order.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/mp/mp_static_ring.h"
#include "engine/os/os_lock.h"

namespace mp {

class STRUCTURE_PACKER_BASE;
class PACKER_PARAMS_READER;
class PACKER_PARAMS_WRITER;

class PACKER {
public:
    PACKER() = default;
    PACKER(const PACKER&) = delete;
    PACKER& operator=(const PACKER&) = delete;
    virtual ~PACKER() { m_active = 0; }

    virtual void Activate() { m_active = 1; }
    virtual void Deactivate() { m_active = 0; }
    // The value as a dsDATA; a value of another type packs the type's
    // empty value.
    virtual void PackData(ds::BIT_STREAM& stream, const dsDATA& value) = 0;
    // Fills the value (giving it the packer's type when it holds another);
    // false (the empty value stored) when the stream ends first.
    virtual bool UnpackData(ds::BIT_STREAM& stream, dsDATA& value) = 0;
    virtual void GetFactoryId(dsSTRID& out) const = 0;
    virtual void SetName(dsSTRID key) { m_name = key; }
    virtual float GetRating() const = 0;
    // Hooks of the statistics files; nothing by default.
    virtual void SetParameter(const dsDATA& value) { (void)value; }
    virtual bool HasStatistics() const { return false; }
    virtual bool IsUsable() const { return true; }
    virtual const dsDATA_TYPE& GetDataType() const = 0;
    // The packer's block of the packer file (mp_packer_file.h), read after
    // its key and kind and written back in the same form; kinds without
    // parameters have an empty block. False, with the reader's or writer's
    // error set, when the block is malformed or cannot be written.
    virtual bool ImportParams(PACKER_PARAMS_READER& reader)
    {
        (void)reader;
        return true;
    }
    virtual bool ExportParams(PACKER_PARAMS_WRITER& writer)
    {
        (void)writer;
        return true;
    }
    // How much smaller than the type's default packer (1.0) the kind would
    // pack the values counted by the statistics under the id; the choice
    // from statistics takes the largest, never 0.0. The fixed kinds answer
    // their rating whatever the statistics.
    virtual float EstimateRatio(dsSTRID statisticsId)
    {
        (void)statisticsId;
        return GetRating();
    }

    // The packer as a structure packer, or null: what a structure's key
    // needs of it, without a dynamic cast on every structure.
    virtual STRUCTURE_PACKER_BASE* AsStructurePacker() { return nullptr; }

    bool IsActive() const { return m_active != 0; }
    bool IsStateless() const { return m_stateless != 0; }
    // Whether the packer is its value type's default kind, writing and
    // reading exactly DEFAULT_FORM (mp_packer_forms.h) and keeping no
    // state: callers may then run that form in place, with no call.
    bool WritesDefaultForm() const { return m_defaultForm != 0; }
    dsSTRID GetName() const { return m_name; }
    dsSTRID FactoryId() const
    {
        dsSTRID id;
        GetFactoryId(id);
        return id;
    }
    osCRITICAL_SECTION& GetLock() { return m_lock; }

protected:
    // For a kind whose Pack and Unpack share nothing between calls.
    void SetStateless() { m_stateless = 1; }
    // For a type's default kind of a plain type (stateless as well).
    void SetWritesDefaultForm()
    {
        m_stateless = 1;
        m_defaultForm = 1;
    }

private:
    uint8_t m_active = 0;
    uint8_t m_stateless = 0;
    uint8_t m_defaultForm = 0;
    dsSTRID m_name;
    osCRITICAL_SECTION m_lock;
};

// A packer of values of T.
template <class T>
class PACKER_TPL : public PACKER {
public:
    using VALUE = T;

    // Writes one value.
    virtual void Pack(ds::BIT_STREAM& stream, const T& value) = 0;
    // Reads one value into out (which starts as the type's empty value);
    // false when the stream ends first.
    virtual bool Unpack(ds::BIT_STREAM& stream, T& out) = 0;

    const dsDATA_TYPE& GetDataType() const override { return ds_data::dsDATA_TYPE_IMPL<T>::Instance(); }

    // Pack and Unpack under the packer's lock (none for a stateless one).
    void LockedPack(ds::BIT_STREAM& stream, const T& value)
    {
        if (IsStateless()) {
            Pack(stream, value);
            return;
        }
        dsLOCK_GUARD guard(&GetLock());
        Pack(stream, value);
    }
    bool LockedUnpack(ds::BIT_STREAM& stream, T& out)
    {
        out = T();
        bool ok;
        if (IsStateless()) {
            ok = Unpack(stream, out) && !stream.IsOverflow();
        } else {
            dsLOCK_GUARD guard(&GetLock());
            ok = Unpack(stream, out) && !stream.IsOverflow();
        }
        if (!ok)
            out = T();
        return ok;
    }

    void PackData(ds::BIT_STREAM& stream, const dsDATA& value) override
    {
        const T* data = value.GetType() == &GetDataType() ? static_cast<const T*>(value.GetConstData()) : nullptr;
        LockedPack(stream, data ? *data : T());
    }
    bool UnpackData(ds::BIT_STREAM& stream, dsDATA& value) override
    {
        T local{};
        const bool ok = LockedUnpack(stream, local);
        if (value.GetType() == &GetDataType())
            *static_cast<T*>(value.GetData()) = local;
        else
            value.AssignTyped(&GetDataType(), &local);
        return ok;
    }
};

class PACKER_FACTORY {
public:
    PACKER_FACTORY() = default;
    PACKER_FACTORY(const PACKER_FACTORY&) = delete;
    PACKER_FACTORY& operator=(const PACKER_FACTORY&) = delete;
    virtual ~PACKER_FACTORY() = default;

    // A new packer of the kind, inactive and unnamed; null when memory runs
    // out.
    virtual PACKER* Create() const = 0;
    virtual void GetFactoryId(dsSTRID& out) const = 0;
    virtual const dsDATA_TYPE& GetDataType() const = 0;
    virtual bool IsUsable() const { return true; }
    // Whether its packers write exactly the bits of the type's default
    // packer while counting the values they pack: the kind the creation
    // rule gives keys while statistics are collected.
    virtual bool Collects() const { return false; }

    dsSTRID FactoryId() const
    {
        dsSTRID id;
        GetFactoryId(id);
        return id;
    }
};

class PACKER_REGISTRY;

// A value type's rule for a key without a packer (mp_packer_kinds.h gives
// them per type). The packer stays owned by the registry.
class PACKER_CREATOR {
public:
    virtual ~PACKER_CREATOR() = default;
    virtual PACKER* CreatePacker(dsSTRID key, dsSTRID factoryId) const = 0;
};

// A member of the process-wide ring of registrators (mp_static_ring.h: a
// walk from GetHead visits them in order of construction).
class PACKER_REGISTRATOR : public mpSTATIC_RING<PACKER_REGISTRATOR> {
public:
    PACKER_REGISTRATOR() = default;
    virtual ~PACKER_REGISTRATOR() = default;

    // Adds the kind's factory to the registry (and, for a default kind, the
    // type's default packer and creator).
    virtual void Run(PACKER_REGISTRY& registry) = 0;
    // The factory id of the kind it registers; null when it names none.
    virtual dsSTRID GetKindId() const { return dsSTRID(); }
};

}   // namespace mp
