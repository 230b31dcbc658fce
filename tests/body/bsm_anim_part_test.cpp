// The animation body part: which queued requests play on which layers,
// the release of layers no longer played, the look-at, the listener's
// range, hand placement by the main sequence's events, and the set's
// call-backs.
#include "engine/anim/anm_mng_kinds.h"
#include "engine/body/bsm_anim_part.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anm_hand_ik.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_main_layer.h"
#include "engine/anim/anm_pivot.h"
#include "engine/anim/anm_seq_cursor.h"
#include "engine/anim/anm_seq_props.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/body/bsm_part_kinds.h"
#include "engine/body/bsm_prop.h"
#include "engine/body/bsm_variant_table.h"
#include "tests/anim/anm_skeleton_fixture.h"

namespace anim_part_test {

constexpr objBODY_KEY kNone{-1, -1};

// A part's set whose animations may carry template flags.
class FLAGGED_SET final : public animPART_HOST_SET {
public:
    using animPART_HOST_SET::animPART_HOST_SET;
    const animSEQ_PROPS* GetTemplateProps(const objBODY_KEY& key) const override
    {
        if (onProps)
            onProps();
        const auto found = props.find(key.index);
        return found == props.end() ? nullptr : &found->second;
    }
    void SetFlag(const objBODY_KEY& key, int32_t slot)
    {
        auto [at, made] = props.try_emplace(key.index);
        if (made)
            at->second.registry = &animTPL_FLAGS::Get();
        at->second.SetBool(slot, true);
    }
    std::map<int32_t, animSEQ_PROPS> props;
    // Called while the part plays its requests (as a play callback would).
    std::function<void()> onProps;
};

// Layers base (0), l1, l2, WeaponHolding (3), Facial (4) over the skeleton
// fixture's template with the sequences a, b (layer 0), c, d (layer 2),
// w (layer 3), f (layer 4), g (layer 1).
struct PART_FIXTURE {
    PART_FIXTURE()
    {
        for (const char* name : {"c", "d", "w", "f", "g"}) {
            objANIM_SEQUENCE& seq = skeleton.tpl->anim->sequences.PushDefault();
            seq.name = name;
            seq.startFrame = 0.0f;
            seq.endFrame = 30.0f;
        }
        set = new FLAGGED_SET(skeleton.instance);
        anmAttachBodySet(skeleton.instance, set);
        const std::string text = "LayerList = [ { Name = base; Type = MainMultiStitch },"
                                 " { Name = l1; Type = AuxMultiStitch }, { Name = l2; Type = AuxMultiStitch },"
                                 " { Name = WeaponHolding; Type = AuxMultiStitch },"
                                 " { Name = Facial; Type = AuxMultiStitch } ]";
        psPARSER parser;
        psSECTION file;
        parser.Parse(text.data(), text.data() + text.size(), file);
        animLAYER_DESC_LIST layers;
        const psARRAY list = file.GetArray("LayerList");
        for (int i = 0; i < list.Count(); ++i)
            layers.Push(animReadLayerDesc(list.GetSection(i)));
        set->InitFromLayers(layers);
        for (int32_t i = 0; i < set->GetAnimationCount(); ++i)
            set->GetRange(objBODY_KEY::FromIndex(i))->duration = 1.0f;
        const std::map<std::string, int32_t> placed = {{"c", 2}, {"d", 2}, {"w", 3}, {"f", 4}, {"g", 1}};
        for (const auto& [name, layer] : placed) {
            m3dANIM_RANGE* range = set->GetRange(Key(name.c_str()));
            range->layerIndex = layer;
            range->partIndex = layer;
        }
        part = std::make_unique<bfsmANIM_SIMPLE>(body);
        part->Attach(set);
    }
    ~PART_FIXTURE() { part.reset(); }
    objBODY_KEY Key(const char* name) const { return set->FindKeyByName(name); }
    void Request(const char* name, int32_t mode = 0, float time = -1.0f)
    {
        bfsmPushAnimRequest(name ? Key(name) : kNone, time, part->GetControl(), mode, 1.0f);
    }
    // One frame of the part: the requests played, the layers updated.
    void Frame()
    {
        set->AdvanceLayers(1.0f / 30.0f, 1.0f);
        part->GetControl().requests.clear();
    }
    std::string Playing(int32_t layer) const
    {
        const objBODY_KEY key = set->GetPartKey(layer);
        return key.index < 0 ? "-" : set->SequenceName(key.index);
    }
    bool Cycles(int32_t layer) const
    {
        auto* tree = dynamic_cast<animTREE_LAYER*>(set->GetPart(layer));
        const animSEQ_CURSOR* cursor = tree ? tree->GetSeqState() : nullptr;
        return cursor && (cursor->flags & animCURSOR_CYCLIC);
    }
    bool Held(int32_t layer) const
    {
        auto* tree = dynamic_cast<animTREE_LAYER*>(set->GetPart(layer));
        const animSEQ_CURSOR* cursor = tree ? tree->GetSeqState() : nullptr;
        return cursor && (cursor->flags & animCURSOR_PAUSED);
    }

