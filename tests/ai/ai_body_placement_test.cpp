// The AI body controller's placements on a built character body: a reset
// to a placement and an attach to a smart object's entry move the unit's
// instance there, facing the way given, and the body's frames keep it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/actor/prop_find.h"
#include "engine/ai/ai_body_ctrl.h"
#include "engine/ai/ai_unit.h"
#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_prop.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/fsm_machine.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/obj_instance.h"
#include "engine/smart/so_smart_obj.h"
#include "tests/ai/ai_smart_support.h"

namespace {

class AiBodyPlacement : public smart_test::SmartTest {
protected:
    void SetUp() override
    {
        SmartTest::SetUp();
        ASSERT_TRUE(propRegisterSyncable());
        fsmRegisterFsmTypes();
        bsmRegisterCommands();
        Derive("placed_guard", "ai_brain",
               "properties {\n body { type = \"body_fsm\"\n"
               " descFsm { nameStateFactory = \"human\"\n states {\n  UNDEF { type = \"aim_mng\" }\n } }\n"
               "}\n}\n");
        m_unit = dynamic_cast<aiUNIT*>(StartEntity("placed_guard", "guard"));
        ASSERT_NE(m_unit, nullptr);
        m_unit->GetInstance()->SetPosition(m3dV{1.0f, 0.0f, 2.0f});
        m_body = dynamic_cast<propBODY_FSM*>(propFindBodyFsm(m_unit->GetContainer()));
        ASSERT_NE(m_body, nullptr);
        ASSERT_NE(m_body->GetBodyData(), nullptr);   // a built body
        m_ctrl = std::make_unique<aiBODY_CTRL>(m_unit);
        ASSERT_EQ(m_ctrl->GetBodyFsm(), m_body);
    }
    void TearDown() override
    {
        m_ctrl.reset();
        SmartTest::TearDown();
    }
    m3dV Position() const
    {
        m3dV out;
        m_unit->GetInstance()->GetPos(out);
        return out;
    }
    m3dV Forward() const
    {
        m3dV out;
        m_unit->GetInstance()->GetDir(out);
        return out;
    }
    // The instance stands at the point facing the direction, now and after
    // a few of the body's frames.
    void ExpectPlaced(const m3dV& at, const m3dV& facing)
    {
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_NEAR((Position() - at).Length(), 0.0f, 1e-4f);
            EXPECT_NEAR((Forward() - facing).Length(), 0.0f, 1e-4f);
            m_body->BodyUpdate(1.0f / 30.0f);
        }
    }

    aiUNIT* m_unit = nullptr;
    propBODY_FSM* m_body = nullptr;
    std::unique_ptr<aiBODY_CTRL> m_ctrl;
};

TEST_F(AiBodyPlacement, AResetPutsTheBodyAtThePointFacingTheUnitsWay)
{
    m_unit->GetState().forward = m3dV{1.0f, 0.0f, 0.0f};
    m_unit->GetState().up = m3dV{0.0f, 1.0f, 0.0f};
    ASSERT_TRUE(m_ctrl->ResetToPlacement(m3dV{-3.0f, 0.5f, 4.0f}));
    ExpectPlaced({-3.0f, 0.5f, 4.0f}, {1.0f, 0.0f, 0.0f});
}

// The bench stands at (10, 0, 0) facing +z: its entry "sit" is 1 m ahead of
// it, "lie" 5 m to its side facing +x.
TEST_F(AiBodyPlacement, AnAttachPutsTheBodyOnTheEntrysPlacement)
{
    struct CASE {
        const char* entry;
        m3dV at, facing;
    };
    const CASE cases[] = {
        {"sit", {10.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
        {"lie", {15.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
    };
    entENTITY* bench = Place("bench", "bench", m3dV{10.0f, 0.0f, 0.0f});
    ASSERT_NE(bench, nullptr);
    const dsSHARED_PTR<smtOBJ> smt = smtFromActor(bench);
    ASSERT_TRUE(smt);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.entry);
        smtENTRY_ID entry;
        entry.name = dsSTRID(c.entry);
        ASSERT_TRUE(m_ctrl->AttachToSmartEntry(*smt, entry, true));
        ExpectPlaced(c.at, c.facing);
        m_ctrl->DetachFromSmartObject(*smt);
    }
}

}   // namespace
