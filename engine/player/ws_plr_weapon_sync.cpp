/*
 * Packs two kinds of weapon event into small bit records, sends them to the other clients and
 * replays the ones that come in. Outgoing data runs from SendSniperPointer or SendBuckshot through
 * Send, which has the record write itself and hands the bytes to the dispatcher. Incoming bytes
 * reach a handler object, then the matching wsApply function, which reads the record, checks it
 * and calls the installed targets. Reader and writer must use the same box and field order, since
 * the stream carries neither. The shared state is the targets pointer and a flag that stops a
 * replayed pointer from being sent out again.
 */
#include "engine/player/ws_plr_weapon_sync.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_position_range.h"
#include "engine/obj/obj_scene.h"
#include "engine/wpn/wpn_list.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSyncTiny = 1e-6f;
// The spread on the wire: tenths of a degree up to 90 degrees.
constexpr uint32_t kSpreadMax = 900;
constexpr float kSpreadLimit = 90.0f;
constexpr uint32_t kRecordBytes = 64;

// While this is null both apply functions return false after reading, so a message that comes
// before the targets are installed is lost, not kept for later.
wsPLR_WEAPON_SYNC_TARGETS* gTargets = nullptr;
bool gApplyingPointer = false;

const dsSTRID& DspNameKey()
{
    // Write and Read must pack the name under the same key, so both take it from here; it is
    // worked out on the first call and then kept.
    static const dsSTRID key = mp::PackerKey("MP_BUCKSHOT_REC::dspName", dsStrFromSourceFile(__FILE__).CStr());
    return key;
}

// Every client but this machine's; 0 without a running session and a
// client index.
uint64_t OtherClients()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (!network.IsSessionRunning() || network.GetLocalClientId() < 0)
        return 0;
    return ~mpClientBit(network.GetLocalClientId());
}

template <class RECORD>
bool Send(int32_t index, const RECORD& record, const m3dBOX& box)
{
    const uint64_t mask = OtherClients();
    if (!mask)
        return false;
    ds::BIT_STREAM stream(kRecordBytes);
    record.Write(stream, box);
    // A record that outgrows the buffer or the payload limit is dropped whole, as a cut one would
    // fail in the receiver's Read.
    if (stream.IsOverflow() || stream.GetByteSize() > mpPAYLOAD_MAX_RECORD)
        return false;
    mpTARGET target;
    target.interfaceId = wsPlrWeaponSyncInterface().GetId();
    if (target.interfaceId < 0)
        return false;
    bool skipped = false;
    mpSendInterfaceRecord(mask, target, index, stream.GetData(), stream.GetByteSize(), &skipped);
    return !skipped;
}

class POINTER_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        wsApplySniperPointer(sender, payload.record.Data(), uint32_t(payload.record.Count()));
    }
};

class BUCKSHOT_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        wsApplyBuckshot(payload.record.Data(), uint32_t(payload.record.Count()));
    }
};

// One target per machine: the records name what they are about.
class SYNC_INTERFACE final : public mpSTATIC_SYNC_INTERFACE {
public:
    SYNC_INTERFACE() : mpSTATIC_SYNC_INTERFACE("wsPLR_WEAPON_SYNC") {}

    bool IsClientActive(int32_t client) override
    {
        return (mpENTITY_MAP::Get().GetJoinedClientMask() & mpClientBit(client)) != 0;
    }
    void RegisterMessages() override
    {
        static POINTER_HANDLER pointer;
        static BUCKSHOT_HANDLER buckshot;
        RegisterMessage(wsMSG_SNIPER_POINTER, 2, &pointer, 1, "MP_SNIPER_POINTER");
        RegisterMessage(wsMSG_BUCKSHOT, 2, &buckshot, 1, "MP_BUCKSHOT");
    }
};

// Makes the interface known to the ring before any dispatcher registers.
[[maybe_unused]] const mpSYNC_INTERFACE& gInterfaceAtStart = wsPlrWeaponSyncInterface();

}   // namespace

// --- records ---------------------------------------------------------------------------