    anim_test::SKELETON_FIXTURE skeleton;
    propBODY_FSM_DESC desc;
    bfsmBODY body{desc, nullptr};
    FLAGGED_SET* set = nullptr;
    std::unique_ptr<bfsmANIM_SIMPLE> part;
};

TEST(BsmAnimPart, TheNewestRequestOfALayerPlaysAndMayBorrowAMode)
{
    // The mode played shows in the cursor: a cycle wraps, a manual play
    // (mode 3) holds its sequence where it starts. a and b are marked
    // non-cyclic, so mode 0 plays them once.
    struct CASE {
        const char* first;
        int32_t firstMode;
        const char* second;
        int32_t secondMode;
        const char* plays;
        bool cycles;
        bool held;
    } cases[] = {
        {"a", 0, "b", 0, "b", false, false},     {"a", 2, "b", 0, "b", true, false},   // borrows the earlier cycle
        {"a", 3, "b", 0, "b", false, false},                                           // mode 3 is never lent
        {"a", 0, "b", 3, "b", false, true},                                            // the newest's own mode 3 holds
        {"a", 2, "b", 1, "b", false, false},                                           // a mode of its own keeps it
        {"a", 0, nullptr, 0, "a", false, false},
    };
    for (const CASE& c : cases) {
        PART_FIXTURE f;
        for (const char* name : {"a", "b"})
            f.set->GetRange(f.Key(name))->flags |= animSEQ_NON_CYCLIC;
        f.Request(c.first, c.firstMode);
        if (c.second)
            f.Request(c.second, c.secondMode);
        f.Frame();
        const std::string label =
            c.first + std::to_string(c.firstMode) + " " + (c.second ? c.second + std::to_string(c.secondMode) : "-");
        EXPECT_EQ(f.Playing(0), c.plays) << label;
        EXPECT_EQ(f.Cycles(0), c.cycles) << label;
        EXPECT_EQ(f.Held(0), c.held) << label;
    }
}

// The leaves layer 0 mixes, by sequence name, with their weights.
std::map<std::string, float> MainMix(const PART_FIXTURE& f)
{
    struct VISITOR final : public animLAYER_VISITOR {
        void AddWeight(float) override {}
        void Visit(const animSEQ_CURSOR& state, float weight) override
        {
            if (state.IsBound())
                weights[set->SequenceName(state.handle.index)] += weight;
        }
        const FLAGGED_SET* set = nullptr;
        std::map<std::string, float> weights;
    } visitor;
    visitor.set = f.set;
    if (const auto* main = dynamic_cast<const animTREE_LAYER*>(f.set->GetPart(0)))
        main->Visit(visitor);
    return visitor.weights;
}

TEST(BsmAnimPart, ALayerZeroRequestOfSeveralReferencesPlaysTheirMix)
{
    struct CASE {
        float weight;
        float a, b;   // the mix's weights
    } cases[] = {{1.0f, 1.0f, 0.0f}, {0.25f, 0.25f, 0.75f}, {-2.0f, 0.0f, 1.0f}};
    for (const CASE& c : cases) {
        PART_FIXTURE f;
        bfsmANIM_REQUEST request;
        request.count = 2;
        request.refs[0] = f.Key("a");
        request.refs[1] = f.Key("b");
        request.weight = c.weight;
        request.mode = animPLAYBACK_CYCLE;
        f.part->GetControl().requests.push_back(request);
        f.set->AdvanceLayers(1.0f / 30.0f, 1.0f);
        std::map<std::string, float> mix = MainMix(f);
        EXPECT_EQ(f.Playing(0), "a") << c.weight;
        EXPECT_NEAR(mix["a"], c.a, 1e-4f) << c.weight;
        EXPECT_NEAR(mix["b"], c.b, 1e-4f) << c.weight;
        // The same request next frame with another weight: the same mix
        // takes it.
        f.part->GetControl().requests.back().weight = 0.5f;
        f.set->AdvanceLayers(1.0f / 30.0f, 1.0f);
        mix = MainMix(f);
        EXPECT_NEAR(mix["a"], 0.5f, 1e-4f) << c.weight;
        EXPECT_NEAR(mix["b"], 0.5f, 1e-4f) << c.weight;
    }
}

TEST(BsmAnimPart, OtherLayersPlayAsTheMainSequenceAllows)
{
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    struct CASE {
        const char* what;
        bool mainRequest;
        int32_t mainFlag;     // on "a": -1 none
        bool enableLayer;     // "c", already on layer 2, carries enable_layer_anim
        bool weaponChannel;   // "d" is a WPN_CHANNEL_ANIM animation
        bool plays;
    } cases[] = {
        {"no flags", true, -1, false, false, false},
        {"additional layers", true, schema.enableAdditionalLayers, false, false, true},
        {"enable_layer_anim", true, -1, true, false, true},
        {"weapon change, channel", true, schema.enableChangeWpn, false, true, true},
        {"weapon change, no channel", true, schema.enableChangeWpn, false, false, false},
        {"channel without change", true, -1, false, true, false},
        {"no main request", false, -1, false, false, true},
    };
    for (const CASE& c : cases) {
        PART_FIXTURE f;
        if (c.enableLayer) {
            // "c" plays on layer 2 first, then carries the property.
            f.Request("c");
            f.Frame();
            ASSERT_EQ(f.Playing(2), "c");
            m3dANIM_EVENT& event = f.set->GetRange(f.Key("c"))->events.PushDefault();
            event.tags.Push(dsSTRID("enable_layer_anim"));
        }
        if (c.mainFlag >= 0)
            f.set->SetFlag(f.Key("a"), c.mainFlag);
        if (c.weaponChannel)
            f.set->SetFlag(f.Key("d"), schema.wpnChannelAnim);
        if (c.mainRequest) {
            f.Request("a");
            if (c.enableLayer)
                f.Request("c");   // kept on layer 2: it may play, it carries the property
            f.Frame();            // "a" is on layer 0 now
            f.Request("a");
        }
        f.Request("d");
        f.Request("w");   // WeaponHolding always plays
        f.Frame();
        EXPECT_EQ(f.Playing(2) == "d", c.plays) << c.what;
        EXPECT_EQ(f.Playing(3), "w") << c.what;
    }
}

TEST(BsmAnimPart, ARequestQueuedWhileTheRequestsPlayWaitsForTheNextFrame)
{
    PART_FIXTURE f;
    f.Request("a");
    f.Frame();   // "a" is on layer 0 and allows the other layers
    f.set->SetFlag(f.Key("a"), animTPL_FLAGS::Get().enableAdditionalLayers);
    f.Request("a");
    f.Request("c");
    int calls = 0;
    f.set->onProps = [&] {
        // Many requests at once: the list the part walks would move.
        if (calls++ == 0)
            for (int i = 0; i < 64; ++i)
                f.Request("d");
    };
    f.set->AdvanceLayers(1.0f / 30.0f, 1.0f);
    f.set->onProps = nullptr;
    ASSERT_GT(calls, 0);
    EXPECT_EQ(f.Playing(0), "a");
    EXPECT_EQ(f.Playing(2), "c") << "this frame plays what was queued before it";
    std::vector<bfsmANIM_REQUEST>& requests = f.part->GetControl().requests;
    ASSERT_EQ(requests.size(), 66u);
    // The body's next frame keeps the late ones: they play then.
    requests.erase(requests.begin(), requests.begin() + 2);
    f.Frame();
    EXPECT_EQ(f.Playing(2), "d");
}

TEST(BsmAnimPart, TheAimFollowsItsTargetWithinTheLimitsUnlessSwitchedOff)
{
    struct CASE {
        const char* what;
        const char* aimTemplate;   // the control record's; null: none
        uint32_t controlFlags;
        int32_t lookMode;
        float targetYaw, targetPitch;   // degrees from forward
        float yaw, pitch;               // the offsets after the step
        uint32_t clamped;               // bfsmAIM_YAW_CLAMPED | bfsmAIM_PITCH_CLAMPED
    } cases[] = {
        {"no template: off", nullptr, 0, 0, 10, 5, 0, 0, 0},
        {"an unknown template: off", "pistol", 0, 0, 10, 5, 0, 0, 0},
        {"\"OFF\"", "OFF", 0, 0, 10, 5, 0, 0, 0},
        {"within the limits", "rifle", 0, 0, 10, 5, 10, 5, 0},
        {"yaw beyond its limit", "rifle", 0, 0, 35, 5, 20, 5, bfsmAIM_YAW_CLAMPED},
        {"yaw below its limit", "rifle", 0, 0, -35, 5, -20, 5, bfsmAIM_YAW_CLAMPED},
        {"pitch beyond the control record's limit", "rifle", 0, 0, 0, 12, 0, 8, bfsmAIM_PITCH_CLAMPED},
        {"control bit 1 switches it off", "rifle", bfsmCONTROL_AIM_OFF, 0, 10, 5, 0, 0, 0},
        {"a look switches it off", "rifle", 0, 1, 10, 5, 0, 0, 0},
    };
    for (const CASE& c : cases) {
        PART_FIXTURE f;
        f.part->BindBones(nullptr, nullptr, nullptr);
        ASSERT_NE(f.part->GetAim(), nullptr);
        f.part->GetAim()->AddGroup(dsSTRID("rifle"));
        f.part->yawMin = -20.0f;
        f.part->yawMax = 20.0f;
        f.part->pitchMin = -30.0f;
        f.part->pitchMax = 30.0f;
        bfsmPART_CONTROL& control = f.part->GetControl();
        control.lowerBound = 8.0f;   // the record's upper pitch limit
        control.controlFlags = c.controlFlags;
        control.word0 = c.lookMode;
        if (c.aimTemplate)
            control.name = dsSTRID(c.aimTemplate);
        const float yaw = c.targetYaw * 3.14159265f / 180.0f;
        const float pitch = c.targetPitch * 3.14159265f / 180.0f;
        f.part->aimTarget.valid = true;
        f.part->aimTarget.point =
            m3dV{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)} * 10.0f;
        f.Frame();
        float gotYaw = 0.0f;
        float gotPitch = 0.0f;
        f.part->GetAimAngles(gotYaw, gotPitch);
        EXPECT_NEAR(gotYaw, c.yaw, 1e-2f) << c.what;
        EXPECT_NEAR(gotPitch, c.pitch, 1e-2f) << c.what;
        const uint32_t clampBits = bfsmAIM_YAW_CLAMPED | bfsmAIM_PITCH_CLAMPED;
        EXPECT_EQ(f.part->GetAimControllerFlags() & clampBits, c.clamped) << c.what;
        const bool aims =
            c.aimTemplate && std::string(c.aimTemplate) == "rifle" && c.controlFlags == 0 && c.lookMode == 0;
        EXPECT_EQ(f.part->IsAimOff(), !aims) << c.what;
        EXPECT_EQ(f.part->GetAimTemplate(), dsSTRID(aims ? "rifle" : "OFF")) << c.what;
        if (aims) {
            EXPECT_EQ(f.part->aimActive, 1) << c.what;
        }
        const uint32_t flags = f.part->GetAimFlags();
        if (c.clamped & bfsmAIM_YAW_CLAMPED) {
            EXPECT_EQ(flags & 0x7Fu, c.yaw > 0.0f ? 3u : 1u) << c.what;
        }
        if (c.clamped & bfsmAIM_PITCH_CLAMPED) {
            EXPECT_EQ(flags & 0x7Fu, 4u) << c.what;
        }
    }
}

