/*
 * Turns a launched projectile into a bit-packed record, sends it to the other clients, and builds
 * a matching projectile from a record that arrives. On the way out, pjlSendSync takes the record
 * from the projectile's replicator, or from pjlFillSyncData without one, and wraps it in a
 * REPLICATE_INFO. On the way in, the handler applies that form, and pjlCreateFromReplicateInfo
 * turns its value back into bits for pjlReceiveSync, which creates the entity. The stream has no
 * field tags, so Write and Read must keep the same order, ranges and widths.
 */
#include "engine/attack/pjl_sync.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/atk_disp.h"
#include "engine/attack/pjl_base.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/damage/dsp_desc.h"
#include "engine/damage/wpn_list_items.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"
#include "engine/obj/obj_scene.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Serves both as the shortest direction worth converting to angles and as the smallest roll spread
// that pjlReceiveSync applies.
constexpr float kShortVector = 1e-6f;
// Room for one record. Both users check for overflow and drop the record whole, so a kind with
// more fields must still fit here.
constexpr uint32_t kSyncRecordBytes = 256;

dsSTRID SyncNameKey()
{
    // Made once, on the first call. Write and Read share it because a name packed under one key
    // has to be unpacked under the same one.
    static const dsSTRID key = mp::PackerKey("PJL_SYNC_DATA::dspName", "pjl");
    return key;
}

entENTITY* EntityOfNetId(int32_t id)
{
    if (id == mpENTITY_ID_NONE)
        return nullptr;
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(id);
    return record ? record->entity : nullptr;
}

class PJL_SYNC_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE&, int32_t sender, const mpPAYLOAD& payload, uint32_t) override
    {
        if (payload.record.Count() == 0)
            return;
        ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
        // The projectile's network id is not in the record itself; it comes from the message and
        // travels in the context until pjlReceiveSync puts it in the launch.
        mpApplyReplicateInfo(mpREPLICATE_CONTEXT{payload.netId, sender}, stream);
    }
};

const dsDATA_TYPE& PjlSyncDataType() { return mpRecordType<PJL_SYNC_DATA>(); }

const mpREPLICATE_KIND gPjlReplicateKind("PJL_SYNC_DATA", &PjlSyncDataType, &pjlCreateFromReplicateInfo);

// The context of a record is the launched projectile's network id, which
// the projectile made from it takes.
class PJL_REPLICATOR_INTERFACE final : public mpSYNC_INTERFACE {
public:
    PJL_REPLICATOR_INTERFACE() : mpSYNC_INTERFACE("prop_pjl_replicator") {}
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::UID;
        payload.netId = object ? static_cast<const pjlBASE*>(object)->GetNetId() : mpENTITY_ID_NONE;
        return 0;
    }
    // The record makes its projectile: the interface is the target.
    void* FindTarget(const mpPAYLOAD&) override { return this; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::UID; }
    void RegisterMessages() override
    {
        // Static because the interface is given its address and the handler has to outlive this
        // call; it holds no state, so one is enough.
        static PJL_SYNC_HANDLER handler;
        RegisterMessage(0, 2, &handler, 1, "MP_PJL_SYNC");
    }
};

}   // namespace

void pjlWriteRawFloat(ds::BIT_STREAM& stream, float value)
{
    // The bits are copied, not converted, so a value outside any fixed range, such as a life of
    // -1, arrives exactly, unlike the quantized angles.
    uint32_t bits = std::bit_cast<uint32_t>(value);
    if (stream.GetByteSwap())
        bits = __builtin_bswap32(bits);
    stream.Write(bits, 32);
}

bool pjlReadRawFloat(ds::BIT_STREAM& stream, float& out)
{
    uint32_t bits = 0;
    if (!stream.Read(bits, 32))
        return false;
    // Swapping twice restores the value, so the reader repeats the writer's step: 1.0f is
    // 0x3F800000, travels as 0x0000803F and comes back as 0x3F800000.
    if (stream.GetByteSwap())
        bits = __builtin_bswap32(bits);
    out = std::bit_cast<float>(bits);
    return true;
}

