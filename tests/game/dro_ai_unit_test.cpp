// The game AI unit "kv_brain": its description keys read from class text,
// its natives and their guards, its gravity parameters, its alerts by the
// class's "isa" kind with the gravity-link alert, its script overrides,
// the pump completion event and the wall-jump effect at its locator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_system.h"
#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_data.h"
#include "engine/level/lvl_template_library.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_path.h"
#include "engine/nav/nav_shape.h"
#include "engine/nav/nav_system.h"
#include "engine/nav/nav_wall_link.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/ai/dro_ai_alerts.h"
#include "game/ai/dro_ai_desc.h"
#include "game/ai/dro_ai_registration.h"
#include "game/ai/dro_ai_unit.h"
#include "game/ai/dro_kv_ai.h"
#include "game/ai/dro_wln_sub_path.h"
#include "game/ai/dro_wln_waypoints.h"
#include "tests/actor/ent_entity_test_support.h"
#include "tests/game/gravity_test_support.h"

namespace {

// A unit whose body reports a pumped state while `pumped` is set.
class PUMPED_UNIT : public droAI_UNIT {
public:
    bool IsBodyPumped() const override { return pumped; }
    static bool pumped;
};
bool PUMPED_UNIT::pumped = false;

constexpr const char* kLogScript = R"(subsystems { isa = "FULL"; best = "FULL" }
#ssl_begin
var log : string
override OnAlert(*)
  log := log + "OnAlert " + name + ";"
end
override OnGravPumpCompleted
  log := log + "pump done;"
end
#ssl_end
)";

class DroAiUnit : public entity_test::EntityTest {
protected:
    void SetUp() override
    {
        EntityTest::SetUp();
        ASSERT_TRUE(aiRegisterUnitClasses());
        ASSERT_TRUE(droRegisterKvBrain());
        m_system = new KV_AI();
        aiSetSystem(m_system);
    }
    void TearDown() override
    {
        aiSetSystem(nullptr);
        delete m_system;
        EntityTest::TearDown();
    }
    droAI_DESC* GameDesc(const char* name) { return dynamic_cast<droAI_DESC*>(Desc(name)); }
    droAI_UNIT& Unit(const char* cls, const char* text, const char* parent = droKV_BRAIN_CLASS)
    {
        Derive(cls, parent, text);
        auto* unit = dynamic_cast<droAI_UNIT*>(StartEntity(cls, cls));
        EXPECT_NE(unit, nullptr);
        unit->InitSubsystems();
        return *unit;
    }
    static std::string Log(const aiUNIT& unit)
    {
        dsDATA value;
        dsSTRING text;
        if (!unit.GetSslObj().GetVarByName(dsSTRID("log"), value).IsOk() || !value.GetString(text, dsCONV_EXPLICIT))
            return "<no log>";
        return text.CStr();
    }
    static void Call(const aiUNIT& unit, const char* name, std::initializer_list<dsDATA> arguments)
    {
        dsDATA values[4];
        int count = 0;
        for (const dsDATA& a : arguments)
            values[count++] = a;
        dsDATA result;
        EXPECT_TRUE(unit.GetSslObj().CallFuncByName(dsSTRID(name), values, count, &result).IsOk()) << name;
    }
    static dsDATA Float(float value)
    {
        dsDATA data;
        data.AssignFloat(value);
        return data;
    }

    aiSYSTEM* m_system = nullptr;
};