void wsSNIPER_POINTER_REC::Write(ds::BIT_STREAM& stream, const m3dBOX& box) const
{
    mpWriteEntityId(stream, holder);
    mpWriteEntityId(stream, weapon);
    stream.WriteRangedVector(point, box);
    stream.Write(visible ? 1u : 0u, 1);
}

bool wsSNIPER_POINTER_REC::Read(ds::BIT_STREAM& stream, const m3dBOX& box)
{
    uint32_t on = 0;
    // The chain stops at the first failed read and leaves the later fields at their old values,
    // while visible is still overwritten below, so after false the record is a mix.
    const bool ok = mpReadEntityId(stream, holder) && mpReadEntityId(stream, weapon) &&
                    stream.ReadRangedVector(point, box) && stream.Read(on, 1);
    visible = on != 0;
    return ok && !stream.IsOverflow();
}

void MP_BUCKSHOT_REC::Write(ds::BIT_STREAM& stream, const m3dBOX& box) const
{
    mp::PACKER_REGISTRY::PackStrId(DspNameKey(), stream, dspName);
    stream.WriteRangedVector(origin, box);
    // The direction need not have unit length: z is divided by the length, and atan2 needs just
    // the ratio and signs of y and x. For (0, 2, 0) the length is 2, polar is acos(0) = pi/2 and
    // azimuth is atan2(2, 0) = pi/2, which Read turns back into about (0, 1, 0).
    const float length = direction.Length();
    float polar = 0.0f;
    float azimuth = 0.0f;
    if (length >= kSyncTiny) {
        // Rounding can push the quotient just past 1, where acos would give NaN.
        polar = std::acos(std::clamp(direction.z / length, -1.0f, 1.0f));
        azimuth = std::atan2(direction.y, direction.x);
    }
    stream.WriteQuantized(polar, 0.0f, kPi);
    stream.WriteQuantized(azimuth, -kPi, kPi);
    // NaN reads as 0; the fraction of a tenth is dropped.
    const float degrees = std::clamp(std::isnan(spread) ? 0.0f : spread, 0.0f, kSpreadLimit);
    // 12.37 degrees becomes 123 and arrives as 12.3; the clamp above keeps the value within 0 to
    // 900.
    stream.WriteRanged(uint32_t(degrees * 10.0f), kSpreadMax);
    stream.Write(seed, 8);
    stream.Write(count, 8);
}

bool MP_BUCKSHOT_REC::Read(ds::BIT_STREAM& stream, const m3dBOX& box)
{
    // Decoded into locals first, so a failed read leaves direction, spread, seed and count alone;
    // dspName and origin may already have changed.
    float polar = 0.0f;
    float azimuth = 0.0f;
    uint32_t tenths = 0;
    uint32_t seedBits = 0;
    uint32_t countBits = 0;
    const bool ok = mp::PACKER_REGISTRY::UnpackStrId(DspNameKey(), stream, dspName) &&
                    stream.ReadRangedVector(origin, box) && stream.ReadQuantized(polar, 0.0f, kPi) &&
                    stream.ReadQuantized(azimuth, -kPi, kPi) && stream.ReadRanged(tenths, kSpreadMax) &&
                    stream.Read(seedBits, 8) && stream.Read(countBits, 8);
    if (!ok || stream.IsOverflow())
        return false;
    // Angles 0, 0 stand for a direction too short to send.
    if (polar == 0.0f && azimuth == 0.0f)
        direction = {0.0f, 0.0f, 1.0f};
    else
        direction = {std::cos(azimuth) * std::sin(polar), std::sin(azimuth) * std::sin(polar), std::cos(polar)};
    // Unchecked: a writer's 90 degrees is 900, and anything above is held.
    spread = std::min(float(tenths) * 0.1f, kSpreadLimit);
    seed = uint8_t(seedBits);
    count = uint8_t(countBits);
    fromCamera = false;
    return true;
}

void wsBuckshotDirections(const MP_BUCKSHOT_REC& record, dsVECTOR<m3dV>& out)
{
    out.Clear();
    m3dV direction = record.direction;
    const bool none = direction.Length() < kSyncTiny;
    if (!none)
        direction.Normalize();
    m3dRAND random{record.seed};
    // Pellet i depends on the draws before it and not on count, so a receiver that lowers count
    // from 12 to 8 gets the first 8 of the same 12.
    for (int32_t i = 0; i < record.count; ++i) {
        m3dV pellet = {0.0f, 0.0f, 0.0f};
        if (!none)
            random.NextDirInCone(direction, record.spread, pellet);
        out.Push(pellet);
    }
}