TEST(BsmAnimPart, BindingSkipsTheFacialLayerInTheSetsWalks)
{
    PART_FIXTURE f;   // the attach binds
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(f.part->GetFacialLayer(), 4);
        EXPECT_EQ(f.part->GetWeaponLayer(), 3);
        for (int32_t layer = 0; layer < f.set->GetPartsCount(); ++layer)
            EXPECT_EQ(f.set->IsPartSkipped(layer), layer == 4) << pass << " " << layer;
        f.part->BindBones(nullptr, nullptr, nullptr);   // once more: nothing added
    }
}

TEST(BsmAnimPart, AnAimTemplateIsTakenOnlyWhenKnownAndTheDirectionTurnsByTheOffsets)
{
    PART_FIXTURE f;
    f.part->BindBones(nullptr, nullptr, nullptr);
    f.part->GetAim()->AddGroup(dsSTRID("rifle"));
    f.part->SetAimTemplate(dsSTRID("pistol"));
    EXPECT_FALSE(f.part->GetAimTemplate().IsValid());
    f.part->SetAimTemplate(dsSTRID("rifle"));
    EXPECT_EQ(f.part->GetAimTemplate(), dsSTRID("rifle"));

    // Forward along z; 90 degrees of yaw about the up axis turn it to x.
    m3dV direction;
    f.part->GetAimDirection(direction);
    EXPECT_NEAR(direction.z, 1.0f, 1e-4f);
    f.part->bodyAimTemplate = dsSTRID("rifle");
    f.part->yawMin = -90.0f;
    f.part->yawMax = 90.0f;
    f.part->aimTarget.valid = true;
    f.part->aimTarget.point = m3dV{10.0f, 0.0f, 0.0f};
    f.Frame();
    float yaw = 0.0f;
    float pitch = 0.0f;
    f.part->GetAimAngles(yaw, pitch);
    EXPECT_NEAR(yaw, 90.0f, 1e-2f);
    f.part->GetAimDirection(direction);
    EXPECT_NEAR(std::fabs(direction.x), 1.0f, 1e-3f);
    EXPECT_NEAR(direction.z, 0.0f, 1e-3f);
}

