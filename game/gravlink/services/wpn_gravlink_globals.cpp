/*
 * Carries the start and the end of a gravity-link hold between machines and keeps the single
 * shared instances the weapon needs for it. A received payload goes to one of two handlers, which
 * asks the interface for the addressed weapon, decodes the record from the bit stream and calls
 * the weapon through wpnGRAVLINK_SYNC. Each record's Write and Read must list the same fields in
 * the same order, since the stream carries no field names. The interface, the type indices and the
 * filter are built on first use, which wpnGravlinkInitGlobals forces at a known moment.
 */
#include "game/gravlink/services/wpn_gravlink_globals.h"

#include <cstring>

#include "engine/ds/ds_record_type.h"
#include "engine/mpactor/prop_syncable.h"

namespace {

dsCLASS_MASK gGravlinkMask;

// Both records report the same type name and text, so only the type index tells them apart.
template <class T>
class RECORD_TYPE final : public dsRECORD_TYPE<T> {
public:
    const char* GetTypeName() const override { return "__MP_DATA_WRAPPER__"; }
    void ToText(dsSTRING& out, const void*) const override { out = dsSTRING("undef"); }
};

dsIMMORTAL<RECORD_TYPE<gvlMANIP_START_DATA>> gStartType;
dsIMMORTAL<RECORD_TYPE<gvlPUSH_INFO>> gStopType;

template <class T>
const dsDATA_TYPE& Registered(dsIMMORTAL<RECORD_TYPE<T>>& type)
{
    // A static in a function template exists once per T, so each record type gets its own index,
    // assigned on the first call and reused afterwards.
    static const int index = dsAssignTypeIndex(type.object);
    (void)index;
    return type.object;
}

// Copies the bit pattern instead of converting the value: 1.0f gives 0x3F800000, not 1.
uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float Float(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The weapon a received message names: the first gravlink of the entity
// (or of its part) the context addresses.
wpnGRAVLINK_SYNC* WeaponOf(mpSYNC_INTERFACE& iface, const mpPAYLOAD& payload)
{
    // The pointer passes through void*, so this cast must name exactly the type FindTarget
    // converted from; a propBASE pointer returned there would be misread here.
    return static_cast<wpnGRAVLINK_SYNC*>(iface.FindTarget(payload));
}

template <class RECORD>
bool Decode(const mpPAYLOAD& payload, RECORD& record)
{
    ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
    return record.Read(stream);
}

class START_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        gvlMANIP_START_DATA start;
        // The weapon is looked up first and the record decoded only for a found one; a record cut
        // short is dropped whole.
        if (wpnGRAVLINK_SYNC* weapon = WeaponOf(iface, payload); weapon && Decode(payload, start))
            weapon->OnStartMessage(start);
    }
};

class STOP_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        gvlPUSH_INFO record;
        if (wpnGRAVLINK_SYNC* weapon = WeaponOf(iface, payload); weapon && Decode(payload, record))
            weapon->OnStopMessage(record);
    }
};

class GRAVLINK_INTERFACE final : public mpSYNC_INTERFACE {
public:
    GRAVLINK_INTERFACE() : mpSYNC_INTERFACE(wpnGRAVLINK_INTERFACE_NAME) {}

    // The owner reference's answer, else the syncable entity's; an owner
    // with neither cannot be addressed (reported, nothing sent).
    bool SkipSend(void* object) override { return mpIsSendHeldReported(static_cast<propBASE*>(object)->GetOwner()); }
    // Variant 1: the owner reference's id and slot; variant 0: the owner's
    // network entity id.
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        // On the sending side the void* is a propBASE, unlike FindTarget's result, which is a
        // wpnGRAVLINK_SYNC; the two must not be mixed.
        return mpPrepareActorPayload(static_cast<propBASE*>(object)->GetOwner(), payload);
    }
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        // A cross-cast to the weapon's second base, which adjusts the address; a target of another
        // class gives null and the handlers ignore the message.
        return dynamic_cast<wpnGRAVLINK_SYNC*>(mpFindContextTarget(payload, gGravlinkMask));
    }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        return variant == 1 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override
    {
        // Static because their addresses are handed to the registration and must outlive this
        // call.
        static START_HANDLER start;
        static STOP_HANDLER stop;
        RegisterMessage(wpnGRAVLINK_MSG_START, 2, &start, 2, "MP_START_MANIPULATOR");
        RegisterMessage(wpnGRAVLINK_MSG_STOP, 2, &stop, 2, "MP_STOP_MANIPULATOR");
    }
};

}   // namespace

