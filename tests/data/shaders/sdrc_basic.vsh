// The vertex shader of the compiler's test pass "sdrc_basic".
#include "common/sdrc_common.fxh"
#include "sdrc_common.fxh"

#ifdef SKIN
/* skinned */ float4x3 bones[BONE_COUNT];
#else
float4x3 world;
#endif

#if defined(FOG) && FOG_MODE > 1
float fogDensity;
#elif defined FOG
float fogStart, fogEnd;
#endif

float4 sdrc_basic(float4 position : POSITION) : POSITION
{
    return TRANSFORM(position);
}
