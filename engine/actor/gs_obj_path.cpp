/*
 * Stores a placement as a kind plus the fields that kind uses, and turns it into a position or
 * matrix when asked. Setters that name an instance go through TakeInstance, which decides whether
 * an entity is watched; the reads check that watch before they follow the instance or node. The
 * stored matrix has two roles: it is the placement itself for kinds 1 and 2, and an offset for
 * kinds 5 and 7. WriteStream and ReadStream carry the same state between machines, so their field
 * widths and order must match, and reading rebuilds the reference through the setters.
 */
#include "engine/actor/gs_obj_path.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

// Four bits hold 0 to 15 while the kinds end at 7, so ReadStream has to refuse the rest.
constexpr uint32_t kKindBits = 4;
// Two bits carry camera indices 0 to 3; a longer camera list would need a wider field on both the
// writing and the reading side.
constexpr uint32_t kCameraBits = 2;
constexpr uint32_t kNodeBits = 16;
// The largest 16-bit value stands for "no node", which leaves 0 to 65534 for real node indices.
constexpr uint32_t kNoNode = 0xFFFF;
constexpr float kScaleEpsilon = 1e-6f;
constexpr int kMaxNameLength = 255;

m3dV Row(const m3dMATR& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t ObjPathSwap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }
uint32_t Swap16(uint32_t v) { return ((v >> 8) & 0xFF) | ((v & 0xFF) << 8); }

void WriteMatrix(ds::BIT_STREAM& stream, const m3dMATR& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The swap works on the integer bits, because a byte-reversed float can form a NaN
            // whose exact bits a float copy need not keep.
            uint32_t bits = std::bit_cast<uint32_t>(m.m[r][c]);
            stream.Write(stream.GetByteSwap() ? ObjPathSwap32(bits) : bits, 32);
        }
}

// Stops at the first failed read with the later elements untouched, so m must not be used after
// false.
bool ReadMatrix(ds::BIT_STREAM& stream, m3dMATR& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            uint32_t bits = 0;
            if (!stream.Read(bits, 32))
                return false;
            m.m[r][c] = std::bit_cast<float>(stream.GetByteSwap() ? ObjPathSwap32(bits) : bits);
        }
    return true;
}

void WriteNodeIndex(ds::BIT_STREAM& stream, uint32_t index)
{
    // kNoNode survives the swap unchanged, since both of its bytes are 0xFF.
    stream.Write(stream.GetByteSwap() ? Swap16(index) : index, kNodeBits);
}

bool ReadNodeIndex(ds::BIT_STREAM& stream, uint32_t& index)
{
    if (!stream.Read(index, kNodeBits))
        return false;
    if (stream.GetByteSwap())
        index = Swap16(index);
    return true;
}

// The index of the game camera whose placement is matrix; -1 when none.
int CameraIndexOf(const m3dMATR* matrix)
{
    // Compares addresses, not values: two cameras at the same spot stay distinct, and a copy of a
    // camera's matrix is not found. A null matrix ends the loop before its first step.
    for (int i = 0; matrix && i < gsGetCameraCount(); ++i)
        if (const m3dCAMERA* camera = gsGetCamera(i); camera && &camera->GetPlacement() == matrix)
            return i;
    return -1;
}

}   // namespace

gsOBJ_PATH::gsOBJ_PATH() { m_matrix.SetIdentity(); }
// Member-wise copying is enough because the instance, node and external matrix are borrowed: a
// copy points at the same ones, and the destructor frees none of them.
gsOBJ_PATH::gsOBJ_PATH(const gsOBJ_PATH& other) = default;
gsOBJ_PATH& gsOBJ_PATH::operator=(const gsOBJ_PATH& other) = default;
gsOBJ_PATH::~gsOBJ_PATH() = default;

