// The body's collision part kinds: their fixed answers, what the
// collision step, a reset and a contact make of them, the registry of part
// kinds and the body built from a description's part list; the collision
// parameters they copy.
#include "engine/body/bsm_part_kinds.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actor/ia_object.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_mover_parts.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_rag_parts.h"
#include "engine/physactor/cdt_char_filters.h"
#include "engine/physactor/cdt_char_params.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// An object that owns a body; its flag 0x4000 keeps bodies out.
struct BODY_OWNER : iaOBJECT {};

class BsmPartKinds : public ::testing::Test {
protected:
    void SetUp() override { bfsmRegisterPartKinds(); }

    // A body whose "cdt" group names `kinds`, each under the part name
    // "cdt_part_" and its position.
    std::unique_ptr<bfsmBODY> Body(std::vector<const char*> kinds, const iaOBJECT* owner = nullptr)
    {
        m_desc.parts = {};
        for (size_t i = 0; i < kinds.size(); ++i)
            m_desc.parts.Set(dsSTRID("cdt"), dsSTRID(("cdt_part_" + std::to_string(i)).c_str()), dsSTRID(kinds[i]));
        return std::make_unique<bfsmBODY>(m_desc, owner);
    }
    // The one collision part of a body of that kind.
    cdtCHAR* Part(const char* kind)
    {
        m_body = Body({kind});
        return m_body->GetCollisionPart(0);
    }

    propBODY_FSM_DESC m_desc;
    std::unique_ptr<bfsmBODY> m_body;
};

TEST(CdtCharParams, DefaultsAndKeysThatAreMissingKeepTheirValues)
{
    const cdtCHAR_PARAMS defaults;
    EXPECT_EQ(defaults.radCdt, 0.5f);
    EXPECT_EQ(defaults.radCdtAnim, 0.5f);
    EXPECT_EQ(defaults.heightCdtAnim, 1.5f);
    EXPECT_EQ(defaults.radCdtSafe, 0.2f);
    EXPECT_TRUE(defaults.checkFloorCrash);
    EXPECT_EQ(defaults.charPhysWeight, 0.0f);
    EXPECT_FALSE(defaults.notifyStandOnPhys);
    EXPECT_EQ(defaults.wpnPointDistMin, 0.0f);
    EXPECT_FALSE(defaults.neverSkipBodies);
    EXPECT_EQ(defaults.distSkipFloor, 0.0f);
    EXPECT_FALSE(defaults.isPushAnyObjects);

    psLOADER loader;
    const psSECTION section = loader.ParseText(dsSTRING("radCdt = 0.8\nheightCdtAnim = 1.2\ncheckFloorCrash = false\n"
                                                        "wpnPointDistMin = 0.3\nisPushAnyObjects = true\n"),
                                               "body", "", "cdt.ps");
    ASSERT_FALSE(section.IsNull());
    cdtCHAR_PARAMS read;
    read.radCdtSafe = 0.4f;   // not in the section: stays
    cdtReadCharParams(read, section);
    EXPECT_EQ(read.radCdt, 0.8f);
    EXPECT_EQ(read.heightCdtAnim, 1.2f);
    EXPECT_FALSE(read.checkFloorCrash);
    EXPECT_EQ(read.wpnPointDistMin, 0.3f);
    EXPECT_TRUE(read.isPushAnyObjects);
    EXPECT_EQ(read.radCdtSafe, 0.4f);
    EXPECT_EQ(read.radCdtAnim, 0.5f);
}

TEST(CdtCharParams, ASectionWithOnlyRadCdtLeavesTheOtherTenAtTheirDefaults)
{
    psLOADER loader;
    const psSECTION section = loader.ParseText(dsSTRING("radCdt = 0.4\n"), "cdtParams", "", "cdt.ps");
    ASSERT_FALSE(section.IsNull());
    cdtCHAR_PARAMS read;
    cdtReadCharParams(read, section);
    cdtCHAR_PARAMS expected;
    expected.radCdt = 0.4f;
    EXPECT_EQ(read, expected);
}

