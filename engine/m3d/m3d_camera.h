// m3dCAMERA: the engine's camera placement.
//
// The placement maps camera space to world space: rows x (right), y (up),
// z (forward, the viewing direction) and the position. The camera's x axis
// is z cross y (a mirrored frame). Every change of the placement rebuilds
// the view matrix (world to camera, the rigid inverse of the placement), so
// readers never see a stale view.
//
// The least the tools need: placing a camera and turning it to look along
// a direction. The field of view, the view window and the frustum belong to
// the 3D math subsystem's full camera, built on this in place.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dCAMERA {
public:
    // At the origin looking along world -z with y up.
    m3dCAMERA();

    void SetPosition(float x, float y, float z);
    void SetPositionV(const m3dV& p) { SetPosition(p.x, p.y, p.z); }
    // Turns the camera to look along the direction (a near-zero one becomes
    // the up axis) with the world up axis as reference; straight up or down
    // gives the y axis unit x. The position stays.
    void SetDirection(const m3dV& direction);
    // The placement from a position and the three axis rows.
    void SetAxes(const m3dV& position, const m3dV& yAxis, const m3dV& xAxis, const m3dV& zAxis);

    m3dV GetPosition() const { return Row(3); }
    m3dV GetDirection() const { return Row(2); }
    const m3dMATR& GetPlacement() const { return m_placement; }
    const m3dMATR& GetView() const { return m_view; }

    // The index the camera had in the game camera list when it was added;
    // -1 when not listed.
    int32_t listIndex = -1;

private:
    m3dV Row(int row) const { return {m_placement.m[row][0], m_placement.m[row][1], m_placement.m[row][2]}; }
    void SetRow(int row, const m3dV& v);
    // Normalises the axis rows and rebuilds the view.
    void Update();

    m3dMATR m_placement;
    m3dMATR m_view;
};