// --- sending and receiving -------------------------------------------------------------

void wsSetPlrWeaponSyncTargets(wsPLR_WEAPON_SYNC_TARGETS* targets) { gTargets = targets; }

mpSYNC_INTERFACE& wsPlrWeaponSyncInterface()
{
    static SYNC_INTERFACE iface;
    return iface;
}

// The bounds come from the current scene at each call and are not sent, so a point decodes
// correctly where the reader's scene has the same bounds as the writer's.
m3dBOX wsSniperPointerBox()
{
    const objSCENE* scene = objGetScene();
    const m3dBOX* bounds = scene ? scene->GetBounds() : nullptr;
    if (bounds)
        return *bounds;
    m3dBOX zero;
    zero.min = {0.0f, 0.0f, 0.0f};
    zero.max = {0.0f, 0.0f, 0.0f};
    return zero;
}

m3dBOX wsBuckshotBox()
{
    const objSCENE* scene = objGetScene();
    return mpPositionRange(scene ? scene->GetBounds() : nullptr);
}

bool SendSniperPointer(int32_t holderId, int32_t weaponId, const m3dV& point, bool visible)
{
    // A pointer a received message starts or stops sends nothing back.
    if (holderId < 0 || gApplyingPointer)
        return false;
    wsSNIPER_POINTER_REC record;
    record.holder = holderId;
    record.weapon = weaponId;
    record.point = point;
    record.visible = visible;
    return Send(wsMSG_SNIPER_POINTER, record, wsSniperPointerBox());
}

bool SendBuckshot(const MP_BUCKSHOT_REC& record) { return Send(wsMSG_BUCKSHOT, record, wsBuckshotBox()); }

bool wsIsApplyingSniperPointer() { return gApplyingPointer; }

bool wsApplySniperPointer(int32_t sender, const uint8_t* bytes, uint32_t size)
{
    wsSNIPER_POINTER_REC record;
    ds::BIT_STREAM stream(bytes, size);
    if (!record.Read(stream, wsSniperPointerBox()) || !gTargets)
        return false;
    const mpSYNC_RECORD* holder = mpENTITY_MAP::Get().FindByUid(record.holder);
    entENTITY* entity = holder ? holder->entity : nullptr;
    if (!entity || gTargets->GetOwnerClient(*entity) != sender)
        return false;
    propBASE* root = entity->GetContainer();
    auto* list = root ? dynamic_cast<wpnLIST_BASE*>(propFindWpnListBase(root)) : nullptr;
    wpnWEAPON* weapon = list ? list->FindWeaponById(record.weapon) : nullptr;
    if (!weapon)
        return false;
    // ApplyPointer may start or stop the ray, which would call SendSniperPointer; the flag makes
    // that call return false and so keeps the message from bouncing between machines.
    gApplyingPointer = true;
    gTargets->ApplyPointer(*weapon, record.point, record.visible);
    gApplyingPointer = false;
    return true;
}

bool wsApplyBuckshot(const uint8_t* bytes, uint32_t size)
{
    MP_BUCKSHOT_REC record;
    ds::BIT_STREAM stream(bytes, size);
    if (!record.Read(stream, wsBuckshotBox()) || !gTargets)
        return false;
    const int32_t limit = gTargets->GetPelletCount(record.dspName);
    if (limit <= 0)
        return false;
    // With 200 in the record and a limit of 8 this gives 8; with a limit of 300 MAX_COUNT holds it
    // to at most 255, so the cast loses nothing. A count of 0 makes no pellets but still returns
    // true.
    record.count = uint8_t(std::min<int32_t>(record.count, std::min(limit, MP_BUCKSHOT_REC::MAX_COUNT)));
    dsVECTOR<m3dV> pellets;
    wsBuckshotDirections(record, pellets);
    for (const m3dV& pellet : pellets)
        gTargets->FirePellet(record, pellet);
    return true;
}