void wpnGravlinkWriteVector(ds::BIT_STREAM& stream, const m3dV& v)
{
    for (const float f : {v.x, v.y, v.z})
        stream.Write(Bits(f), 32);
}

bool wpnGravlinkReadVector(ds::BIT_STREAM& stream, m3dV& v)
{
    uint32_t words[3] = {0, 0, 0};
    for (uint32_t& word : words) {
        if (!stream.Read(word, 32))
            return false;
        // Swapped while still an integer, before the bits are read as a float: 0x0000803F becomes
        // 0x3F800000, which is 1.0. A failed read returns before v is touched.
        if (stream.GetByteSwap())
            word = __builtin_bswap32(word);
    }
    v = {Float(words[0]), Float(words[1]), Float(words[2])};
    return true;
}

// The limit is on the squared length, so it stands for a length of about 1e-6: a direction 1e-7
// long (squared 1e-14) is a drop, a unit direction a push.
bool gvlPUSH_INFO::IsDrop() const { return direction.LengthSq() < 1e-12f; }

// Takes 290 bits: three vectors of 96 and two single-bit flags.
void gvlPUSH_INFO::Write(ds::BIT_STREAM& stream) const
{
    wpnGravlinkWriteVector(stream, direction);
    wpnGravlinkWriteVector(stream, target);
    stream.Write(aimAssisted ? 1u : 0u, 1);
    stream.Write(alongAim ? 1u : 0u, 1);
    wpnGravlinkWriteVector(stream, velocity);
}

bool gvlPUSH_INFO::Read(ds::BIT_STREAM& stream)
{
    aimAssisted = false;
    alongAim = false;
    uint32_t first = 0;
    uint32_t second = 0;
    // The chain stops at the first failed read, so on false the earlier fields may already be
    // overwritten and the record must not be used.
    const bool ok = wpnGravlinkReadVector(stream, direction) && wpnGravlinkReadVector(stream, target) &&
                    stream.Read(first, 1) && stream.Read(second, 1) && wpnGravlinkReadVector(stream, velocity);
    aimAssisted = first != 0;
    alongAim = second != 0;
    return ok && !stream.IsOverflow();
}

void gvlMANIP_START_DATA::Write(ds::BIT_STREAM& stream) const
{
    target.Write(stream);
    wpnGravlinkWriteVector(stream, aimPoint);
}

bool gvlMANIP_START_DATA::Read(ds::BIT_STREAM& stream)
{
    return target.Read(stream) && wpnGravlinkReadVector(stream, aimPoint) && !stream.IsOverflow();
}

dsCLASS_MASK& wpnGravlinkClassMask() { return gGravlinkMask; }

mpSYNC_INTERFACE& wpnGravlinkInterface()
{
    static GRAVLINK_INTERFACE iface;
    return iface;
}

const dsDATA_TYPE& wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND kind)
{
    if (kind == wpnGRAVLINK_RECORD_KIND::START)
        return Registered(gStartType);
    return Registered(gStopType);
}

// The group mask is the complement of the skipped group, 0xFFFFDFFF, so the other 31 groups stay
// in.
wpnGRAVLINK_FILTER::wpnGRAVLINK_FILTER() : cdtFILTER(0, ~wpnGRAVLINK_SKIPPED_GROUP, wpnGRAVLINK_TARGET_TYPE) {}

bool wpnGRAVLINK_FILTER::AcceptInstance(objINSTANCE* instance)
{
    // The null test matters: without it, an unset extraIgnored would refuse a null instance here
    // instead of leaving it to the base test.
    return (!extraIgnored || instance != extraIgnored) && cdtFILTER::AcceptInstance(instance);
}

// One filter is shared by all callers, so extraIgnored keeps its last value until someone
// overwrites it.
wpnGRAVLINK_FILTER& wpnGravlinkFilter()
{
    static wpnGRAVLINK_FILTER filter;
    return filter;
}

void wpnGravlinkInitGlobals()
{
    // The calls are made only for their side effect of building the statics; the returned
    // references are dropped.
    wpnGravlinkInterface();
    wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::START);
    wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::STOP);
    wpnGravlinkFilter();
}