TEST_F(BsmPartKinds, TheBodysRefineNamesMakeItsFiltersAndLetItsPartsMove)
{
    cdtRegisterCharFilters();
    psLOADER loader;
    const psSECTION section = loader.ParseText(dsSTRING("refineFloor = \"refine_floor_ai\"\n"
                                                        "refineSphere = \"refine_sphere_plr\"\n"
                                                        "refineBodies = \"refine_bodies_plr\"\n"
                                                        "refineColorize = \"refine_colorize_plr\"\n"),
                                               "body", "", "body.ps");
    ASSERT_FALSE(section.IsNull());
    cdtMOVE_REQUEST request;
    request.displacement = {0.1f, 0, 0};
    request.dt = 0.05f;
    // Without the names the body takes the AI's four filters, and its parts move.
    m_body = Body({"cdt_sphere"});
    EXPECT_NE(dynamic_cast<cdtAI_FLOOR_FILTER*>(m_body->GetCdtFilter(cdtCHAR_FILTER_FLOOR)), nullptr);
    EXPECT_NE(dynamic_cast<cdtAI_FLOOR_FILTER*>(m_body->GetCdtFilter(cdtCHAR_FILTER_SPHERE)), nullptr);
    EXPECT_NE(dynamic_cast<cdtBODIES_FILTER*>(m_body->GetCdtFilter(cdtCHAR_FILTER_BODIES)), nullptr);
    EXPECT_NE(m_body->GetCdtFilter(cdtCHAR_FILTER_COLOUR), nullptr);
    EXPECT_TRUE(m_body->GetCollisionPart(0)->MoveNow(request));
    // Names the registry does not hold give no filters: its parts refuse to move.
    for (dsSTRID& name : m_desc.bodyParams.refine)
        name = dsSTRID("refine_nothing");
    m_body = Body({"cdt_sphere"});
    EXPECT_EQ(m_body->GetCdtFilter(cdtCHAR_FILTER_FLOOR), nullptr);
    EXPECT_FALSE(m_body->GetCollisionPart(0)->MoveNow(request));
    m_desc.bodyParams = bfsmBODY_PARAMS();

    m_desc.bodyParams.Read(section);
    m_body = Body({"cdt_sphere"});
    EXPECT_NE(dynamic_cast<cdtAI_FLOOR_FILTER*>(m_body->GetCdtFilter(cdtCHAR_FILTER_FLOOR)), nullptr);
    EXPECT_NE(dynamic_cast<cdtBODIES_FILTER*>(m_body->GetCdtFilter(cdtCHAR_FILTER_BODIES)), nullptr);
    for (int32_t slot = 0; slot < cdtCHAR_FILTER_COUNT; ++slot)
        EXPECT_NE(m_body->GetCdtFilter(slot), nullptr) << slot;
    EXPECT_EQ(m_body->GetCdtFilter(cdtCHAR_FILTER_COUNT), nullptr);
    EXPECT_TRUE(m_body->GetCollisionPart(0)->MoveNow(request));
    EXPECT_NEAR(m_body->GetCollisionPart(0)->GetResult().newPosition.x, 0.1f, 1e-5f);
    // A kind's own parameters rule its moves: "cdt_sphere_small" grows its
    // sphere back to its 0.25, not to the body's 0.5.
    m_body = Body({"cdt_sphere_small"});
    cdtCHAR* small = m_body->GetCollisionPart(0);
    small->Place(m3dV{0, 0.7f, 0}, false);
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_TRUE(small->MoveNow(request));
    EXPECT_FLOAT_EQ(small->GetRadius(), 0.25f);
    // A name no factory answers gives no filter.
    m_desc.bodyParams.refine[cdtCHAR_FILTER_COLOUR] = dsSTRID("refine_nothing");
    m_body = Body({"cdt_sphere"});
    EXPECT_EQ(m_body->GetCdtFilter(cdtCHAR_FILTER_COLOUR), nullptr);
    m_desc.bodyParams = bfsmBODY_PARAMS();
}

