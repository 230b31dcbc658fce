// The actor rule kinds: their compiled words, refusals, run results and
// caches, against a fake actor and a fake animation manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/os/dbg_debug.h"
#include "engine/sml/sml_actor_kinds.h"
#include "engine/sml/sml_registry.h"

namespace {

// Compiles actor rule kinds into words, runs them, and checks both the words and what reaches the
// fakes. The fixture registers the kinds with three access tables whose lambdas cast the context
// back to a fake actor or manager, which supplies answers and records calls. A test compiles a
// call, then runs it through Test or Act on the same mutable words, so caches written by one run
// are seen by the next. The registry, access tables, material table and print sink are global, so
// SetUp installs them and TearDown clears the registry, accesses and sink.
struct FAKE_MANAGER {
    uint32_t id = 1;
    std::vector<std::string> sequences;
    std::set<std::pair<int32_t, int32_t>> raised;   // {index, event}
    std::set<std::string> events;
    std::vector<int32_t> played;
    // Counts findSequence calls, so a test can tell a cached index from a fresh lookup.
    int finds = 0;
};

struct FAKE_ACTOR {
    uint64_t stateMask = 0;
    FAKE_MANAGER* manager = nullptr;
    // Kept apart from contacts, because having no contact record and touching nothing are two
    // separate cases for Material.
    bool hasContacts = true;
    std::vector<int32_t> contacts;
    struct PLAYED {
        int32_t sound;
        float gain;
        std::string locator;
    };
    std::vector<PLAYED> played;
    std::vector<std::pair<int32_t, bool>> muted;
    // Starts at -1, which is not a level: levelOfText gives 0 to 2 for the texts it knows. A pair
    // that was never set therefore shows.
    int32_t levels[2] = {-1, -1};
    std::vector<std::string> shown;
};

// findMaterial receives a name and no actor, so its table and its counter live at file scope and
// are refilled for each test.
std::map<std::string, int32_t> gMaterials;
int gMaterialFinds = 0;
std::vector<std::string> gPrinted;

smlACTOR_ACCESS ActorAccess()
{
    smlACTOR_ACCESS access;
    // The state-name table: names "E0".."E99" sit at their number.
    access.addStateName = [](dscDESC*, const char* name) -> int32_t { return std::atoi(name + 1); };
    // Every bit past the mask holds here: the kind itself must refuse them.
    access.testStateBit = [](void* actor, int32_t bit) {
        // The first half of the test also keeps the shift below 64, the width of the mask, where
        // shifting further would be undefined.
        return bit >= 64 || ((static_cast<FAKE_ACTOR*>(actor)->stateMask >> bit) & 1u) != 0;
    };
    access.findSound = [](dscDESC*, dsSTRID name) -> int32_t {
        return name.EqualsText("step") ? 7 : (name.EqualsText("shout") ? 8 : smlNO_SOUND);
    };
    access.playSound = [](void* actor, int32_t sound, float gain, dsSTRID locator) {
        static_cast<FAKE_ACTOR*>(actor)->played.push_back({sound, gain, locator.GetStr()});
    };
    access.muteSound = [](void* actor, int32_t sound, bool now) {
        static_cast<FAKE_ACTOR*>(actor)->muted.emplace_back(sound, now);
    };
    // Compares the exact text, so "Medium" gives -1 just as "loud" does, and SetSndParams refuses
    // both with code 3.
    access.levelOfText = [](const char* text) -> int32_t {
        const std::string t = text;
        return t == "low" ? 0 : t == "medium" ? 1 : t == "high" ? 2 : -1;
    };
    access.setSoundLevels = [](void* actor, int32_t first, int32_t second) {
        static_cast<FAKE_ACTOR*>(actor)->levels[0] = first;
        static_cast<FAKE_ACTOR*>(actor)->levels[1] = second;
    };
    access.showMsg = [](void* actor, const char* text) { static_cast<FAKE_ACTOR*>(actor)->shown.push_back(text); };
    return access;
}

smlANIM_ACCESS AnimAccess()
{
    smlANIM_ACCESS access;
    // A manager with no sequences is reported as null. Tests that need a manager must therefore
    // give it at least one sequence, even when they check events alone.
    access.getManager = [](void* actor) -> void* {
        FAKE_MANAGER* manager = static_cast<FAKE_ACTOR*>(actor)->manager;
        return manager && !manager->sequences.empty() ? manager : nullptr;
    };
    access.managerId = [](const void* manager) { return static_cast<const FAKE_MANAGER*>(manager)->id; };
    access.findSequence = [](const void* manager, const char* name) -> int32_t {
        // The access passes the manager as const, but the fake has to count the lookup. The
        // managers in these tests are non-const locals, so the cast is valid.
        FAKE_MANAGER* m = const_cast<FAKE_MANAGER*>(static_cast<const FAKE_MANAGER*>(manager));
        ++m->finds;
        for (size_t i = 0; i < m->sequences.size(); ++i)
            if (m->sequences[i] == name)
                return static_cast<int32_t>(i);
        return -1;
    };
    // Does not raise finds, so checking a cached index by name can be told from a search. The
    // range test matters because the index may come from another manager with more sequences.
    access.sequenceHasName = [](const void* manager, int32_t index, const char* name) {
        const FAKE_MANAGER* m = static_cast<const FAKE_MANAGER*>(manager);
        return index >= 0 && index < static_cast<int32_t>(m->sequences.size()) && m->sequences[index] == name;
    };
    access.isEventRaised = [](const void* manager, int32_t index, int32_t event) {
        return static_cast<const FAKE_MANAGER*>(manager)->raised.count({index, event}) != 0;
    };
    access.hasEvent = [](const void* manager, dsSTRID name) {
        return static_cast<const FAKE_MANAGER*>(manager)->events.count(name.GetStr()) != 0;
    };
    access.play = [](void* manager, int32_t index) { static_cast<FAKE_MANAGER*>(manager)->played.push_back(index); };
    return access;
}

smlMATERIAL_ACCESS MaterialAccess()
{
    smlMATERIAL_ACCESS access;
    // Pushes the contacts even when hasContacts is false. A Material that looked at the list and
    // ignored the return value would then wrongly hold.
    access.contactMaterials = [](void* actor, dsVECTOR<int32_t>& out) {
        const FAKE_ACTOR* a = static_cast<FAKE_ACTOR*>(actor);
        for (const int32_t index : a->contacts)
            out.Push(index);
        return a->hasContacts;
    };
    access.findMaterial = [](dsSTRID name) -> int32_t {
        // Counted before the lookup, so names that are not found count too.
        ++gMaterialFinds;
        const auto found = gMaterials.find(name.GetStr());
        return found == gMaterials.end() ? -1 : found->second;
    };
    return access;
}

// One compiled call: its words and its handler.
struct CALL {
    int code = 0;
    // Run gets a pointer to these words and may write its caches into them. Reuse one CALL to
    // observe a cache, and compile again to start without one.
    std::vector<int32_t> words;
};

class SmlActorKindsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must precede registration: a name already present keeps its old object, which would
        // leave kinds of an earlier test in place.
        smlGetRegistry().Clear();
        ASSERT_TRUE(smlRegisterActorKinds(ActorAccess()));
        smlSetAnimAccess(AnimAccess());
        smlSetMaterialAccess(MaterialAccess());
        gMaterials = {{"metal", 3}, {"glass", 35}, {"wood", 4}};
        gMaterialFinds = 0;
        gPrinted.clear();
        dbgSetPrintSink([](const char* text) { gPrinted.push_back(text); });
    }
    void TearDown() override
    {
        // Puts back an empty sink and empty access tables, so later tests in the same program do
        // not call into these fakes.
        dbgSetPrintSink(nullptr);
        smlSetAnimAccess(smlANIM_ACCESS());
        smlSetMaterialAccess(smlMATERIAL_ACCESS());
        smlGetRegistry().Clear();
    }

    static dsVECTOR<dsSTRING> Args(std::initializer_list<const char*> texts)
    {
        dsVECTOR<dsSTRING> args;
        for (const char* text : texts)
            args.Push(dsSTRING(text));
        return args;
    }

    static smlCONDITION* Condition(const char* name)
    {
        return smlGetRegistry().GetCondition(smlGetRegistry().FindCondition(dsSTRID(name)));
    }
    static smlACTION* Action(const char* name)
    {
        return smlGetRegistry().GetAction(smlGetRegistry().FindAction(dsSTRID(name)));
    }

    // A template because conditions and actions have no common type here but the same Parse
    // signature. The description passed is null, which the fake lookups never read.
    template <class HANDLER>
    static CALL Compile(HANDLER* handler, std::initializer_list<const char*> texts)
    {
        CALL call;
        sslRESULT result;
        dsVECTOR<int32_t> code;
        handler->Parse(result, nullptr, Args(texts), code);
        call.code = result.code;
        call.words.assign(code.Data(), code.Data() + code.Count());
        return call;
    }

    static bool Test(const char* kind, CALL& call, FAKE_ACTOR& actor)
    {
        return Condition(kind)->Run(&actor, static_cast<int>(call.words.size()), call.words.data());
    }
    static void Act(const char* kind, CALL& call, FAKE_ACTOR& actor)
    {
        Action(kind)->Run(&actor, static_cast<int>(call.words.size()), call.words.data());
    }
};

