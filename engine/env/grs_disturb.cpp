/*
 * Passes each disturbance straight to the one installed sink; nothing is queued, so what is
 * reported without a sink is lost.
 */
#include "engine/env/grs_disturb.h"

#include <cmath>

namespace {

grsDISTURBER_SINK gSink = nullptr;
void* gSinkContext = nullptr;

}   // namespace

void grsAddDisturber(const m3dV& position, float radius)
{
    if (!gSink || !position.IsFinite() || !std::isfinite(radius) || !(radius > 0.0f))
        return;
    gSink(gSinkContext, position, radius);
}

void grsSetDisturberSink(grsDISTURBER_SINK sink, void* context)
{
    gSink = sink;
    gSinkContext = sink ? context : nullptr;
}