void pjlWriteRawVector(ds::BIT_STREAM& stream, const m3dV& v)
{
    pjlWriteRawFloat(stream, v.x);
    pjlWriteRawFloat(stream, v.y);
    pjlWriteRawFloat(stream, v.z);
}

bool pjlReadRawVector(ds::BIT_STREAM& stream, m3dV& out)
{
    // Collected in a local because x or y may read well before the stream runs out at a later
    // component.
    m3dV v;
    if (!pjlReadRawFloat(stream, v.x) || !pjlReadRawFloat(stream, v.y) || !pjlReadRawFloat(stream, v.z))
        return false;
    out = v;
    return true;
}

void PJL_SYNC_DATA::Write(ds::BIT_STREAM& stream) const
{
    mp::PACKER_REGISTRY::PackStrId(SyncNameKey(), stream, dspName);
    mpWriteEntityId(stream, senderId);
    mpWriteEntityId(stream, shooterId);
    // The position is coded relative to this box, so it decodes to the same place only where the
    // reader's world box equals the writer's.
    m3dBOX box;
    entWorldBox(box);
    stream.WriteRangedVector(position, box);
    float polar = 0.0f;
    float azimuth = 0.0f;
    const float length = direction.Length();
    if (length >= kShortVector) {
        // Rounding can push z / length slightly past 1, where acos gives NaN; the clamp prevents
        // that. The direction (0, 1, 0) gives polar pi/2 and azimuth pi/2.
        polar = std::acos(std::fmax(-1.0f, std::fmin(1.0f, direction.z / length)));
        azimuth = std::atan2(direction.y, direction.x);
    }
    stream.WriteQuantized(polar, 0.0f, kPi);
    stream.WriteQuantized(azimuth, -kPi, kPi);
    pjlWriteRawFloat(stream, lifeTime);
    stream.Write(launchFlag ? 1u : 0u, 1);
    pjlWriteRawFloat(stream, dmgScale);
}

bool PJL_SYNC_DATA::Read(ds::BIT_STREAM& stream)
{
    // Fields are filled as they are read, so a false return can leave the record partly
    // overwritten; pjlReceiveSync then discards it.
    if (!mp::PACKER_REGISTRY::UnpackStrId(SyncNameKey(), stream, dspName) || stream.IsOverflow())
        return false;
    if (!mpReadEntityId(stream, senderId) || !mpReadEntityId(stream, shooterId))
        return false;
    m3dBOX box;
    entWorldBox(box);
    float polar = 0.0f;
    float azimuth = 0.0f;
    uint32_t flag = 0;
    // The || chain fixes the reading order to that of Write and stops at the first field that
    // fails.
    if (!stream.ReadRangedVector(position, box) || !stream.ReadQuantized(polar, 0.0f, kPi) ||
        !stream.ReadQuantized(azimuth, -kPi, kPi) || !pjlReadRawFloat(stream, lifeTime) || !stream.Read(flag, 1) ||
        !pjlReadRawFloat(stream, dmgScale))
        return false;
    // The result has unit length whatever length was written, up to rounding. Two zero angles,
    // which Write uses for a very short vector, come back as (0, 0, 1).
    direction = m3dV{std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar)};
    launchFlag = flag != 0;
    return !stream.IsOverflow();
}

PJL_SYNC_DATA pjlFillSyncData(const pjlBASE& projectile)
{
    PJL_SYNC_DATA data;
    if (const dspDESC* dispatch = projectile.GetDispatch())
        data.dspName = dsSTRID(dispatch->name.CStr());
    data.position = projectile.GetLaunchPosition();
    data.direction = projectile.GetLaunchDirection();
    data.lifeTime = projectile.GetLifeTime();
    data.dmgScale = projectile.GetDmgScale();
    data.launchFlag = (projectile.GetLaunchFlags() & pjlLAUNCH_MARK) != 0;
    entENTITY* shooter = projectile.GetShooter();
    entENTITY* sender = projectile.GetSender();
    data.shooterId = shooter ? mpGetEntityNetId(shooter) : mpENTITY_ID_NONE;
    const wpnLIST_ITEMS* list = wpnFindListItems(shooter);
    // A sender that is an item in the shooter's weapon list goes by its item id, which the
    // receiver looks up in its own copy of that list. Item id 0 is valid, hence the test for >= 0;
    // -1 here means the network id is used instead.
    const int32_t itemId = list && sender && wpnIsWeaponItem(sender) ? list->GetItemId(sender) : -1;
    if (itemId >= 0)
        data.senderId = itemId;
    else
        data.senderId = sender ? mpGetEntityNetId(sender) : mpENTITY_ID_NONE;
    return data;
}