TEST_F(SmlActorKindsTest, RefusalsGiveCodeThreeAndAcceptanceZero)
{
    struct CASE {
        const char* kind;
        bool condition;
        std::vector<const char*> args;
        int code;
    };
    // The rows pin the argument counts at their edges: State takes exactly one, AnimEvent accepts
    // none, PlaySound refuses a fourth. The 1e9 row asks for a gain of 10^(1e9/20), far above the
    // largest float of about 3.4e38.
    const CASE cases[] = {
        {"State", true, {}, 3},
        {"State", true, {"E1", "E2"}, 3},
        {"State", true, {"E1"}, 0},
        {"ActionFrame", true, {"first"}, 3},
        {"ActionFrame", true, {"first", "walk"}, 0},
        {"AnimEvent", true, {}, 0},
        {"Material", true, {}, 3},
        {"Material", true, {"metal", "glass"}, 0},
        {"PlaySound", false, {}, 3},
        {"PlaySound", false, {"step", "foot", "-6", "x"}, 3},
        {"PlaySound", false, {"step", "foot", "1e9"}, 3},   // no float holds that gain
        {"PlaySoundVolume", false, {"step"}, 0},
        {"MuteSound", false, {}, 3},
        {"MuteSound", false, {"step", "now", "x"}, 3},
        {"SetSndParams", false, {"medium"}, 3},
        {"SetSndParams", false, {"medium", "loud"}, 3},
        {"SetSndParams", false, {"Medium", "low"}, 3},   // case-sensitive
        {"SetSndParams", false, {"medium", "high"}, 0},
        {"StartAnim", false, {}, 3},
        {"StartAnim", false, {"walk", "run"}, 3},
        {"DbgPrint", false, {}, 3},
        {"DbgPrint", false, {"a", "b", "c"}, 3},
        {"DbgPrint", false, {"show_msg"}, 0},
    };
    for (const CASE& c : cases) {
        // A fresh result for each row keeps a refusal from carrying its code into the next one.
        sslRESULT result;
        dsVECTOR<int32_t> code;
        dsVECTOR<dsSTRING> args;
        for (const char* text : c.args)
            args.Push(dsSTRING(text));
        if (c.condition)
            Condition(c.kind)->Parse(result, nullptr, args, code);
        else
            Action(c.kind)->Parse(result, nullptr, args, code);
        EXPECT_EQ(result.code, c.code) << c.kind << " with " << c.args.size() << " arguments";
    }
}