void gsOBJ_PATH::Reset()
{
    m_kind = KIND_NONE;
    m_physics = 0;
    m_weak = false;
    m_entity.Release();
    m_instance = nullptr;
    m_node = nullptr;
    m_external = nullptr;
    m_matrix.SetIdentity();
    m_name = dsSTRING();
}

// Sets the reference part alone. The caller must then set the kind and the matrix, and the node
// after this call, since m_node is cleared here.
void gsOBJ_PATH::TakeInstance(objINSTANCE* instance)
{
    // An instance that is not an entity's own keeps no weak reference: one
    // left from an earlier entity would make it read as dead.
    entENTITY* owner = entOwnerOf(instance);
    // Remembers that there was an owner. An empty m_entity by itself could mean either "never had
    // one" or "the entity is gone", and IsInstanceAlive must tell these apart.
    m_weak = owner != nullptr;
    m_entity.Set(owner);
    m_instance = instance;
    m_node = nullptr;
    m_external = nullptr;
    m_name = dsSTRING();
}

// --- setters --------------------------------------------------------------------

bool gsOBJ_PATH::SetPosition(const m3dV& point)
{
    m_kind = KIND_POSITION;
    m_matrix.SetTranslation(point.x, point.y, point.z);
    m_name = dsSTRING();
    return true;
}

bool gsOBJ_PATH::SetMatrix(const m3dMATR& matrix)
{
    m_kind = KIND_MATRIX;
    m_matrix = matrix;
    m_name = dsSTRING();
    return true;
}

bool gsOBJ_PATH::SetObject(objINSTANCE* instance)
{
    if (!instance) {
        Reset();
        return false;
    }
    TakeInstance(instance);
    m_kind = KIND_INSTANCE;
    m_matrix.SetIdentity();
    return true;
}

bool gsOBJ_PATH::SetObjectNode(objINSTANCE* instance, m3dOBJECT* node)
{
    if (!node)
        return SetObject(instance);
    if (!instance) {
        // This exit leaves the previous placement in force; unlike SetObject with null, it does
        // not reset.
        if (node->flags & m3dOBJ_NO_MATRIX)
            return false;
        m3dMATR world;
        node->GetWorldMatrix(nullptr, &world);
        SetMatrix(world);
        // Must come after SetMatrix, which empties the name. GetName then returns the node's name
        // instead of building "matr".
        m_name = node->name;
        return false;
    }
    TakeInstance(instance);
    m_kind = KIND_NODE;
    m_node = node;
    m_matrix.SetIdentity();
    return true;
}

bool gsOBJ_PATH::SetObjectOffset(objINSTANCE* instance, const m3dMATR& offset)
{
    if (!instance) {
        Reset();
        return false;
    }
    TakeInstance(instance);
    m_kind = KIND_INSTANCE_OFFSET;
    m_matrix = offset;
    return true;
}

// A null node is accepted: the kind is still 7, and the reads then apply the offset to the
// instance itself.
bool gsOBJ_PATH::SetNodeOffset(objINSTANCE* instance, const m3dMATR& offset, m3dOBJECT* node)
{
    if (!instance) {
        Reset();
        return false;
    }
    TakeInstance(instance);
    m_kind = KIND_NODE_OFFSET;
    m_node = node;
    m_matrix = offset;
    return true;
}

bool gsOBJ_PATH::SetByNodeName(objINSTANCE* instance, const char* nodeName)
{
    if (!instance) {
        Reset();
        return false;
    }
    m3dOBJECT* root = instance->GetRootObject();
    if ((!nodeName || !nodeName[0]) && root)
        nodeName = root->GetName();
    // A name that matches no node gives null here, which SetObjectNode turns into a reference to
    // the whole instance, so the answer is still true.
    return SetObjectNode(instance, m3dOBJECT::FindByName(root, nodeName));
}