// One row of answers: 'T' true, 'F' false, and for the three refinements
// '-' for the answer of the body's collision-mode bit.
struct ROW {
    const char* kind;
    const char* answers;   // floor, sphere, bodies, radius reset, glass, radius restore, flag 0x40
    float radius;          // "radCdt" of GetParams with the body's 0.5
    float radiusAnim;      // "radCdtAnim" of GetParams with the body's 0.5
};

// clang-format off
const ROW kRows[] = {
    {"cdt_sphere",                 "---TFTF", 0.5f,  0.5f},
    {"cdt_sphere_small",           "---TFTF", 0.25f, 0.35f},
    {"cdt_sphere_ho_floor",        "---TTTF", 0.25f, 0.35f},
    {"cdt_bodies",                 "-F-TFTF", 0.5f,  0.5f},
    {"cdt_bodies_ho",              "-F-TFFF", 0.5f,  0.5f},
    {"cdt_floor_only",             "-FFFFTF", 0.5f,  0.5f},
    {"cdt_sphere_no_floor",        "F--FFTF", 0.5f,  0.5f},
    {"cdt_sphere_no_bodies",       "--FTFTF", 0.5f,  0.5f},
    {"cdt_sphere_no_bodies_small", "--FTFTF", 0.1f,  0.5f},
    {"cdt_sphere_ai_jump_over",    "FFFTFFF", 0.5f,  0.5f},
    {"cdt_civilian",               "-FTTFTT", 0.5f,  0.5f},
    {"cdt_sphere_ho_no_floor",     "F--TFTF", 0.25f, 0.35f},
    {"cdt_sphere_ho_mz_floor",     "---TTTF", 0.25f, 0.35f},
    {"cdt_sphere_ho_spec_move",    "---TTTF", 0.25f, 0.35f},
    {"cdt_sphere_ho_jump_over",    "F--TFTF", 0.25f, 0.35f},
};
// clang-format on

// The mover and the states take a part's category from its As... answers
// every frame in place of a dynamic_cast: for every registered kind of the
// three part tables they must be what the cast answers.
TEST_F(BsmPartKinds, EveryKindAnswersItsCategoryAsTheCastWould)
{
    m_body = Body({});
    const bfsmPART_KINDS& kinds = bfsmPartKinds();
    int made = 0;
    for (const bfsmKIND_TABLE<bfsmPART>* table : {&kinds.anim, &kinds.movement, &kinds.ragdoll}) {
        for (int32_t i = 0; i < table->Count(); ++i) {
            const dsSTRID name = table->NameAt(i);
            const std::unique_ptr<bfsmPART> part = table->CreatePart(name, *m_body);
            ASSERT_NE(part, nullptr) << name.GetStr();
            ++made;
            bfsmPART* any = part.get();
            EXPECT_EQ(any->AsAnimPart(), dynamic_cast<bfsmANIM_PART*>(any)) << name.GetStr();
            EXPECT_EQ(any->AsMoverPart(), dynamic_cast<bfsmCS_PART*>(any)) << name.GetStr();
            EXPECT_EQ(any->AsRagdollPart(), dynamic_cast<bfsmRAG_PART*>(any)) << name.GetStr();
            const bfsmPART* constant = any;
            EXPECT_EQ(bfsmAnimPartOf(constant), dynamic_cast<const bfsmANIM_PART*>(constant)) << name.GetStr();
            if (bfsmANIM_PART* anim = any->AsAnimPart()) {
                EXPECT_EQ(anim->AsAnimSimple(), dynamic_cast<bfsmANIM_SIMPLE*>(any)) << name.GetStr();
            }
            if (bfsmCS_PART* mover = any->AsMoverPart()) {
                EXPECT_EQ(mover->IsFlying(), dynamic_cast<bfsmCS_FLY*>(any) != nullptr) << name.GetStr();
            }
        }
    }
    EXPECT_EQ(made, 11);
    EXPECT_EQ(bfsmAnimPartOf(static_cast<bfsmPART*>(nullptr)), nullptr);
    EXPECT_EQ(bfsmMoverPartOf(static_cast<const bfsmPART*>(nullptr)), nullptr);
    EXPECT_EQ(bfsmRagdollPartOf(static_cast<bfsmPART*>(nullptr)), nullptr);
}