TEST_F(SmlActorKindsTest, StateTestsTheBitOfItsPositionBelowSixtyFour)
{
    FAKE_ACTOR actor;
    actor.stateMask = ~uint64_t(0);
    CALL fifth = Compile(Condition("State"), {"E5"});
    EXPECT_TRUE(Test("State", fifth, actor));
    actor.stateMask = 0;
    EXPECT_FALSE(Test("State", fifth, actor));
    // The 65th name sits at 64: past the mask, it never holds, though the
    // actor would answer for it.
    actor.stateMask = ~uint64_t(0);
    // The name still compiles, to the word 64. The limit is applied when the condition runs, not
    // when it is parsed.
    CALL past = Compile(Condition("State"), {"E64"});
    ASSERT_EQ(past.words, std::vector<int32_t>{64});
    EXPECT_FALSE(Test("State", past, actor));
}

TEST_F(SmlActorKindsTest, ActionFrameHoldsForItsEventOfItsSequence)
{
    FAKE_MANAGER manager;
    manager.sequences = {"idle", "walk"};
    FAKE_ACTOR actor;
    actor.manager = &manager;
    // The layout is the event, the cached manager id (0 for none yet), the cached sequence index
    // (-1 for none yet), then the sequence name as bytes.
    CALL first = Compile(Condition("ActionFrame"), {"first", "walk"});
    ASSERT_GE(first.words.size(), 4u);
    EXPECT_EQ(first.words[0], 27);
    EXPECT_EQ(first.words[1], 0);
    EXPECT_EQ(first.words[2], -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&first.words[3]), "walk");
    EXPECT_EQ(first.words.size(), 5u);   // "walk" and its terminator take two words
    // The first argument may be "first" (27), "last" (30) or a number taken as it stands. A text
    // such as "mark" that is none of these becomes 0.
    EXPECT_EQ(Compile(Condition("ActionFrame"), {"last", "walk"}).words[0], 30);
    EXPECT_EQ(Compile(Condition("ActionFrame"), {"6", "walk"}).words[0], 6);
    EXPECT_EQ(Compile(Condition("ActionFrame"), {"mark", "walk"}).words[0], 0);

    EXPECT_FALSE(Test("ActionFrame", first, actor));
    // The first run cached the manager and the index.
    EXPECT_EQ(first.words[1], 1);
    EXPECT_EQ(first.words[2], 1);
    manager.raised = {{1, 27}};
    EXPECT_TRUE(Test("ActionFrame", first, actor));
    // One pair has the right event on the wrong sequence, the other the wrong event on the right
    // sequence. Matching on either half alone would make the condition hold.
    manager.raised = {{0, 27}, {1, 30}};
    EXPECT_FALSE(Test("ActionFrame", first, actor));
    // Three runs with this manager made a single lookup, on the first run.
    EXPECT_EQ(manager.finds, 1);

    // No manager, or one without animations: it does not hold.
    manager.raised = {{1, 27}};
    FAKE_ACTOR bare;
    EXPECT_FALSE(Test("ActionFrame", first, bare));
    FAKE_MANAGER empty;
    bare.manager = &empty;
    EXPECT_FALSE(Test("ActionFrame", first, bare));
    // A sequence the manager lacks fails each time.
    CALL missing = Compile(Condition("ActionFrame"), {"first", "jump"});
    EXPECT_FALSE(Test("ActionFrame", missing, actor));
    EXPECT_FALSE(Test("ActionFrame", missing, actor));
}