TEST(BsmAnimPart, LayersNoLongerPlayedAreReleased)
{
    PART_FIXTURE f;
    f.Request("g");
    f.Request("c");
    f.Frame();
    EXPECT_EQ(f.Playing(1), "g");
    EXPECT_EQ(f.Playing(2), "c");
    EXPECT_EQ(f.part->GetControl().playedLayers, (std::vector<int32_t>{1, 2}));
    f.Request("g");
    f.Frame();
    EXPECT_EQ(f.Playing(1), "g");
    EXPECT_EQ(f.Playing(2), "-") << "released";
    EXPECT_EQ(f.part->GetControl().playedLayers, (std::vector<int32_t>{1}));
    // The facial layer plays at once and is not counted.
    f.Request("f");
    f.Frame();
    EXPECT_EQ(f.Playing(4), "f");
    EXPECT_TRUE(f.part->GetControl().playedLayers.empty());
}

TEST(BsmAnimPart, ALookAtTurnsUpToItsLimitsAndLetsGoBehind)
{
    struct CASE {
        float side;   // degrees from the look axis, about z
        float turn;
    } cases[] = {{60.0f, 0.0f}, {-60.0f, 0.0f}, {170.0f, 0.0f}};
    float turns[2] = {0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        m3dOBJECT* bone = m3dOBJECT::Create();
        bone->AllocLocalMatrix().SetIdentity();
        bone->UpdateWorldMatrix();
        bfsmLOOK_AT_CTRL look(bone);
        const float r = cases[i].side * 3.14159265f / 180.0f;
        const m3dV target{-std::sin(r) * 1000.0f, std::cos(r) * 1000.0f, 0.0f};
        for (int frame = 0; frame < 40; ++frame) {
            bone->AllocLocalMatrix().SetIdentity();
            bone->UpdateWorldMatrix();
            look.Update(1, target, 0.1f, nullptr);
        }
        EXPECT_EQ(look.GetState(), bfsmLOOK_AT_CTRL::ACTIVE);
        float degrees = 0.0f;
        m3dV axis;
        look.GetRotation().GetAxisAngleDeg(degrees, axis);
        if (degrees > 180.0f)
            degrees = 360.0f - degrees;
        if (i < 2)
            turns[i] = degrees;
        else
            EXPECT_NEAR(degrees, 0.0f, 0.05f) << "170 degrees behind: no turn";
        // Released, it returns to rest and goes idle.
        for (int frame = 0; frame < 40; ++frame)
            look.Update(0, target, 0.1f, nullptr);
        EXPECT_EQ(look.GetState(), bfsmLOOK_AT_CTRL::IDLE);
        m3dOBJECT::DeleteTree(bone);
    }
    EXPECT_NEAR(std::min(turns[0], turns[1]), 40.0f, 0.05f);
    EXPECT_NEAR(std::max(turns[0], turns[1]), 50.0f, 0.05f);
}