TEST_F(BsmPartKinds, EachKindAnswersItsRowOfQuestions)
{
    for (const ROW& row : kRows) {
        for (uint32_t mode : {uint32_t(cdtCHAR_MODE_ALL), 0u}) {
            cdtCHAR* part = Part(row.kind);
            ASSERT_NE(part, nullptr) << row.kind;
            m_body->SetCollisionMode(mode);
            const bool answers[] = {part->UsesFloor(),          part->UsesSphere(),  part->UsesBodies(),
                                    part->AppliesParamRadius(), part->BreaksGlass(), part->RestoresParamRadius(),
                                    part->UsesStepFlag40()};
            for (int i = 0; i < 7; ++i) {
                const char expected = row.answers[i] == '-' ? (mode != 0 ? 'T' : 'F') : row.answers[i];
                EXPECT_EQ(answers[i] ? 'T' : 'F', expected) << row.kind << " question " << i << " mode " << mode;
            }
            const cdtCHAR_PARAMS& params = part->GetParams();
            EXPECT_EQ(params.radCdt, row.radius) << row.kind;
            EXPECT_EQ(params.radCdtAnim, row.radiusAnim) << row.kind;
            EXPECT_EQ(params.heightCdtAnim, 1.5f) << row.kind;   // every other field follows the part's copy
        }
    }
}

TEST_F(BsmPartKinds, TheCivilianRunsTheBodiesRefinementUnlessTheStepWithholdsIt)
{
    BODY_OWNER owner;
    m_body = Body({"cdt_civilian", "cdt_sphere"}, &owner);
    cdtCHAR* civilian = m_body->GetPartSet().Collision(dsSTRID("cdt_part_0"));
    cdtCHAR* plain = m_body->GetPartSet().Collision(dsSTRID("cdt_part_1"));
    ASSERT_TRUE(civilian && plain);
    m_body->SetCollisionMode(cdtCHAR_MODE_FLOOR | cdtCHAR_MODE_SPHERE);   // bit 2 clear

    struct CASE {
        bool wantsBodies;
        bool ownerKeepsOut;
        uint32_t civilianFlags;
        uint32_t plainFlags;
    };
    const CASE cases[] = {
        {true, false, cdtCHAR_STEP_FLOOR | cdtCHAR_STEP_BODIES | cdtCHAR_STEP_FLAG40,
         cdtCHAR_STEP_FLOOR | cdtCHAR_STEP_SPHERE},
        {false, false, cdtCHAR_STEP_FLOOR | cdtCHAR_STEP_FLAG40, cdtCHAR_STEP_FLOOR | cdtCHAR_STEP_SPHERE},
        {true, true, cdtCHAR_STEP_FLOOR | cdtCHAR_STEP_FLAG40, cdtCHAR_STEP_FLOOR | cdtCHAR_STEP_SPHERE},
    };
    for (const CASE& c : cases) {
        owner.ClearFlags(0x4000);
        if (c.ownerKeepsOut)
            owner.SetFlags(0x4000);
        cdtCHAR_STEP_INPUT input;
        input.wantsBodies = c.wantsBodies;
        EXPECT_EQ(civilian->Step(input), c.civilianFlags) << c.wantsBodies << c.ownerKeepsOut;
        EXPECT_EQ(plain->Step(input), c.plainFlags) << c.wantsBodies << c.ownerKeepsOut;
    }
    // With its bit set the plain part runs bodies too.
    owner.ClearFlags(0x4000);
    m_body->SetCollisionMode(cdtCHAR_MODE_ALL);
    EXPECT_EQ(plain->Step({}), cdtCHAR_STEP_FLOOR | cdtCHAR_STEP_SPHERE | cdtCHAR_STEP_BODIES);
}