TEST_F(SmlActorKindsTest, SequenceCacheFollowsAnotherManagerByName)
{
    FAKE_MANAGER first;
    // The cache is keyed by this id. Managers left at the default of 1 would look like one and the
    // same, and the checks below would prove nothing.
    first.id = 10;
    first.sequences = {"idle", "walk"};
    FAKE_ACTOR actor;
    actor.manager = &first;
    CALL start = Compile(Action("StartAnim"), {"walk"});
    Act("StartAnim", start, actor);
    EXPECT_EQ(first.played, std::vector<int32_t>{1});

    // Another manager whose sequence 1 has the name: the cached index.
    FAKE_MANAGER same;
    same.id = 11;
    same.sequences = {"run", "walk"};
    actor.manager = &same;
    Act("StartAnim", start, actor);
    EXPECT_EQ(same.played, std::vector<int32_t>{1});
    // Sequence 1 is "walk" here too, so the name check accepts the cached index and no search is
    // made.
    EXPECT_EQ(same.finds, 0);

    // One where it names another sequence: resolved again, for this run
    // only (the caches keep the first manager).
    FAKE_MANAGER moved;
    // The cached index 1 is "run" here, so each of the two runs searches by name and plays index
    // 0. That gives two finds, while the words still hold id 10 and index 1.
    moved.id = 12;
    moved.sequences = {"walk", "run"};
    actor.manager = &moved;
    Act("StartAnim", start, actor);
    Act("StartAnim", start, actor);
    EXPECT_EQ(moved.played, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(moved.finds, 2);
    EXPECT_EQ(start.words[0], 10);
    EXPECT_EQ(start.words[1], 1);

    // An unknown name plays nothing.
    CALL jump = Compile(Action("StartAnim"), {"jump"});
    Act("StartAnim", jump, actor);
    // The two entries are those of the runs before it; "jump" added none.
    EXPECT_EQ(moved.played.size(), 2u);
}

TEST_F(SmlActorKindsTest, AnimEventHoldsForAnyOfItsNames)
{
    FAKE_MANAGER manager;
    // Not used by name. Without a sequence the fake would report no manager, and the events would
    // never be asked for.
    manager.sequences = {"idle"};
    FAKE_ACTOR actor;
    actor.manager = &manager;
    CALL call = Compile(Condition("AnimEvent"), {"step_l", "step_r"});
    EXPECT_FALSE(Test("AnimEvent", call, actor));
    // Raises just the second name, so the condition has to go on after the first one fails.
    manager.events = {"step_r"};
    EXPECT_TRUE(Test("AnimEvent", call, actor));
    CALL none = Compile(Condition("AnimEvent"), {});
    EXPECT_TRUE(none.words.empty());
    EXPECT_FALSE(Test("AnimEvent", none, actor));
}

TEST_F(SmlActorKindsTest, MaterialMapsIndexesOntoThirtyTwoBits)
{
    FAKE_ACTOR actor;
    CALL call = Compile(Condition("Material"), {"metal", "glass"});
    // An index is reduced modulo 32: 3, 35 and 67 all give bit 3. So 67 makes the condition hold
    // although neither name stands for it.
    for (const int32_t touched : {3, 35, 67}) {
        actor.contacts = {touched};
        EXPECT_TRUE(Test("Material", call, actor)) << touched;
    }
    // The mask was built once: bit 3 for both names.
    EXPECT_EQ(gMaterialFinds, 2);
    EXPECT_EQ(call.words[0], 1 << 3);
    // Both 4 and 36 fall on bit 4, which the mask does not have.
    actor.contacts = {4, 36};
    EXPECT_FALSE(Test("Material", call, actor));
    actor.contacts = {};
    EXPECT_FALSE(Test("Material", call, actor));
    // Without a contact record it does not hold.
    actor.contacts = {3};
    actor.hasContacts = false;
    EXPECT_FALSE(Test("Material", call, actor));
}

TEST_F(SmlActorKindsTest, MaterialNamingAnUnknownMaterialNeverHoldsAndIsNotLookedUpAgain)
{
    FAKE_ACTOR actor;
    // The actor does touch metal (3), but the unknown "velvet" makes the whole condition fail, not
    // just its own part.
    actor.contacts = {3, 4};
    CALL call = Compile(Condition("Material"), {"metal", "velvet"});
    EXPECT_FALSE(Test("Material", call, actor));
    // Read after the first run, so the lookups needed to discover the unknown name are not held
    // against the later runs.
    const int finds = gMaterialFinds;
    EXPECT_FALSE(Test("Material", call, actor));
    EXPECT_FALSE(Test("Material", call, actor));
    EXPECT_EQ(gMaterialFinds, finds);
}

TEST_F(SmlActorKindsTest, SoundActionsReachTheActor)
{
    FAKE_ACTOR actor;
    CALL quiet = Compile(Action("PlaySound"), {"step", "foot", "-6"});
    ASSERT_EQ(quiet.code, 0);
    float gain;
    // The gain is kept as the bits of a float in an integer word. Copying the bytes reads it back
    // without breaking the aliasing rules. For -6 decibels it is 10^(-6/20), about 0.501.
    std::memcpy(&gain, &quiet.words[2], 4);
    EXPECT_NEAR(gain, 0.501f, 0.001f);
    Act("PlaySound", quiet, actor);
    ASSERT_EQ(actor.played.size(), 1u);
    EXPECT_EQ(actor.played[0].sound, 7);
    EXPECT_NEAR(actor.played[0].gain, 0.501f, 0.001f);
    EXPECT_EQ(actor.played[0].locator, "foot");

    // The same formula on both sides of zero: 6 gives 10^0.3, about 1.995, -20 gives 0.1, and 0
    // leaves the gain at 1.
    const std::pair<const char*, float> gains[] = {{"6", 1.995f}, {"-20", 0.1f}, {"0", 1.0f}};
    for (const auto& [decibels, expected] : gains) {
        CALL loud = Compile(Action("PlaySoundVolume"), {"shout", "head", decibels});
        Act("PlaySoundVolume", loud, actor);
        EXPECT_NEAR(actor.played.back().gain, expected, 0.001f) << decibels;
    }
    // With the sound alone given, the gain defaults to 1 and the locator to an empty name.
    CALL plain = Compile(Action("PlaySound"), {"shout"});
    Act("PlaySound", plain, actor);
    EXPECT_EQ(actor.played.back().gain, 1.0f);
    EXPECT_EQ(actor.played.back().locator, "");

    // A sound the class lacks compiles to the null handle and plays nothing.
    CALL unknown = Compile(Action("PlaySound"), {"whistle"});
    EXPECT_EQ(unknown.words[0], smlNO_SOUND);
    const size_t before = actor.played.size();
    Act("PlaySound", unknown, actor);
    EXPECT_EQ(actor.played.size(), before);

    CALL muteNow = Compile(Action("MuteSound"), {"step", "now"});
    // A second word other than "now" is accepted and means not now, so this call reaches the actor
    // with false.
    CALL mute = Compile(Action("MuteSound"), {"step", "later"});
    Act("MuteSound", muteNow, actor);
    Act("MuteSound", mute, actor);
    EXPECT_EQ(actor.muted, (std::vector<std::pair<int32_t, bool>>{{7, true}, {7, false}}));

    // "medium" is 1 and "high" is 2. Using two different levels shows that their order is kept.
    CALL levels = Compile(Action("SetSndParams"), {"medium", "high"});
    Act("SetSndParams", levels, actor);
    EXPECT_EQ(actor.levels[0], 1);
    EXPECT_EQ(actor.levels[1], 2);
}

TEST_F(SmlActorKindsTest, DbgPrintShowsOrPrintsItsText)
{
    FAKE_ACTOR actor;
    CALL show = Compile(Action("DbgPrint"), {"show_msg", "hello"});
    // A first word of -1 marks a text for the actor's message call. Printed texts carry an index
    // of zero or more there instead.
    EXPECT_EQ(show.words[0], -1);
    Act("DbgPrint", show, actor);
    EXPECT_EQ(actor.shown, std::vector<std::string>{"hello"});
    EXPECT_TRUE(gPrinted.empty());

    // "show_msg" alone is a text of its own; a repeated text reuses its index.
    CALL alone = Compile(Action("DbgPrint"), {"show_msg"});
    CALL again = Compile(Action("DbgPrint"), {"show_msg"});
    // Equal words mean that both calls got the same text index, so compiling a text again adds no
    // second copy.
    EXPECT_EQ(alone.words, again.words);
    EXPECT_GE(alone.words[0], 0);
    EXPECT_EQ(alone.words[1], 1);
    Act("DbgPrint", alone, actor);
    // Still the one "hello" from before: this text went to the print sink, with a newline added.
    EXPECT_EQ(actor.shown.size(), 1u);
    EXPECT_EQ(gPrinted, std::vector<std::string>{"show_msg\n"});

    // A second argument "loop" throttles: once in 21 runs; any other does not.
    CALL loop = Compile(Action("DbgPrint"), {"tick", "loop"});
    CALL every = Compile(Action("DbgPrint"), {"tock", "always"});
    EXPECT_EQ(loop.words[1], 0);
    EXPECT_EQ(every.words[1], 1);
    gPrinted.clear();
    // 42 runs are two full periods of 21, so the count is 2 whichever run of a period does the
    // printing.
    for (int i = 0; i < 42; ++i)
        Act("DbgPrint", loop, actor);
    EXPECT_EQ(gPrinted.size(), 2u);
    gPrinted.clear();
    for (int i = 0; i < 3; ++i)
        Act("DbgPrint", every, actor);
    EXPECT_EQ(gPrinted.size(), 3u);
}

TEST_F(SmlActorKindsTest, TruncatedWordsRunAsNothing)
{
    FAKE_MANAGER manager;
    manager.sequences = {"walk"};
    FAKE_ACTOR actor;
    actor.manager = &manager;
    actor.stateMask = ~uint64_t(0);
    // All four words exist in memory, but the calls below pass a count of 0 or 1. The handlers
    // must go by the count and stop before they read a word it does not cover.
    int32_t words[4] = {-1, 0, 0, 0};
    for (const char* kind : {"State", "ActionFrame", "Material"})
        EXPECT_FALSE(Condition(kind)->Run(&actor, 0, words)) << kind;
    for (const char* kind : {"PlaySound", "MuteSound", "SetSndParams", "StartAnim", "DbgPrint"})
        Action(kind)->Run(&actor, 1, words);
    EXPECT_TRUE(actor.played.empty());
    EXPECT_TRUE(manager.played.empty());
    // A name without its terminator reads up to the words present.
    int32_t cut[3] = {0, -1, 0};
    // Copies the four letters and leaves out the terminator. The name then ends exactly where the
    // count of 3 ends, and reading must stop there.
    std::memcpy(&cut[2], "walk", 4);
    Action("StartAnim")->Run(&actor, 3, cut);
    EXPECT_EQ(manager.played, std::vector<int32_t>{0});
}

TEST_F(SmlActorKindsTest, RegisteringTwiceKeepsTheFirstObjects)
{
    // Held from the first registration, to be compared with what the registry returns after the
    // second.
    smlCONDITION* state = Condition("State");
    smlACTION* dbg = Action("DbgPrint");
    EXPECT_NE(Action("PlaySound"), Action("PlaySoundVolume"));
    dsVECTOR<int32_t> codes;
    EXPECT_TRUE(smlRegisterActorKinds(ActorAccess(), &codes));
    // Four conditions and six actions report one code each. Code 5 tells that the name was already
    // taken, and the call as a whole still returns true.
    ASSERT_EQ(codes.Count(), 10);
    for (const int32_t code : codes)
        EXPECT_EQ(code, 5);
    EXPECT_EQ(Condition("State"), state);
    EXPECT_EQ(Action("DbgPrint"), dbg);
    EXPECT_EQ(smlGetRegistry().ConditionCount(), 4);
    EXPECT_EQ(smlGetRegistry().ActionCount(), 6);
    // An access with nothing filled in is refused, even though all the kinds are registered
    // already.
    EXPECT_FALSE(smlRegisterActorKinds(smlACTOR_ACCESS()));
}

}   // namespace
