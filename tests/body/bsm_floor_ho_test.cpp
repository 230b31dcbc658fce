// The floor cover translator: nothing without a valid cover, the wildcard
// prefix, the order of the forms, and the angle limits of the forms and
// the aim properties.
#include "engine/body/bsm_floor_ho.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/body/bsm_state_test_support.h"

namespace {

// A cover with the orientation the test sets; its direction is +z and its
// axis up.
class FAKE_COVER final : public hoINTERACTION {
public:
    bool IsValid() const override { return valid; }
    void Refresh(bool minizoom) override { refreshedMinizoom = minizoom; }
    bool QueryFrame(m3dV& point, m3dV& dir, m3dV& ax) const override
    {
        point = m3dV{0.0f, 0.0f, 0.0f};
        dir = direction;
        ax = axis;
        return true;
    }
    int32_t GetSide() const override { return side; }
    bool IsHigh() const override { return high; }
    bool IsInnerCorner() const override { return inner; }

    bool valid = true;
    bool high = false;
    bool inner = false;
    int32_t side = 2;
    bool refreshedMinizoom = false;
    m3dV direction{0.0f, 0.0f, 1.0f};
    m3dV axis{0.0f, 1.0f, 0.0f};
};

// The unit vector at `degrees` from +z about the up axis.
m3dV AtAngle(float degrees)
{
    const float r = degrees * m3dDEG_TO_RAD;
    return m3dV{std::sin(r), 0.0f, std::cos(r)};
}

class BsmHoTranslator : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string text = R"(translateList = ["aiming__minizoom"]
translateWildCardList = ["aim"])";
        psPARSER parser;
        psSECTION root;
        ASSERT_TRUE(parser.Parse(text.data(), text.data() + text.size(), root));
        desc.Load(root, "translator_test");
        state.SetDescription(&desc);
        state.SetParent(&machine);
        state.SetContext(&context);
        state.SetBodyData(&data);
        state.SetMover(&mover);
        mover.interaction = cover;
        Look(0.0f);
    }
    void TearDown() override { fsmReleaseEventMaps(); }
    void Look(float degrees) { data.states.aimTarget = data.move.position + AtAngle(degrees); }
    bool Raised(const char* name) { return context.GetPendingFlags().Test(fsmNAME_ID(name).index); }

public:
    bsm_test::MACHINE_STUB machine;
    ctrlCONTEXT context;
    bfsmBODY_DATA data;
    bfsmMOVER mover{dsSHARED_PTR<bfsmPART_SET>()};
    std::shared_ptr<FAKE_COVER> cover = std::make_shared<FAKE_COVER>();
    bfsmHO_TRANSLATOR_DESC desc;
    bfsmHO_TRANSLATOR_STATE state;
};

TEST_F(BsmHoTranslator, NothingIsTranslatedWithoutAValidCover)
{
    cover->valid = false;
    state.HandleEvent(bsmGetHideoutEnterEventId(), nullptr);
    state.HandleEvent(dsSTRID("aiming__full"), nullptr);
    EXPECT_TRUE(machine.events.empty());
    // The shared cover counts only with "useSharedItrc".
    data.states.interactions.shared = std::make_shared<FAKE_COVER>();
    state.HandleEvent(bsmGetHideoutEnterEventId(), nullptr);
    EXPECT_TRUE(machine.events.empty());
    desc.useSharedItrc = true;
    state.HandleEvent(bsmGetHideoutEnterEventId(), nullptr);
    EXPECT_FALSE(machine.events.empty());
}

TEST_F(BsmHoTranslator, AWildcardMatchesOnlyAtTheStart)
{
    int marker = 0;
    state.HandleEvent(dsSTRID("aiming__full"), &marker);
    state.HandleEvent(dsSTRID("move__aim"), nullptr);
    ASSERT_EQ(machine.events, std::vector<std::string>{"ho_sit_aiming__full"});
    EXPECT_EQ(machine.lastData, &marker);
}

TEST_F(BsmHoTranslator, TheFormsComeInOrderAndByTheCover)
{
    struct CASE {
        bool high, inner;
        int32_t side;
        float look, forward;
        std::vector<std::string> forms;
    } const cases[] = {
        // Low right cover, looking out of it.
        {false, false, 2, 180.0f, 0.0f, {"sit_right", "sit_forward"}},
        // High left cover, looking along it, the model turned 90 degrees.
        {true, false, 1, 0.0f, 90.0f, {"stay_left", "stay_backward", "stay_left_angle", "stay_left_backward"}},
        // Exactly 90 degrees is backward; 160 raises no angle form.
        {false, false, 0, 90.0f, 160.0f, {"sit_left", "sit_backward"}},
        {true, true, 2, 0.0f, 0.0f, {"stay_right_inner", "stay_backward"}},
    };
    for (const CASE& c : cases) {
        machine.events.clear();
        cover->high = c.high;
        cover->inner = c.inner;
        cover->side = c.side;
        Look(c.look);
        data.move.forward = AtAngle(-c.forward);
        state.HandleEvent(bsmGetHideoutEnterEventId(), nullptr);
        std::vector<std::string> expected;
        for (const std::string& form : c.forms)
            expected.push_back("hideout__enter_" + form);
        EXPECT_EQ(machine.events, expected) << c.forms.front();
    }
    // Without a parent only the situation form.
    machine.events.clear();
    bfsmHO_TRANSLATOR_STATE orphan;
    orphan.SetDescription(&desc);
    orphan.SetBodyData(&data);
    orphan.SetMover(&mover);
    orphan.HandleEvent(dsSTRID("aiming__minizoom"), nullptr);
    EXPECT_TRUE(cover->refreshedMinizoom);
}

TEST_F(BsmHoTranslator, TheUpdateRaisesTheOrientationAndAimProperties)
{
    cover->side = 1;
    cover->high = true;
    cover->inner = true;
    Look(130.0f);
    state.Update(0.1f);
    EXPECT_TRUE(Raised("left_orient"));
    EXPECT_TRUE(Raised("ho_inner"));
    EXPECT_TRUE(Raised("aim_ho_back"));
    EXPECT_FALSE(Raised("aim_ho_front"));
    Look(140.0f);
    state.Update(0.1f);
    EXPECT_TRUE(Raised("aim_ho_front"));
}

}   // namespace