dsCLASS_MASK propPJL_REPLICATOR_DESC::s_classMask;

const dsCLASS_MASK& propPJL_REPLICATOR_DESC::GetClassMask() const { return s_classMask; }

bool propPJL_REPLICATOR::PreparePayload(PJL_SYNC_DATA& out) const
{
    const auto* projectile = dynamic_cast<const pjlBASE*>(GetOwner());
    if (!projectile)
        return false;
    out = pjlFillSyncData(*projectile);
    return true;
}

bool propPJL_REPLICATOR::FillReplicateInfo(REPLICATE_INFO& out) const
{
    PJL_SYNC_DATA data;
    if (!PreparePayload(data))
        return false;
    out.kind = &pjlReplicateKind();
    out.value.AssignTyped(&PjlSyncDataType(), &data);
    return true;
}

bool propPJL_REPLICATOR::WritePayload(ds::BIT_STREAM& stream) const
{
    REPLICATE_INFO info;
    // The type does the writing, so a value without one is refused before the stream is touched.
    if (!FillReplicateInfo(info) || !info.value.GetType())
        return false;
    info.value.GetType()->WriteBits(info.value.Word(), &stream, nullptr);
    return true;
}

bool propPJL_REPLICATOR::ApplyCreation(ds::BIT_STREAM&) { return true; }

propPJL_REPLICATOR* pjlFindReplicator(const pjlBASE& projectile)
{
    propCONTAINER* container = projectile.GetContainer();
    // The mask is filled by registration; while it is empty there is no replicator kind to look
    // for.
    if (!container || propPJL_REPLICATOR_DESC::s_classMask.IsEmpty())
        return nullptr;
    return dynamic_cast<propPJL_REPLICATOR*>(propFindByMask(container, propPJL_REPLICATOR_DESC::s_classMask));
}

bool pjlRegisterReplicator()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // Looked up first so that a repeated call does not register the class again; the second lookup
    // makes the result reflect what the registry really holds.
    if (!brand->FindDesc("prop_pjl_replicator"))
        RegisterKindClass<propPJL_REPLICATOR_DESC, propPJL_REPLICATOR>(
            "prop_pjl_replicator", "prop_base", brand, propPJL_REPLICATOR_DESC::s_classMask, &propDESC::s_classMask);
    return brand->FindDesc("prop_pjl_replicator") != nullptr;
}

mpSYNC_INTERFACE& pjlReplicatorInterface()
{
    static PJL_REPLICATOR_INTERFACE iface;
    return iface;
}

const mpREPLICATE_KIND& pjlReplicateKind() { return gPjlReplicateKind; }

bool pjlCreateFromReplicateInfo(const mpREPLICATE_CONTEXT& context, const dsDATA& value)
{
    if (!value.GetType())
        return false;
    // Writing the value back to bits lets one receiver serve every projectile kind: pjlReceiveSync
    // reads the common fields and leaves any that follow in the stream.
    ds::BIT_STREAM launch(kSyncRecordBytes);
    value.GetType()->WriteBits(value.Word(), &launch, nullptr);
    if (launch.IsOverflow())
        return false;
    return pjlReceiveSync(launch.GetData(), launch.GetByteSize(), context.netId) != nullptr;
}