// The look-at turns the bone towards its goal, and back to rest when let
// go, by at most 80 degrees a second.
TEST(BsmAnimPart, ALookAtTurnsAtEightyDegreesASecond)
{
    const struct {
        float dt;
        float turned;   // degrees after one frame towards a goal 60 degrees aside
    } cases[] = {{0.1f, 8.0f}, {0.25f, 20.0f}, {0.5f, 40.0f}, {2.0f, 0.0f}};
    const float r = 60.0f * 3.14159265f / 180.0f;
    const m3dV target{-std::sin(r) * 1000.0f, std::cos(r) * 1000.0f, 0.0f};
    auto degrees = [](const bfsmLOOK_AT_CTRL& look) {
        float angle = 0.0f;
        m3dV axis;
        look.GetRotation().GetAxisAngleDeg(angle, axis);
        return angle > 180.0f ? 360.0f - angle : angle;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        m3dOBJECT* bone = m3dOBJECT::Create();
        bfsmLOOK_AT_CTRL look(bone);
        auto frame = [&](int32_t mode, float dt) {
            bone->AllocLocalMatrix().SetIdentity();
            bone->UpdateWorldMatrix();
            look.Update(mode, target, dt, nullptr);
        };
        frame(1, c.dt);
        if (c.turned > 0.0f) {
            EXPECT_NEAR(degrees(look), c.turned, 0.05f);
        } else {
            EXPECT_GT(degrees(look), 39.9f) << "a long frame reaches the limit at once";
        }
        // Let go from the limit, it turns back at the same pace.
        for (int i = 0; i < 20; ++i)
            frame(1, 1.0f);
        const float held = degrees(look);
        frame(0, c.dt);
        EXPECT_NEAR(degrees(look), c.turned > 0.0f ? held - c.turned : 0.0f, 0.05f);
        m3dOBJECT::DeleteTree(bone);
    }
}

