// The body's questions about its parts, nodes and animation layers: a
// default part for a name never registered, the head falling back to the
// collision origin, the foot test and the head frame, the layer aggregates
// (animation velocity, shooting flags) over layers of given templates and
// weights, the movement status, the aim frame and its procedural set, the
// cover dimensions of the body's own hideouts.
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "engine/anim/anm_body_set.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_anim_part.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/body/bsm_part_set.h"
#include "engine/body/bsm_prop.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/m3d_object.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace {

constexpr float kTol = 1e-5f;

// A layer that plays what the test says, at the weight it says.
class WEIGHTED_LAYER final : public objBODY_PART {
public:
    // Handed out even while the layer plays nothing; record.active tells the two cases apart.
    const objBODY_PLAY_RECORD* GetPlayRecord() const override { return &record; }
    float GetBlendWeight() const override { return weight; }
    objBODY_PLAY_RECORD record;
    float weight = 1.0f;
};

// Three layers; sequence i plays on layer i, its template the test's.
class WEIGHTED_SET final : public objBODY_SET {
public:
    explicit WEIGHTED_SET(objINSTANCE* instance) : objBODY_SET(instance)
    {
        static const objBODY_PART_FACTORY factories[] = {
            {dsSTRID("MainLayer"),
             [](objINSTANCE*, int32_t, int32_t) -> objBODY_PART* { return new WEIGHTED_LAYER(); }},
            {dsSTRID("Upper"), [](objINSTANCE*, int32_t, int32_t) -> objBODY_PART* { return new WEIGHTED_LAYER(); }},
            {dsSTRID("Face"), [](objINSTANCE*, int32_t, int32_t) -> objBODY_PART* { return new WEIGHTED_LAYER(); }},
        };
        // The count must match the table, and the table's order fixes the layer numbers: 0 is
        // "MainLayer", 1 "Upper" and 2 "Face".
        InitFromFactories(factories, 3);
    }
    // Layer i plays sequence i at the weight; its template, made empty.
    animSEQ_PROPS& Play(int32_t layer, float weight = 1.0f)
    {
        // The cast holds because each factory above creates a WEIGHTED_LAYER. The layer must be 0,
        // 1 or 2.
        auto& part = *static_cast<WEIGHTED_LAYER*>(GetPart(layer));
        // The key carries the layer number as its sequence index, and GetTemplateProps looks the
        // template up by that same index. This is what ties a layer to its own template.
        part.record.key = {layer, -1};
        part.record.active = true;
        part.weight = weight;
        // The entry is created on first use. A later call for the same layer returns it with the
        // values set earlier, so a test that loops over cases has to overwrite whatever it depends
        // on. Adding other layers does not move it, as a map keeps its elements in place.
        animSEQ_PROPS& props = m_props[layer];
        props.registry = &animTPL_FLAGS::Get();
        return props;
    }
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY& key) const override
    {
        const auto found = m_props.find(key.index);
        // Null stands for a sequence that Play was never called for.
        return found == m_props.end() ? nullptr : &found->second;
    }
    const animPROC_ANIM* FindProcAnim(dsSTRID name) const override
    {
        for (const animPROC_ANIM& entry : procAnims)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }
    std::vector<animPROC_ANIM> procAnims;

private:
    std::map<int32_t, animSEQ_PROPS> m_props;
};

// The value's stored byte of an enumeration row (the type's position, then
// its values').
template <int32_t N>
void SetEnum(animSEQ_PROPS& props, const int32_t (&row)[N], int32_t position)
{
    // The first element of a row is the field itself, which shifts the values by one: position 0
    // is stored as row[1], position 2 as row[3]. The position must therefore lie between 0 and N -
    // 2.
    props.SetEnum(row[0], uint8_t(row[position + 1]));
}

