// Points and matrices that follow a placed instance or one object of it.
//
// A point source or a matrix source either holds a plain value or, bound to
// an instance and an object, computes its value on every read, so that
// lights and effects that take their position or frame from a moving object
// follow it. The sources are timed values (m3dVALUE_CTRL: duration 1,
// running). Binding through the constructors marks the object and its
// parents animated (m3dOBJ_ANIMATED, up to the first one already marked)
// and the instance for a refresh of its tree before each view pass, so the
// world matrices the reads take are current.
//
// Neither pointer is owned; the owner of a source keeps both alive while it
// reads. Main thread, or any thread while nothing moves the instance.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_value_ctrl.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class objINSTANCE;

// The kinds the animation runtime tells the sources apart by.
enum : int32_t {
    objSOURCE_PLAIN = 0,
    objSOURCE_BOUND_POINT = 2,
    objSOURCE_BOUND_MATRIX = 3,
};

// The instance flag that has the renderer refresh an instance's object-tree
// transforms before its view pass (vidINST_REFRESH of the render feed).
inline constexpr uint32_t objINST_REFRESH_TREE = 0x2000000;

class objPOINT_SOURCE : public m3dVALUE_CTRL {
public:
    objPOINT_SOURCE();
    int32_t GetKind() const { return m_kind; }
    // The stored point.
    virtual void GetPoint(m3dV& out);
    void SetPoint(const m3dV& point) { m_point = point; }

protected:
    int32_t m_kind = objSOURCE_PLAIN;
    m3dV m_point = {0, 0, 0};
};

class objMATRIX_SOURCE : public m3dVALUE_CTRL {
public:
    objMATRIX_SOURCE();
    int32_t GetKind() const { return m_kind; }
    // A copy of the stored matrix.
    virtual void GetMatrix(m3dMATR& out);
    void SetMatrix(const m3dMATR& matrix) { m_matrix = matrix; }

protected:
    int32_t m_kind = objSOURCE_PLAIN;
    m3dMATR m_matrix;
};

class objBOUND_POINT : public objPOINT_SOURCE {
public:
    // The offset is the given one or zero; the binding marks are set.
    objBOUND_POINT(objINSTANCE* instance, m3dOBJECT* object, const m3dV* offset);
    // Rebinds without marks: the instance is the object's own when an
    // object comes without one; the offset changes only when given.
    void Bind(objINSTANCE* instance, m3dOBJECT* object, const m3dV* offset);
    // Nothing bound: the offset. An object: its world position plus the
    // offset along its own unit axes (an offset below 1e-6 in length
    // ignored). Only an instance: its position, without the offset.
    void GetPoint(m3dV& out) override;
    bool IsInstance(const objINSTANCE* instance) const { return instance && instance == m_instance; }
    bool IsObject(const m3dOBJECT* object) const { return object && object == m_object; }

private:
    objINSTANCE* m_instance = nullptr;
    m3dOBJECT* m_object = nullptr;
    m3dV m_offset = {0, 0, 0};
};

class objBOUND_MATRIX : public objMATRIX_SOURCE {
public:
    objBOUND_MATRIX(objINSTANCE* instance, m3dOBJECT* object);
    // Nothing bound: the identity. An object: its world matrix. Only an
    // instance: its world matrix, taken from its placement link first
    // when it has one.
    void GetMatrix(m3dMATR& out) override;
    bool IsInstance(const objINSTANCE* instance) const { return instance && instance == m_instance; }
    bool IsObject(const m3dOBJECT* object) const { return object && object == m_object; }

private:
    objINSTANCE* m_instance = nullptr;
    m3dOBJECT* m_object = nullptr;
};