TEST_F(DroAiUnit, TheKeysOfAClassAndItsChild)
{
    Derive("t_parent", droKV_BRAIN_CLASS, R"(
bhvModifiers { avoid0GCovers = 1; enough0GJumpLength = 7.5; find0GHOPenaltyMultDirUp = 2 }
manipulator { strikeStart = "grab"; timeBeforeGrasping = 0.25; isSingleStrike = 1; wlnJumpSfxName = "jump" }
sfilterIgnoreInZeroG = "stand|crouch, walk"
navWPForbidFlags { isForbid3DHOEdge = 1 }
)");
    Derive("t_child", "t_parent",
           "bhvModifiers { distReachEnemy0G = 0.2 }\nnavWPForbidFlags { isForbid3DHOPlane = 1 }\n");
    Derive("t_plain", droKV_BRAIN_CLASS, "");

    const droAI_DESC* plain = GameDesc("t_plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->avoid0GCovers);
    EXPECT_FLOAT_EQ(plain->enough0GJumpLength, 5.0f);
    EXPECT_FLOAT_EQ(plain->find0GHOPenaltyMultDirUp, 3.0f);
    EXPECT_FLOAT_EQ(plain->find0GHOPenaltyMultDirUp2Enemy, 1.0f);
    EXPECT_FLOAT_EQ(plain->distReachEnemy0G, 0.05f);
    EXPECT_EQ(plain->sfilterIgnoreInZeroG.count, 0);
    EXPECT_EQ(plain->navWPForbidFlags, 0u);
    EXPECT_TRUE(plain->GetWarnings().IsEmpty());

    const droAI_DESC* child = GameDesc("t_child");
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->avoid0GCovers);
    EXPECT_FLOAT_EQ(child->enough0GJumpLength, 7.5f);
    EXPECT_FLOAT_EQ(child->find0GHOPenaltyMultDirUp, 2.0f);
    EXPECT_FLOAT_EQ(child->distReachEnemy0G, 0.2f);
    EXPECT_EQ(std::string(child->strikeStart.CStr()), "grab");
    EXPECT_FLOAT_EQ(child->timeBeforeGrasping, 0.25f);
    EXPECT_TRUE(child->isSingleStrike);
    EXPECT_EQ(std::string(child->wlnJumpSfxName.CStr()), "jump");
    ASSERT_EQ(child->sfilterIgnoreInZeroG.count, 3);
    EXPECT_TRUE(child->sfilterIgnoreInZeroG.Has(dsSTRID("crouch")));
    EXPECT_FALSE(child->sfilterIgnoreInZeroG.Has(dsSTRID("run")));
    // The child's section gives one bit; the parent's stays.
    EXPECT_EQ(child->navWPForbidFlags, droWP_FORBID_3DHO_EDGE | droWP_FORBID_3DHO_PLANE);
    // Its mask is kv_brain's: a bit of its own over ai_brain's.
    dsCLASS_MASK childMask;
    child->GetClassMask(childMask);
    EXPECT_EQ(dsCLASS_MASK::Compare(childMask, droAI_DESC::ClassMask()), 0);
    EXPECT_TRUE(childMask.Includes(aiBRAIN_DESC::ClassMask()));
    EXPECT_NE(dsCLASS_MASK::Compare(childMask, aiBRAIN_DESC::ClassMask()), 0);
}

TEST_F(DroAiUnit, AValueOfTheWrongTypeKeepsTheDefaultWithAWarning)
{
    std::string many = "sfilterIgnoreWhenPumped = \"";
    for (int i = 0; i < 18; ++i)
        many += "f" + std::to_string(i) + "|";
    many += "\"\n";
    Derive("t_bad", droKV_BRAIN_CLASS,
           "bhvModifiers { enough0GJumpLength = \"far\"; ignoreZeroGravity = [1, 2] }\n" + many);
    const droAI_DESC* desc = GameDesc("t_bad");
    ASSERT_NE(desc, nullptr);
    EXPECT_FLOAT_EQ(desc->enough0GJumpLength, 5.0f);
    EXPECT_FALSE(desc->ignoreZeroGravity);
    EXPECT_EQ(desc->sfilterIgnoreWhenPumped.count, droFLAG_LIST::kCapacity);
    ASSERT_EQ(desc->GetWarnings().Count(), 3);
    EXPECT_NE(std::string(desc->GetWarnings()[0].CStr()).find("enough0GJumpLength"), std::string::npos);
    EXPECT_NE(std::string(desc->GetWarnings()[2].CStr()).find("first 16"), std::string::npos);
}

