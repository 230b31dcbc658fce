// gsOBJ_PATH: a placement in the world, resolved on demand.
//
// It names nothing, a fixed position, a fixed matrix, a scene instance, a
// node of an instance, a matrix relative to an instance or to a node, or an
// external matrix owned elsewhere (a game camera's placement). Reading it
// (GetPosition, GetMatrix) follows the instance or node as it moves. When
// the instance belongs to an entity, the reference keeps a weak reference to
// that entity: once the entity is gone the instance and node count as dead,
// and the reads fall back (the zero point, the identity, the offset alone)
// instead of touching them.
//
// Text form: "instance", "instance/node" or "instance\node" (SetByPath).
// Bit-stream form: the kind in 4 bits, then the kind's body (WriteStream);
// instances travel as the network entity id of their entity.
//
// Matrices are row-vector matrices: a child's world matrix is its local
// matrix times its parent's, so an offset is combined as offset x parent.
//
// Main thread.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"

class entENTITY;
class m3dOBJECT;
class objINSTANCE;

class gsOBJ_PATH {
public:
    enum KIND : uint8_t {
        KIND_NONE = 0,
        KIND_POSITION = 1,
        KIND_MATRIX = 2,
        KIND_INSTANCE = 3,
        KIND_NODE = 4,
        KIND_INSTANCE_OFFSET = 5,
        KIND_EXTERNAL = 6,
        KIND_NODE_OFFSET = 7,
    };

    gsOBJ_PATH();
    gsOBJ_PATH(const gsOBJ_PATH& other);
    gsOBJ_PATH& operator=(const gsOBJ_PATH& other);
    ~gsOBJ_PATH();

    // Kind 0: no entity, instance, node or external matrix, physics flag
    // clear, identity matrix, empty name.
    void Reset();

    // Each setter empties the name. Those taking an instance hold a weak
    // reference to the instance's entity when the instance is its entity's
    // own, and none otherwise.
    bool SetPosition(const m3dV& point);
    bool SetMatrix(const m3dMATR& matrix);
    // Null resets and answers false.
    bool SetObject(objINSTANCE* instance);
    // Without a node: SetObject. With a node but no instance: false; the
    // node's current world matrix is taken as kind 2 (nothing for a node
    // flagged matrix-less) and the name becomes the node's.
    bool SetObjectNode(objINSTANCE* instance, m3dOBJECT* node);
    bool SetObjectOffset(objINSTANCE* instance, const m3dMATR& offset);
    bool SetNodeOffset(objINSTANCE* instance, const m3dMATR& offset, m3dOBJECT* node);
    // The node of that name among the instance's objects (the root for an
    // empty name); kind 3 when none has it. Null resets and answers false.
    bool SetByNodeName(objINSTANCE* instance, const char* nodeName);
    // Splits at the first backslash, else at the first slash; without
    // either, the whole path names both the instance and its root object.
    // A node name equal to the instance name names the root object. False,
    // and kind 0, when the current scene has no such instance.
    bool SetByPath(const char* path);
    // The instance of that name in the current scene, then SetByNodeName.
    bool SetByInstanceName(const char* instanceName, const char* nodeName);
    // Kind 6 over a matrix owned elsewhere (a game camera's placement); null
    // resets and answers false.
    bool SetExternalMatrix(const m3dMATR* matrix);
    // Without a live instance and with a non-null instance: the current
    // world matrix becomes an offset in the instance's space (kind 5), so the
    // placement stays where it is and follows the instance from now on.
    void AttachKeepPlacement(objINSTANCE* instance);
    // Kinds 1 and 2 whose axis scale differs from 1 by 1e-6 or more: the
    // axis rows are divided by their scales, or, when one scale is within
    // 1e-6 of 0, the matrix becomes a translation to its position.
    void NormaliseScale();

    // The position; false for kind 0 (nothing written) and when a dead
    // instance or node gives a fallback.
    bool GetPosition(m3dV& out);
    // The matrix; noUpdate reads node matrices as stored. False as above.
    bool GetMatrix(m3dMATR& out, bool noUpdate = false);
    // Kind 3 with a live instance: the instance position read directly;
    // otherwise GetPosition.
    bool GetPositionFast(m3dV& out);
    // The third and second rows of GetMatrix.
    bool GetForward(m3dV& out);
    bool GetUp(m3dV& out);

    bool IsInstanceAlive() const;
    bool IsNodeAlive() const;
    // The name, built on demand: "pos", "matr", "trkCamera", "inst",
    // "inst/node", "inst/matr", "inst/node/matr"; "err_bad_inst" and
    // "err_bad_inst_obj" for dead instances and nodes; "TRK_ERR" for kinds
    // 0 and 6 without a name.
    const dsSTRING& GetName();

    // Kind 6 whose matrix is no game camera's is written as kind 0.
    void WriteStream(ds::BIT_STREAM& stream) const;
    // Reads one reference. False, and kind 0, for a kind above 7, a camera
    // index without a camera, an entity id this machine does not know or a
    // stream that ends early; the whole body is consumed in every case the
    // kind is known.
    bool ReadStream(ds::BIT_STREAM& stream);

    KIND GetKind() const { return KIND(m_kind); }
    objINSTANCE* GetInstance() const { return m_instance; }
    m3dOBJECT* GetNode() const { return m_node; }
    const m3dMATR& GetStoredMatrix() const { return m_matrix; }
    bool HasWeakOwner() const { return m_weak; }
    // When set, an instance's matrix would come from its physics body; with
    // no physics body bound to instances, the instance's own matrix serves.
    void SetPhysicsFlag(bool on) { m_physics = on ? 1 : 0; }
    bool GetPhysicsFlag() const { return m_physics != 0; }

private:
    void TakeInstance(objINSTANCE* instance);
    void MakeName();
    bool GetInstanceMatrix(m3dMATR& out) const;
    // The node's world matrix: up to date unless noUpdate; false (and the
    // identity) when an update is needed and the instance is gone.
    bool GetNodeMatrix(m3dMATR& out, bool noUpdate) const;

    uint8_t m_kind = KIND_NONE;
    uint8_t m_physics = 0;
    bool m_weak = false;
    dsWEAK_REF<entENTITY> m_entity;
    objINSTANCE* m_instance = nullptr;
    m3dOBJECT* m_node = nullptr;
    const m3dMATR* m_external = nullptr;
    m3dMATR m_matrix;
    dsSTRING m_name;
};
