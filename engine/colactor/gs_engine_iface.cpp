/*
 * Implements the gsENGINE_IFACE operations as thin, mostly null-tolerant wrappers over the file,
 * object, entity, collision and property-text code, reached through the one object behind
 * gsEngineIface. Ray and sphere queries choose or build a filter, cast through cdtWORLD and pass
 * the hit through FillResult. Geometry signatures are collected from an object tree, written field
 * by field, and later read back and compared with the tree as it is then. State is shared between
 * calls: the static query filters, the live-object counts and the buffer of the last string read.
 */
#include "engine/colactor/gs_engine_iface.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/col/cdt_result.h"
#include "engine/col/cdt_world.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file.h"
#include "engine/level/gs_level.h"
#include "engine/level/lvl_static_world.h"
#include "engine/level/lvl_template_library.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_geometry_summary.h"
#include "engine/proptext/obj_prop_text.h"

// The handle callers hold for a property text. NewParamTable fills text and ParseParamTable
// replaces it; the other operations use it without a null test, so it must always hold an object.
struct gsPARAM_TABLE {
    std::unique_ptr<objPROP_TEXT> text;
};

namespace {

// Object flag bits the operations read (m3dOBJECT::flags).
constexpr uint32_t kObjIgnoredByQueries = 0x40;
constexpr uint32_t kObjNoCollision = 0x80;
constexpr uint32_t kObjSolid = 0x1000;
// Contains the solid bit as well. AcceptObject has already returned for solid nodes when it uses
// this mask, so there only bit 0x2000 decides.
constexpr uint32_t kObjSolidOrPart = 0x3000;
constexpr uint32_t kObjInTreeCollision = 0x2000000;
// The second flag byte's bits that take an object out of collision.
constexpr uint32_t kObjSecondByteOut = 0x1 | 0x4;
// The first physics body's flag that lets its instance through the filter.
constexpr uint32_t kBodyFilterPass = 0x8;
// The bound of walks up an object tree.
constexpr int kMaxTreeDepth = 4096;

// Entity references and parameter tables now alive: raised by the New operations, lowered by the
// matching Delete ones. Iterators and filters are not counted.
gsENGINE_IFACE_COUNTS gCounts;

// The shared query filters, built on first use.
cdtFILTER& FilterA()
{
    // One filter serves every call, so whatever a query changes in it is still there for the next
    // one. RayQuery must therefore set each bit it depends on both ways.
    static cdtFILTER filter(0x83, 0xFFFFFFFFu, 0x1003);
    return filter;
}
// Built with the same values as FilterA but a separate object, so changes to one do not reach the
// other.
cdtFILTER& FilterB()
{
    static cdtFILTER filter(0x83, 0xFFFFFFFFu, 0x1003);
    return filter;
}
cdtFILTER& FilterC()
{
    // The lambda lets filterFlags be set as part of the one-time construction. Bit 0x1, set here,
    // is the one RayQuery switches by kind.
    static cdtFILTER filter = [] {
        cdtFILTER made(0x10, 0xFFFF9777u, 0);
        made.filterFlags = 0x1001;
        return made;
    }();
    return filter;
}

// The query bits RayQuery's includeDynamic switches on and off.
constexpr uint32_t kDynamicQueryBits = 0x1 | CDTQ_FIRST_HIT;

// Clears as well as sets, because the filters are shared: a query without dynamic objects would
// otherwise inherit the bits of the one before.
void SetDynamic(cdtFILTER& filter, bool includeDynamic)
{
    if (includeDynamic)
        filter.queryFlags |= kDynamicQueryBits;
    else
        filter.queryFlags &= ~kDynamicQueryBits;
}

// Fills the caller's record from a hit of the collision query.
bool FillResult(bool hit, const cdtRESULT& found, gsRAY_RESULT* result)
{
    // On a miss the caller's record is not touched, not even its hit field, so callers should go
    // by the return value.
    if (!hit)
        return false;
    // Going through the hit record gives its liveness rules: a dead entity comes back as null, and
    // the face index as -1 with it. A null result still reports whether there was a hit.
    const entHIT_INFO info(found);
    if (result) {
        result->hit = true;
        result->entity = info.IsValid() && !info.IsEntityDead() ? info.GetEntity() : nullptr;
        // Taken from the raw result rather than the record, so the object is named even when its
        // entity is dead.
        result->object = found.GetObject();
        result->point = *info.GetPoint();
        result->face = info.GetFaceIndex();
        result->point2 = *info.GetPoint();
        result->distance = info.GetDistance();
    }
    return true;
}

// The filter made for one query of operations 42 and 43.
void SetUpFilter(gsENGINE_FILTER& filter, m3dOBJECT* object, const gsFILTER_SETTINGS& settings)
{
    filter.ignoredObject = object;
    filter.end1 = settings.end1;
    filter.end2 = settings.end2;
    filter.mode = settings.mode;
    if (settings.noInstances)
        filter.queryFlags |= CDTQ_NO_INSTANCES;
    if (settings.noStatic)
        filter.queryFlags |= CDTQ_NO_PHYSICS_WORLD;
    // narrowTypes wins over end1. Without narrowTypes, setting end1 only drops bit 0x2: 0x5005
    // instead of 0x5007.
    const uint32_t types = settings.narrowTypes ? 0x5000u : settings.end1 ? 0x5005u : 0x5007u;
    const uint64_t highTypes = settings.narrowTypes ? 0x5000u : 0u;
    // The shift binds tighter than the OR, and highTypes is 64 bits wide so nothing is shifted
    // out. Narrow types give 0x0000500000005000; otherwise the upper half is 0.
    filter.typeMask = types | highTypes << 32;
}

// One record of the geometry signature.
struct SIGNATURE_RECORD {
    uint16_t index = 0;
    physGEOMETRY_SUMMARY summary;
};

// The size of a record in the file, 14 bytes. The struct in memory may be larger through padding,
// so sizeof would not do here.
constexpr int32_t kSignatureRecordBytes = 2 + 3 * 4;

// Every node of the tree with geometry, in pre-order (node, then its
// children in order), and the sum of their a values.
void CollectSignature(m3dOBJECT* holder, dsVECTOR<SIGNATURE_RECORD>& out, uint32_t& checksum)
{
    out.Clear();
    checksum = 0;
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::CollectTree(holder, nodes);
    for (int32_t i = 0; i < nodes.Count(); ++i) {
        SIGNATURE_RECORD record;
        // Nodes without geometry leave no record, so a record's position in the list is not its
        // node index; the index is stored for that reason.
        if (!physSummariseGeometry(nodes[i], record.summary))
            continue;
        record.index = static_cast<uint16_t>(nodes[i]->nodeIndex);
        // The sum may wrap at 32 bits. That is harmless, as saving and checking both compute it
        // here in the same way.
        checksum += record.summary.a;
        out.Push(record);
    }
}

class ENGINE_IFACE final : public gsENGINE_IFACE {
public:
    // The typed writes and reads differ only in width. Through Write and Read below, a null file
    // or value writes nothing, and a read that fails leaves the caller's value unchanged.
    void WriteU16(fioFILE* file, const uint16_t* value) override { Write(file, value, 2); }
    void WriteWord(fioFILE* file, const uint32_t* value) override { Write(file, value, 4); }
    void WriteLong(fioFILE* file, const uint32_t* value) override { Write(file, value, 4); }
    void WriteShort(fioFILE* file, const int16_t* value) override { Write(file, value, 2); }
    void WriteU8(fioFILE* file, const uint8_t* value) override { Write(file, value, 1); }
    void WriteU32(fioFILE* file, const uint32_t* value) override { Write(file, value, 4); }
    bool ReadU16(fioFILE* file, uint16_t* out) override { return Read(file, out, 2); }
    bool ReadWord(fioFILE* file, uint32_t* out) override { return Read(file, out, 4); }
    bool ReadLong(fioFILE* file, uint32_t* out) override { return Read(file, out, 4); }
    bool ReadShort(fioFILE* file, int16_t* out) override { return Read(file, out, 2); }
    bool ReadU8(fioFILE* file, uint8_t* out) override { return Read(file, out, 1); }
    bool ReadU32(fioFILE* file, uint32_t* out) override { return Read(file, out, 4); }

