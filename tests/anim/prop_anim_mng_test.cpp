// The animation-manager property: its class keys and inheritance, the
// manager it makes, the requests and their names, the fraction functions,
// the script interface and the event dispatch with "SyncContext".
#include "engine/anim/prop_anim_mng.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/anm_dyn_constraint_hook.h"
#include "engine/anim/anm_layer_commands.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_optable.h"
#include "tests/anim/prop_anim_test_support.h"

namespace {

using anim_test::Float;
using anim_test::Text;

// The key of a layer that plays nothing; both halves are -1.
constexpr objBODY_KEY kNone{-1, -1};

// Adds the class "animated" to the base fixture: an entity whose only added property is a
// "prop_anim_mng" with its default keys.
class PropAnimMng : public anim_test::PropAnimTest {
protected:
    void SetUp() override
    {
        PropAnimTest::SetUp();
        Derive("animated", "entity", "properties {\n am { type = \"prop_anim_mng\" }\n}\n");
    }

    // The parsed description of a property class derived in the registry.
    static const propANIM_MNG_DESC* PropDesc(const char* name)
    {
        BRAND_ENTRY* entry = propGetBrand()->FindDesc(name);
        if (!entry)
            return nullptr;
        // The tree has to be parsed before the prototype is read; a derived class is entered in
        // the registry as text first.
        propGetBrand()->ParseDescTree(entry);
        return dynamic_cast<const propANIM_MNG_DESC*>(entry->prototype.Get());
    }
    void DeriveProp(const char* name, const char* parent, const std::string& text)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The tests notice a
        // missing class when PropDesc returns null.
        ASSERT_NE(propGetBrand()->DeriveDesc(name, parent, Section(text)), nullptr) << name;
    }
};

// Keeps the order of the list, because the merge test checks positions as well as names.
std::vector<std::string> LayerNames(const propANIM_MNG_DESC& desc)
{
    std::vector<std::string> names;
    for (const animNAMED_LAYER_DESC& entry : desc.GetLayers())
        names.emplace_back(entry.name.GetStr());
    return names;
}

TEST_F(PropAnimMng, ClassKeysMergeLayersByNameAndDerivedClassesInherit)
{
    // The doubled backslashes reach the parser as an escaped one, and the file name is lowercased
    // on the way: the stored value is doors, one backslash, big.anm.
    DeriveProp("t_am", "prop_anim_mng",
               "animMng { type = \"ANIM_MNG\"; nameFile = \"Doors\\\\Big.ANM\"; curClass = \"door\" }\n"
               "isRootedAnim = true\n"
               "LayerList = [ { Name = a; Type = MainMultiStitch }, { Name = b; Type = AuxMultiStitch },"
               " { Name = c; Type = BaseLayer } ]\n");
    // Starting from a, b, c: "b" is removed, "a" gets a new description at its old place and the
    // unknown "d" goes to the end, giving a, c, d.
    DeriveProp(
        "t_am_merge", "t_am",
        "LayerList = [ { Name = b; remove = true; Type = AuxMultiStitch }, { Name = a; Type = AuxNoiseMultiStitch },"
        " { Name = d; Type = PoseController } ]\n");
    // Overrides a single key, so that everything else has to come from the parent.
    DeriveProp("t_am_local", "t_am", "isSyncAnim = false\n");

    const propANIM_MNG_DESC* base = PropDesc("t_am");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(std::string(base->GetConfig().type.CStr()), "ANIM_MNG");
    EXPECT_EQ(std::string(base->GetConfig().nameFile.CStr()), "doors\\big.anm");
    EXPECT_EQ(LayerNames(*base), (std::vector<std::string>{"a", "b", "c"}));
    // The class sets only "isRootedAnim"; the sync flag is there because it is on by default.
    EXPECT_EQ(base->GetAnimFlags(), propANIM_SYNC | propANIM_ROOTED);

    const propANIM_MNG_DESC* merged = PropDesc("t_am_merge");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(LayerNames(*merged), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(merged->GetLayers()[0].desc->Kind(), animLAYER_KIND::AUX_NOISE_MULTI_STITCH) << "replaced in place";
    // Merging in the derived class must work on its own list, or every other class derived from
    // this parent would change with it.
    EXPECT_EQ(LayerNames(*base), (std::vector<std::string>{"a", "b", "c"})) << "the parent keeps its own";

    const propANIM_MNG_DESC* local = PropDesc("t_am_local");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetAnimFlags(), propANIM_ROOTED);
    EXPECT_EQ(std::string(local->GetConfig().curClass.CStr()), "door");
    EXPECT_EQ(LayerNames(*local), (std::vector<std::string>{"a", "b", "c"}));
    // Without a LayerList of its own a derived class points at the parent's layer descriptions, so
    // changing one in place would show in both.
    EXPECT_EQ(local->GetLayers()[1].desc.Get(), base->GetLayers()[1].desc.Get()) << "shared, not copied";
}

