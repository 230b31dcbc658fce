#include "engine/mpactor/mp_entity_creation.h"

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_record_type.h"
#include "engine/obj/obj_scene.h"

namespace {

// The instance-name buffer of a creation record holds 127 characters.
constexpr int kEntityCreationMaxName = 127;

const dsDATA_TYPE& EntityCreationType() { return mpRecordType<DEFAULT_ENTITY_CREATION_DATA>(); }

const mpREPLICATE_KIND gEntityCreationKind("DEFAULT_ENTITY_CREATION_DATA", &EntityCreationType,
                                           &mpCreateReplicatedEntity);

}   // namespace

void DEFAULT_ENTITY_CREATION_DATA::Write(ds::BIT_STREAM& stream) const
{
    stream.WriteString16(className);
    stream.WriteString16(name);
    stream.WriteV3(position);
    stream.WriteV3(direction);
}

bool DEFAULT_ENTITY_CREATION_DATA::Read(ds::BIT_STREAM& stream)
{
    if (!stream.ReadString16(className) || !stream.ReadString16(name) || !stream.ReadV3(position) ||
        !stream.ReadV3(direction))
        return false;
    return className.Length() <= kEntityCreationMaxName && name.Length() <= kEntityCreationMaxName &&
           !stream.IsOverflow();
}

const mpREPLICATE_KIND& mpEntityCreationKind() { return gEntityCreationKind; }

dsDATA mpMakeEntityCreationInfo(const DEFAULT_ENTITY_CREATION_DATA& record)
{
    dsDATA value;
    value.AssignTyped(&EntityCreationType(), &record);
    return mpMakeReplicateInfo(gEntityCreationKind, value);
}

bool mpCreateReplicatedEntity(const mpREPLICATE_CONTEXT& context, const dsDATA& value)
{
    if (value.GetType() != &EntityCreationType())
        return false;
    const auto* record = static_cast<const DEFAULT_ENTITY_CREATION_DATA*>(value.GetConstData());
    objSCENE* scene = objGetScene();
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (!record || record->className.IsEmpty() || !scene || network.FindRecord(context.netId))
        return false;
    entINST_PARAMS params;
    params.name = record->name;
    params.matrix.SetHeadingDir(record->position, record->direction);
    entCREATE_PARAMS creation(record->className.CStr(), nullptr, &params, 0);
    creation.netId = context.netId;

    const int32_t pending = network.GetRestoringId();
    const uint32_t bits = network.GetWorldBits();
    network.SetRestoringId(context.netId);
    network.SetWorldBits(bits | mpENTITY_MAP::kReplicating);
    entENTITY* entity = entCreateFromParams(scene, creation, nullptr);
    network.SetWorldBits(bits);
    network.SetRestoringId(pending);
    return entity != nullptr;
}
