/*
 * Hands a lip sync player the body's instance and face bone list; without an instance, Init still
 * runs, with null and a count of 0.
 */
#include "engine/body/bsm_lipsync.h"

#include <cstdint>

#include "engine/anim/anm_lipsync.h"
#include "engine/body/bsm_body.h"
#include "engine/player/inst_constructor.h"

void bfsmInitLipSync(animLIPSYNC_PLAYER& player, const bfsmBODY& body)
{
    objINSTANCE* instance = body.GetInstance();
    const uint16_t* bones = nullptr;
    uint16_t count = 0;
    if (instance)
        plrGetFaceBones(instance, bones, count);
    player.Init(instance, bones, count);
}
