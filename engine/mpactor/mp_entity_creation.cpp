/*
 * Describes a synchronised entity as a creation record on one machine and builds the entity from
 * such a record on another. When sending, mpGetCreationData asks the owner's properties first and
 * falls back on mpGetEntityCreationData, whose record goes into a holder with the default handler.
 * When receiving, mpDefaultCreateEntity tests the whole record before it makes anything, then
 * creates the entity while the network map temporarily holds the received id. Write and Read must
 * keep the same field order and bit widths.
 */
#include "engine/mpactor/mp_entity_creation.h"

#include <cmath>
#include <cstring>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/level/lvl_template_library.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_record_type.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/os/os_crash.h"

namespace {

// The instance-name buffer of a creation record holds 127 characters.
constexpr int kEntityCreationMaxName = 127;

// Types are compared by address, so values for the default handler have to be assigned with the
// type this returns.
const dsDATA_TYPE& EntityCreationType() { return mpRecordType<DEFAULT_ENTITY_CREATION_DATA>(); }

// Its construction links it into the handler ring. The type is passed as a function, so the record
// type need not exist yet at that moment.
const mpCREATION_HANDLER gDefaultCreationHandler("DEFAULT_ENTITY_CREATION_DATA", &mpDefaultCreateEntity,
                                                 &EntityCreationType);

}   // namespace

namespace {

// The rotation's four floats as 128 raw bits, each reversed when the
// stream swaps bytes.
void EntityCreationWriteQuat(ds::BIT_STREAM& stream, const m3dQUAT& rotation)
{
    const float values[4] = {rotation.w, rotation.x, rotation.y, rotation.z};
    for (float value : values) {
        uint32_t bits = 0;
        // Copies the bit pattern instead of converting the number: 1.0f goes out as 0x3F800000, or
        // as 0x0000803F when the stream swaps bytes.
        std::memcpy(&bits, &value, 4);
        if (stream.GetByteSwap())
            bits = __builtin_bswap32(bits);
        stream.Write(bits, 32);
    }
}

bool EntityCreationReadQuat(ds::BIT_STREAM& stream, m3dQUAT& rotation)
{
    // Read into locals first, so the caller's rotation stays as it was unless all four floats
    // arrive.
    float values[4];
    for (float& value : values) {
        uint32_t bits = 0;
        if (!stream.Read(bits, 32))
            return false;
        if (stream.GetByteSwap())
            bits = __builtin_bswap32(bits);
        std::memcpy(&value, &bits, 4);
    }
    rotation = m3dQUAT{values[0], values[1], values[2], values[3]};
    return true;
}

}   // namespace

void DEFAULT_ENTITY_CREATION_DATA::Write(ds::BIT_STREAM& stream) const
{
    // The stream order is name, class, template, which is not the order of the declarations. Read
    // has to follow this order.
    stream.WriteString16(name);
    stream.WriteString16(className);
    stream.WriteString16(nameTpl);
    const float place[3] = {position.x, position.y, position.z};
    stream.WriteRaw96(place, 4);
    EntityCreationWriteQuat(stream, rotation);
    stream.Write(createFromScene ? 1u : 0u, 1);
}

bool DEFAULT_ENTITY_CREATION_DATA::Read(ds::BIT_STREAM& stream)
{
    float place[3];
    uint32_t scene = 0;
    // The chain stops at the first field that fails. A failed Read can therefore leave strings or
    // the rotation already overwritten, while position and createFromScene still have their old
    // values.
    if (!stream.ReadString16(name) || !stream.ReadString16(className) || !stream.ReadString16(nameTpl) ||
        !stream.ReadRaw96(place, 4) || !EntityCreationReadQuat(stream, rotation) || !stream.Read(scene, 1))
        return false;
    position = m3dV{place[0], place[1], place[2]};
    createFromScene = scene != 0;
    return className.Length() <= kEntityCreationMaxName && name.Length() <= kEntityCreationMaxName &&
           nameTpl.Length() <= kEntityCreationMaxName && !stream.IsOverflow();
}

const mpCREATION_HANDLER& mpDefaultCreationHandler() { return gDefaultCreationHandler; }

const mpREPLICATE_KIND& mpEntityCreationKind() { return gDefaultCreationHandler.GetKind(); }

dsDATA mpMakeEntityCreationInfo(const DEFAULT_ENTITY_CREATION_DATA& record)
{
    dsDATA value;
    value.AssignTyped(&EntityCreationType(), &record);
    return mpMakeReplicateInfo(mpEntityCreationKind(), value);
}

