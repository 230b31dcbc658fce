// The game AI's reader of the body's collision radius for the AI's body
// controller: a body state machine's body answers its "radCdt", another
// machine or one without a body nothing.
#include "game/ai/dro_ai_registration.h"

#include <gtest/gtest.h>

#include "engine/body/bsm_body.h"
#include "engine/body/bsm_prop.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/physactor/cdt_char_params.h"

namespace {

TEST(DroAiRegistration, TheBodyRadiusIsTheBodysCollisionRadius)
{
    float radius = -1.0f;
    propFSM plain;
    EXPECT_FALSE(droReadBodyRadius(plain, radius));
    propBODY_FSM fsm;
    EXPECT_FALSE(droReadBodyRadius(fsm, radius)) << "no body yet";
    EXPECT_EQ(radius, -1.0f);

    propBODY_FSM_DESC desc;
    bfsmBODY body(desc, nullptr);
    fsm.SetBody(&body);
    ASSERT_TRUE(droReadBodyRadius(fsm, radius));
    EXPECT_FLOAT_EQ(radius, cdtCHAR_PARAMS().radCdt);
    cdtCHAR_PARAMS params = body.GetCdtParams();
    params.radCdt = 0.35f;
    body.SetCdtParams(params);
    ASSERT_TRUE(droReadBodyRadius(fsm, radius));
    EXPECT_FLOAT_EQ(radius, 0.35f);
    fsm.SetBody(nullptr);
}

}   // namespace