TEST(BsmAnimPart, TheListenerHearsWithinFifteenUnits)
{
    EXPECT_TRUE(bfsmListenerInRange(225.0f));
    EXPECT_TRUE(bfsmListenerInRange(0.0f));
    EXPECT_FALSE(bfsmListenerInRange(225.01f));
    EXPECT_FALSE(bfsmListenerInRange(-1.0f));

    struct COUNTER final : bfsmANIM_LISTENER {
        void OnAnimated(objINSTANCE*) override { ++heard; }
        int heard = 0;
    } listener;
    PART_FIXTURE f;
    f.part->SetListener(&listener);
    f.set->SetViewDistanceSq(100.0f);
    f.set->RunPartOperation(objPOSE_ALL);
    f.set->SetViewDistanceSq(400.0f);
    f.set->RunPartOperation(objPOSE_ALL);
    f.set->ApplyPose(objPOSE_ALL, 2);   // flag 2: no notice
    EXPECT_EQ(listener.heard, 1);
}

TEST(BsmAnimPart, HandPlacementFollowsTheMainSequencesLastPassedEvent)
{
    PART_FIXTURE f;
    f.Request("a");
    f.Frame();
    EXPECT_TRUE(f.part->DecideHandPlacement()) << "without HAND_PLACEMENT: on";
    f.set->SetFlag(f.Key("a"), animTPL_FLAGS::Get().handPlacement);
    EXPECT_FALSE(f.part->DecideHandPlacement()) << "no event passed yet: off";
    m3dANIM_RANGE* range = f.set->GetRange(f.Key("a"));
    auto add = [&](int32_t frame, const char* tag) {
        m3dANIM_EVENT& event = range->events.PushDefault();
        event.frame = frame;
        event.tags.Push(dsSTRID(tag));
    };
    add(0, "hand_ik_on");
    EXPECT_TRUE(f.part->DecideHandPlacement());
    add(1, "hand_ik_off");
    EXPECT_FALSE(f.part->DecideHandPlacement()) << "off after on";
    add(25, "hand_ik_on");   // not passed yet
    EXPECT_FALSE(f.part->DecideHandPlacement());
}