TEST_F(DroAiUnit, TheManipulationNativesKeepTheirGuards)
{
    droAI_UNIT& unit = Unit("t_manip", "subsystems { best = \"FULL\" }\n");
    ASSERT_FALSE(unit.GetSslObj().IsNull());
    Call(unit, "AddForManip", {dsDATA(dsSTRING("t_manip"))});
    Call(unit, "AddForManip", {dsDATA(dsSTRING("no_such_instance"))});
    ASSERT_EQ(unit.GetManipCandidates().Count(), 1);

    // The disable step runs first: the candidates go even though the scan
    // stays off.
    Call(unit, "EnableAutoScanManip", {Float(0.0f), Float(10.0f)});
    EXPECT_FALSE(unit.GetMotion().Has(droGS_AUTO_SCAN));
    EXPECT_EQ(unit.GetManipCandidates().Count(), 0);
    // An empty category text only disables; a text naming known ids
    // enables.
    Call(unit, "EnableAutoScanManip", {Float(2.0f), Float(10.0f)});
    EXPECT_FALSE(unit.GetMotion().Has(droGS_AUTO_SCAN));
    const dsSTRID crate("t_crate_category");
    Call(unit, "EnableAutoScanManip", {Float(2.0f), Float(10.0f), dsDATA(dsSTRING(crate.GetStr()))});
    EXPECT_TRUE(unit.GetMotion().Has(droGS_AUTO_SCAN));
    EXPECT_FLOAT_EQ(unit.GetAutoScanTimer(), 2.0f);
    ASSERT_EQ(unit.GetManip().Categories().Count(), 1);
    EXPECT_EQ(unit.GetManip().Categories()[0], crate);
    Call(unit, "DisableAutoScanManip", {});
    EXPECT_FALSE(unit.GetMotion().Has(droGS_AUTO_SCAN));

    const uint32_t state = unit.GetMotion().gravityState;
    Call(unit, "AddForManip", {dsDATA(dsSTRING("t_manip"))});
    Call(unit, "ScanForManip", {Float(0.0000005f)});
    EXPECT_EQ(unit.GetManipCandidates().Count(), 1);
    EXPECT_EQ(unit.GetMotion().gravityState, state);

    unit.GetMotion().noShootTime0G = 3.0f;
    Call(unit, "ForbidShootIn0SNS", {Float(-1.0f)});
    EXPECT_FLOAT_EQ(unit.GetMotion().noShootTime0G, 3.0f);
    Call(unit, "ForbidShootIn0SNS", {Float(0.0f)});
    EXPECT_FLOAT_EQ(unit.GetMotion().noShootTime0G, 0.0f);

    Call(unit, "DBG_ThrowPlayer", {Float(30.0f), Float(-10.0f), dsDATA(true)});
    EXPECT_EQ(unit.GetManipCandidates().Count(), 0);
    EXPECT_FLOAT_EQ(unit.GetMotion().throwAngleUp, 30.0f);
    EXPECT_FLOAT_EQ(unit.GetMotion().throwAngleSide, -10.0f);
    EXPECT_EQ(unit.GetMotion().useMaxAngle, 1);
}

TEST_F(DroAiUnit, TheWallJumpEffectRidesOnItsLocatorForItsLifetime)
{
    objTEMPLATE* model = m_scene->AllocTemplate();
    model->SetName("t_wln_tpl");
    lvlTEMPLATE_LIBRARY::Get().Add("t_wln_tpl", "", psSECTION(), model);
    Derive("t_wln_sfx", "entity", "nameTpl = \"t_wln_tpl\"\n");
    droAI_UNIT& unit = Unit("t_wln_jumper", "manipulator { wlnJumpSfxName = \"t_wln_sfx\"; "
                                            "wlnJumpSfxLocator = \"hand\" }\n");
    m3dOBJECT* root = new m3dOBJECT();
    m3dOBJECT* hand = new m3dOBJECT();
    hand->SetName("hand");
    root->AddChild(hand);
    unit.GetInstance()->AdoptTree(root);

    const int32_t delayed = iaMANAGER::Get().GetDelayedCount();
    entENTITY* sfx = unit.WlnJumpSfx(1.5f);
    ASSERT_NE(sfx, nullptr);
    EXPECT_EQ(sfx->GetFollowLink().GetLinkedEntity(), &unit);
    EXPECT_EQ(sfx->GetFollowLink().GetAttach().GetObject(), hand);
    EXPECT_EQ(iaMANAGER::Get().GetDelayedCount(), delayed + 1) << "its removal waits for the lifetime";

    // Without either key, or without the locator on the model, nothing.
    droAI_UNIT& nameless = Unit("t_wln_nameless", "manipulator { wlnJumpSfxLocator = \"hand\" }\n");
    EXPECT_EQ(nameless.WlnJumpSfx(1.0f), nullptr);
    droAI_UNIT& lost = Unit("t_wln_lost", "manipulator { wlnJumpSfxName = \"t_wln_sfx\"; "
                                          "wlnJumpSfxLocator = \"belt\" }\n");
    EXPECT_EQ(lost.WlnJumpSfx(1.0f), nullptr);
    EXPECT_EQ(iaMANAGER::Get().GetDelayedCount(), delayed + 1);
    lvlTEMPLATE_LIBRARY::Get().Clear();
}