    void WriteString(fioFILE* file, const char* text) override
    {
        // A null text is still written, as an empty string, so that a matching ReadString finds
        // something to consume and the fields after it stay in step.
        if (file)
            fioWriteString(file, text ? text : "", text ? static_cast<int32_t>(std::strlen(text)) : 0);
    }

    const char* ReadString(fioFILE* file) override
    {
        // A failed read resets the buffer, so text from an earlier call or a partial read is not
        // returned.
        if (!file || !file->ReadString(m_readString))
            m_readString = dsSTRING();
        // The pointer refers to the shared m_readString and holds only until the next ReadString;
        // callers that keep the text must copy it.
        return m_readString.CStr();
    }

    int32_t GetStaticWorldCount() override
    {
        const lvlSTATIC_WORLD* world = lvlGetStaticWorld();
        return world ? world->GetCount() : 0;
    }

    bool GetFaceEdge(const m3dOBJECT* object, int32_t face, int32_t corner, int32_t* a, int32_t* b) override
    {
        // Both outputs get -1 when the object, face or corner is out of range, so they are defined
        // even when the answer is false.
        int32_t first = -1;
        int32_t second = -1;
        if (object && corner >= 0 && corner < 3 && face >= 0 && face < object->faceCount) {
            first = object->GetFaceVertexIndex(face, corner);
            // The edge after the last corner closes the triangle: corner 2 pairs with (2 + 1) % 3
            // = 0.
            second = object->GetFaceVertexIndex(face, (corner + 1) % 3);
        }
        if (a)
            *a = first;
        if (b)
            *b = second;
        return first >= 0 && second >= 0;
    }

