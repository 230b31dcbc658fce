// Gravity events: the ids, the announcement of a body's gravity changes on
// its property's handler map, and the "Anim2Phys" rule condition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ds/ds_ptr_multimap.h"
#include "engine/physkit/phys_system.h"
#include "engine/sml/sml_registry.h"
#include "game/gravity/dro_phys_system.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"
#include "game/gravity/grav_events.h"

namespace {

// What one announcement said.
struct ANNOUNCED {
    m3dV gravity;
    bool first;
};

class gravEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_physics.InitKit();
        m_physics.CreateWorld(nullptr);
        for (gravEVENT event : {gravEV_GRAVITY_ZERO, gravEV_GRAVITY_NORMAL, gravEV_GRAVITY_HIGH})
            m_map.Subscribe(gravEventKey(event), &Hear, this);
        m_body->SetHandlerMap(&m_map);
    }
    void TearDown() override
    {
        m_physics.DestroyWorld();
        m_physics.ShutdownKit();
    }

    static void Hear(void* context, void* data)
    {
        auto* self = static_cast<gravEvents*>(context);
        // The body has stored the gravity before it announces it.
        const auto* param = static_cast<const gravEVENT_PARAM*>(data);
        EXPECT_NEAR(self->m_body->GetGravityMagnitude(), param->gravity.Length(), 1e-5f);
        EXPECT_FALSE(param->push);
        self->m_heard.push_back({param->gravity, param->first});
    }
    // Hears the one class only.
    void ListenTo(gravEVENT event)
    {
        m_map.UnsubscribeContext(this);
        m_map.Subscribe(gravEventKey(event), &Hear, this);
    }

    droPHYS_SYSTEM m_physics;
    dsPTR_MULTIMAP m_map;
    dsREF_PTR<gravBODY> m_body{new gravBODY()};
    std::vector<ANNOUNCED> m_heard;
};

TEST_F(gravEvents, TheIdsJoinGroupAndName)
{
    EXPECT_STREQ(gravGetEventId(gravEV_GRAVITY_NORMAL).GetStr(), "gravity__normal");
    EXPECT_STREQ(gravGetEventId(gravEV_ORIENT_UP).GetStr(), "orient_up");
    EXPECT_STREQ(gravGetEventId(gravEV_BODY_APPLIED_HIG).GetStr(), "gvl__body_applied_hig");
    EXPECT_STREQ(gravGetEventId(gravEV_GET_CONST_GRAVITY).GetStr(), "gravity_pump__get_const_gravity");
    EXPECT_EQ(gravGetEventId(gravEV_FSM_INIT), dsSTRID("fsm__init"));
    EXPECT_EQ(gravGetEventId(gravEV_COUNT), dsSTRID());
}

TEST_F(gravEvents, ChangesAreAnnouncedOnceByTheirClass)
{
    const float w = 9.8f;
    struct CASE {
        m3dV gravity;
        gravEVENT event;   // gravEV_COUNT: nothing announced
        bool first;
    };
    const CASE cases[] = {
        {{0.0f, -w, 0.0f}, gravEV_GRAVITY_NORMAL, true},            // first: exactly W
        {{0.0f, -w, 0.0f}, gravEV_COUNT, false},                    // the same again
        {{5e-7f, -w + 5e-7f, 0.0f}, gravEV_COUNT, false},           // under 1e-6 per component
        {{0.0f, -1.2f * w, 0.0f}, gravEV_GRAVITY_NORMAL, false},    // 1.2 W
        {{0.0f, -1.2001f * w, 0.0f}, gravEV_GRAVITY_HIGH, false},   // just above
        {{0.0f, 0.0f, 0.0f}, gravEV_GRAVITY_ZERO, false},
        {{3.0f, 0.0f, 0.0f}, gravEV_GRAVITY_NORMAL, false},
    };
    // Every case follows the one before it on the same body; the handler
    // listens to the expected class only (the last one's when none is).
    gravEVENT listening = gravEV_GRAVITY_NORMAL;
    for (const CASE& c : cases) {
        m_heard.clear();
        if (c.event != gravEV_COUNT)
            listening = c.event;
        ListenTo(listening);
        m_body->SetGravity(c.gravity);
        if (c.event == gravEV_COUNT) {
            EXPECT_TRUE(m_heard.empty()) << c.gravity.y;
            continue;
        }
        ASSERT_EQ(m_heard.size(), 1u) << c.gravity.y;
        EXPECT_EQ(m_heard[0].first, c.first);
        EXPECT_EQ(m_heard[0].gravity.y, c.gravity.y);
    }
    // A zero gravity keeps the direction it had.
    m_body->SetGravity({0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(m_body->GetGravityDirection().x, 1.0f, 1e-5f);
}

TEST_F(gravEvents, ABodyWithoutAMapAnnouncesNothing)
{
    m_body->SetHandlerMap(nullptr);
    m_body->SetGravity({0.0f, -9.8f, 0.0f});
    EXPECT_TRUE(m_heard.empty());
    EXPECT_NEAR(m_body->GetGravityMagnitude(), 9.8f, 1e-5f);
}

TEST(gravAnim2Phys, OneParameterNeverHoldsTwoFailToCompile)
{
    droRegisterGravityProperty();   // no property registry: the condition alone
    smlREGISTRY& registry = smlGetRegistry();
    const int index = registry.FindCondition(dsSTRID("Anim2Phys"));
    ASSERT_GE(index, 0);
    smlCONDITION* condition = registry.GetCondition(index);

    static std::string message;
    const sslRESULT_MESSAGE_HOOK previous = sslSetResultMessageHook([](int, const char* text) { message = text; });
    dsVECTOR<dsSTRING> args;
    dsVECTOR<int32_t> code;
    args.Push(dsSTRING("x"));
    sslRESULT ok;
    condition->Parse(ok, nullptr, args, code);
    EXPECT_TRUE(ok.IsOk());
    EXPECT_FALSE(condition->Run(&ok, code.Count(), code.Data()));
    args.Push(dsSTRING("y"));
    sslRESULT two;
    condition->Parse(two, nullptr, args, code);
    sslSetResultMessageHook(previous);
    EXPECT_EQ(two.code, 3);
    EXPECT_EQ(message, "Invalid State condition param count 2");
}

}   // namespace
