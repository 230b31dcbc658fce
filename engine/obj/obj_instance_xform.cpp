// The instance's transform: the placement link, the readers of the world
// matrix and scale, the setters that move it, and its place in the
// scene's instance grids.
#include <atomic>
#include <cmath>
#include <utility>

#include "engine/obj/obj_attach.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"

namespace {

m3dV XiRow(const m3dMATR& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

void XiSetRow(m3dMATR& m, int i, const m3dV& v)
{
    m.m[i][0] = v.x;
    m.m[i][1] = v.y;
    m.m[i][2] = v.z;
}

float XiReciprocal(float s)
{
    if (std::fabs(s) < 0.001f)
        s = s < 0.0f ? -0.001f : 0.001f;
    return 1.0f / s;
}

// The sixteen loads written out (a loop over atomics is kept a loop).
template <size_t... I>
void CopyPublished(const std::atomic<float> (&from)[16], m3dMATR& out, std::index_sequence<I...>)
{
    ((out.m[I / 4][I % 4] = from[I].load(std::memory_order_relaxed)), ...);
}

}   // namespace

// --- placement link -----------------------------------------------------------------

void objINSTANCE::SetAttach(objATTACH* record)
{
    Lock();
    Update(objDIRTY_MATRIX);
    m_attach = record;
    Unlock();
}

void objINSTANCE::ClearAttach(const objATTACH* record)
{
    Lock();
    if (record && m_attach == record) {
        Update(objDIRTY_MATRIX);
        m_attach = nullptr;
    }
    Unlock();
}

// --- readers --------------------------------------------------------------------------

void objINSTANCE::GetMatrix(m3dMATR& out, bool noRefresh)
{
    // A refresh opens the publication before it clears the bit (a release
    // fence between), so a clear bit read here (acquire, pairing with the
    // fence) while it runs leaves ReadPublished's counter changed.
    if ((noRefresh || (m_dirty.load(std::memory_order_acquire) & objDIRTY_MATRIX) == 0) && ReadPublished(out))
        return;
    Lock();
    if (!noRefresh)
        Update(objDIRTY_MATRIX);
    out = m_matrix;
    Unlock();
}

void objINSTANCE::GetScaledMatrix(m3dMATR& out)
{
    Lock();
    Update(objDIRTY_MATRIX);
    out = m_matrix;
    out.Scale(m_scale.x, m_scale.y, m_scale.z, 1);
    Unlock();
}

void objINSTANCE::GetInverseMatrix(m3dMATR& out)
{
    Lock();
    Update(objDIRTY_MATRIX);
    const m3dMATR m = m_matrix;
    const m3dV s = m_scale;
    Unlock();
    // The rotation's transpose; the position turned back and negated.
    out.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = m.m[c][r];
    const m3dV p = XiRow(m, 3);
    for (int c = 0; c < 3; ++c)
        out.m[3][c] = -(p.x * out.m[0][c] + p.y * out.m[1][c] + p.z * out.m[2][c]);
    out.Scale(XiReciprocal(s.x), XiReciprocal(s.y), XiReciprocal(s.z), 2);
}

void objINSTANCE::GetScale(float& x, float& y, float& z)
{
    Lock();
    x = m_scale.x;
    y = m_scale.y;
    z = m_scale.z;
    Unlock();
}

m3dV objINSTANCE::GetScale()
{
    m3dV s;
    GetScale(s.x, s.y, s.z);
    return s;
}

// A seqlock read: the counter, the values, the counter again; an odd or
// changed counter means a writer was publishing.
bool objINSTANCE::ReadPublished(m3dMATR& out) const
{
    const uint32_t before = m_pubSeq.load(std::memory_order_acquire);
    CopyPublished(m_pubMatrix, out, std::make_index_sequence<16>());
    std::atomic_thread_fence(std::memory_order_acquire);
    return !(before & 1u) && m_pubSeq.load(std::memory_order_relaxed) == before;
}

// The position row of the published matrix; the lock (which every writer
// holds) gives the settled row instead of a spin when a writer was
// publishing.
void objINSTANCE::GetPos(m3dV& out)
{
    const uint32_t before = m_pubSeq.load(std::memory_order_acquire);
    out = {m_pubMatrix[12].load(std::memory_order_relaxed), m_pubMatrix[13].load(std::memory_order_relaxed),
           m_pubMatrix[14].load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!(before & 1u) && m_pubSeq.load(std::memory_order_relaxed) == before)
        return;
    Lock();
    out = XiRow(m_matrix, 3);
    Unlock();
}

void objINSTANCE::GetDir(m3dV& out)
{
    Lock();
    out = XiRow(m_matrix, 2);
    Unlock();
}

void objINSTANCE::GetUp(m3dV& out)
{
    Lock();
    out = XiRow(m_matrix, 1);
    Unlock();
}

void objINSTANCE::GetLeft(m3dV& out)
{
    Lock();
    out = -XiRow(m_matrix, 0);
    Unlock();
}

bool objINSTANCE::IsPosInside(const m3dBOX& box)
{
    m3dV p;
    GetPos(p);
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

void objINSTANCE::GetDisplacement(m3dV& out)
{
    Lock();
    out = XiRow(m_matrix, 3) - m_prevPos;
    Unlock();
}

void objINSTANCE::SnapshotPosition()
{
    Lock();
    m_prevPos = m_anchorPos = m_trackedPos = XiRow(m_matrix, 3);
    Unlock();
}

bool objINSTANCE::HasNonUnitScale()
{
    Lock();
    const bool result = std::fabs(m_scale.x - 1.0f) >= 0.000001f;
    Unlock();
    return result;
}

// --- setters --------------------------------------------------------------------------

// The counter only moves forward and is odd while the copy is written, also
// when a setter publishes inside a refresh's bracket (a link that moves the
// instance it places): the inner publication ends even, and the outer one
// opens the counter again before it writes.
void objINSTANCE::BeginPublish()
{
    m_pubSeq.store(m_pubSeq.load(std::memory_order_relaxed) | 1u, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void objINSTANCE::EndPublish()
{
    BeginPublish();
    const uint32_t open = m_pubSeq.load(std::memory_order_relaxed);
    for (int i = 0; i < 16; ++i)
        m_pubMatrix[i].store(m_matrix.m[i / 4][i % 4], std::memory_order_relaxed);
    m_pubSeq.store(open + 1, std::memory_order_release);
}

void objINSTANCE::MarkMoved(bool keepClean)
{
    if (!keepClean)
        SetDirty(objDIRTY_MATRIX, true);
}

void objINSTANCE::SetMatrix(const m3dMATR& matrix, int mode)
{
    Lock();
    m_matrix.Combine(matrix, mode);
    EndPublish();
    Unlock();
    MarkMoved();
}

void objINSTANCE::SetPosition(const m3dV& position) { Translate(position.x, position.y, position.z, 0); }

void objINSTANCE::Translate(float x, float y, float z, int mode) { TranslateV({x, y, z}, mode, false); }

void objINSTANCE::TranslateV(const m3dV& v, int mode, bool keepClean)
{
    Lock();
    m_matrix.TranslateV(v, mode);
    EndPublish();
    Unlock();
    MarkMoved(keepClean);
}

void objINSTANCE::RotateX(float degrees, int mode)
{
    Lock();
    m_matrix.RotateXDeg(degrees, mode);
    EndPublish();
    Unlock();
    MarkMoved();
}

void objINSTANCE::RotateY(float degrees, int mode)
{
    Lock();
    m_matrix.RotateYDeg(degrees, mode);
    EndPublish();
    Unlock();
    MarkMoved();
}

void objINSTANCE::RotateZ(float degrees, int mode)
{
    Lock();
    m_matrix.RotateZDeg(degrees, mode);
    EndPublish();
    Unlock();
    MarkMoved();
}

void objINSTANCE::SetOrientation(const m3dV& position, const m3dV& forward)
{
    m3dV side = m3dV::Cross(forward, {0.0f, 1.0f, 0.0f});
    side.Normalize();
    const m3dV up = m3dV::Cross(forward, -side);
    Lock();
    m_matrix.SetIdentity();
    XiSetRow(m_matrix, 0, side);
    XiSetRow(m_matrix, 1, up);
    XiSetRow(m_matrix, 2, forward);
    XiSetRow(m_matrix, 3, position);
    EndPublish();
    Unlock();
    MarkMoved();
}

void objINSTANCE::SetLookAt(const m3dV& from, const m3dV& target)
{
    m3dV forward = target - from;
    forward.NormalizeOrUp();
    SetOrientation(from, forward);
}

void objINSTANCE::LookAt(const m3dV& target)
{
    m3dV from;
    GetPos(from);
    SetLookAt(from, target);
}

void objINSTANCE::LookAtAroundPivot(const m3dV& target, const m3dV& pivot)
{
    m3dMATR old;
    GetMatrix(old);
    const m3dV p = XiRow(old, 3);
    const m3dV toPivot = pivot - p;
    // The pivot in the old frame's coordinates.
    const m3dV local = {m3dV::Dot(toPivot, XiRow(old, 0)), m3dV::Dot(toPivot, XiRow(old, 1)),
                        m3dV::Dot(toPivot, XiRow(old, 2))};
    SetLookAt(p, target);
    m3dMATR turned;
    GetMatrix(turned);
    const m3dV placed = XiRow(turned, 0) * local.x + XiRow(turned, 1) * local.y + XiRow(turned, 2) * local.z;
    SetPosition(p - (placed + p - pivot));
}

void objINSTANCE::SetScale(float x, float y, float z, bool multiply)
{
    Lock();
    if (multiply)
        m_scale = {m_scale.x * x, m_scale.y * y, m_scale.z * z};
    else
        m_scale = {x, y, z};
    Unlock();
    MarkMoved();
}

// --- collision and the instance grids -------------------------------------------------

void objINSTANCE::CollisionOff()
{
    SetFlagsOn(objINST_HIDDEN);
    if (m_scene)
        m_scene->UpdateInstanceGrid(this, true);
}

void objINSTANCE::CollisionOn()
{
    SetFlagsOff(objINST_HIDDEN);
    RefreshGrid();
}

void objINSTANCE::RefreshGrid()
{
    if (m_scene)
        m_scene->UpdateInstanceGrid(this, false);
}