    // The index is checked against the instance's sub-objects, or against
    // the static world's objects: an index from a cache made for other
    // geometry gives null rather than a read outside the table.
    m3dOBJECT* GetObjectByIndex(int32_t index, objINSTANCE* instance) override
    {
        if (instance)
            return instance->GetObject(index);
        const lvlSTATIC_WORLD* world = lvlGetStaticWorld();
        return world ? world->GetObject(index) : nullptr;
    }

    int32_t GetHandle(const iaOBJECT* actor) override { return actor ? actor->GetHandle() : 0; }

    // Objects without an instance are judged by their own flags alone. For the others the instance
    // must also be visible and its template must accept the object.
    bool IsSolidObject(const m3dOBJECT* object) override
    {
        if (!object || !(object->flags & kObjSolid) || (object->flags & (kObjIgnoredByQueries | kObjNoCollision)))
            return false;
        const objINSTANCE* instance = object->instance;
        if (!instance)
            return true;
        // Bits 8 to 15 of the flags, so the masks 0x1 and 0x4 stand for 0x100 and 0x400 of the
        // whole word.
        const uint32_t secondByte = (object->flags >> 8) & 0xFFu;
        if (secondByte & kObjSecondByteOut)
            return false;
        if (instance->GetFlags() & objINST_HIDDEN)
            return false;
        const objTEMPLATE* tpl = instance->GetTemplateRef();
        return tpl && cdtTemplateAcceptsObject(tpl, object);
    }

    bool GetObjectFlag(const m3dOBJECT* object) override
    {
        return object && (object->flags & kObjInTreeCollision) != 0;
    }

    entENTITY* GetObjectEntity(const m3dOBJECT* object) override
    {
        return object && object->instance ? object->instance->GetEntity() : nullptr;
    }

    int32_t GetObjectIndex(const m3dOBJECT* object) override { return object ? object->nodeIndex : -1; }

    void RefreshObjectInstance(m3dOBJECT* object) override
    {
        if (object && object->instance)
            object->instance->Update(3);
    }

    bool IsEmptyPair(const gsREF_PAIR* record) override
    {
        return !record || (record->first == nullptr && record->second == nullptr);
    }

    // The vertex is read in the object's own space and then placed by GetObjectMatrix; out is
    // written only when the vertex exists.
    bool GetVertexWorld(m3dOBJECT* object, int32_t index, m3dV* out) override
    {
        m3dV vertex;
        if (!object || !out || !object->GetVertex(index, vertex))
            return false;
        GetObjectMatrix(object).TransformPointTo(vertex, *out);
        return true;
    }

