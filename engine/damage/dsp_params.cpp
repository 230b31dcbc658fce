/*
 * Packs the parameters of a damage delivery into a bit stream and rebuilds them on another
 * machine, with entities travelling as ids and the origin as a coarse direction and distance from
 * the hit point. The sending side calls ComputeNetIds and then Write, which sends the stored ids
 * as they are; the receiving side calls Read and then ResolveNetIds, which turns ids back into
 * references. Write and Read must keep the same fields, widths, keys and order, since a mismatch
 * shifts everything read after it.
 */
#include "engine/damage/dsp_params.h"

#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/damage/wpn_list_items.h"
#include "engine/ds/ds_quant_float.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// A polar angle of 0 to pi and a shifted azimuth of 0 to 2 pi each map to 0 to 256, with ToByte
// holding the top end at 255. The byte-to-angle constants are the inverses: steps of pi / 256 and
// 2 pi / 256.
constexpr float kPolarToByte = 81.48733f;
constexpr float kAzimuthToByte = 40.743664f;
constexpr float kByteToPolar = 0.012271847f;
constexpr float kByteToAzimuth = 0.024543693f;
constexpr float kMaxDistance = 500.0f;
constexpr float kDistanceStep = 0.01f;

struct KEYS {
    dsSTRID gunStruct = mp::PackerKey("dspPARAMS__TYPE_GUN", dspPACKER_MODULE);
    dsSTRID typeGun = mp::PackerKey("dspPARAMS::typeGun", dspPACKER_MODULE);
    dsSTRID gunFlag = mp::PackerKey("dspParamsGunFlag", dspPACKER_MODULE);
    dsSTRID typeToolGun = mp::PackerKey("dspPARAMS::typeToolGun", dspPACKER_MODULE);
    dsSTRID hitStruct = mp::PackerKey("dspPARAMS__IS_DIRECT_HIT", dspPACKER_MODULE);
    dsSTRID isDirectHit = mp::PackerKey("dspPARAMS::isDirectHit", dspPACKER_MODULE);
    dsSTRID hitFlag = mp::PackerKey("dspParamsHitFlag", dspPACKER_MODULE);
    dsSTRID dmgScale = mp::PackerKey("dspPARAMS::dmgScale", dspPACKER_MODULE);
    dsSTRID radiusStruct = mp::PackerKey("dspPARAMS__RADIUS", dspPACKER_MODULE);
    dsSTRID radiusFlag = mp::PackerKey("dspParamsRadiusFlag", dspPACKER_MODULE);
    dsSTRID radius = mp::PackerKey("dspPARAMS::radius", dspPACKER_MODULE);
};

const KEYS& Keys()
{
    // Built on the first call, not at program start, then shared by Write and Read.
    static const KEYS keys;
    return keys;
}

// 0..255 from x (not a number: 0), truncated.
uint32_t ToByte(float x)
{
    // The negated test also catches not-a-number, for which x > 0 is false; converting that to an
    // integer would be undefined.
    if (!(x > 0.0f))
        return 0;
    return x >= 255.0f ? 255u : uint32_t(x);
}

float Clamp(float x, float lo, float hi)
{
    // Only not-a-number differs from itself; both comparisons below would let it through.
    if (!(x == x))
        return lo;
    return x < lo ? lo : (x > hi ? hi : x);
}

// The unit vector from `from` to `to`, exact (the wire form is shared by
// every peer, so it does not use the square-root estimate); (0, 1, 0) when
// the difference is too short to normalise.
m3dV UnitBetween(const m3dV& from, const m3dV& to)
{
    m3dV d = to - from;
    const float s = d.LengthSq();
    // The limit is a length of 0.000001. The negated comparison also catches not-a-number, and the
    // second test a sum of squares that overflowed, for which the division would give a zero
    // vector.
    if (!(s >= 1e-12f) || !std::isfinite(s))
        return m3dV{0.0f, 1.0f, 0.0f};
    const float r = 1.0f / std::sqrt(s);
    return m3dV{d.x * r, d.y * r, d.z * r};
}

void WriteDirectionBytes(ds::BIT_STREAM& stream, const m3dV& unit)
{
    // Rounding can leave a unit vector's z just past 1, where acos gives not-a-number.
    const float polar = std::acos(Clamp(unit.z, -1.0f, 1.0f));
    const float azimuth = std::atan2(unit.y, unit.x);
    stream.Write(ToByte(Clamp(polar, 0.0f, kPi) * kPolarToByte), 8);
    // Shifted by pi because atan2 answers -pi to pi: an azimuth of 1.0 becomes 168.7, is sent as
    // 168 and reads back as about 0.98.
    stream.Write(ToByte((Clamp(azimuth, -kPi, kPi) + kPi) * kAzimuthToByte), 8);
}