TEST_F(DroAiUnit, TheGravityParameters)
{
    droAI_UNIT& unit = Unit("t_grav", "");
    EXPECT_FALSE(unit.GetBool("IS_IN_ZEROG"));
    EXPECT_TRUE(unit.SetPar("modeGravity", 0.0000001f));
    EXPECT_TRUE(unit.GetBool("IS_IN_ZEROG"));
    EXPECT_FLOAT_EQ(unit.GetTowerManStrength(), 0.0f);
    EXPECT_TRUE(unit.SetPar("modeGravity", 0.001f));
    EXPECT_FALSE(unit.GetBool("IS_IN_ZEROG"));

    EXPECT_TRUE(unit.SetPar("ManipOnlyRaise", 0.51f));
    EXPECT_TRUE(unit.GetMotion().Has(droGS_MANIP_ONLY_RAISE));
    EXPECT_NE(unit.GetMotion().flags & droMOTION_TEACH_HO, 0u);
    EXPECT_TRUE(unit.SetPar("ManipOnlyRaise", 0.5f));
    EXPECT_FALSE(unit.GetMotion().Has(droGS_MANIP_ONLY_RAISE));
    EXPECT_EQ(unit.GetMotion().flags & droMOTION_TEACH_HO, 0u);
    EXPECT_TRUE(unit.SetPar("KeepSmartOnNormalG", 1.0f));
    EXPECT_TRUE(unit.GetMotion().Has(droGS_KEEP_SMART));
    // Other names go to the engine, which knows this one and not the last.
    // Its sight filter: type mask 3, group mask -28045, its own instance
    // ignored.
    const cdtFILTER* sight = unit.GetSightFilter();
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(sight->typeMask, 3u);
    EXPECT_EQ(sight->groupMask, static_cast<uint32_t>(-28045));
    EXPECT_EQ(sight->queryFlags, 1028u);
    EXPECT_EQ(sight->ignoredInstance, unit.GetInstance());
    EXPECT_EQ(unit.navAgent->GetSightFilter(), sight);
    EXPECT_TRUE(unit.SetPar("isMeleeUnit", 1.0f));
    EXPECT_FALSE(unit.SetPar("noSuchKey", 1.0f));
}

TEST_F(DroAiUnit, TheAlertsFollowTheClasssKind)
{
    Derive("t_kind", droKV_BRAIN_CLASS, "");
    droAI_DESC* desc = GameDesc("t_kind");
    ASSERT_NE(desc, nullptr);
    struct CASE {
        int32_t kind;
        const char* described;   // null: no alerts
    };
    for (const CASE& c : {CASE{aiKIND_NULL, "ISA: ZERO"}, CASE{aiKIND_IDLE, nullptr}, CASE{aiKIND_BATTLE, nullptr},
                          CASE{aiKIND_FULL, "ISA: Enabled. Alerted = false."}}) {
        desc->SetKind(aiSUB_ISA, c.kind);
        auto* unit = dynamic_cast<droAI_UNIT*>(Make("t_kind", "t_kind"));
        ASSERT_NE(unit, nullptr);
        unit->InitSubsystems();
        const aiISA* alerts = unit->GetSubsystems().isa.Get();
        if (!c.described) {
            EXPECT_EQ(alerts, nullptr) << c.kind;
        } else {
            ASSERT_NE(alerts, nullptr) << c.kind;
            dsSTRING text;
            alerts->Describe(text);
            EXPECT_EQ(std::string(text.CStr()), c.described);
        }
        unit->GetSubsystems().Clear();
        delete unit;
    }
}

