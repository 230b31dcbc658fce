/*
 * Turns a damage record into a network message and back, and moves messages through a bit stream.
 * FromSimpleDamage replaces the actors by net ids and the type by its name; ToSimpleDamage looks
 * them up again on the receiving side. WriteAs and ReadAs must treat the same fields in the same
 * order with the same packers and the same record name. The health message is separate: one raw
 * 32-bit float.
 */
#include "engine/damage/dmg_hurt_message.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/actor/ent_entity.h"
#include "engine/damage/dmg_simple_damage.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"

namespace {

// The highest part index ReadAs accepts: 32767 passes, 32768 fails the whole read.
constexpr int32_t kMaxPartIndex = 32767;

// The packer keys of one record name. A field's key is made from the joined text, such as
// "HURT_MESSAGE" + "::amount"; the empty suffix gives the key of the structure itself.
struct HURT_KEYS {
    explicit HURT_KEYS(const char* record)
        : structure(Key(record, "")), dmgTypeName(Key(record, "::dmgTypeName")), typeGun(Key(record, "::typeGun")),
          amount(Key(record, "::amount")), boneId(Key(record, "::boneId"))
    {
    }
    static dsSTRID Key(const char* record, const char* field)
    {
        return mp::PackerKey((std::string(record) + field).c_str(), dmgHURT_PACKER_MODULE);
    }
    dsSTRID structure;
    dsSTRID dmgTypeName;
    dsSTRID typeGun;
    dsSTRID amount;
    dsSTRID boneId;
};

const HURT_KEYS& KeysOf(const char* record)
{
    // Both sets are built on the first call and kept, so later messages join no strings. Every
    // name but "HURT_MESSAGE" gets the second set.
    static const HURT_KEYS hurt("HURT_MESSAGE");
    static const HURT_KEYS simple("dmgSIMPLE_DAMAGE");
    return std::strcmp(record, "HURT_MESSAGE") == 0 ? hurt : simple;
}

// The types whose amounts take the plain float packer.
bool PlainAmount(dsSTRID typeName)
{
    static const dsSTRID explosive("explosive");
    static const dsSTRID grenade("explosive_grenade");
    static const dsSTRID flame("flame");
    return typeName == explosive || typeName == grenade || typeName == flame;
}

// The cast yields null for a null actor as well as for one that is no entity, so both become
// mpENTITY_ID_NONE.
int32_t NetIdOf(const iaIACTOR* actor)
{
    const auto* entity = dynamic_cast<const entENTITY*>(actor);
    return entity ? mpGetEntityNetId(entity) : mpENTITY_ID_NONE;
}

// An id of none, or one with no entity behind it here, leaves the reference as it was instead of
// clearing it.
void ResolveInto(dsWEAK_REF<iaIACTOR>& reference, int32_t id)
{
    if (id == mpENTITY_ID_NONE)
        return;
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(id);
    if (record && record->entity)
        reference.Set(record->entity);
}

// The float's bits as an integer, copied because a pointer cast would break the aliasing rules.
// 1.0f gives 0x3F800000, or 0x0000803F when swapped.
uint32_t FloatWord(float value, bool swap)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return swap ? __builtin_bswap32(word) : word;
}

}   // namespace

HURT_MESSAGE HURT_MESSAGE::FromSimpleDamage(const dmgSIMPLE_DAMAGE& damage)
{
    HURT_MESSAGE message;
    message.amount = damage.amount;
    message.typeGun = damage.typeGun;
    message.boneId = damage.boneId;
    message.partIndex = damage.partIndex;
    message.isDirectHit = damage.isDirectHit;
    message.dmgTypeName = damage.type ? damage.type->name : dsSTRID();
    message.senderId = NetIdOf(damage.sender.Get());
    message.shooterId = NetIdOf(damage.shooter.Get());
    return message;
}

void HURT_MESSAGE::ToSimpleDamage(const HURT_MESSAGE& message, dmgSIMPLE_DAMAGE& damage)
{
    damage.amount = message.amount;
    damage.typeGun = message.typeGun;
    damage.boneId = message.boneId;
    damage.partIndex = message.partIndex;
    damage.isDirectHit = message.isDirectHit;
    damage.SetTypeByName(message.dmgTypeName);
    ResolveInto(damage.sender, message.senderId);
    ResolveInto(damage.shooter, message.shooterId);
}

