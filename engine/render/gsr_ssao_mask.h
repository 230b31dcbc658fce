// The ambient-occlusion mask of a camera: drawn into the pooled
// half-resolution targets "SSAO_MASK" and "SSAO_MASK_DOWNSAMPLED" through
// the ambient-occlusion pass, then handed to the fog mask, which bakes it
// in. With ambient occlusion off in the video settings the mask is plain
// white.
//
// Render thread, under the video lock.
#pragma once

class m3dCAMERA;
class txmTEXTURE;
class vidDRIVER;

// The mask of `camera` from the scene's depth, its normal buffer (may be
// null: the pass then works from depth alone) and its image so far. On
// success `mask` receives a pooled target holding the mask, which the
// caller returns to the pool; when the targets cannot be acquired `mask`
// is left as it is and the pool as it was. Sets the ambient-occlusion
// view (gsSetSsaoView) the pass reads.
void gsrRenderSsaoMask(vidDRIVER& driver, const m3dCAMERA& camera, txmTEXTURE* normals, txmTEXTURE* depth,
                       txmTEXTURE* image, txmTEXTURE*& mask);

// The mask `source` smoothed across equal depths (the pass's second step)
// into `destination`, sized as it.
void gsrDownsampleSsaoMask(vidDRIVER& driver, txmTEXTURE* source, txmTEXTURE* destination, txmTEXTURE* depth);