// A body on a small skeleton whose three layers play what a test asks for. Node questions are
// answered from the skeleton and the names in `desc`, layer questions from the templates that
// set->Play returns.
struct BodyCore : ::testing::Test {
    // Each bone is given with its parent's index, which makes a chain of three. There is
    // deliberately no "HEAD", no camera and no leg among them, so the fallbacks can be tested.
    BodyCore()
        : skeleton({{"root", -1}, {"CENTRE", 0}, {"PIVOT_TURN", 1}}), set(new WEIGHTED_SET(skeleton.instance)),
          body(desc, nullptr)
    {
        anmAttachBodySet(skeleton.instance, set);
        body.SetInstance(skeleton.instance);
    }
    // Runs before the members are destroyed, so the set is taken off the instance while the
    // skeleton still exists.
    ~BodyCore() override { anmAttachBodySet(skeleton.instance, nullptr); }
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    anim_test::SKELETON_FIXTURE skeleton;
    WEIGHTED_SET* set;
    // The body reads this description at each call rather than keeping a copy: tests change
    // bodyParams after construction and expect the next answer to follow. It is declared before
    // `body` so that it outlives it.
    propBODY_FSM_DESC desc;
    bfsmBODY body;
};

TEST(BodyCoreParts, ANameNeverRegisteredGivesTheKindsDefaultNeverNull)
{
    // Comes before the body is built, because the description below asks for a part of the kind
    // "anim_simple".
    bfsmRegisterPartKinds();
    propBODY_FSM_DESC desc;
    desc.parts.Set(dsSTRID("anim"), dsSTRID("walk"), dsSTRID("anim_simple"));
    bfsmBODY body(desc, nullptr);
    const dsSTRID unknown("no_such_part");
    EXPECT_EQ(body.GetNamedPart(bfsmPART_ANIM, dsSTRID("walk")).Get(), body.GetPart(bfsmPART_ANIM, 0));
    // For animation parts the fallback is one shared default, the same object that
    // chrDefaultAnimPart returns, and not the registered "walk".
    EXPECT_EQ(body.GetNamedPart(bfsmPART_ANIM, unknown).Get(), chrDefaultAnimPart().Get());
    for (bfsmPART_CATEGORY category : {bfsmPART_MOVEMENT, bfsmPART_RAGDOLL}) {
        const dsSHARED_PTR<bfsmPART> part = body.GetNamedPart(category, unknown);
        ASSERT_NE(part.Get(), nullptr) << category;
        // An unknown name and the null id lead to the same object, so the default is created once
        // for its category and not once per question.
        EXPECT_EQ(part.Get(), body.GetNamedPart(category, dsSTRID()).Get()) << "made once";
    }
    // A part that is merely not null would not be enough: the conversions show that each default
    // really is of its category's kind.
    EXPECT_NE(bfsmMoverPartOf(body.GetNamedPart(bfsmPART_MOVEMENT, unknown).Get()), nullptr);
    EXPECT_NE(bfsmRagdollPartOf(body.GetNamedPart(bfsmPART_RAGDOLL, unknown).Get()), nullptr);
    const dsSHARED_PTR<cdtCHAR> collision = body.GetNamedCollisionPart(unknown);
    ASSERT_NE(collision.Get(), nullptr);
    EXPECT_NEAR(collision->GetOwnParams().radCdt, 0.3f, kTol);
    EXPECT_NEAR(collision->GetOwnParams().radCdtSafe, 0.2f, kTol);
    // Asking again must give the same object, so changes made to a default collision part are seen
    // by whoever asks next.
    EXPECT_EQ(collision.Get(), body.GetNamedCollisionPart(unknown).Get());
}