TEST_F(PropAnimMng, InitMakesNoManagerForAnUnknownKind)
{
    // A manager type the property does not know. The entity still starts, but gets no body set.
    Derive("banked", "entity", "properties {\n am { type = \"prop_anim_mng\"; animMng { type = \"bank_mng\" } }\n}\n");
    ANIMATED plain = Start("animated", "plain");
    ASSERT_NE(plain.set, nullptr);
    // A class that lists no layers still gets one, named "MainLayer", at index 0.
    EXPECT_EQ(plain.set->GetPartLayer(0), dsSTRID("MainLayer"));
    ANIMATED banked = Start("banked", "banked");
    EXPECT_EQ(banked.set, nullptr);
    // Without a manager every request does nothing.
    banked.prop->StartAnim("walk", 0.0f, "clamp");
    EXPECT_EQ(std::string(banked.prop->GetAnim().CStr()), propANIM_UNDEF);
    EXPECT_EQ(banked.prop->GetCurAnimFraction(), 0.0f);
    // No result to check: the call only has to return without a manager to work on.
    banked.prop->SetCurAnimFraction(0.5f);
}

// The set holds the property's transition table, so it ends with the
// property even while the instance lives on.
TEST_F(PropAnimMng, TermReleasesTheSetItsInitMade)
{
    ANIMATED a = Start("animated", "termed");
    ASSERT_NE(a.set, nullptr);
    // Fetched before Term so that the instance can be looked at afterwards; it belongs to the
    // entity and outlives the property's part.
    objINSTANCE* instance = a.entity->GetInstance();
    a.prop->Term();
    EXPECT_EQ(anmGetBodySet(instance), nullptr);
    EXPECT_EQ(instance->GetAnimSide(), nullptr);
    a.prop->Term();   // twice changes nothing
    EXPECT_EQ(anmGetBodySet(instance), nullptr);
}

TEST_F(PropAnimMng, StartAnimResolvesTheNameAndParsesThePlayback)
{
    // "isSyncAnim" is set, but without a "prop_syncable_entity" the
    // requests run here at once.
    ANIMATED a = Start("animated", "door");
    ASSERT_NE(a.Layer0(), nullptr);
    // A script call without arguments succeeds as a call and starts nothing; an unknown name
    // behaves the same way.
    EXPECT_TRUE(Call(a, "StartAnim", {}).IsOk());
    EXPECT_EQ(a.Playing(), "-");
    a.prop->StartAnim("nope", 0.0f, "clamp");
    EXPECT_EQ(a.Playing(), "-");

    EXPECT_TRUE(Call(a, "StartAnim", {Text("walk")}).IsOk());
    EXPECT_EQ(a.Playing(), "walk");
    // With only a name given, the start time is 0 and the playback is "once".
    EXPECT_EQ(a.Playback(), "once");
    EXPECT_FLOAT_EQ(a.set->GetPartTime(0), 0.0f);

    // "Cycle" is no playback text: type 0 plays the sequence as it is
    // made, and "open" is not marked non-cyclic.
    EXPECT_TRUE(Call(a, "StartAnim", {Text("open"), Float(0.25f), Text("Cycle")}).IsOk());
    EXPECT_EQ(a.Playing(), "open");
    EXPECT_EQ(a.Playback(), "cycle");
    EXPECT_NEAR(a.set->GetPartTime(0), 0.25f, 1e-6f);

    dsDATA name;
    EXPECT_TRUE(Call(a, "GetAnim", {}, &name).IsOk());
    EXPECT_EQ(std::string(name.AsString().CStr()), "open");
}