bool mpDefaultCreateEntity(const mpREPLICATE_CONTEXT& context, const mpCREATION_HOLDER& holder)
{
    const dsDATA& value = holder.record;
    if (value.GetType() != &EntityCreationType())
        return false;
    const auto* record = static_cast<const DEFAULT_ENTITY_CREATION_DATA*>(value.GetConstData());
    objSCENE* scene = objGetScene();
    mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (!record || record->className.IsEmpty() || !scene || network.FindRecord(context.netId))
        return false;
    // "-": the entity exists on its creating machine only.
    if (record->className == dsSTRING("-"))
        return false;
    // Tested on the createFromScene path too, although that path takes its placement from the
    // scene object.
    const float values[7] = {record->position.x, record->position.y, record->position.z, record->rotation.w,
                             record->rotation.x, record->rotation.y, record->rotation.z};
    for (float value : values)
        if (!std::isfinite(value))
            return false;
    if (record->nameTpl.Length() && !lvlTEMPLATE_LIBRARY::Get().Find(record->nameTpl.CStr()))
        return false;
    entINST_PARAMS params;
    params.name = record->name;
    if (record->createFromScene) {
        // The scene object's own matrix is used here; the record's position and rotation play no
        // part.
        objINSTANCE* placed = scene->FindInstance(record->name.CStr());
        if (!placed)
            return false;
        placed->GetMatrix(params.matrix);
    } else {
        // The record carries no scale, so this matrix is made of the rotation and, in row 3, the
        // translation.
        m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};
        record->rotation.NormalizedCopy(rotation);
        rotation.ToMatrix(params.matrix);
        params.matrix.m[3][0] = record->position.x;
        params.matrix.m[3][1] = record->position.y;
        params.matrix.m[3][2] = record->position.z;
    }
    entCREATE_PARAMS creation(record->className.CStr(), record->nameTpl.Length() ? record->nameTpl.CStr() : nullptr,
                              &params, 0);
    creation.netId = context.netId;

    // The previous id and bits are put back after the call, whether or not an entity was made.
    // Restoring them instead of clearing them leaves an outer creation's state intact when one
    // creation runs inside another.
    const int32_t pending = network.GetRestoringId();
    const uint32_t bits = network.GetWorldBits();
    network.SetRestoringId(context.netId);
    network.SetWorldBits(bits | mpENTITY_MAP::kReplicating);
    entENTITY* entity = entCreateFromParams(scene, creation, nullptr);
    network.SetWorldBits(bits);
    network.SetRestoringId(pending);
    if (entity && osDebugOutputOn())
        osDebugPrint(dsStrFormat("mp: created %s (class %s) id 0x%08X\n", record->name.CStr(), record->className.CStr(),
                                 unsigned(context.netId))
                         .CStr());
    return entity != nullptr;
}

bool mpGetEntityCreationData(const propSYNCABLE_ENTITY& property, DEFAULT_ENTITY_CREATION_DATA& out)
{
    // A null pointer passes through dynamic_cast as null, so a property without a description or
    // owner is refused together with one whose owner is not an entity.
    const auto* desc = dynamic_cast<const propSYNCABLE_ENTITY_DESC*>(property.GetDesc());
    const auto* entity = dynamic_cast<const entENTITY*>(property.GetOwner());
    if (!desc || !entity)
        return false;
    if (!property.IsCreatedByNetwork() && !desc->IsSynchronizeCreation() && !desc->IsNetworkManaged())
        return false;
    out.name = entity->GetName();
    out.className = desc->GetClientClassName().Length()      ? desc->GetClientClassName()
                    : entity->GetCreatedClassName().Length() ? entity->GetCreatedClassName()
                                                             : entity->ClassNameText();
    out.createFromScene = desc->IsCreateFromScene();
    // Without an instance the template name, position and rotation stay as the caller passed them;
    // a fresh record then means no template, the origin and no rotation.
    if (objINSTANCE* instance = entity->GetInstance()) {
        out.nameTpl = instance->GetTemplateName();
        m3dMATR matrix;
        instance->GetMatrix(matrix);
        float sx = 1.0f, sy = 1.0f, sz = 1.0f;
        matrix.GetScale(sx, sy, sz);
        out.position = m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
        out.rotation.SetFromMatrix(matrix, m3dV{sx, sy, sz});
    }
    return true;
}

namespace {

// The properties' own creation data (mpGetCreationData); true once one
// set the holder.
bool EntityCreationAskTree(propBASE* property, mpCREATION_HOLDER& holder)
{
    // IsContainer is what makes the static_cast valid. The recursion returns as soon as the holder
    // is set, so later properties are not asked and cannot replace the answer.
    if (property->IsContainer()) {
        const auto* container = static_cast<const propCONTAINER*>(property);
        for (const dsVECTOR<propBASE*>* list : {&container->GetPlainProperties(), &container->GetNamedProperties()})
            for (int i = 0; i < list->Count(); ++i)
                if (EntityCreationAskTree((*list)[i], holder))
                    return true;
    }
    property->GetCreationData(holder);
    return holder.IsSet();
}

}   // namespace

bool mpGetCreationData(const propSYNCABLE_ENTITY& property, mpCREATION_HOLDER& holder)
{
    // EntityCreationAskTree takes a set handler as a property's answer, so a holder still filled
    // from an earlier call would win at the first property asked.
    holder = mpCREATION_HOLDER();
    iaIACTOR* owner = property.GetOwner();
    if (propCONTAINER* container = owner ? owner->GetContainer() : nullptr)
        if (EntityCreationAskTree(container, holder))
            return true;
    DEFAULT_ENTITY_CREATION_DATA record;
    if (!mpGetEntityCreationData(property, record))
        return false;
    dsDATA value;
    value.AssignTyped(&EntityCreationType(), &record);
    return holder.Set(gDefaultCreationHandler, value);
}