    // Transforms the corners and takes the cross product of two edges, instead of turning the
    // stored normal, which would tilt under uneven scale. Corners at (0,0,0), (1,0,0) and (0,1,0)
    // give (0,0,1), so the corner order decides the side.
    bool GetFaceNormal(m3dOBJECT* object, int32_t face, m3dV* out) override
    {
        if (!object || !out || face < 0 || face >= object->faceCount)
            return false;
        const m3dMATR world = GetObjectMatrix(object);
        m3dV corners[3];
        m3dV normal;
        if (!object->GetFaceVerts(face, corners, normal, false))
            return false;
        for (m3dV& corner : corners)
            world.TransformPoint(corner);
        *out = m3dV::Cross(corners[1] - corners[0], corners[2] - corners[0]);
        out->NormalizeOrUp();
        return true;
    }

    // Stays in the object's own space: the normal is the one GetFaceVerts delivers, and the
    // corners are dropped.
    bool GetLocalFaceNormal(const m3dOBJECT* object, int32_t face, m3dV* out) override
    {
        if (!object || !out || face < 0 || face >= object->faceCount)
            return false;
        m3dV corners[3];
        return object->GetFaceVerts(face, corners, *out, false);
    }

    // Builds a frame at vertex b with y along the face's world normal, z from b to c, and x
    // completing it. With normal (0,1,0) and z (0,0,1), x is (1,0,0).
    bool GetFaceFrame(m3dOBJECT* object, int32_t face, int32_t b, int32_t c, m3dMATR* out) override
    {
        m3dV normal;
        m3dV pointB;
        m3dV pointC;
        if (!out || !GetFaceNormal(object, face, &normal) || !GetVertexWorld(object, b, &pointB) ||
            !GetVertexWorld(object, c, &pointC))
            return false;
        m3dV z = pointC - pointB;
        z.Normalize();
        m3dV x = m3dV::Cross(normal, z);
        // The cross product of two unit vectors is as long as the sine of their angle, so it is
        // near 1 only if the edge lies about in the face's plane. The 0.01 tolerance allows a lean
        // of roughly 8 degrees. Beyond it the axes would not be square, so the frame falls back to
        // an unrotated one at b and still counts as a success.
        if (std::fabs(x.Length() - 1.0f) > 0.01f) {
            out->SetIdentity();
            out->SetTranslation(pointB.x, pointB.y, pointB.z);
            return true;
        }
        out->SetAxes(pointB, &x, &normal, &z);
        return true;
    }

    const char* GetObjectName(const m3dOBJECT* object) override { return object ? object->GetName() : ""; }

    m3dMATR GetObjectMatrix(m3dOBJECT* object) override
    {
        m3dMATR matrix;
        // Identity remains the answer for a null object, and for a node without instance that is
        // flagged as a skin or as having no matrix.
        matrix.SetIdentity();
        if (object && object->instance)
            object->GetWorldMatrix(object->instance, &matrix);
        else if (object && !(object->flags & (m3dOBJ_NO_MATRIX | m3dOBJ_SKIN)))
            // A node without instance is placed by its own world matrix, as
            // its world-space vertices and the collision made of them are
            // (a level's static nodes hold world-space vertices: identity).
            matrix = object->GetWorld();
        return matrix;
    }

    objTEMPLATE* GetEntityTemplate(const entENTITY* entity) override
    {
        const objINSTANCE* instance = entInstanceOf(entity);
        return instance ? instance->GetTemplateRef() : nullptr;
    }

    const char* GetTemplateName(const objTEMPLATE* tpl) override { return tpl ? tpl->name.CStr() : ""; }

    objTEMPLATE* FindTemplate(const char* name) override
    {
        const lvlTEMPLATE* found = name ? lvlTEMPLATE_LIBRARY::Get().Find(name) : nullptr;
        return found ? found->object : nullptr;
    }

    int32_t GetActorHandle(const iaOBJECT* actor) override { return GetHandle(actor); }

    m3dOBJECT* GetEntityRootObject(const entENTITY* entity) override
    {
        const objINSTANCE* instance = entInstanceOf(entity);
        return instance ? instance->GetRootObject() : nullptr;
    }

    bool IsPvsFarmed(const entENTITY* entity) override
    {
        // The word class is needed: the parameter called entity hides the type of the same name.
        const class entity* desc = entity ? entity->GetDesc() : nullptr;
        return desc && (desc->GetFarmParams().flags & FARM_PVS) != 0;
    }

    const char* GetEntityInstanceName(const entENTITY* entity) override
    {
        const objINSTANCE* instance = entInstanceOf(entity);
        return instance ? instance->GetName().CStr() : "";
    }

