// What the scene renderer calls of the subsystems above it: the
// visibility domains that take the frame's views and the user interface
// that draws over a view. Each owner installs its entry when it starts
// (gsrSetServices); a null entry is skipped, so a frame without the
// subsystem draws without it.
//
// Also the renderer's step trace (gsrTraceStep), which its sources report
// every pass to.
//
// Main thread installs; the render thread calls drawUserInterface.
#pragma once

#include <cstdint>

class m3dCAMERA;
class objSCENE;
class vidREND_DRIVER;
struct rendVIEW;

struct gsrSERVICES {
    // The first view, the second (null when the set has one) and whether
    // the view jumped since the last frame, with the current scene.
    void (*publishViews)(const rendVIEW& first, const rendVIEW* second, bool viewCut, objSCENE* scene) = nullptr;
    // Draws the user interface over view `view` (0 or 1).
    void (*drawUserInterface)(int32_t view) = nullptr;
    // Right after the visibility pass of a frame's views (the grass's
    // active list), with the current scene.
    void (*afterVisibility)(objSCENE* scene) = nullptr;
    // Once a frame before the scene is prepared for drawing (the grass's
    // draw list and constants).
    void (*beforeDrawing)() = nullptr;
    // Draws into view `view` right after its opaque queue (the grass
    // batches of the draw list, instanced), on the render thread.
    void (*drawOpaque)(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view) = nullptr;
};

void gsrSetServices(const gsrSERVICES& services);
const gsrSERVICES& gsrGetServices();

class txmTEXTURE;

// Report a step of the frame to the installed trace hook (gsrSetStepTrace).
void gsrTraceTarget(const char* step, int32_t view, const txmTEXTURE* target);
inline void gsrTraceStep(const char* step, int32_t view) { gsrTraceTarget(step, view, nullptr); }