TEST(BsmAnimPart, TheKindIsRegisteredAndTheSetForgetsAGonePart)
{
    bfsmRegisterPartKinds();
    const auto* factory = bfsmPartKinds().anim.Find(dsSTRID("anim_simple"));
    ASSERT_NE(factory, nullptr);
    PART_FIXTURE f;
    const std::unique_ptr<bfsmPART> made = factory->Create(f.body);
    auto* simple = dynamic_cast<bfsmANIM_SIMPLE*>(made.get());
    ASSERT_NE(simple, nullptr);
    EXPECT_TRUE(simple->IsAnimated());
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), f.part.get());
    EXPECT_EQ(f.part->GetWeaponLayer(), 3);
    EXPECT_EQ(f.part->GetFacialLayer(), 4);
    f.set->PausePart();
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), nullptr);
    EXPECT_TRUE(f.part->IsDisabled());
    f.part->Advance();   // disabled: nothing
    f.part->Attach(f.set);
    EXPECT_FALSE(f.part->IsDisabled());
    // A plain set (the plain kind) hosts no part: attaching to one lets the
    // part go from its set and leaves it unattached.
    {
        objBODY_SET plain(f.skeleton.instance);
        f.part->Attach(&plain);
        EXPECT_EQ(f.part->GetSet(), nullptr);
        EXPECT_EQ(plain.GetAttachedPart(), nullptr);
        EXPECT_EQ(bfsmAttachedAnimPart(f.set), nullptr);
    }
    // Let go of its set, the part takes the instance's hosting set at its
    // next advance (a set made after the body's init); paused, it does not.
    f.body.SetInstance(f.skeleton.instance);
    f.part->Attach(nullptr);
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), nullptr);
    f.part->Advance();
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), f.part.get());
    EXPECT_EQ(f.part->GetSet(), f.set);
    f.set->PausePart();
    f.part->Advance();
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), nullptr);
    f.part->Attach(f.set);
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), f.part.get());
    f.part.reset();
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), nullptr);
    f.set->RunPartOperation(objPOSE_ALL);   // no part: the pose alone
}

}   // namespace anim_part_test
namespace anim_part_test {

// The pose applied twice in a frame (a part of it made dirty again): the
// aim steps by the frame time once, the second application by 0.
TEST(BsmAnimPart, ASecondPoseApplicationInAFrameDoesNotStepTheAimAgain)
{
    struct RECORDING final : public bfsmANIM_SIMPLE {
        using bfsmANIM_SIMPLE::bfsmANIM_SIMPLE;
        void UpdateAim(float dt) override
        {
            steps.push_back(dt);
            bfsmANIM_SIMPLE::UpdateAim(dt);
        }
        std::vector<float> steps;
    };
    PART_FIXTURE f;
    f.part.reset();
    auto* part = new RECORDING(f.body);
    f.part.reset(part);
    part->Attach(f.set);
    part->BindBones(nullptr, nullptr, nullptr);
    part->frameTime = 0.1f;
    f.Request("a");
    for (int frame = 0; frame < 2; ++frame) {
        part->steps.clear();
        f.Frame();
        f.skeleton.instance->Update(0xFFFFFFFFu);
        f.skeleton.instance->SetDirty(objDIRTY_POSE);
        f.skeleton.instance->Update(0xFFFFFFFFu);
        EXPECT_EQ(part->steps, (std::vector<float>{0.1f, 0.0f})) << frame;
    }
}

}   // namespace anim_part_test