bool gsOBJ_PATH::SetByPath(const char* path)
{
    if (!path)
        path = "";
    // A backslash wins even when a slash comes earlier: "a/b\c" gives instance "a/b" and node "c",
    // while "hall/door" gives "hall" and "door".
    const char* split = std::strchr(path, '\\');
    if (!split)
        split = std::strchr(path, '/');
    dsSTRING instanceName = split ? dsSTRING(path, int(split - path)) : dsSTRING(path);
    dsSTRING nodeName = split ? dsSTRING(split + 1) : dsSTRING(path);

    objSCENE* scene = objGetScene();
    objINSTANCE* instance = scene ? scene->FindInstance(instanceName.CStr()) : nullptr;
    if (!instance) {
        Reset();
        return false;
    }
    if (nodeName == instanceName)
        nodeName = dsSTRING();
    SetByNodeName(instance, nodeName.CStr());
    return true;
}

bool gsOBJ_PATH::SetByInstanceName(const char* instanceName, const char* nodeName)
{
    objSCENE* scene = objGetScene();
    objINSTANCE* instance = scene ? scene->FindInstance(instanceName) : nullptr;
    if (!instance) {
        Reset();
        return false;
    }
    return SetByNodeName(instance, nodeName);
}

bool gsOBJ_PATH::SetExternalMatrix(const m3dMATR* matrix)
{
    if (!matrix) {
        Reset();
        return false;
    }
    // Drops any earlier instance and entity first. Just the address is kept afterwards, so the
    // matrix must outlive this reference and its copies.
    Reset();
    m_kind = KIND_EXTERNAL;
    m_external = matrix;
    return true;
}

void gsOBJ_PATH::AttachKeepPlacement(objINSTANCE* instance)
{
    const bool hasLiveInstance = m_instance && IsInstanceAlive();
    if (hasLiveInstance || !instance)
        return;
    // The world matrix has to be read before SetObjectOffset overwrites the kind and the stored
    // matrix. When the read fails, its fallback is replaced by the identity, so a dead reference
    // is attached as if it stood at the world origin.
    m3dMATR world;
    if (!GetMatrix(world))
        world.SetIdentity();
    m3dMATR parent, offset;
    instance->GetScaledMatrix(parent);
    // The offset is world x inverse(parent), so that GetMatrix's offset x parent gives world
    // again. Without rotation or scale, a world position of (12, 0, 0) under a parent at (10, 0,
    // 0) gives an offset of (2, 0, 0).
    m3dMATR::MulInverse(world, parent, offset);
    SetObjectOffset(instance, offset);
}

void gsOBJ_PATH::NormaliseScale()
{
    if (m_kind != KIND_POSITION && m_kind != KIND_MATRIX)
        return;
    float s[3];
    m_matrix.GetScale(s[0], s[1], s[2]);
    bool unit = true, degenerate = false;
    for (float v : s) {
        unit = unit && std::fabs(v - 1.0f) < kScaleEpsilon;
        degenerate = degenerate || std::fabs(v) < kScaleEpsilon;
    }
    if (unit)
        return;
    // Dividing by a scale this close to 0 would give huge or infinite axes, so the orientation is
    // given up and the position kept.
    if (degenerate) {
        const m3dV position = Row(m_matrix, 3);
        m_matrix.SetTranslation(position.x, position.y, position.z);
        return;
    }
    // Just the 3x3 axis part is divided; the position in row 3 stays. With scales (2, 1, 1), row 0
    // of (2, 0, 0) becomes (1, 0, 0).
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_matrix.m[r][c] /= s[r];
}

// --- queries --------------------------------------------------------------------

bool gsOBJ_PATH::IsInstanceAlive() const { return m_instance && (!m_weak || m_entity.Get() != nullptr); }

// The node has no watch of its own and is judged by its instance, so it must stay part of that
// instance while the reference names it.
bool gsOBJ_PATH::IsNodeAlive() const { return m_node && IsInstanceAlive(); }