TEST_F(DroAiUnit, TheGravlinkAlertSwitches)
{
    droISA alerts(nullptr);
    EXPECT_TRUE(alerts.IsEnabled(droALERT_GRAVLINK));
    EXPECT_EQ(alerts.GetEnabledKinds(), droALERT_MASK);
    EXPECT_TRUE(alerts.SetParam("enableAlert_GRAVLINK", 0.5f));
    EXPECT_FALSE(alerts.IsEnabled(droALERT_GRAVLINK));
    EXPECT_TRUE(alerts.SetParam("enableAlert_GRAVLINK", 0.51f));
    EXPECT_TRUE(alerts.IsEnabled(droALERT_GRAVLINK));
    EXPECT_TRUE(alerts.SetParam("enableAllAlerts", 0.0f));
    EXPECT_EQ(alerts.GetEnabledKinds(), 0u);
    EXPECT_EQ(std::string(droDescribeAlertKinds(alerts).CStr()), "SCRIPT");
    EXPECT_TRUE(alerts.SetParam("enableAllAlerts", 1.0f));
    EXPECT_EQ(alerts.GetEnabledKinds(), droALERT_MASK);
    EXPECT_EQ(std::string(droDescribeAlertKinds(alerts).CStr()), "SEE HEAR DAMAGE PHYS_OBJ INTEROP SCRIPT GRAVLINK");
    alerts.SetEnabled(droALERT_GRAVLINK, false);
    EXPECT_FALSE(alerts.IsEnabled(droALERT_GRAVLINK));
    EXPECT_FALSE(alerts.IsEnabled(0x200000));
}

TEST_F(DroAiUnit, AGravlinkAlertReachesTheScriptOnce)
{
    droAI_UNIT& unit = Unit("t_alert", kLogScript);
    ASSERT_NE(dynamic_cast<droISA*>(unit.GetSubsystems().isa.Get()), nullptr);
    unit.OnGravlinkPump();
    EXPECT_TRUE(unit.GetMotion().IsPumped());
    EXPECT_EQ(std::string(unit.pendingAlert.kind.CStr()), "GRAVLINK");
    unit.UpdatePendingAlert(1.0f);
    EXPECT_EQ(Log(unit), "OnAlert GRAVLINK;");

    // A class that switches it off raises nothing.
    droAI_UNIT& quiet = Unit("t_quiet", "subsystems { isa = \"FULL\" }\nbhvModifiers { enableAlert_GRAVLINK = 0 }\n");
    quiet.OnGravlinkPump();
    EXPECT_EQ(quiet.pendingAlert.delay, -1.0f);
}

TEST_F(DroAiUnit, AScriptOverrideOfAStrikePredicateIsAsked)
{
    droAI_UNIT& own = Unit("t_wants", R"(
#ssl_begin
override func IsWantStrikeHiG
  return true
end
#ssl_end
)");
    droAI_UNIT& plain = Unit("t_plain_strike", "");
    EXPECT_TRUE(own.CallScriptBool(droFN_IS_WANT_STRIKE_HIG));
    EXPECT_FALSE(plain.CallScriptBool(droFN_IS_WANT_STRIKE_HIG));
    EXPECT_TRUE(plain.CallScriptBool(droFN_MAY_STRIKE_HIG));
    // A unit without a script object gets the natives' answers.
    droAI_UNIT bare;
    EXPECT_FALSE(bare.CallScriptBool(droFN_IS_WANT_STRIKE_LOWG));
    EXPECT_TRUE(bare.CallScriptBool(droFN_MAY_STRIKE_LOWG));
}

TEST_F(DroAiUnit, ThePumpCompletionIsReportedOncePerPump)
{
    static dsCLASS_MASK mask;
    BrandRegisterKindClass(brand, "t_pumped_brain", droKV_BRAIN_CLASS, &BrandCreateDesc<droAI_DESC>,
                           &BrandCopyDesc<droAI_DESC>, &iaCreateActorObject<PUMPED_UNIT>, mask,
                           &droAI_DESC::ClassMask());
    droAI_UNIT& unit = Unit("t_pumped", kLogScript, "t_pumped_brain");
    ASSERT_NE(dynamic_cast<PUMPED_UNIT*>(&unit), nullptr);
    PUMPED_UNIT::pumped = true;
    unit.OnGravlinkPump();
    unit.UpdatePendingAlert(1.0f);
    const std::string alerted = Log(unit);
    unit.Think(0.1f);
    EXPECT_EQ(Log(unit), alerted) << "the pump has not ended";
    unit.OnGravPumpEnded();
    EXPECT_FALSE(unit.GetMotion().IsPumped());
    unit.Think(0.1f);
    EXPECT_EQ(Log(unit), alerted) << "the body is still pumped";
    PUMPED_UNIT::pumped = false;
    unit.Think(0.1f);
    unit.Think(0.1f);
    EXPECT_EQ(Log(unit), alerted + "pump done;");
    PUMPED_UNIT::pumped = false;
}