    // Goes with GetEntitySubObjects: both read the same instance, and without one they give 0 and
    // null together.
    int32_t GetEntitySubObjectCount(const entENTITY* entity) override
    {
        const objINSTANCE* instance = entInstanceOf(entity);
        return instance ? instance->GetObjectCount() : 0;
    }

    m3dOBJECT* const* GetEntitySubObjects(const entENTITY* entity) override
    {
        const objINSTANCE* instance = entInstanceOf(entity);
        return instance ? instance->GetObjects() : nullptr;
    }

    bool GetLevelFlag() override { return (gsGetLevelState() & gsLEVEL_STATE_ACTIVE) != 0; }

    bool RayQuery(const m3dV& from, const m3dV& to, entENTITY* entity, gsRAY_RESULT* result, bool includeDynamic,
                  int32_t kind) override
    {
        // With an entity the shared FilterC is used, so the entity's own instance can be ignored.
        // Without one, kind 1 takes FilterB and any other kind FilterA.
        cdtFILTER* filter = nullptr;
        if (entity) {
            filter = &FilterC();
            filter->ignoredInstance = entity->GetInstance();
            // Set or cleared on each call, since FilterC still holds what the previous query
            // chose.
            if (kind == 2)
                filter->filterFlags &= ~0x1u;
            else
                filter->filterFlags |= 0x1u;
        } else {
            filter = kind == 1 ? &FilterB() : &FilterA();
        }
        SetDynamic(*filter, includeDynamic);
        cdtRESULT found;
        found.Clear();
        const bool hit = cdtWORLD::CastSegment(from, to, filter, &found);
        // FilterC outlives this call, and a pointer left in it would go on to exclude that
        // instance, or point at a destroyed one.
        if (entity)
            filter->ignoredInstance = nullptr;
        return FillResult(hit, found, result);
    }

    bool RayQueryFiltered(const m3dV& from, const m3dV& to, m3dOBJECT* object, const gsFILTER_SETTINGS& settings,
                          void* data, cdtFILTER* filter, gsRAY_RESULT* result) override
    {
        // The negative radius is the mark by which Query casts a ray.
        return Query(from, to, -1.0f, object, settings, data, filter, result);
    }

    bool SweepQuery(const m3dV& from, const m3dV& to, float radius, m3dOBJECT* object,
                    const gsFILTER_SETTINGS& settings, void* data, cdtFILTER* filter, gsRAY_RESULT* result) override
    {
        // Radius 0 still sweeps a sphere; a negative radius would turn this into a ray.
        return Query(from, to, radius, object, settings, data, filter, result);
    }

    // Walks the scene's instance slots from *cursor, which callers start at 0. It stops at an
    // instance that has both an entity and a root object and leaves the cursor one past it: a find
    // in slot 7 leaves 8. At the end the cursor holds the slot count, so further calls return null
    // at once.
    entENTITY* NextEntity(int32_t* cursor) override
    {
        const objSCENE* scene = objGetScene();
        if (!cursor || !scene || *cursor < 0 || *cursor >= gsENGINE_IFACE_INSTANCE_SLOTS)
            return nullptr;
        for (int32_t slot = *cursor; slot < gsENGINE_IFACE_INSTANCE_SLOTS; ++slot) {
            const objINSTANCE* instance = scene->GetInstance(slot);
            if (instance && instance->GetEntity() && instance->GetRootObject()) {
                *cursor = slot + 1;
                return instance->GetEntity();
            }
        }
        *cursor = gsENGINE_IFACE_INSTANCE_SLOTS;
        return nullptr;
    }

    bool IsScaled(entENTITY* entity) override
    {
        objINSTANCE* instance = entInstanceOf(entity);
        if (!instance)
            return false;
        // Rounding noise is tolerated per axis: 1.00005 counts as unscaled, 1.001 as scaled. A
        // mirrored axis of -1 counts as scaled too.
        const m3dV scale = instance->GetScale();
        return std::fabs(scale.x - 1.0f) >= 1e-4f || std::fabs(scale.y - 1.0f) >= 1e-4f ||
               std::fabs(scale.z - 1.0f) >= 1e-4f;
    }