void pjlSendSync(const pjlBASE& projectile)
{
    const int32_t client = mpENTITY_MAP::Get().GetLocalClientId();
    if (client == -1)
        return;
    REPLICATE_INFO info;
    if (const propPJL_REPLICATOR* replicator = pjlFindReplicator(projectile)) {
        if (!replicator->FillReplicateInfo(info))
            return;
    } else {
        const PJL_SYNC_DATA data = pjlFillSyncData(projectile);
        info.kind = &pjlReplicateKind();
        info.value.AssignTyped(&PjlSyncDataType(), &data);
    }
    ds::BIT_STREAM stream(kSyncRecordBytes);
    info.Write(stream);
    if (stream.IsOverflow() || stream.GetBitPos() == 0)
        return;
    mpSYNC_INTERFACE& iface = pjlReplicatorInterface();
    // The mask has every bit set except the local client's, so the launching machine does not get
    // its own projectile back. The interface's PreparePayload casts the object to a const pjlBASE
    // and only asks for its network id, which is why dropping const here changes nothing.
    mpSendInterfaceRecord(~mpClientBit(client), mpTARGET{iface.GetId(), const_cast<pjlBASE*>(&projectile)}, 0,
                          stream.GetData(), stream.GetByteSize());
}

entENTITY* pjlReceiveSync(const void* record, uint32_t size, int32_t netId)
{
    if (!record || size == 0)
        return nullptr;
    ds::BIT_STREAM stream(record, size);
    PJL_SYNC_DATA data;
    if (!data.Read(stream))
        return nullptr;
    // This reference keeps the dispatcher alive to the end of the function; the raw pointer below
    // relies on it.
    const dsREF_PTR<dspDESC> found = dspFindDispatcher(data.dspName.GetStr());
    const auto* dispatch = dynamic_cast<const dspPJL*>(found.Get());
    if (!dispatch || dispatch->namePjl.IsEmpty() || std::strcmp(dispatch->namePjl.CStr(), "-") == 0)
        return nullptr;

    entINST_PARAMS instance;
    instance.name = dsSTRING("pjl_0");
    instance.matrix.SetHeadingDir(data.position, data.direction);
    // The roll is drawn from this machine's own random numbers, so it may differ between machines.
    // A spread of 10 gives a roll between -10 and 10 degrees. The flight does not depend on it,
    // because the launch takes its direction from the record.
    if (std::fabs(dispatch->angleRotZDisp) >= kShortVector)
        instance.matrix.RotateZDeg(m3dGlobalRand().NextFloatRange(-dispatch->angleRotZDisp, dispatch->angleRotZDisp),
                                   1);
    instance.scale = m3dV{dispatch->scaleX, dispatch->scaleY, dispatch->scaleZ};

    pjlLAUNCH launch;
    launch.friction = dispatch->frictCDT;
    launch.restitution = dispatch->restCDT;
    launch.radius = dispatch->radCDT;
    launch.dispatcherName = dispatch->name;
    launch.origin = data.position;
    launch.direction = data.direction;
    // Velocity and acceleration are not sent; they are worked out from the direction and the local
    // dispatcher, so both machines need the same dispatcher data.
    dspGetLaunchVelocity(data.direction, *dispatch, launch.velocity, launch.acceleration);
    launch.dmgScale = data.dmgScale;
    launch.timeToTarget = data.lifeTime;
    if (data.launchFlag)
        launch.flags |= pjlLAUNCH_MARK;
    // The shooter has to be resolved before the sender, whose id is first tried in the shooter's
    // weapon list and only then as a network id.
    launch.shooter = EntityOfNetId(data.shooterId);
    const wpnLIST_ITEMS* list = wpnFindListItems(launch.shooter);
    launch.sender = list && data.senderId >= 0 ? list->GetItemById(data.senderId) : nullptr;
    if (!launch.sender)
        launch.sender = EntityOfNetId(data.senderId);
    launch.flags |= pjlLAUNCH_BY_PROJECTILE;
    // Read has left the stream just after the common fields, where a replicator's extra ones
    // begin. Both the stream and the launch are locals passed by address, so they are valid only
    // during the entCreateEntity call.
    launch.creation = &stream;
    launch.netId = netId;
    return entCreateEntity(objGetScene(), dispatch->namePjl.CStr(), "", &instance, reinterpret_cast<intptr_t>(&launch));
}