bool gsOBJ_PATH::GetInstanceMatrix(m3dMATR& out) const
{
    if (!IsInstanceAlive()) {
        out.SetIdentity();
        return false;
    }
    m_instance->GetScaledMatrix(out);
    return true;
}

bool gsOBJ_PATH::GetNodeMatrix(m3dMATR& out, bool noUpdate) const
{
    // This path reads the node without a liveness check; GetPosition and GetMatrix call
    // IsNodeAlive before coming here.
    if (noUpdate) {
        if (m_node->flags & m3dOBJ_NO_MATRIX)
            out.SetIdentity();
        else
            out = m_node->GetWorld();
        return true;
    }
    if (!IsInstanceAlive()) {
        out.SetIdentity();
        return false;
    }
    return m_node->GetWorldMatrix(m_instance, &out);
}

bool gsOBJ_PATH::GetPosition(m3dV& out)
{
    m3dMATR m;
    switch (m_kind) {
    case KIND_POSITION:
    case KIND_MATRIX: out = Row(m_matrix, 3); return true;
    case KIND_INSTANCE:
        if (!GetInstanceMatrix(m)) {
            out.SetZero();
            return false;
        }
        out = Row(m, 3);
        return true;
    case KIND_NODE:
        if (!IsNodeAlive()) {
            out.SetZero();
            return false;
        }
        GetNodeMatrix(m, false);
        out = Row(m, 3);
        return true;
    case KIND_INSTANCE_OFFSET:
        // Writing the offset's own position first serves both outcomes: it is the fallback for a
        // dead instance and the input of TransformPoint for a live one. An offset of (0, 0, 2) on
        // an unrotated, unscaled instance at (5, 0, 0) gives (5, 0, 2).
        out = Row(m_matrix, 3);
        if (!GetInstanceMatrix(m))
            return false;
        m.TransformPoint(out);
        return true;
    case KIND_EXTERNAL: out = Row(*m_external, 3); return true;
    case KIND_NODE_OFFSET:
        out = Row(m_matrix, 3);
        if (!IsInstanceAlive())
            return false;
        // The instance is known to be live here, so the second branch is the case of a null node.
        if (IsNodeAlive())
            GetNodeMatrix(m, false);
        else
            GetInstanceMatrix(m);
        m.TransformPoint(out);
        return true;
    default: return false;
    }
}

bool gsOBJ_PATH::GetMatrix(m3dMATR& out, bool noUpdate)
{
    m3dMATR parent;
    switch (m_kind) {
    case KIND_POSITION:
    case KIND_MATRIX: out = m_matrix; return true;
    case KIND_INSTANCE: return GetInstanceMatrix(out);
    case KIND_NODE:
        if (!IsNodeAlive()) {
            out.SetIdentity();
            return false;
        }
        return GetNodeMatrix(out, noUpdate);
    case KIND_INSTANCE_OFFSET:
        if (!GetInstanceMatrix(parent)) {
            out = m_matrix;
            return false;
        }
        m3dMATR::Mul(m_matrix, parent, out);
        return true;
    case KIND_EXTERNAL:
        out = *m_external;
        // Negating the whole first row turns the x axis round and flips the handedness. Rows 1 to
        // 3 are untouched, so GetUp, GetForward and the position agree with the external matrix.
        for (int c = 0; c < 4; ++c)
            out.m[0][c] = -out.m[0][c];
        return true;
    case KIND_NODE_OFFSET:
        if (IsNodeAlive()) {
            GetNodeMatrix(parent, noUpdate);
        } else if (!GetInstanceMatrix(parent)) {
            out = m_matrix;
            return false;
        }
        m3dMATR::Mul(m_matrix, parent, out);
        return true;
    default: return false;
    }
}

bool gsOBJ_PATH::GetPositionFast(m3dV& out)
{
    // A dead instance fails this test and goes on to GetPosition, which writes the zero point and
    // answers false.
    if (m_kind == KIND_INSTANCE && IsInstanceAlive()) {
        m_instance->GetPos(out);
        return true;
    }
    return GetPosition(out);
}