TEST_F(BsmPartKinds, AResetTakesRadCdtOnlyWhereTheKindAppliesIt)
{
    struct CASE {
        const char* kind;
        float after;
    };
    const CASE cases[] = {
        {"cdt_floor_only", 0.9f},    {"cdt_sphere_no_floor", 0.9f},        {"cdt_sphere_no_bodies", 0.5f},
        {"cdt_sphere_small", 0.25f}, {"cdt_sphere_no_bodies_small", 0.1f},
    };
    for (const CASE& c : cases) {
        cdtCHAR* part = Part(c.kind);
        ASSERT_NE(part, nullptr);
        part->SetRadius(0.9f);
        part->Reset();
        EXPECT_EQ(part->GetRadius(), c.after) << c.kind;
    }
}

TEST_F(BsmPartKinds, ASmallCopyFollowsThePartsRecordButKeepsItsRadius)
{
    m_desc.bodyParams.cdt.radCdt = 2.0f;
    cdtCHAR* part = Part("cdt_sphere_no_bodies_small");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetParams().radCdt, 0.1f);
    part->GetOwnParams().radCdtAnim = 0.8f;
    part->GetOwnParams().radCdt = 3.0f;
    EXPECT_EQ(part->GetParams().radCdtAnim, 0.8f);
    EXPECT_EQ(part->GetParams().radCdt, 0.1f);
    // The step works with the small copy.
    part->Step({});
    EXPECT_EQ(part->GetWorking().radCdt, 0.1f);
    EXPECT_EQ(part->GetWorking().radCdtAnim, 0.8f);
    // The part copied the body's record once, when it was made.
    m_desc.bodyParams.cdt.radCdtAnim = 5.0f;
    EXPECT_EQ(part->GetParams().radCdtAnim, 0.8f);
}

TEST_F(BsmPartKinds, OnlyTheFloorHoKindBreaksGlass)
{
    m_desc.bodyParams.cdt.wpnPointDistMin = 0.5f;
    cdtCHAR_CONTACT glass;
    glass.material = "glass";
    cdtCHAR_CONTACT stone;
    stone.material = "stone";
    cdtCHAR_CONTACT forcefulGlass = glass;
    forcefulGlass.stepBreaks = true;

    cdtCHAR* floor = Part("cdt_sphere_ho_floor");
    ASSERT_NE(floor, nullptr);
    EXPECT_TRUE(floor->BreaksGlass());
    EXPECT_NE(floor->Step({}) & cdtCHAR_STEP_GLASS, 0u);
    EXPECT_TRUE(floor->OnContact(glass));
    EXPECT_FALSE(floor->OnContact(stone));
    EXPECT_EQ(floor->GetTuning(0), 0.4f);
    EXPECT_EQ(floor->GetTuning(1), 0.0f);
    EXPECT_EQ(floor->GetTuning(2), 0.3f);
    EXPECT_EQ(floor->GetAngleLimitDeg(), 360.0f);
    EXPECT_EQ(floor->GetOptions() & cdtCHAR_OPTION_HO, cdtCHAR_OPTION_HO);

    cdtCHAR* noFloor = Part("cdt_sphere_ho_no_floor");
    ASSERT_NE(noFloor, nullptr);
    EXPECT_FALSE(noFloor->BreaksGlass());
    EXPECT_EQ(noFloor->Step({}) & (cdtCHAR_STEP_GLASS | cdtCHAR_STEP_FLOOR), 0u);
    EXPECT_FALSE(noFloor->OnContact(glass));
    EXPECT_TRUE(noFloor->OnContact(forcefulGlass));   // the step's own reason
    // It was built as the floor kind: same tuning, angle and option.
    EXPECT_EQ(noFloor->GetTuning(0), 0.4f);
    EXPECT_EQ(noFloor->GetAngleLimitDeg(), 360.0f);
    EXPECT_EQ(noFloor->GetOptions() & cdtCHAR_OPTION_HO, cdtCHAR_OPTION_HO);

    // Without a weapon point distance the floor kind sets no glass flag, but
    // still breaks what it touches.
    m_desc.bodyParams.cdt.wpnPointDistMin = 0.0f;
    floor = Part("cdt_sphere_ho_floor");
    EXPECT_EQ(floor->Step({}) & cdtCHAR_STEP_GLASS, 0u);
    EXPECT_TRUE(floor->OnContact(glass));
    // The plain part: tuning of its own.
    cdtCHAR* plain = Part("cdt_sphere");
    EXPECT_EQ(plain->GetTuning(0), 0.3f);
    EXPECT_EQ(plain->GetTuning(1), 0.2f);
    EXPECT_EQ(plain->GetAngleLimitDeg(), 20.0f);
    EXPECT_EQ(plain->GetOptions(), 0u);
}