// The forced wall-hideout start: a unit that has a gravity property and is
// weightless or tagged starts from the waypoint named after it, moved to
// it; without that waypoint it gets no start; other units get the
// engine's.
TEST_F(DroAiUnit, TheForcedWallHideoutStartWaypoint)
{
    gravity_test::RegisterGravityProperty();
    const int32_t engineStart = aiFindOrCreateWaypoint("wp_engine_start");
    ASSERT_GE(engineStart, 0);
    navGetNodeById(engineStart)->offset = {0.5f, 0.0f, 0.0f};

    droAI_UNIT& plain = Unit("t_plain_nav", "");
    droFORCED_WLN_FILTER plainFilter(plain, nullptr);
    EXPECT_TRUE(plainFilter.IsFree());
    EXPECT_TRUE(plainFilter.UsesEngineDefault());
    EXPECT_EQ(plainFilter.ChooseStart(engineStart), engineStart);

    // In normal gravity and untagged: the engine's start, even with the
    // unit's waypoint there.
    droAI_UNIT& walker = Unit("t_walker", "");
    ASSERT_NE(gravity_test::AddGravity(&walker, {9.81f}), nullptr);
    ASSERT_GE(aiFindOrCreateWaypoint("t_walker|wln_wp"), 0);
    droFORCED_WLN_FILTER walkerFilter(walker, nullptr);
    EXPECT_FALSE(walkerFilter.IsForced());
    EXPECT_EQ(walkerFilter.ChooseStart(engineStart), engineStart);

    // Weightless without its waypoint: no start.
    droAI_UNIT& lost = Unit("t_lost", "");
    ASSERT_NE(gravity_test::AddGravity(&lost, {0.0f}), nullptr);
    droFORCED_WLN_FILTER lostFilter(lost, nullptr);
    EXPECT_TRUE(lostFilter.IsForced());
    EXPECT_EQ(lostFilter.ChooseStart(engineStart), -1);
    EXPECT_EQ(lostFilter.GetForcedWaypoint(), -1);

    // Tagged in normal gravity, with its waypoint: moved to the unit, the
    // engine's start kept with its offset cleared.
    droAI_UNIT& tagged = Unit("t_ai_force_wln_wp_1", "");
    ASSERT_NE(gravity_test::AddGravity(&tagged, {9.81f}), nullptr);
    m3dMATR stands;
    stands.SetTranslation(4.0f, 1.0f, -2.0f);
    tagged.GetInstance()->SetMatrix(stands);
    const int32_t forced = aiFindOrCreateWaypoint("t_ai_force_wln_wp_1|wln_wp");
    ASSERT_GE(forced, 0);
    droFORCED_WLN_FILTER taggedFilter(tagged, nullptr);
    EXPECT_TRUE(taggedFilter.IsForced());
    EXPECT_FALSE(taggedFilter.UsesEngineDefault());
    EXPECT_EQ(taggedFilter.ChooseStart(engineStart), engineStart);
    EXPECT_EQ(taggedFilter.GetForcedWaypoint(), forced);
    EXPECT_FLOAT_EQ(navGetNodeById(engineStart)->offset.x, 0.0f);
    m3dV placed;
    navGetNodeById(forced)->GetShape()->GetPosition(placed);
    EXPECT_FLOAT_EQ(placed.x, 4.0f);
    EXPECT_FLOAT_EQ(placed.z, -2.0f);
    // The plain waypoint's link is renewed as the unit's cover link, and
    // the manager lists it as a moved hideout waypoint, once.
    const navNODE* forcedNode = navGetNodeById(forced);
    EXPECT_EQ(forcedNode->GetShape()->GetKind(), navSHAPE_KIND_OBJECT_DIR);
    EXPECT_NE(forcedNode->flags & navNODE_OBJECT_BOUND, 0u);
    EXPECT_EQ(forcedNode->GetShape()->GetEntity(), &tagged);
    const dsVECTOR<uint16_t>& moved = navGetManager()->GetMovedHideouts();
    ASSERT_EQ(moved.Count(), 1);
    EXPECT_EQ(int32_t(moved[0]), forced);
    EXPECT_FALSE(navGetManager()->AddMovedHideout(forced));
    // A forced unit whose engine start is none gets none.
    EXPECT_EQ(taggedFilter.ChooseStart(-1), -1);
}