TEST_F(PropAnimMng, StopPauseResumeAndGetAnim)
{
    ANIMATED a = Start("animated", "door");
    EXPECT_EQ(std::string(a.prop->GetAnim().CStr()), propANIM_UNDEF);

    // Nothing playing: the pause finds no animation on layer 0.
    a.prop->PauseAnim("");
    EXPECT_EQ(a.Playing(), "-");

    a.prop->StartAnim("walk", 0.0f, "cycle");
    // An empty name means whatever layer 0 is playing, for pausing and for stopping.
    a.prop->PauseAnim("");
    EXPECT_TRUE(a.Layer0()->IsPaused());
    a.prop->ResumeAnim("walk", "");
    EXPECT_FALSE(a.Layer0()->IsPaused());
    a.prop->PauseAnim("walk");
    // Resuming differs: an empty name is looked up like any other, matches nothing, and leaves the
    // layer paused.
    a.prop->ResumeAnim("", "");   // index -1: no layer
    EXPECT_TRUE(a.Layer0()->IsPaused());

    // Resuming an animation the layer does not hold plays it from 0.
    a.set->Apply(animCMD_SET_TIME(0, a.set->FindKeyByName("walk"), 0.5f));
    a.prop->ResumeAnim("idle", "cycle");
    EXPECT_EQ(a.Playing(), "idle");
    EXPECT_EQ(a.Playback(), "cycle");
    EXPECT_FLOAT_EQ(a.set->GetPartTime(0), 0.0f);

    a.prop->StopAnim("nope");
    EXPECT_EQ(a.Playing(), "idle");
    // A name stops the layer only if it is the animation playing there; "idle" is, so "walk"
    // changes nothing.
    a.prop->StopAnim("walk");   // not what plays
    EXPECT_EQ(a.Playing(), "idle");
    a.prop->StopAnim("");
    EXPECT_EQ(a.Playing(), "-");
    EXPECT_EQ(a.set->GetPartKey(0), kNone);
}

TEST_F(PropAnimMng, FractionsMapLayerZerosTimeOntoTheSpan)
{
    ANIMATED a = Start("animated", "door");
    EXPECT_EQ(a.prop->GetCurAnimFraction(), 0.0f);
    // Nothing playing: the layer's default animation, manual, half-way.
    EXPECT_TRUE(Call(a, "SetCurAnimFraction", {Float(0.5f)}).IsOk());
    EXPECT_EQ(a.Playing(), "idle");
    EXPECT_EQ(a.Playback(), "hold");
    // "idle" spans one second, so fraction 0.5 is time 0.5.
    EXPECT_NEAR(a.set->GetPartTime(0), 0.5f, 1e-6f);
    dsDATA fraction;
    EXPECT_TRUE(Call(a, "GetCurAnimFraction", {}, &fraction).IsOk());
    EXPECT_NEAR(fraction.AsFloat(), 0.5f, 1e-6f);
    // Fractions are clamped to 0..1: 2.0 lands on the end of the span, time 1.0, and -1.0 on its
    // start.
    a.prop->SetCurAnimFraction(2.0f);
    EXPECT_NEAR(a.set->GetPartTime(0), 1.0f, 1e-6f);
    a.prop->SetCurAnimFraction(-1.0f);
    EXPECT_NEAR(a.prop->GetCurAnimFraction(), 0.0f, 1e-6f);

    // A playing animation keeps its playback.
    a.prop->StartAnim("walk", 0.0f, "cycle");
    a.prop->SetCurAnimFraction(0.25f);
    EXPECT_EQ(a.Playing(), "walk");
    EXPECT_EQ(a.Playback(), "cycle");
    EXPECT_NEAR(a.prop->GetCurAnimFraction(), 0.25f, 1e-6f);
}