TEST_F(BsmPartKinds, AContactRestoresTheRadiusUnlessTheKindOrALockKeepsIt)
{
    struct CASE {
        const char* kind;
        bool locked;
        float after;
    };
    const CASE cases[] = {
        {"cdt_sphere", false, 0.5f},        {"cdt_sphere", true, 0.9f},
        {"cdt_bodies_ho", false, 0.9f},     {"cdt_sphere_ai_jump_over", false, 0.9f},
        {"cdt_sphere_small", false, 0.25f},
    };
    cdtCHAR_CONTACT contact;
    contact.material = "stone";
    for (const CASE& c : cases) {
        cdtCHAR* part = Part(c.kind);
        ASSERT_NE(part, nullptr);
        part->SetRadius(0.9f);
        part->LockRadius(c.locked);
        EXPECT_FALSE(part->OnContact(contact));
        EXPECT_EQ(part->GetRadius(), c.after) << c.kind << c.locked;
    }
}

// A factory that counts what it makes and how many of its kind are destroyed.
class COUNTING_FACTORY final : public bfsmPART_FACTORY<cdtCHAR> {
public:
    ~COUNTING_FACTORY() override { ++destroyed; }
    std::unique_ptr<cdtCHAR> Create(bfsmBODY& body) const override
    {
        ++made;
        return std::make_unique<cdtCHAR>(body);
    }
    static inline int made = 0;
    static inline int destroyed = 0;
};

// The 26 kinds by category, in registration order.
const std::pair<const char*, int32_t> kKinds[] = {
    {"anim_simple", bfsmPART_ANIM},
    {"anim_player_tp", bfsmPART_ANIM},
    {"anim_fly", bfsmPART_ANIM},
    {"rag_simple", bfsmPART_RAGDOLL},
    {"rag_rb_animated", bfsmPART_RAGDOLL},
    {"cs_phys", bfsmPART_MOVEMENT},
    {"cs_nophys", bfsmPART_MOVEMENT},
    {"cs_move_2_goal", bfsmPART_MOVEMENT},
    {"cs_fly", bfsmPART_MOVEMENT},
    {"cs_fly_mini", bfsmPART_MOVEMENT},
    {"cs_floor_move_player", bfsmPART_MOVEMENT},
    {"cdt_bodies", bfsmPART_COLLISION},
    {"cdt_bodies_ho", bfsmPART_COLLISION},
    {"cdt_sphere", bfsmPART_COLLISION},
    {"cdt_floor_only", bfsmPART_COLLISION},
    {"cdt_sphere_ho_floor", bfsmPART_COLLISION},
    {"cdt_sphere_small", bfsmPART_COLLISION},
    {"cdt_sphere_ho_mz_floor", bfsmPART_COLLISION},
    {"cdt_sphere_ho_no_floor", bfsmPART_COLLISION},
    {"cdt_sphere_ho_spec_move", bfsmPART_COLLISION},
    {"cdt_sphere_ho_jump_over", bfsmPART_COLLISION},
    {"cdt_sphere_no_floor", bfsmPART_COLLISION},
    {"cdt_sphere_no_bodies", bfsmPART_COLLISION},
    {"cdt_sphere_no_bodies_small", bfsmPART_COLLISION},
    {"cdt_sphere_ai_jump_over", bfsmPART_COLLISION},
    {"cdt_civilian", bfsmPART_COLLISION},
};

