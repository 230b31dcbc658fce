// objATTACH: where something is placed in the world: a fixed position or
// matrix, a placed instance, one object node of an instance (optionally with
// a local offset), an external matrix, or the position of an instance or
// node with a basis built from the instance's up axis.
//
// A record may have an owner instance. Every setter announces the record to
// its owner (the owner's attachment slot, objINSTANCE::SetAttach) and Reset
// takes it back; the owner then evaluates GetMatrix whenever its world
// matrix is brought up to date (objDIRTY_MATRIX). Announcing settles the
// owner's placement first, so the owner stays where it was until its matrix
// is next marked out of date.
//
// Matrices are row-vector matrices (A * B applies A first). An optional extra
// matrix is applied in front of every result (extra * target), so it acts as
// an offset in the followed frame.
//
// Text form (SetToPath): "instance", "instance/object" or
// "instance\object"; the backslash wins over the slash.
//
// The owner's slot is written under the owner's lock; the other fields
// belong to the thread that owns the record.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class objINSTANCE;
class psSECTION;

class objATTACH {
public:
    enum : int32_t {
        KIND_NONE = 0,
        KIND_POSITION = 1,
        KIND_MATRIX = 2,
        KIND_INSTANCE = 3,
        KIND_OBJECT = 4,
        KIND_INSTANCE_OFFSET = 5,
        KIND_EXTERNAL = 6,
        KIND_OBJECT_OFFSET = 7,
        KIND_INSTANCE_UP = 8,   // the instance's position, basis from its up axis
        KIND_OBJECT_UP = 9,     // the object's position, basis from the instance's up axis
    };

    // Init: nothing followed, kind 0, identity, no extra matrix, no owner.
    objATTACH() { Init(); }
    // Takes the record back from its owner.
    ~objATTACH();
    objATTACH(const objATTACH&) = delete;
    objATTACH& operator=(const objATTACH&) = delete;

    // Every field empty (the owner too); nothing is announced.
    void Init();
    // Stores the owner; nothing else changes (the record is not announced).
    void SetOwner(objINSTANCE* owner) { m_owner = owner; }
    objINSTANCE* GetOwner() const { return m_owner; }

    // Takes the record back from its owner, frees the extra matrix and
    // empties every field but the owner.
    void Reset();

    // Setters: Reset, then the fields, then the announcement. 1 unless said.
    int SetPosition(const m3dV& point);
    int SetMatrix(const m3dMATR& matrix);
    // 0 (and kind 0) for a null instance.
    int SetInstance(objINSTANCE* instance);
    // Without an object: SetInstance. With an object but no instance: the
    // object's current world matrix as SetMatrix, and 0. Else kind 4.
    int Set(objINSTANCE* instance, m3dOBJECT* object);
    int SetInstanceOffset(objINSTANCE* instance, const m3dMATR& offset);
    // The matrix is owned elsewhere and must outlive the record's use.
    int SetExternalMatrix(const m3dMATR* matrix);
    int SetInstanceObjectOffset(objINSTANCE* instance, m3dOBJECT* object, const m3dMATR& offset);
    // The object of that name under the instance's root (the instance's
    // own name for an empty or null name), or the instance itself when none
    // has it. 0 without an instance.
    int SetToNamedObject(objINSTANCE* instance, const char* name);

    // Cuts at the first backslash, else at the first slash; without either,
    // head and tail are both the whole text.
    static void SplitPath(const char* text, dsSTRING& head, dsSTRING& tail);
    // The instance named by the text's head in the current scene, at the
    // object named by its tail (the root for a text without separator).
    // 0, the record unchanged, when no instance has that name.
    int SetToPath(const char* text);
    // SetToPath of the section's string key; 0 when the key is missing or
    // its text empty.
    int SetToPathKey(const psSECTION& section, const char* key);
    // The instance of that name in the current scene, then SetToNamedObject.
    int SetToInstanceObject(const char* instanceName, const char* objectName);

    // Kinds 3 and 4 become their position-only forms 8 and 9; other kinds
    // stay. Announces when the kind changed.
    void MakePositionOnly();

    // The extra matrix applied in front of every result; replaces (and
    // frees) an earlier one.
    void SetExtraMatrix(const m3dMATR& matrix);
    void ClearExtraMatrix();
    const m3dMATR* GetExtraMatrix() const { return m_extra; }

    // The placement, scale removed. skipUpdate reads an object's world
    // matrix as stored. 1; kinds outside 1..9 give the identity and 0 (an
    // owner then keeps its world matrix).
    int GetMatrix(m3dMATR& out, bool skipUpdate = false) const;
    // Rows 3, 0 and 2 of GetMatrix.
    m3dV GetPosition() const;
    m3dV GetXAxis() const;
    m3dV GetZAxis() const;

    // True for the kinds that keep a matrix of their own (1, 2, 5, 7).
    bool HasLocal() const;
    // With an instance set: the current result becomes a fixed matrix.
    void Freeze();
    // A record that follows no instance yet follows this one from where it
    // is now: SetInstanceOffset with the current placement in the
    // instance's frame (current * inverse(instance)). Nothing for a null
    // instance or when an instance is followed already.
    void Reparent(objINSTANCE* instance);
    // The kinds with a matrix of their own (HasLocal): it is combined with
    // the matrix (m3dMATR::Combine's mode), or its position set; other
    // kinds are untouched.
    void TransformLocal(const m3dMATR& matrix, int mode);
    void MoveLocal(const m3dV& position);
    // Kinds 1 and 2 lose the scale of the current placement: the own
    // matrix's axes are divided by it, or (a scale near 0) it becomes a
    // plain translation to the current position. Nothing when every scale
    // is within 0.000001 of 1, and for other kinds.
    void RemoveScale();

    int32_t GetKind() const { return m_kind; }
    bool IsSet() const { return m_kind != KIND_NONE; }
    objINSTANCE* GetInstance() const { return m_instance; }
    m3dOBJECT* GetObject() const { return m_object; }
    const m3dMATR& GetLocal() const { return m_local; }

private:
    // Puts the record into the owner's slot (or takes it back).
    void Announce();
    void Withdraw();
    // The instance's y axis as a basis through position (kinds 8, 9).
    static void UpBasis(objINSTANCE* instance, const m3dV& position, m3dMATR& out);

    objINSTANCE* m_instance;
    m3dOBJECT* m_object;
    const m3dMATR* m_external;
    int32_t m_kind;
    m3dMATR m_local;
    m3dMATR* m_extra;
    objINSTANCE* m_owner;
};