// The script notes each event and the value "SyncContext" had when its
// change event fired.
const char kListener[] = "#ssl_begin\n"
                         "var seen : string\n"
                         "var frames : int\n"
                         "override event OnActionFrame\n  seen := seen + \"frame \" + anim + \";\"\n"
                         "  frames := frames * 100 + frame\nend\n"
                         "override event OnAnimBegin\n  seen := seen + \"begin \" + anim + \";\"\nend\n"
                         "override event OnAnimEnd\n  seen := seen + \"end \" + anim + \";\"\nend\n"
                         "override event OnAnimEvent\n  seen := seen + \"event \" + animEvent + \";\"\nend\n"
                         "#ssl_end\n";

// The subscribed callback is a plain function, so what it notes has to live outside the test body.
// The list outlasts a test and must be cleared before use.
std::vector<std::string>& ContextsSeen()
{
    static std::vector<std::string> seen;
    return seen;
}

// Gives "-" when the variable is missing, unset or empty, so one comparison covers "no context" in
// all these forms.
std::string SyncContextNow()
{
    // Registering a known name again yields its index, which is why the tests can share the
    // variable by name alone.
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
    dsDATA value;
    if (var < 0 || !dsEVENT_MGR::GetVarCopy(var, value) || value.IsEmpty())
        return "-";
    return value.AsString().CStr();
}

// Reads the value while the change event is being delivered, so each entry is what a handler would
// have seen at that moment.
void NoteContext(const dsEVENT*) { ContextsSeen().push_back(SyncContextNow()); }

// Lists the entities in the order they are announced, repeats included, so the test can check both
// who and how often.
class ANNOUNCED final : public animDYN_CONSTRAINT_HOOK {
public:
    void Announce(entENTITY* entity) override { entities.push_back(entity); }
    std::vector<entENTITY*> entities;
};