m3dV ReadDirectionBytes(uint32_t polarByte, uint32_t azimuthByte)
{
    const float t = float(polarByte) * kByteToPolar;
    const float f = float(azimuthByte) * kByteToAzimuth - kPi;
    return m3dV{std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), std::cos(t)};
}

// Slightly lossy: -1 gives 0; 0 gives 128 and reads back as exactly 0; 1 gives 256, is held at 255
// and reads back as 0.992.
uint32_t ComponentByte(float c) { return ToByte((Clamp(c, -1.0f, 1.0f) + 1.0f) * 128.0f); }

entENTITY* EntityOfNetId(int32_t id)
{
    if (id == mpENTITY_ID_NONE)
        return nullptr;
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(id);
    return record ? record->entity : nullptr;
}

}   // namespace

void dspPARAMS::ComputeNetIds()
{
    PrepareSend();
    entENTITY* shooterEntity = shooter.Get();
    shooterNetId = shooterEntity ? mpGetEntityNetId(shooterEntity) : mpENTITY_ID_NONE;
    entENTITY* senderEntity = sender.Get();
    isSenderItem = wpnIsWeaponItem(senderEntity);
    if (isSenderItem) {
        // The item id has meaning only within the shooter's list, so without a shooter or a list
        // the weapon goes out as -1.
        const wpnLIST_ITEMS* list = wpnFindListItems(shooterEntity);
        senderNetId = list ? list->GetItemId(senderEntity) : -1;
    } else {
        senderNetId = senderEntity ? mpGetEntityNetId(senderEntity) : mpENTITY_ID_NONE;
    }
}

void dspPARAMS::ResolveNetIds()
{
    Resolve();
    // The shooter comes first because a weapon item's id is looked up in the shooter's list below.
    entENTITY* shooterEntity = EntityOfNetId(shooterNetId);
    // An id that finds nothing must clear the reference, since Read leaves the old one in place.
    if (shooterEntity)
        shooter.Set(shooterEntity);
    else
        shooter.Release();
    entENTITY* senderEntity = nullptr;
    if (isSenderItem) {
        const wpnLIST_ITEMS* list = wpnFindListItems(shooterEntity);
        senderEntity = list && senderNetId >= 0 ? list->GetItemById(senderNetId) : nullptr;
    } else {
        senderEntity = EntityOfNetId(senderNetId);
    }
    if (senderEntity)
        sender.Set(senderEntity);
    else
        sender.Release();
}

void dspPARAMS::Write(ds::BIT_STREAM& stream) const
{
    entHIT_INFO::Write(stream);
    mpWriteEntityId(stream, senderNetId);
    mpWriteEntityId(stream, shooterNetId);
    stream.Write(isSenderItem ? 1u : 0u, 1);
    const m3dV& point = *GetPoint();
    WriteDirectionBytes(stream, UnitBetween(origin, point));
    // In double: the squares of far points do not overflow.
    const double dx = double(point.x) - double(origin.x);
    const double dy = double(point.y) - double(origin.y);
    const double dz = double(point.z) - double(origin.z);
    dsWriteQuantFloat(stream, float(std::sqrt(dx * dx + dy * dy + dz * dz)), kMaxDistance, kDistanceStep);
    stream.Write(ComponentByte(direction.x), 8);
    stream.Write(ComponentByte(direction.y), 8);
    stream.Write(ComponentByte(direction.z), 8);

    using mp::PACKER_REGISTRY;
    const KEYS& keys = Keys();
    PACKER_REGISTRY::BeginWriteStruct(keys.gunStruct, stream);
    PACKER_REGISTRY::PackStrId(keys.typeGun, stream, typeGun);
    // Equal types cost only the flag; the reader then copies typeGun.
    const bool toolDiffers = typeToolGun != typeGun;
    PACKER_REGISTRY::PackBoolField(keys.gunFlag, stream, toolDiffers);
    if (toolDiffers)
        PACKER_REGISTRY::PackStrId(keys.typeToolGun, stream, typeToolGun);
    PACKER_REGISTRY::EndWriteStruct(keys.gunStruct, stream);

    PACKER_REGISTRY::BeginWriteStruct(keys.hitStruct, stream);
    PACKER_REGISTRY::PackBoolField(keys.isDirectHit, stream, isDirectHit);
    const bool scaled = dmgScale != 1.0f;
    PACKER_REGISTRY::PackBoolField(keys.hitFlag, stream, scaled);
    if (scaled)
        PACKER_REGISTRY::PackFloat(keys.dmgScale, stream, dmgScale);
    PACKER_REGISTRY::EndWriteStruct(keys.hitStruct, stream);

    PACKER_REGISTRY::BeginWriteStruct(keys.radiusStruct, stream);
    // Only -1 means no radius; the default of 0 is sent like any other value.
    const bool hasRadius = radius != -1.0f;
    PACKER_REGISTRY::PackBoolField(keys.radiusFlag, stream, hasRadius);
    if (hasRadius)
        PACKER_REGISTRY::PackFloat(keys.radius, stream, radius);
    PACKER_REGISTRY::EndWriteStruct(keys.radiusStruct, stream);
}