// Whether the category's table of the registry holds the name.
bool Holds(int32_t category, const char* name)
{
    bfsmPART_KINDS& kinds = bfsmPartKinds();
    const dsSTRID id(name);
    switch (category) {
    case bfsmPART_ANIM: return kinds.anim.FindPartFactory(id) >= 0;
    case bfsmPART_COLLISION: return kinds.collision.FindPartFactory(id) >= 0;
    case bfsmPART_MOVEMENT: return kinds.movement.FindPartFactory(id) >= 0;
    case bfsmPART_RAGDOLL: return kinds.ragdoll.FindPartFactory(id) >= 0;
    default: return false;
    }
}

TEST_F(BsmPartKinds, EveryKindIsInItsOwnCategorysTableOnly)
{
    for (const auto& [name, category] : kKinds)
        for (int32_t other = 0; other < bfsmPART_CATEGORY_COUNT; ++other)
            EXPECT_EQ(Holds(other, name), other == category) << name << " in " << other;
    EXPECT_STREQ(bfsmPartGroupName(bfsmPART_ANIM).GetStr(), "anim");
    EXPECT_STREQ(bfsmPartGroupName(bfsmPART_COLLISION).GetStr(), "cdt");
    EXPECT_STREQ(bfsmPartGroupName(bfsmPART_MOVEMENT).GetStr(), "cs");
    EXPECT_STREQ(bfsmPartGroupName(bfsmPART_RAGDOLL).GetStr(), "rag");
    EXPECT_FALSE(bfsmPartGroupName(bfsmPART_CATEGORY_COUNT).IsValid());
    for (int32_t category = 0; category < bfsmPART_CATEGORY_COUNT; ++category)
        EXPECT_EQ(bfsmPartCategoryOfGroup(bfsmPartGroupName(category)), category);
    EXPECT_EQ(bfsmPartCategoryOfGroup(dsSTRID("body")), -1);
    EXPECT_EQ(bfsmPartCategoryOfGroup(dsSTRID()), -1);
}

TEST(BsmKindTable, ASecondRegistrationAnswersTheFirstsPositionAndTheTableStaysSorted)
{
    COUNTING_FACTORY::destroyed = 0;
    {
        bfsmKIND_TABLE<cdtCHAR> table;
        // Names in an order unlike their ids' order; each registered twice.
        std::vector<dsSTRID> names;
        for (const char* text : {"tk_m", "tk_a", "tk_z", "tk_q", "tk_b", "tk_y", "tk_c"})
            names.push_back(dsSTRID(text));
        for (dsSTRID name : names) {
            const int32_t at = table.RegisterPartFactory(name, std::make_unique<COUNTING_FACTORY>());
            ASSERT_GE(at, 0);
            EXPECT_EQ(table.NameAt(at), name);
            const int32_t count = table.Count();
            EXPECT_EQ(table.RegisterPartFactory(name, std::make_unique<COUNTING_FACTORY>()), at);
            EXPECT_EQ(table.RegisterPartFactory<COUNTING_FACTORY>(name), at);
            EXPECT_EQ(table.Count(), count);
        }
        // The second factories of a name went at once.
        EXPECT_EQ(COUNTING_FACTORY::destroyed, int(names.size()));
        ASSERT_EQ(table.Count(), int32_t(names.size()));
        for (int32_t i = 1; i < table.Count(); ++i)
            EXPECT_TRUE(std::less<const char*>()(table.NameAt(i - 1).GetStr(), table.NameAt(i).GetStr()));
        for (dsSTRID name : names)
            EXPECT_EQ(table.NameAt(table.FindPartFactory(name)), name);
        EXPECT_EQ(table.FindPartFactory(dsSTRID("tk_missing")), -1);
        // Refused: a null factory, the null name.
        EXPECT_EQ(table.RegisterPartFactory(dsSTRID("tk_null"), nullptr), -1);
        EXPECT_EQ(table.RegisterPartFactory(dsSTRID(), std::make_unique<COUNTING_FACTORY>()), -1);
        EXPECT_EQ(table.Count(), int32_t(names.size()));
        COUNTING_FACTORY::destroyed = 0;
    }
    // Teardown destroys each factory once.
    EXPECT_EQ(COUNTING_FACTORY::destroyed, 7);
    bfsmKIND_TABLE<cdtCHAR> empty;
    EXPECT_EQ(empty.FindPartFactory(dsSTRID("tk_a")), -1);
    EXPECT_EQ(empty.Find(dsSTRID("tk_a")), nullptr);
}