TEST_F(PropAnimMng, EventsReachTheScriptWithALocalSyncContextThatIsUnsetAfter)
{
    bool ownEvents = false;
    // The event manager is global and may already be running; it is destroyed at the end only if
    // this test created it.
    if (!dsEVENT_MGR::IsCreated()) {
        ASSERT_TRUE(dsEVENT_MGR::Create());
        ownEvents = true;
    }
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("SyncContext"), true);
    ASSERT_GE(var, 0);
    ContextsSeen().clear();
    ASSERT_TRUE(dsEVENT_MGR::SubscribeFunction(dsEVENT_MGR::GetVarChangeEvent(var), &NoteContext, 0));
    ANNOUNCED hook;
    animSetDynConstraintHook(&hook);

    Derive("listening", "animated", kListener);
    Derive("constrained", "entity", "properties {\n am { type = \"prop_anim_mng\"; isDynamicConstraint = true }\n}\n");
    ANIMATED a = Start("listening", "door");
    ANIMATED c = Start("constrained", "crate");
    const objBODY_KEY walk = a.set->FindKeyByName("walk");
    dsDATA host;
    host.AssignStrId(dsSTRID("host"));
    dsEVENT_MGR::SetVar(var, host);
    // Setting the variable is a change and can be noted too; clearing afterwards makes the first
    // entry belong to the dispatch.
    ContextsSeen().clear();

    // The second argument is the event kind. The order of marking is the order of the script
    // calls: 5 is a frame, 27 the begin, 30 the end, and 0 a frame that also carries the "step"
    // event.
    a.set->MarkEvent(objBODY_PLAY_RECORD{walk, true, 0.0f}, 5);
    a.set->MarkEvent(objBODY_PLAY_RECORD{walk, true, 0.0f}, 27);
    a.set->MarkEvent(objBODY_PLAY_RECORD{walk, true, 0.0f}, 30);
    a.set->MarkEvent(objBODY_PLAY_RECORD{walk, true, 0.0f}, 0);   // "&step" at walk's first mark
    a.prop->DispatchEvents();
    EXPECT_EQ(StringVar(a, "seen"), "frame walk;begin walk;end walk;frame walk;event step;");
    // The script shifts by 100 for each frame: 0 * 100 + 6 = 6, then 6 * 100 + 1 = 601. The digits
    // thus show the order as well as the values.
    EXPECT_EQ(StringVar(a, "frames"), "601") << "kind 5 is frame 6, kind 0 frame 1";
    ASSERT_FALSE(ContextsSeen().empty());
    EXPECT_EQ(ContextsSeen().front(), "local");
    // The earlier "host" is not put back, so a caller that needs its own context after a dispatch
    // has to set it again.
    EXPECT_EQ(SyncContextNow(), "-") << "unset after, whatever it held before";

    // No events: no calls and the variable is not touched.
    ContextsSeen().clear();
    dsEVENT_MGR::SetVar(var, host);
    ContextsSeen().clear();
    uint32_t out = 0;
    // A step of zero seconds produces no event to report.
    a.set->Update(0.0f, 1.0f, 0, out);
    a.prop->DispatchEvents();
    EXPECT_TRUE(ContextsSeen().empty());
    EXPECT_EQ(SyncContextNow(), "host");

    // Only the class that asks announces itself, on layer 0's advance event.
    c.prop->StartAnim("walk", 0.0f, "cycle");
    a.prop->StartAnim("walk", 0.0f, "cycle");
    for (ANIMATED* x : {&a, &c}) {
        x->set->Update(0.1f, 1.0f, 0, out);
        x->prop->DispatchEvents();
    }
    // Both entities advanced alike; only the class with "isDynamicConstraint" is listed, and once.
    EXPECT_EQ(hook.entities, std::vector<entENTITY*>{c.entity});

    // Paused by distance, nothing is reported.
    const std::string before = StringVar(a, "seen");
    a.set->MarkEvent(objBODY_PLAY_RECORD{walk, true, 0.0f}, 27);
    // The begin event marked above stays unreported while this flag is set, so the script's string
    // does not grow.
    a.entity->GetInstance()->SetFlags2On(objINST2_LOD_ANIM_PAUSED);
    a.prop->DispatchEvents();
    EXPECT_EQ(StringVar(a, "seen"), before);

    // A handler that fails does not keep the variable set, and the events
    // after it are still reported.
    Derive("failing", "animated",
           "#ssl_begin\nvar ends : int\n"
           "override event OnAnimBegin\n  var s : string\n  s := \"x\"\n  while true\n    s := s + s\n  end\nend\n"
           "override event OnAnimEnd\n  ends := ends + 1\nend\n#ssl_end\n");
    ANIMATED f = Start("failing", "broken");
    // The failing handler doubles its string without end; from one character it reaches 1024 after
    // ten rounds, so a low limit breaks it off quickly. The limit is global and is put back right
    // after the dispatch.
    const int previousLimit = dsSetStringOpLimit(1024);
    dsEVENT_MGR::SetVar(var, host);
    f.set->MarkEvent(objBODY_PLAY_RECORD{walk, true, 0.0f}, 27);
    f.set->MarkEvent(objBODY_PLAY_RECORD{walk, true, 0.0f}, 30);
    f.prop->DispatchEvents();
    dsSetStringOpLimit(previousLimit);
    // The end event was marked after the failing begin event and still reached its handler.
    EXPECT_EQ(StringVar(f, "ends"), "1");
    EXPECT_EQ(SyncContextNow(), "-");

    // The hook is a local object, so the global pointer to it must be cleared before the test
    // returns.
    animSetDynConstraintHook(nullptr);
    // Unsubscribed before the slot is cleared, so that the clearing does not call NoteContext
    // again.
    dsEVENT_MGR::Unsubscribe(dsEVENT_MGR::GetVarChangeEvent(var), &NoteContext, 0);
    dsEVENT_MGR::ClearVarSlot(var);
    if (ownEvents)
        dsEVENT_MGR::Destroy();
}

}   // namespace