bool gsOBJ_PATH::GetForward(m3dV& out)
{
    m3dMATR m;
    // GetMatrix writes nothing for kind 0, so without this the row would be read uninitialised;
    // with it the result is (0, 0, 1) and false.
    m.SetIdentity();
    const bool ok = GetMatrix(m);
    out = Row(m, 2);
    return ok;
}

bool gsOBJ_PATH::GetUp(m3dV& out)
{
    m3dMATR m;
    // For kind 0 this makes the result (0, 1, 0).
    m.SetIdentity();
    const bool ok = GetMatrix(m);
    out = Row(m, 1);
    return ok;
}

// --- names ----------------------------------------------------------------------

void gsOBJ_PATH::MakeName()
{
    // Liveness is settled before either name is fetched, so a dead instance or node contributes an
    // empty string and is not touched.
    const bool instanceAlive = IsInstanceAlive();
    const bool nodeAlive = IsNodeAlive();
    const char* instanceName = instanceAlive ? m_instance->GetName().CStr() : "";
    const char* nodeName = nodeAlive ? m_node->GetName() : "";
    dsSTRING name;
    switch (m_kind) {
    case KIND_POSITION: name = "pos"; break;
    case KIND_MATRIX: name = "matr"; break;
    case KIND_EXTERNAL: name = "trkCamera"; break;
    case KIND_INSTANCE: name = instanceAlive ? instanceName : "err_bad_inst"; break;
    case KIND_NODE:
        // Each part is cut at 255 characters. The slash needs both parts live: "hall" and "door"
        // give "hall/door", and an instance without a node gives "hall".
        name.Format("%.*s%s%.*s", kMaxNameLength, instanceName, instanceAlive && nodeAlive ? "/" : "", kMaxNameLength,
                    nodeName);
        if (name.IsEmpty())
            name = "err_bad_inst_obj";
        break;
    // A dead instance leaves "/matr" here, not one of the error names.
    case KIND_INSTANCE_OFFSET: name.Format("%.*s/matr", kMaxNameLength, instanceName); break;
    case KIND_NODE_OFFSET:
        name.Format("%.*s%s%.*s/matr", kMaxNameLength, instanceName, instanceAlive && nodeAlive ? "/" : "",
                    kMaxNameLength, nodeName);
        break;
    default: break;
    }
    m_name = name;
}

const dsSTRING& gsOBJ_PATH::GetName()
{
    // A name once built is returned until a setter or Reset empties it, so it does not follow a
    // later rename or the death of the instance.
    if (m_name.IsEmpty()) {
        // MakeName is not run for kind 6 here, so "trkCamera" appears just for references that
        // ReadStream has named.
        if (m_kind == KIND_NONE || m_kind == KIND_EXTERNAL) {
            static const dsSTRING kError("TRK_ERR");
            return kError;
        }
        MakeName();
    }
    return m_name;
}

// --- bit stream -----------------------------------------------------------------

void gsOBJ_PATH::WriteStream(ds::BIT_STREAM& stream) const
{
    int camera = -1;
    // The camera is looked up before anything is written, because the kind in the stream tells the
    // reader which body to expect.
    if (m_kind == KIND_EXTERNAL && (camera = CameraIndexOf(m_external)) < 0) {
        // A matrix no reader can find again travels as nothing.
        stream.Write(KIND_NONE, kKindBits);
        return;
    }
    stream.Write(m_kind, kKindBits);
    int32_t id = mpENTITY_ID_NONE;
    // A dead instance keeps the "none" id, yet its body is written in full, so the layout depends
    // on the kind alone.
    if (IsInstanceAlive())
        id = mpGetEntityNetId(m_instance->GetEntity());
    switch (m_kind) {
    case KIND_POSITION: stream.WriteV3(Row(m_matrix, 3)); break;
    case KIND_MATRIX: WriteMatrix(stream, m_matrix); break;
    case KIND_INSTANCE: mpWriteEntityId(stream, id); break;
    case KIND_NODE:
    case KIND_NODE_OFFSET:
        mpWriteEntityId(stream, id);
        WriteNodeIndex(stream, m_node ? uint16_t(m_node->nodeIndex) : kNoNode);
        if (m_kind == KIND_NODE_OFFSET)
            WriteMatrix(stream, m_matrix);
        break;
    case KIND_INSTANCE_OFFSET:
        mpWriteEntityId(stream, id);
        WriteMatrix(stream, m_matrix);
        break;
    case KIND_EXTERNAL: stream.Write(uint32_t(camera), kCameraBits); break;
    default: break;
    }
}