// A unit choosing from a nav system's waypoint set keeps the entries of its
// gravity: the zero-gravity marked ones in zero gravity, the others in
// normal gravity; DisableAllWaypoints leaves none. The engine's units and
// sets of no system change nothing.
TEST_F(DroAiUnit, AWaypointSetIsEnabledByTheUnitsGravity)
{
    const int32_t ground = aiFindOrCreateWaypoint("wp_ground");
    const int32_t floating = aiFindOrCreateWaypoint("wp_floating");
    ASSERT_GE(ground, 0);
    ASSERT_GE(floating, 0);
    navGetNodeById(floating)->flags |= navNODE_ZERO_GRAVITY;
    navSYSTEM system;
    navNODE_SET set(dsSTRING("front"), &system);
    set.Add(system.AddNode(uint16_t(ground)));
    set.Add(system.AddNode(uint16_t(floating)));
    auto enabled = [&set] { return std::to_string(int(set.IsEnabledAt(0))) + std::to_string(int(set.IsEnabledAt(1))); };

    droAI_UNIT& unit = Unit("t_wp_chooser", "");
    unit.EnableWaypointsForGravity(&set);
    EXPECT_EQ(enabled(), "10");
    unit.GetMotion().Set(droGS_ZERO_G, true);
    unit.EnableWaypointsForGravity(&set);
    EXPECT_EQ(enabled(), "01");
    unit.DisableAllWaypoints(&set);
    EXPECT_EQ(enabled(), "00");
    unit.EnableWaypointsForGravity(nullptr);

    set.SetAllEnabled(true);
    aiUNIT& engineUnit = unit;
    engineUnit.aiUNIT::EnableWaypointsForGravity(&set);
    engineUnit.aiUNIT::DisableAllWaypoints(&set);
    EXPECT_EQ(enabled(), "11");
    navNODE_SET loose(dsSTRING("loose"), nullptr);
    loose.Assign(set);
    unit.DisableAllWaypoints(&loose);
    EXPECT_TRUE(loose.IsEnabledAt(0));
}

// The game's manager hands out the wall-link sub-path provider: a path
// crossing a wall link gets the wall's steps, from the member nearest the
// point before the link to the one nearest the point after it, after the
// link's point; the sub-path is the one cached on the link.
TEST_F(DroAiUnit, APathCrossingAWallLinkTakesTheWallsSubPath)
{
    auto waypoint = [](const char* name, const m3dV& at) {
        const int32_t id = aiFindOrCreateWaypoint(name);
        navNODE* node = navGetNodeById(id);
        node->SetMatrixAtCenter(at);
        node->flags = navNODE_ACTIVE;
        return id;
    };
    const int32_t before = waypoint("wl_before", {-3, 0, 0});
    const int32_t m0 = waypoint("wl_m0", {0, 0, 0});
    const int32_t m1 = waypoint("wl_m1", {8, 0, 0});
    const int32_t m2 = waypoint("wl_m2", {16, 0, 0});
    const int32_t after = waypoint("wl_after", {19, 0, 0});
    const int32_t wall = waypoint("wl_wall", {8, 0, 0});
    navGetNodeById(wall)->ConvertShape(navShapeUpgradeToCompound);
    for (const int32_t id : {m2, m0, m1})
        navGetNodeById(wall)->GetShape()->AddMember(uint16_t(id));
    navPATH route;
    for (const int32_t id : {before, wall, after})
        route.AppendFromNode(*navGetNodeById(id), int16_t(id), 0, -1, -1, -1);
    auto ids = [](const navPATH& path) {
        std::string text;
        for (int32_t i = 0; i < path.Count(); ++i)
            text += std::string(path.At(i).node.GetName().CStr()) + " ";
        return text;
    };

    droAI_UNIT& unit = Unit("t_wall_crosser", "");
    const std::unique_ptr<aiSMART_LINK_FILTER> filter = m_system->MakeSmartLinkFilter(unit);
    ASSERT_NE(dynamic_cast<droWLN_SUB_PATH_PROVIDER*>(filter.get()), nullptr);
    navPATH sub;
    EXPECT_TRUE(filter->BuildSubPath(aiSMART_LINK_REQUEST{wall, &route, 1}, sub));
    EXPECT_EQ(ids(sub), "wl_m0 wl_m1 wl_m2 ");
    ASSERT_NE(navWallSubPath(navGetNodeById(wall), false), nullptr);
    EXPECT_EQ(ids(navWallSubPath(navGetNodeById(wall), false)->path), "wl_m0 wl_m1 wl_m2 ");
    // Refused: no route, an index outside it, a waypoint that is no wall
    // link, an unknown waypoint.
    sub.Clear();
    EXPECT_FALSE(filter->BuildSubPath(aiSMART_LINK_REQUEST{wall, nullptr, 1}, sub));
    EXPECT_FALSE(filter->BuildSubPath(aiSMART_LINK_REQUEST{wall, &route, 3}, sub));
    EXPECT_FALSE(filter->BuildSubPath(aiSMART_LINK_REQUEST{before, &route, 0}, sub));
    EXPECT_FALSE(filter->BuildSubPath(aiSMART_LINK_REQUEST{-1, &route, 1}, sub));
    EXPECT_TRUE(sub.IsEmpty());
    // Every member blocked: no sub-path, and the cached one is cleared.
    for (const int32_t id : {m0, m1, m2})
        navGetNodeById(id)->flags |= navNODE_BLOCKED;
    EXPECT_FALSE(filter->BuildSubPath(aiSMART_LINK_REQUEST{wall, &route, 1}, sub));
    EXPECT_TRUE(navWallSubPath(navGetNodeById(wall), false)->path.IsEmpty());
    for (const int32_t id : {m0, m1, m2})
        navGetNodeById(id)->flags = navNODE_ACTIVE;

    // The unit's compound path takes the steps in after the link's point.
    ASSERT_NE(unit.navAgent, nullptr);
    unit.navAgent->SpliceLinkSubPaths(route);
    EXPECT_EQ(ids(route), "wl_before wl_wall wl_m0 wl_m1 wl_m2 wl_after ");
}