    // Writes the record count, the records and the checksum. Two records take 4 + 2 * 14 + 4 = 36
    // bytes. ReadSignature depends on this layout, so the two must change together.
    void SaveGeometrySignature(fioFILE* file, m3dOBJECT* holder) override
    {
        if (!file)
            return;
        dsVECTOR<SIGNATURE_RECORD> records;
        uint32_t checksum = 0;
        CollectSignature(holder, records, checksum);
        uint32_t count = static_cast<uint32_t>(records.Count());
        file->WriteSwapped(&count, 4, 4);
        for (int32_t i = 0; i < records.Count(); ++i) {
            const SIGNATURE_RECORD& record = records[i];
            // Fields go out one at a time, each with its own width, so byte order is handled per
            // field and no struct padding reaches the file.
            file->WriteSwapped(&record.index, 2, 2);
            file->WriteSwapped(&record.summary.a, 4, 4);
            file->WriteSwapped(&record.summary.b, 4, 4);
            file->WriteSwapped(&record.summary.c, 4, 4);
        }
        file->WriteSwapped(&checksum, 4, 4);
    }

    // The stored records are read in full (the file's position moves past
    // the signature) before the holder decides. A count larger than the
    // bytes left fails without reading further.
    bool CheckGeometrySignature(fioFILE* file, m3dOBJECT* holder) override
    {
        dsVECTOR<SIGNATURE_RECORD> stored;
        uint32_t storedChecksum = 0;
        // The read stands first in the condition on purpose: with a null holder the signature is
        // still consumed before the call fails.
        if (!ReadSignature(file, stored, storedChecksum) || !holder)
            return false;
        return SignatureMatches(holder, stored, storedChecksum);
    }

    void Nothing() override {}

    gsENTITY_REF* NewEntityRef() override
    {
        // Each reference made here must go back through DeleteEntityRef; a plain delete would
        // leave the count too high.
        ++gCounts.entityRefs;
        return new gsENTITY_REF();
    }

    void DeleteEntityRef(gsENTITY_REF* holder) override
    {
        // Returning before the decrement keeps the count right when null is passed.
        if (!holder)
            return;
        --gCounts.entityRefs;
        delete holder;
    }

    void SetEntityRef(gsENTITY_REF* holder, entENTITY* entity) override
    {
        // The holder keeps the entity weakly, so it does not keep it alive, and GetEntityRef can
        // answer null later.
        if (holder)
            holder->entity.Set(entity);
    }

    entENTITY* GetEntityRef(const gsENTITY_REF* holder) override { return holder ? holder->entity.Get() : nullptr; }

    gsPARAM_TABLE* NewParamTable(const m3dOBJECT* source) override
    {
        ++gCounts.paramTables;
        gsPARAM_TABLE* table = new gsPARAM_TABLE();
        // Without a source the table starts from an empty text, so the table's operations still
        // have an object to work on.
        table->text = std::make_unique<objPROP_TEXT>(source ? source->properties : dsSTRING());
        return table;
    }

    void ParseParamTable(gsPARAM_TABLE* table, const char* text) override
    {
        // Replaces the whole text object behind the same handle, so nothing of the previous text
        // remains. The table count does not change, as no table is added.
        if (table)
            table->text = std::make_unique<objPROP_TEXT>(dsSTRING(text ? text : ""));
    }

    bool GetParam(gsPARAM_TABLE* table, const char* name, const char* name2) override
    {
        return table && name && name2 && table->text->HasKey(name, name2);
    }

    void DeleteParamTable(gsPARAM_TABLE* table) override
    {
        if (!table)
            return;
        --gCounts.paramTables;
        delete table;
    }

    bool GetParamFloat(gsPARAM_TABLE* table, const char* name, float* out) override
    {
        return table && name && out && table->text->GetFloat(name, *out);
    }

    // Visits the direct children only, not the whole subtree. The first child is remembered so
    // that IsIterAtEnd can recognise a full round.
    gsOBJECT_ITER* NewObjectIter(m3dOBJECT* object) override
    {
        gsOBJECT_ITER* iter = new gsOBJECT_ITER();
        iter->object = object;
        iter->first = object ? object->firstChild : nullptr;
        iter->current = iter->first;
        return iter;
    }

    bool IsIterAtEnd(const gsOBJECT_ITER* iter) override
    {
        // Handles sibling lists that end in null as well as ones that run in a ring. In a ring of
        // A, B and C, three steps lead back to A, and started tells that from the initial stand on
        // A.
        return !iter || !iter->current || (iter->started && iter->current == iter->first);
    }