bool gsOBJ_PATH::ReadStream(ds::BIT_STREAM& stream)
{
    uint32_t kind = 0;
    const bool readKind = stream.Read(kind, kKindBits);
    Reset();
    // The body length of an unknown kind cannot be known, so reading stops right after the four
    // kind bits.
    if (!readKind || kind > KIND_NODE_OFFSET)
        return false;

    bool ok = true;
    switch (kind) {
    case KIND_NONE: return true;
    case KIND_POSITION: {
        m3dV point;
        // The setter runs after a successful read alone, so a half-read point is never stored.
        ok = stream.ReadV3(point) && SetPosition(point);
        break;
    }
    case KIND_MATRIX: {
        m3dMATR matrix;
        ok = ReadMatrix(stream, matrix) && SetMatrix(matrix);
        break;
    }
    case KIND_EXTERNAL: {
        uint32_t index = 0;
        const m3dCAMERA* camera = stream.Read(index, kCameraBits) ? gsGetCamera(int(index)) : nullptr;
        ok = camera && SetExternalMatrix(&camera->GetPlacement());
        break;
    }
    default: {
        // An instance: the entity's id, then the node index and the offset
        // of the kinds that have them, all read before anything is decided
        // so that the data after the reference stays in step.
        int32_t id = mpENTITY_ID_NONE;
        // Kinds 3 and 5 carry no node index; this default makes their node come out null below.
        uint32_t nodeIndex = kNoNode;
        m3dMATR offset;
        offset.SetIdentity();
        ok = mpReadEntityId(stream, id);
        if (ok && (kind == KIND_NODE || kind == KIND_NODE_OFFSET))
            ok = ReadNodeIndex(stream, nodeIndex);
        if (ok && (kind == KIND_INSTANCE_OFFSET || kind == KIND_NODE_OFFSET))
            ok = ReadMatrix(stream, offset);
        const mpSYNC_RECORD* record = ok ? mpENTITY_MAP::Get().FindByUid(id) : nullptr;
        objINSTANCE* instance = record && record->entity ? record->entity->GetInstance() : nullptr;
        if (!instance) {
            ok = false;
            break;
        }
        m3dOBJECT* node =
            nodeIndex == kNoNode ? nullptr : m3dOBJECT::FindByIndex(instance->GetRootObject(), int32_t(nodeIndex));
        // A node index that finds nothing on this machine falls back to the plain instance, kind
        // 3, and still counts as success. Kind 7 loses its offset in that case, also when it was
        // written without a node.
        if (kind == KIND_INSTANCE_OFFSET)
            SetObjectOffset(instance, offset);
        else if ((kind == KIND_NODE || kind == KIND_NODE_OFFSET) && node)
            kind == KIND_NODE ? SetObjectNode(instance, node) : SetNodeOffset(instance, offset, node);
        else
            SetObject(instance);
        break;
    }
    }
    // A setter may already have filled the reference by now, so a late failure has to clear it
    // again.
    if (!ok || stream.IsOverflow()) {
        Reset();
        return false;
    }
    MakeName();
    return true;
}