TEST_F(BsmPartKinds, TheRegistryKeepsTheFirstFactoryAndABodyMakesNullForUnknownNames)
{
    bfsmKIND_TABLE<cdtCHAR>& table = bfsmPartKinds().collision;
    for (const ROW& row : kRows)
        EXPECT_NE(table.Find(dsSTRID(row.kind)), nullptr) << row.kind;
    const int32_t count = table.Count();
    // Sorted by name id.
    for (int32_t i = 1; i < table.Count(); ++i)
        EXPECT_TRUE(std::less<const char*>()(table.NameAt(i - 1).GetStr(), table.NameAt(i).GetStr()));

    // A second registration and a second factory under a known name change nothing.
    const auto* sphere = table.Find(dsSTRID("cdt_sphere"));
    bfsmRegisterPartKinds();
    const int32_t at = table.FindPartFactory(dsSTRID("cdt_sphere"));
    EXPECT_EQ(table.RegisterPartFactory(dsSTRID("cdt_sphere"), std::make_unique<COUNTING_FACTORY>()), at);
    EXPECT_EQ(table.Find(dsSTRID("cdt_sphere")), sphere);
    EXPECT_EQ(table.Count(), count);

    // A name of another category, or none, makes no part; the others are made.
    m_body = Body({"cdt_bodies", "anim_simple", "cdt_nothing", "cdt_civilian"});
    EXPECT_EQ(m_body->PartCount(bfsmPART_COLLISION), 2);
    const bfsmPART_SET& set = m_body->GetPartSet();
    EXPECT_NE(set.Collision(dsSTRID("cdt_part_0")), nullptr);
    EXPECT_EQ(set.Collision(dsSTRID("cdt_part_1")), nullptr);
    EXPECT_EQ(set.Collision(dsSTRID("cdt_part_2")), nullptr);
    EXPECT_NE(set.Collision(dsSTRID("cdt_part_3")), nullptr);
    EXPECT_EQ(m_body->GetCollisionPart(2), nullptr);
    // Each group has its category's table; a group of no category makes nothing.
    const dsSTRID anim("anim");
    m_desc.parts.Set(anim, dsSTRID("main_anim"), dsSTRID("anim_simple"));
    m_desc.parts.Set(anim, dsSTRID("wrong_anim"), dsSTRID("cdt_sphere"));
    m_desc.parts.Set(dsSTRID("other"), dsSTRID("other_part"), dsSTRID("cdt_sphere"));
    bfsmBODY body(m_desc, nullptr);
    EXPECT_EQ(body.PartCount(bfsmPART_ANIM), 1);
    EXPECT_NE(dynamic_cast<bfsmANIM_SIMPLE*>(body.GetPartSet().Find(bfsmPART_ANIM, dsSTRID("main_anim"))), nullptr);
    EXPECT_EQ(body.PartCount(bfsmPART_RAGDOLL), 0);
    EXPECT_EQ(body.PartCount(bfsmPART_COLLISION), 2);

    // A body starts with every collision-mode bit and points at its
    // description's parameters; a new kind makes its parts there.
    EXPECT_EQ(body.GetCollisionMode(), cdtCHAR_MODE_ALL);
    EXPECT_EQ(&body.GetParams(), &m_desc.bodyParams);
    // A kind registered later (as the cover system does) lands in the same
    // table; kept from an earlier run of the test when there.
    table.RegisterPartFactory<COUNTING_FACTORY>(dsSTRID("cdt_test_counting"));
    COUNTING_FACTORY::made = 0;
    m_body = Body({"cdt_test_counting", "cdt_test_counting"});
    EXPECT_EQ(COUNTING_FACTORY::made, 2);
    EXPECT_EQ(&m_body->GetCollisionPart(1)->GetOwner(), m_body.get());
}

}   // namespace