namespace anim_part_test {

// In the game nothing but the attach binds the part: its hands, its aim
// controller and its special layers come with a new set (once; the same
// set again keeps them), and a ragdoll taking the bones over lets the
// hands' targets go.
TEST(BsmAnimPart, AttachingToANewSetBindsItAndARagdollTakeOverLetsTheHandsGo)
{
    anim_test::SKELETON_FIXTURE skeleton({{"root", -1},
                                          {"spine", 0},
                                          {"arm1l", 1},
                                          {"arm2l", 2},
                                          {"HANDL", 3},
                                          {"arm1r", 1},
                                          {"arm2r", 5},
                                          {"HANDR", 6}});
    auto* set = new animPART_HOST_SET(skeleton.instance);
    anmAttachBodySet(skeleton.instance, set);
    set->InitFromLayers(dsVECTOR<animNAMED_LAYER_DESC>());
    propBODY_FSM_DESC desc;
    bfsmBODY body(desc, nullptr);
    body.SetInstance(skeleton.instance);
    bfsmANIM_SIMPLE part(body);
    EXPECT_EQ(part.GetHands(), nullptr);
    part.Attach(set);
    ASSERT_NE(part.GetHands(), nullptr) << "bound at the attach";
    ASSERT_NE(part.GetAim(), nullptr);
    ASSERT_NE(part.GetHands()->left.GetChain().end, nullptr);
    EXPECT_STREQ(part.GetHands()->left.GetChain().end->GetName(), "HANDL");
    EXPECT_STREQ(part.GetHands()->right.GetChain().root->GetName(), "arm1r");
    EXPECT_NE(skeleton.instance->GetFlags() & (1u << 24), 0u);

    gsOBJ_PATH target;
    ASSERT_TRUE(target.SetPosition(m3dV{0.5f, 1.0f, 0.0f}));
    for (animLIMB_IK* limb : {&part.GetHands()->left, &part.GetHands()->right})
        limb->SetTargetRef(target, skeleton.instance);
    const animHAND_IK_PAIR* bound = part.GetHands();
    part.Attach(set);
    EXPECT_EQ(part.GetHands(), bound) << "the same set: not bound again";
    EXPECT_NE(part.GetHands()->left.GetFlags() & animLIMB_ENABLED, 0u);
    set->PausePart();   // the part leaves the set
    EXPECT_EQ(bfsmAttachedAnimPart(set), nullptr);
    part.Attach(set);
    EXPECT_EQ(bfsmAttachedAnimPart(set), &part);
    EXPECT_EQ(part.GetHands(), bound) << "taken back after a pause: not bound again";
    EXPECT_NE(part.GetHands()->left.GetFlags() & animLIMB_ENABLED, 0u);

    part.hands = bfsmHANDS_DECIDED | bfsmHANDS_ON;
    set->OnRagdollTakeOver();
    EXPECT_EQ(part.GetHands()->left.GetFlags(), 0u);
    EXPECT_EQ(part.GetHands()->right.GetFlags(), 0u);
    EXPECT_EQ(part.hands, 0);
}

}   // namespace anim_part_test

namespace anim_part_test {

// The set's pause takes the part off it; its resume puts the part back, so
// its requests play again. A part or a set that goes while paused is
// forgotten by the other, and a part that took the paused set ends the
// pause of the first.
TEST(BsmAnimPart, AResumeAfterAPauseTakesThePartBack)
{
    PART_FIXTURE f;
    f.set->PausePart();
    EXPECT_EQ(f.set->GetAttachedPart(), nullptr);
    EXPECT_EQ(f.set->GetPausedPart(), f.part.get());
    EXPECT_TRUE(f.part->IsDisabled());
    f.Request("a");
    f.Frame();
    EXPECT_EQ(f.Playing(0), "-") << "paused: the request does not play";

    f.set->ResumePart();
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), f.part.get());
    EXPECT_EQ(f.part->GetSet(), f.set);
    EXPECT_EQ(f.set->GetPausedPart(), nullptr);
    EXPECT_FALSE(f.part->IsDisabled());
    f.Request("a");
    f.Frame();
    EXPECT_EQ(f.Playing(0), "a");
    // A resume of a part that never left only enables it.
    f.part->SetDisabled(true);
    f.set->ResumePart();
    EXPECT_FALSE(f.part->IsDisabled());
    EXPECT_EQ(f.part->GetSet(), f.set);

    // Another part takes the paused set: the first no longer waits for it.
    f.set->PausePart();
    bfsmANIM_SIMPLE second(f.body);
    second.Attach(f.set);
    EXPECT_EQ(f.set->GetPausedPart(), nullptr);
    f.set->ResumePart();
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), &second);
    f.part->Resume();
    EXPECT_EQ(f.part->GetSet(), nullptr) << "enabled, on no set";
    EXPECT_EQ(bfsmAttachedAnimPart(f.set), &second);
    second.Attach(nullptr);

    // The part goes while paused: the resume finds none.
    f.part->Attach(f.set);
    f.set->PausePart();
    f.part.reset();
    EXPECT_EQ(f.set->GetPausedPart(), nullptr);
    f.set->ResumePart();
    EXPECT_EQ(f.set->GetAttachedPart(), nullptr);

    // The set goes while the part is paused on it: the resume only enables.
    bfsmANIM_SIMPLE part(f.body);
    auto other = std::make_unique<animPART_HOST_SET>(f.skeleton.instance);
    other->InitFromLayers(dsVECTOR<animNAMED_LAYER_DESC>());
    part.Attach(other.get());
    other->PausePart();
    other.reset();
    part.Resume();
    EXPECT_FALSE(part.IsDisabled());
    EXPECT_EQ(part.GetSet(), nullptr);
}

}   // namespace anim_part_test