// The eye stands 0.75 up in normal gravity; in zero gravity or free flight
// it is the position, looking at the aim point with the reverse forward as
// up, or along the stored orientation without an aim.
TEST(DroAiMotion, TheViewInZeroGravity)
{
    struct AIM : droAIM_SOURCE {
        bool GetAimPoint(m3dV& out) const override
        {
            out = {1.0f, 2.0f, 10.0f};
            return true;
        }
    };
    const m3dV position{1.0f, 2.0f, 3.0f}, up{0.0f, 1.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f};
    m3dMATR orientation;
    orientation.SetRotationYDeg(90.0f);
    droAI_MOTION motion;
    motion.UpdateView(position, up, forward, forward, orientation);
    EXPECT_FLOAT_EQ(motion.GetEye().y, 2.75f);

    motion.Set(droGS_ZERO_G, true);
    motion.UpdateView(position, up, forward, forward, orientation);
    EXPECT_FLOAT_EQ(motion.GetEye().y, 2.0f);
    EXPECT_NEAR(motion.GetView().m[0][0], orientation.m[0][0], 1e-6f);
    EXPECT_FLOAT_EQ(motion.GetView().m[3][2], 3.0f);

    const AIM aim;
    motion.Set(droGS_ZERO_G, false);
    motion.flags |= droMOTION_FREE_FLIGHT;
    motion.aimSource = &aim;
    motion.UpdateView(position, up, forward, forward, orientation);
    // z looks at the aim, straight ahead here, along the forward axis: the
    // unit's up stands in for the reverse forward, so the view is sound.
    EXPECT_NEAR(motion.GetView().m[2][2], 1.0f, 1e-5f);
    EXPECT_NEAR(motion.GetView().m[1][1], 1.0f, 1e-5f);
    const float y = std::sqrt(motion.GetView().m[1][0] * motion.GetView().m[1][0] +
                              motion.GetView().m[1][1] * motion.GetView().m[1][1] +
                              motion.GetView().m[1][2] * motion.GetView().m[1][2]);
    EXPECT_NEAR(y, 1.0f, 1e-4f);
    // Tilted forward: the reverse forward is the view's up side.
    const m3dV tilted{0.0f, 0.6f, 0.8f};
    motion.UpdateView(position, up, forward, tilted, orientation);
    EXPECT_LT(motion.GetView().m[1][1], 0.0f);
}

}   // namespace