TEST_F(BodyCore, AMissingHeadIsTheCollisionOrigin)
{
    m3dOBJECT* origin = body.GetNode(bfsmNODE_ORG_CDT);
    ASSERT_NE(origin, nullptr);
    EXPECT_STREQ(origin->GetName(), "CENTRE");
    // The skeleton has no head node, so the question falls back to "CENTRE", the node found for
    // the collision origin.
    EXPECT_EQ(body.GetNode(bfsmNODE_HEAD), origin);
    ASSERT_NE(body.GetNode(bfsmNODE_PIVOT_TURN), nullptr);
    // Names the description leaves empty, and a camera the skeleton lacks.
    for (bfsmBODY_NODE node : {bfsmNODE_CAMERA, bfsmNODE_LEG_LEFT, bfsmNODE_LEG_RIGHT, bfsmNODE_AIM_PIVOT})
        EXPECT_EQ(body.GetNode(node), nullptr) << node;
}

TEST_F(BodyCore, TheFootIsOnTheGroundWithinAccFootOfTheOrigin)
{
    // The nodes stand on the instance's up axis: "root" at 0, "CENTRE" at 1,
    // "PIVOT_TURN" at 3.
    struct CASE {
        const char* label;
        const char* left;
        const char* right;
        float accFoot;
        bool onGround;
    };
    // One foot decides: the left if its node exists, otherwise the right. With the left at height
    // 1 and accFoot 0.5 the answer is no, although the right stands at 0. The limit is inclusive,
    // as height 1 against accFoot 1.0 shows, and without any foot even 10.0 does not help.
    const CASE cases[] = {
        {"the left foot at the origin", "root", "", 0.000001f, true},
        {"the left foot above accFoot", "CENTRE", "", 0.5f, false},
        {"the left foot within accFoot", "CENTRE", "", 1.5f, true},
        {"the left foot counts before the right", "CENTRE", "root", 0.5f, false},
        {"the right foot without a left", "", "CENTRE", 1.0f, true},
        {"a left name the skeleton lacks", "no_such_node", "root", 0.5f, true},
        {"no feet", "", "", 10.0f, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        desc.bodyParams.legLeft = c.left;
        desc.bodyParams.legRight = c.right;
        desc.bodyParams.accFoot = c.accFoot;
        EXPECT_EQ(body.IsFootOnGround(), c.onGround);
    }
    // Measured from the instance's origin along its up axis: a character
    // lying on its side (up along x) far from the world's origin.
    m3dMATR lying;
    lying.SetIdentity();
    // The rows are the axes, so the second row (1, 0, 0) is the instance's up, now along the
    // world's x.
    lying.m[0][0] = 0.0f, lying.m[0][1] = -1.0f;
    lying.m[1][0] = 1.0f, lying.m[1][1] = 0.0f;
    lying.SetTranslation(5.0f, 10.0f, 0.0f);
    skeleton.instance->SetMatrix(lying);
    desc.bodyParams.legLeft = "root";
    desc.bodyParams.accFoot = 0.5f;
    EXPECT_TRUE(body.IsFootOnGround());
    desc.bodyParams.legLeft = "CENTRE";
    // "CENTRE" is now at (6, 10, 0), one unit along the turned up axis and so beyond 0.5. Its
    // world height equals the origin's, so a test by world height would wrongly find it on the
    // ground.
    EXPECT_FALSE(body.IsFootOnGround());
}

TEST_F(BodyCore, TheHeadFrameIsTheHeadNodes)
{
    // The nines are values no node has, so an output that was not written would show.
    m3dV up{9.0f, 9.0f, 9.0f}, position{9.0f, 9.0f, 9.0f};
    // No "HEAD": the collision origin "CENTRE", one up the root.
    ASSERT_TRUE(body.GetHeadFrame(up, position));
    EXPECT_NEAR(position.y, 1.0f, kTol);
    EXPECT_NEAR(up.y, 1.0f, kTol);
    // With the collision origin gone too, the head has nothing left to fall back on. The call
    // fails and leaves the position as it was passed in.
    desc.bodyParams.orgCdt = "no_such_node";
    up = position = m3dV{9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(body.GetHeadFrame(up, position));
    EXPECT_NEAR(position.x, 9.0f, kTol);
}

TEST_F(BodyCore, AnimVelocityCountsLoopingLayersOfTheFourDirectionsOnly)
{
    const m3dV forward{0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f};
    struct CASE {
        int32_t motion, direction;
        m3dV expected;   // speed 2, weight 0.5
    } cases[] = {
        {bodyMOTION_LOOP, bodyDIRECTION_FRONT, {0.0f, 0.0f, 1.0f}},
        {bodyMOTION_LOOP, bodyDIRECTION_PAN_360, {0.0f, 0.0f, 1.0f}},
        {bodyMOTION_LOOP, bodyDIRECTION_BACK, {0.0f, 0.0f, -1.0f}},
        {bodyMOTION_LOOP, bodyDIRECTION_LEFT, {1.0f, 0.0f, 0.0f}},     // up x forward
        {bodyMOTION_LOOP, bodyDIRECTION_RIGHT, {-1.0f, 0.0f, 0.0f}},   // forward x up
        {bodyMOTION_LOOP, bodyDIRECTION_UP, {0.0f, 0.0f, 0.0f}},
        {bodyMOTION_LOOP, bodyDIRECTION_DOWN, {0.0f, 0.0f, 0.0f}},
        {bodyMOTION_LOOP, bodyDIRECTION_AIM_PIVOT, {0.0f, 0.0f, 0.0f}},
        {bodyMOTION_START, bodyDIRECTION_FRONT, {0.0f, 0.0f, 0.0f}},
        {bodyMOTION_STOP, bodyDIRECTION_FRONT, {0.0f, 0.0f, 0.0f}},
    };
    for (const CASE& c : cases) {
        // Speed 2 at weight 0.5 contributes a length of 1. Layer 1 is the one playing, so the
        // expected vector is its contribution alone. Each pass reuses the same template and
        // overwrites all three values.
        animSEQ_PROPS& props = set->Play(1, 0.5f);
        props.SetFloat(schema.linearSpeed, 2.0f);
        SetEnum(props, schema.motion, c.motion);
        SetEnum(props, schema.direction, c.direction);
        const m3dV v = body.GetAnimVelocity(forward, up);
        EXPECT_NEAR(v.x, c.expected.x, kTol) << c.motion << " " << c.direction;
        EXPECT_NEAR(v.y, c.expected.y, kTol) << c.motion << " " << c.direction;
        EXPECT_NEAR(v.z, c.expected.z, kTol) << c.motion << " " << c.direction;
    }
    // Two layers add up, and the instance's mean scale multiplies the sum.
    animSEQ_PROPS& main = set->Play(0, 1.0f);
    main.SetFloat(schema.linearSpeed, 1.0f);
    SetEnum(main, schema.motion, bodyMOTION_LOOP);
    SetEnum(main, schema.direction, bodyDIRECTION_FRONT);
    skeleton.instance->SetScale(2.0f, 2.0f, 2.0f, false);
    EXPECT_NEAR(body.GetAnimVelocity(forward, up).z, 2.0f, 1e-4f) << "(1 + 0) x 2: layer 1 a STOP";
}

TEST_F(BodyCore, ShootingFlagsByTheLayersTypesAndTheShootingWeight)
{
    // Has to be asked before the first Play, since the layers are not stopped again afterwards.
    EXPECT_EQ(body.GetShootingFlags(), 0u) << "nothing plays";
    struct CASE {
        int32_t type;
        uint32_t flags;
    } cases[] = {
        {bodySHOOTING_UNDEFINED, 0x21}, {bodySHOOTING_DISABLED, 0x22}, {bodySHOOTING_FREE, 0x1},
        {bodySHOOTING_AIMED, 0x1},      {bodySHOOTING_LIMITED, 0x1},   {bodySHOOTING_ACTION_FRAME, 0x211},
        {bodySHOOTING_SHOOTING, 0x1},   // weight 0.4: not yet
    };
    for (const CASE& c : cases) {
        // Compared as whole words, so an extra bit fails as well. At the same weight of 0.4,
        // ACTION_FRAME already brings bit 0x10, while SHOOTING does not.
        SetEnum(set->Play(0, 0.4f), schema.shootingType, c.type);
        EXPECT_EQ(body.GetShootingFlags(), c.flags) << c.type;
    }
    // A second SHOOTING layer of 0.4 takes the total past 0.7.
    SetEnum(set->Play(2, 0.4f), schema.shootingType, bodySHOOTING_SHOOTING);
    EXPECT_EQ(body.GetShootingFlags(), 0x11u);
}

TEST_F(BodyCore, LayerQueriesOverTheLayersThatPlay)
{
    EXPECT_EQ(body.GetLayerEnum(bodyTPL_MOTION), bodyTPL_UNSET) << "no current layer";
    EXPECT_EQ(body.GetStepTurns(), 0u);
    // Layers 0 and 1 play from here on and layer 2 stays idle. Each of the two sets a property the
    // other lacks, which is what separates the "any" questions from the "every" ones.
    animSEQ_PROPS& main = set->Play(0, 0.25f);
    main.SetBool(schema.stepTurns, true);
    SetEnum(main, schema.motion, bodyMOTION_STOP);
    animSEQ_PROPS& upper = set->Play(1);
    upper.SetString(schema.procAnimSet, dsSTRID("aim"));
    EXPECT_EQ(body.GetStepTurns(), 64u);
    EXPECT_EQ(body.GetLayerEnum(bodyTPL_MOTION), bodyMOTION_STOP);
    // Layer 1 plays, but its template does not set a motion, which reads the same as having no
    // layer.
    EXPECT_EQ(body.GetLayerEnum(bodyTPL_MOTION, 1), bodyTPL_UNSET);
    EXPECT_NEAR(body.GetLayerWeight(), 0.25f, kTol);
    EXPECT_TRUE(body.AnyLayerBool(schema.stepTurns, true));
    // Fails on layer 1, whose template does not set the flag.
    EXPECT_FALSE(body.EveryLayerBool(schema.stepTurns, true));
    EXPECT_TRUE(body.AnyLayerEnum(bodyTPL_MOTION, bodyMOTION_STOP));
    EXPECT_TRUE(body.LayersIdEqual(schema.procAnimSet, dsSTRID("aim"), false));
    // The last argument asks for agreement between the playing layers. Layer 0 has no procedural
    // set, so the match on layer 1 is enough for false but not for true.
    EXPECT_FALSE(body.LayersIdEqual(schema.procAnimSet, dsSTRID("aim"), true));
    EXPECT_EQ(body.GetLayerId(schema.procAnimSet, 1), dsSTRID("aim"));
}

TEST_F(BodyCore, MoveStatusByTheCurrentTemplatesInteractionType)
{
    bodyMOVE_STATUS none = body.GetMoveStatus(0.1f);
    // Without a template the mode is 1 rather than 0, the value the FREE type gives.
    EXPECT_EQ(none.mode[0], 1);
    EXPECT_EQ(none.speed, 0.0f) << "no template";
    struct CASE {
        int32_t type;
        uint8_t mode0, mode1;
        float speed;   // TURN_SPEED 90
    } cases[] = {
        {bodyITRC_LOCKED, 1, 1, 90.0f},       {bodyITRC_CONSTRAINED, 2, 2, 0.0f}, {bodyITRC_FREE_CORRECTOR, 3, 3, 0.0f},
        {bodyITRC_FREE, 0, 0, 0.0f},          {bodyITRC_PIVOT, 4, 4, 90.0f},      {bodyITRC_ROOTED_ANIM_AF, 1, 0, 0.0f},
        {bodyITRC_INHERIT_SPEED, 1, 1, 0.0f}, {bodyITRC_UNDEFINED, 1, 1, 0.0f},
    };
    for (const CASE& c : cases) {
        animSEQ_PROPS& props = set->Play(0);
        // Both speeds are set for all the types, so a 0 in the status comes from the type and not
        // from a missing value.
        props.SetFloat(schema.turnSpeed, 90.0f);
        props.SetFloat(schema.linearSpeed, 3.0f);
        SetEnum(props, schema.itrcType, c.type);
        const bodyMOVE_STATUS status = body.GetMoveStatus(0.5f);
        EXPECT_EQ(status.mode[0], c.mode0) << c.type;
        EXPECT_EQ(status.mode[1], c.mode1) << c.type;
        EXPECT_NEAR(status.speed, c.speed, kTol) << c.type;
        EXPECT_EQ(status.hasPivot, c.type == bodyITRC_PIVOT) << c.type;
        // INHERIT_SPEED turns the linear speed into the distance covered in the time passed: 3 x
        // 0.5 = 1.5.
        EXPECT_NEAR(status.linearSpeed, c.type == bodyITRC_INHERIT_SPEED ? 1.5f : 0.0f, kTol) << c.type;
    }
}

TEST_F(BodyCore, AimFrameByTheCurrentTemplate)
{
    // The character at (1, 0, 2), its axes the world's.
    m3dMATR m;
    m.SetTranslation(1.0f, 0.0f, 2.0f);
    // Placed well away from the character, so that an answer taken from it by mistake would show.
    // A humanoid body does not use it here.
    m3dMATR fallback;
    fallback.SetTranslation(5.0f, 0.0f, 5.0f);
    const m3dV raised{1.0f, bfsmBODY::kAimHeight, 2.0f};
    m3dANIM_RANGE range;
    // Sets the scale for the times in the table: time 0.5 of 2 is a fraction of 0.25, and 1.5 is
    // 0.75.
    range.duration = 2.0f;
    struct CASE {
        const char* label;
        int32_t kind;   // the DIRECTION, -1: no template
        bool wln;
        float time;   // of the main layer, over the duration 2
        // Degrees about the up axis, added to the frame: 90 turns an aim along z into one along x.
        float angle;
        m3dV position, aim;
    } cases[] = {
        {"no template", -1, false, 0.0f, 0.0f, raised, {0.0f, 0.0f, 1.0f}},
        {"the extra angle turns the frame", -1, false, 0.0f, 90.0f, raised, {1.0f, 0.0f, 0.0f}},
        {"front", bodyDIRECTION_FRONT, false, 0.0f, 0.0f, raised, {0.0f, 0.0f, 1.0f}},
        {"wln mode stays at the frame", bodyDIRECTION_FRONT, true, 0.0f, 0.0f, {1.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 1.0f}},
        // f 0.25: -90 degrees about up; f 0.75: +90; f 0.5: 180.
        {"pan first half", bodyDIRECTION_PAN_360, false, 0.5f, 0.0f, raised, {-1.0f, 0.0f, 0.0f}},
        {"pan second half", bodyDIRECTION_PAN_360, false, 1.5f, 0.0f, raised, {1.0f, 0.0f, 0.0f}},
        {"pan half way", bodyDIRECTION_PAN_360, false, 1.0f, 0.0f, raised, {0.0f, 0.0f, -1.0f}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        // Once Play has been called, layer 0 keeps its template for the rest of the loop. The rows
        // with kind -1 must therefore stay at the head of the table.
        if (c.kind >= 0) {
            animSEQ_PROPS& props = set->Play(0);
            props.sequence = &range;
            props.SetBool(schema.wlnMode, c.wln);
            SetEnum(props, schema.direction, c.kind);
            // Play sets the key, the active flag and the weight but not the time, so the time is
            // written straight into the record.
            static_cast<WEIGHTED_LAYER*>(set->GetPart(0))->record.time = c.time;
        }
        bodyAIM_RAY origin, up;
        body.GetAimFrame(origin, up, dsSTRID(), fallback, m, c.angle);
        // Both rays start at the same point; one points along the aim and the other along up. The
        // first pair gives the list its type, and the remaining braces convert to it.
        for (const auto& [got, want] : {std::pair{origin.position, c.position},
                                        {origin.direction, c.aim},
                                        {up.position, c.position},
                                        {up.direction, m3dV{0.0f, 1.0f, 0.0f}}}) {
            EXPECT_NEAR(got.x, want.x, kTol);
            EXPECT_NEAR(got.y, want.y, kTol);
            EXPECT_NEAR(got.z, want.z, kTol);
        }
    }
}

TEST_F(BodyCore, AnAimFrameOfABodyThatIsNotHumanoidStartsAtTheFallback)
{
    propBODY_FSM_DESC other;
    other.bodyParams.behaviour = bfsmBODY_PARAMS::kNotHumanoid;
    // This body gets no instance, so no template has a say and the behaviour alone picks the
    // starting frame.
    bfsmBODY beast(other, nullptr);
    m3dMATR m, fallback;
    m.SetTranslation(1.0f, 0.0f, 2.0f);
    fallback.SetTranslation(5.0f, 0.0f, 5.0f);
    bodyAIM_RAY origin, up;
    beast.GetAimFrame(origin, up, dsSTRID(), fallback, m, 0.0f);
    // x and z come from the fallback's (5, 0, 5) and not from the character's (1, 0, 2). The aim
    // height is still added on top.
    EXPECT_NEAR(origin.position.x, 5.0f, kTol);
    EXPECT_NEAR(origin.position.y, bfsmBODY::kAimHeight, kTol);
    EXPECT_NEAR(up.position.z, 5.0f, kTol);
}

TEST_F(BodyCore, TheProceduralSetGivesTheAimLimitsAndHeight)
{
    animPROC_ANIM look;
    look.name = dsSTRID("look");
    look.panMin = -60.0f, look.panMax = 70.0f, look.tiltMin = -30.0f, look.tiltMax = 40.0f;
    look.heightBase = 1.6f;
    animPROC_ANIM flat = look;
    flat.name = dsSTRID("flat");
    // A negative height means the entry has none: the default aim height is used, but the entry's
    // limits still apply.
    flat.heightBase = -1.0f;
    animPROC_ANIM off = look;
    // This entry is in the table with full limits, so the zeros expected for "OFF" show that the
    // name itself is turned away.
    off.name = dsSTRID("OFF");
    set->procAnims = {look, flat, off};
    struct CASE {
        const char* label;
        const char* procSet;
        float height;
        bool limits;
    };
    const CASE cases[] = {
        {"none", nullptr, bfsmBODY::kAimHeight, false},
        {"an entry", "look", 1.6f, true},
        {"an entry without a height", "flat", bfsmBODY::kAimHeight, true},
        {"a name not in the table", "no_such_set", bfsmBODY::kAimHeight, false},
        {"OFF is no set", "OFF", bfsmBODY::kAimHeight, false},
    };
    m3dMATR m;
    m.SetIdentity();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        bodyAIM_RAY origin, up;
        // Stale values on purpose: where there is no set, the call has to write zeros and not
        // leave the rays' limits alone.
        origin.limitMin = up.limitMax = 99.0f;
        // No layer plays in this test, so the limits and height can come only from the name passed
        // here. The identity frame stands at height 0, which makes position.y the aim height
        // itself.
        body.GetAimFrame(origin, up, c.procSet ? dsSTRID(c.procSet) : dsSTRID(), m, m, 0.0f);
        EXPECT_NEAR(origin.position.y, c.height, kTol);
        EXPECT_NEAR(up.position.y, c.height, kTol);
        // The pan limits belong to the origin ray and the tilt limits to the up ray. Four
        // different numbers are used so that a swap would be noticed.
        EXPECT_NEAR(origin.limitMin, c.limits ? -60.0f : 0.0f, kTol);
        EXPECT_NEAR(origin.limitMax, c.limits ? 70.0f : 0.0f, kTol);
        EXPECT_NEAR(up.limitMin, c.limits ? -30.0f : 0.0f, kTol);
        EXPECT_NEAR(up.limitMax, c.limits ? 40.0f : 0.0f, kTol);
    }
}

}   // namespace
