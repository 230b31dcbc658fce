// The ambient-occlusion view constants: what the scene writes before each
// ambient-occlusion mask draw and the ambient-occlusion pass loads, the
// camera's axes and position as rows and the tangents of half its fields
// of view.
//
// A value the scene sets (gsrRenderSsaoMask) and the render passes read;
// zero until set.
//
// Set on the render thread before the mask draw; read by the pass.
#pragma once

struct gsSSAO_VIEW {
    float view[4][4] = {};      // rows: x axis, y axis, z axis, position
    float tanHalfFovX = 0.0f;   // tangent of half the horizontal field of view
    float tanHalfFovY = 0.0f;   // tangent of half the vertical field of view
};

// The view last set (zero before).
gsSSAO_VIEW gsGetSsaoView();
void gsSetSsaoView(const gsSSAO_VIEW& view);