void HURT_MESSAGE::Write(ds::BIT_STREAM& stream) const { WriteAs(stream, "HURT_MESSAGE"); }

bool HURT_MESSAGE::Read(ds::BIT_STREAM& stream) { return ReadAs(stream, "HURT_MESSAGE"); }

void HURT_MESSAGE::WriteAs(ds::BIT_STREAM& stream, const char* recordName) const
{
    using mp::PACKER_REGISTRY;
    const HURT_KEYS& keys = KeysOf(recordName);
    PACKER_REGISTRY::BeginWriteStruct(keys.structure, stream);
    PACKER_REGISTRY::PackStrId(keys.dmgTypeName, stream, dmgTypeName);
    PACKER_REGISTRY::PackStrId(keys.typeGun, stream, typeGun);
    // The type name chooses the packer, so it is written before the amount: "flame" takes the
    // plain one, an unlisted type the keyed one. ReadAs repeats this choice from the name it has
    // just read.
    if (PlainAmount(dmgTypeName))
        mpDefaultFloatPack(stream, amount);
    else
        mpPackFloatField(amount, stream, keys.amount);
    PACKER_REGISTRY::EndWriteStruct(keys.structure, stream);
    mpWriteEntityId(stream, senderId);
    mpWriteEntityId(stream, shooterId);
    PACKER_REGISTRY::Pack(keys.boneId, stream, boneId);
    // HURT_KEYS has no key for the part index, so both sides pass an empty one.
    PACKER_REGISTRY::Pack(dsSTRID(), stream, partIndex);
    PACKER_REGISTRY::PackBool(stream, isDirectHit);
}

bool HURT_MESSAGE::ReadAs(ds::BIT_STREAM& stream, const char* recordName)
{
    using mp::PACKER_REGISTRY;
    const HURT_KEYS& keys = KeysOf(recordName);
    // Fields land in a local message, so a failed read leaves this one unchanged.
    HURT_MESSAGE read;
    bool ok = PACKER_REGISTRY::BeginReadStruct(keys.structure, stream);
    ok = ok && PACKER_REGISTRY::UnpackStrId(keys.dmgTypeName, stream, read.dmgTypeName);
    ok = ok && PACKER_REGISTRY::UnpackStrId(keys.typeGun, stream, read.typeGun);
    if (ok) {
        ok = PlainAmount(read.dmgTypeName) ? mpDefaultFloatUnpack(stream, read.amount)
                                           : mpUnpackFloatField(stream, keys.amount, read.amount);
    }
    ok = ok && PACKER_REGISTRY::EndReadStruct(keys.structure, stream);
    ok = ok && mpReadEntityId(stream, read.senderId) && mpReadEntityId(stream, read.shooterId);
    ok = ok && PACKER_REGISTRY::Unpack(keys.boneId, stream, read.boneId);
    ok = ok && PACKER_REGISTRY::Unpack(dsSTRID(), stream, read.partIndex);
    ok = ok && PACKER_REGISTRY::UnpackBool(stream, read.isDirectHit);
    // A NaN or infinite amount is refused here, before it can reach a damage record; -1 is the
    // lowest bone or part index let through.
    ok = ok && !stream.IsOverflow() && std::isfinite(read.amount) && read.boneId >= -1 && read.partIndex >= -1 &&
         read.partIndex <= kMaxPartIndex;
    if (!ok)
        return false;
    *this = read;
    return true;
}

void HEALTH_MESSAGE::Write(ds::BIT_STREAM& stream) const { stream.Write(FloatWord(health, stream.GetByteSwap()), 32); }

bool HEALTH_MESSAGE::Read(ds::BIT_STREAM& stream)
{
    uint32_t word = 0;
    if (!stream.Read(word, 32) || stream.IsOverflow())
        return false;
    // Swapping twice restores the word, so this undoes what FloatWord did when writing.
    word = stream.GetByteSwap() ? __builtin_bswap32(word) : word;
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    // The old health stays when the value is not finite.
    if (!std::isfinite(value))
        return false;
    health = value;
    return true;
}