bool dspPARAMS::Read(ds::BIT_STREAM& stream)
{
    // Read into a copy, so that the record changes only when all of it came.
    dspPARAMS read = *this;
    // From the first failure on, ok stays false and the short-circuits skip the later reads, so no
    // field is taken from a shifted stream. There is no early return because the reset at the end
    // must run.
    bool ok = read.entHIT_INFO::Read(stream);
    ok = ok && mpReadEntityId(stream, read.senderNetId);
    ok = ok && mpReadEntityId(stream, read.shooterNetId);
    uint32_t bit = 0;
    read.isSenderItem = false;
    ok = ok && stream.Read(bit, 1);
    read.isSenderItem = bit != 0;
    uint32_t polar = 0;
    uint32_t azimuth = 0;
    ok = ok && stream.Read(polar, 8) && stream.Read(azimuth, 8);
    float distance = 0.0f;
    ok = ok && dsReadQuantFloat(stream, distance, kMaxDistance, kDistanceStep) && std::isfinite(distance);
    uint32_t component[3] = {0, 0, 0};
    for (uint32_t& byte : component)
        ok = ok && stream.Read(byte, 8);

    using mp::PACKER_REGISTRY;
    const KEYS& keys = Keys();
    bool flag = false;
    ok = ok && PACKER_REGISTRY::BeginReadStruct(keys.gunStruct, stream);
    ok = ok && PACKER_REGISTRY::UnpackStrId(keys.typeGun, stream, read.typeGun);
    // Set before the flag is read, and overwritten only when the sender's two types differ.
    read.typeToolGun = read.typeGun;
    ok = ok && PACKER_REGISTRY::UnpackBoolField(keys.gunFlag, stream, flag);
    if (ok && flag)
        ok = PACKER_REGISTRY::UnpackStrId(keys.typeToolGun, stream, read.typeToolGun);
    ok = ok && PACKER_REGISTRY::EndReadStruct(keys.gunStruct, stream);

    ok = ok && PACKER_REGISTRY::BeginReadStruct(keys.hitStruct, stream);
    ok = ok && PACKER_REGISTRY::UnpackBoolField(keys.isDirectHit, stream, read.isDirectHit);
    ok = ok && PACKER_REGISTRY::UnpackBoolField(keys.hitFlag, stream, flag);
    if (ok && flag)
        ok = PACKER_REGISTRY::UnpackFloat(keys.dmgScale, stream, read.dmgScale) && std::isfinite(read.dmgScale);
    ok = ok && PACKER_REGISTRY::EndReadStruct(keys.hitStruct, stream);

    ok = ok && PACKER_REGISTRY::BeginReadStruct(keys.radiusStruct, stream);
    ok = ok && PACKER_REGISTRY::UnpackBoolField(keys.radiusFlag, stream, flag);
    if (ok && flag)
        ok = PACKER_REGISTRY::UnpackFloat(keys.radius, stream, read.radius) && std::isfinite(read.radius);
    ok = ok && PACKER_REGISTRY::EndReadStruct(keys.radiusStruct, stream);

    if (ok) {
        read.direction = m3dV{float(component[0]) / 128.0f - 1.0f, float(component[1]) / 128.0f - 1.0f,
                              float(component[2]) / 128.0f - 1.0f};
        // A byte per angle is coarse: one polar step is 0.0123 radians, so at distance 100 the
        // rebuilt origin can be off by about 1.2 from that angle alone.
        const m3dV toHit = ReadDirectionBytes(polar, azimuth);
        // Starts from the hit point just read, as Write measured from its own: point (10, 0, 0),
        // toHit (1, 0, 0) and distance 4 give origin (6, 0, 0).
        read.origin = *read.GetPoint() - toHit * distance;
        // A finite but huge distance puts the origin where no vector of the
        // world can be (beyond 4,000,000 on an axis).
        ok = read.origin.IsValid();
    }
    // The stream's overflow state is tested as well as the answers of the single reads. The reset
    // also drops the sender and shooter references.
    if (!ok || stream.IsOverflow()) {
        *this = dspPARAMS();
        return false;
    }
    *this = read;
    return true;
}