    // After a full round of a ring this gives the first child again, not null, so loops must ask
    // IsIterAtEnd before using the value.
    m3dOBJECT* GetIterValue(const gsOBJECT_ITER* iter) override { return iter ? iter->current : nullptr; }

    void NextIter(gsOBJECT_ITER* iter) override
    {
        // At a null end the iterator stays put. In a ring nothing stops it here, and a step past
        // the end begins a second round.
        if (!iter || !iter->current)
            return;
        iter->started = true;
        iter->current = iter->current->nextSibling;
    }

    // Null is allowed, as delete ignores it.
    void DeleteIter(gsOBJECT_ITER* iter) override { delete iter; }

    gsENGINE_FILTER* NewFilter() override { return new gsENGINE_FILTER(); }

    void DeleteFilter(gsENGINE_FILTER* filter) override { delete filter; }

    lvlSTATIC_WORLD* GetStaticWorld() override { return lvlGetStaticWorld(); }

    bool SelectParamBlock(gsPARAM_TABLE* table, const char* name) override
    {
        return table && name && table->text->SelectBlock(name, false);
    }

    bool HasParamValue(gsPARAM_TABLE* table, const char* key, const char* value) override
    {
        return table && key && value && table->text->IsValue(key, value);
    }

    // Answers from the absence of a scene alone; with a scene present it is false.
    bool IsSceneFrozen() override { return objGetScene() == nullptr; }

    // An entity counts as dynamic when its instance has a body set holding at least one body; an
    // empty set does not count.
    bool IsDynamic(const entENTITY* entity) override
    {
        objINSTANCE* instance = entInstanceOf(entity);
        const physBODY_SET* bodies = instance ? physGetBodySet(instance) : nullptr;
        return bodies && bodies->Count() > 0;
    }

    bool TemplateCacheWanted() override { return true; }

    // The record is simply the signature of the template's tree. A null template writes an empty
    // one: count 0 and checksum 0, 8 bytes.
    void WriteTemplateRecord(fioFILE* file, const objTEMPLATE* tpl) override
    {
        SaveGeometrySignature(file, tpl ? tpl->root : nullptr);
    }

    // Three answers: -1 when the record cannot be read, 0 when it reads well but the geometry
    // differs, 1 when it matches. A null template matches an empty signature, whereas
    // CheckGeometrySignature fails on a null holder.
    int32_t ReadTemplateRecord(fioFILE* file, const objTEMPLATE* tpl) override
    {
        dsVECTOR<SIGNATURE_RECORD> stored;
        uint32_t storedChecksum = 0;
        if (!ReadSignature(file, stored, storedChecksum))
            return -1;
        return SignatureMatches(tpl ? tpl->root : nullptr, stored, storedChecksum) ? 1 : 0;
    }

private:
    // The stored records and checksum of a signature, read in full; false
    // when the stream ends first or the count exceeds the bytes left.
    static bool ReadSignature(fioFILE* file, dsVECTOR<SIGNATURE_RECORD>& stored, uint32_t& storedChecksum)
    {
        if (!file)
            return false;
        uint32_t count = 0;
        if (!Read(file, &count, 4))
            return false;
        // Checked before the loop, so a damaged count cannot make the list grow without end. With
        // 100 bytes left, 100 / 14 allows 7 records and a count of 8 fails. The checksum's 4 bytes
        // are not reckoned in; the last read fails if they are missing.
        if (count > static_cast<uint32_t>(file->GetBytesLeft() / kSignatureRecordBytes))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            SIGNATURE_RECORD record;
            if (!Read(file, &record.index, 2) || !Read(file, &record.summary.a, 4) ||
                !Read(file, &record.summary.b, 4) || !Read(file, &record.summary.c, 4))
                return false;
            stored.Push(record);
        }
        return Read(file, &storedChecksum, 4);
    }

    // The holder's tree (null: no nodes) has the stored signature.
    static bool SignatureMatches(m3dOBJECT* holder, const dsVECTOR<SIGNATURE_RECORD>& stored, uint32_t storedChecksum)
    {
        dsVECTOR<SIGNATURE_RECORD> current;
        uint32_t checksum = 0;
        CollectSignature(holder, current, checksum);
        // Count and checksum are compared first as the cheap test; the equal counts also keep the
        // loop below inside both lists.
        if (current.Count() != stored.Count() || checksum != storedChecksum)
            return false;
        // Records are compared position by position, so the result relies on CollectSignature
        // walking the tree in the same order as when it was saved.
        for (int32_t i = 0; i < current.Count(); ++i) {
            if (current[i].summary.a != stored[i].summary.a || current[i].summary.b != stored[i].summary.b)
                return false;
        }
        return true;
    }

    static void Write(fioFILE* file, const void* value, int32_t bytes)
    {
        // The width is passed both as the total and as the unit size, so the value is handled as
        // one element.
        if (file && value)
            file->WriteSwapped(value, bytes, bytes);
    }

    static bool Read(fioFILE* file, void* out, int32_t bytes)
    {
        // Room for the widest value read here, so bytes must not exceed 4. Reading into a buffer
        // first keeps a short read from leaving half a value in out.
        uint8_t buffer[4] = {};
        if (!file || !out || file->Read(buffer, bytes, bytes) != bytes)
            return false;
        std::memcpy(out, buffer, static_cast<size_t>(bytes));
        return true;
    }

    // Operations 42 and 43; a negative radius casts a ray.
    static bool Query(const m3dV& from, const m3dV& to, float radius, m3dOBJECT* object,
                      const gsFILTER_SETTINGS& settings, void* data, cdtFILTER* filter, gsRAY_RESULT* result)
    {
        (void)data;
        gsENGINE_FILTER made;
        // A filter given by the caller is used as it is, and object and settings then have no
        // effect. The one made here lives only for this call, so its changes cannot reach other
        // queries.
        if (!filter) {
            SetUpFilter(made, object, settings);
            filter = &made;
        }
        cdtSWEEP_RESULT found;
        found.ClearSweep();
        const bool hit = radius < 0.0f ? cdtWORLD::CastSegment(from, to, filter, &found)
                                       : cdtWORLD::CastSphere(from, to, radius, filter, &found);
        return FillResult(hit, found, result);
    }

    // One buffer for all callers, since there is a single interface object.
    dsSTRING m_readString;
};

ENGINE_IFACE gEngineIface;

}   // namespace

gsENGINE_IFACE* const gsEngineIface = &gEngineIface;

// Returns a copy, so the caller holds a snapshot that later calls do not change.
gsENGINE_IFACE_COUNTS gsGetEngineIfaceCounts() { return gCounts; }

// --- gsENGINE_FILTER ------------------------------------------------------------------------

gsENGINE_FILTER::gsENGINE_FILTER() : cdtFILTER(0, 0xFFFF9777u, 0x5007) {}

// Rejects the ignored object first, even if it is solid, then accepts any other solid node. Nodes
// without the tree-collision bit go to the default test, unless bit 0x2000 is set. For nodes with
// it, a set mode rejects outright; otherwise one accepted node on the way up the parents is
// enough.
bool gsENGINE_FILTER::AcceptObject(m3dOBJECT* node)
{
    if (!node || node == ignoredObject)
        return false;
    if (node->flags & kObjSolid)
        return true;
    if (!(node->flags & kObjInTreeCollision))
        return (node->flags & kObjSolidOrPart) == 0 && cdtFILTER::AcceptObjectDefault(node);
    if (mode)
        return false;
    m3dOBJECT* walk = node;
    // The depth bound ends the walk even if the parent links were to form a loop.
    for (int depth = 0; walk && depth < kMaxTreeDepth; ++depth, walk = walk->parent) {
        if (cdtFILTER::AcceptObjectDefault(walk))
            return true;
        // Checked after the default test, so an end node still gets its own chance while its
        // parents do not. For a node below P, below end1, below the root, the walk tests node, P
        // and end1 and never the root.
        if (walk == ignoredObject || walk == end1 || walk == end2)
            break;
    }
    return false;
}

// Only the first body's flag is looked at. An instance without bodies, or whose first body carries
// the pass flag, must still satisfy the default test.
bool gsENGINE_FILTER::AcceptInstance(objINSTANCE* instance)
{
    const physBODY_SET* bodies = instance ? physGetBodySet(instance) : nullptr;
    if (bodies && bodies->Count() > 0 && !(bodies->At(0)->GetFlags() & kBodyFilterPass))
        return false;
    return cdtFILTER::AcceptInstance(instance);
}
