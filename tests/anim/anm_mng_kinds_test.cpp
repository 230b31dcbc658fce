// The animation manager kinds: the factory's type names, the holding
// choice, one- and two-part names, play rates in a versus match, the
// transition controllers, and the cinematic and bank kinds' lookups.
#include "engine/anim/anm_mng_kinds.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/anim/anm_bank.h"
#include "engine/anim/anm_cine_store.h"
#include "engine/anim/anm_create_manager.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_proc_bank.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/gm_ext_anim_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_loader.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/anim/anm_bank_fixture.h"
#include "tests/anim/anm_project_fixture.h"

// Named, not anonymous: the test files build together.
namespace mng_kinds_test {

using namespace anim_test;

// The index of -1 is what marks a miss. A second number of -1 alone does not, because keys in the
// own project such as {0, -1} have it too.
constexpr objBODY_KEY kNone{-1, -1};

// Serves class-tree records from memory, counting the reads.
class RECORDS final : public INCLUDE_PREPROCESSOR {
public:
    // The read is counted before the lookup, so a failed one counts as well. Names are matched
    // with case, and a miss sets m_error and leaves text alone.
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        ++reads[name];
        const auto found = texts.find(name);
        if (found == texts.end()) {
            m_error = dsStrFormat("Can't open file %s", name);
            return false;
        }
        text = dsSTRING(found->second.c_str());
        return true;
    }
    std::map<std::string, std::string> texts;
    std::map<std::string, int> reads;
};

const std::vector<TREE_NODE> kBones = {{"ROOT", -1, 0}, {"spine", 0, 1}};

// Holdings A and B over one file; "idle" plays faster, and not at all by
// its multiplayer rate.
const char* const kHero = R"(Classes { hero {
    Sequences { _TYPE_ = "FOLDER"
        idle { _TYPE_ = "SEQUENCE"; A { PLAY_RATE = 1.5; PLAY_RATE_MP = 0.0 } B { } }
        walk { _TYPE_ = "SEQUENCE"; A { PLAY_RATE = 2.0; PLAY_RATE_MP = 0.5 } B { } } }
    Holdings { B { Templates = ["clip"] } A { Templates = ["clip"] } }
    animTranGraph { moves { transitions = [ { from = "idle"; to = "walk" } ] } }
} })";

// A second project with sequence names that "hero" lacks, so a hit on "fire" or "reload" can only
// have come from this file. "fire" has index 0 and "reload" index 1.
const char* const kWeapons = R"(Classes { weapons {
    Sequences { _TYPE_ = "FOLDER"; fire { _TYPE_ = "SEQUENCE"; W { } } reload { _TYPE_ = "SEQUENCE"; W { } } }
    Holdings { W { Templates = ["guns"] } }
} })";

// Installs an in-memory project source and two animation files around the actor fixture. The tests
// make their managers through Make(), and projects are loaded when a manager or a name first needs
// them, so a test may add records of its own before that.
class AnmMngKinds : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        // The event manager may already exist. Only one created here is destroyed in TearDown(),
        // and m_ownEvents remembers which case it was.
        if (!dsEVENT_MGR::IsCreated()) {
            ASSERT_TRUE(dsEVENT_MGR::Create());
            m_ownEvents = true;
        }
        animInit();
        animGetDataLoader().Clear();
        // The bank test expects its banks at indices 0 and 1, which holds only when the registry
        // starts empty.
        animGetBankRegistry().Clear();
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_records);
        ASSERT_TRUE(gmRegisterExtAnimManager());
        // The names "clip" and "guns" are those in the Templates lists of the two projects. The
        // sequence names must match the projects' too, or a project entry would have no animation
        // behind it.
        animGetDataLoader().Adopt("clip", MakeAnimTemplate(kBones, {{"idle", 0, 10}, {"walk", 10, 20}}));
        animGetDataLoader().Adopt("guns", MakeAnimTemplate(kBones, {{"fire", 0, 5}, {"reload", 5, 30}}));
        m_records.texts["hero"] = kHero;
        m_records.texts["weapons"] = kWeapons;
        SetVersus(false, false);
    }
    void TearDown() override
    {
        // The match variables are reset while the event manager still exists. One that this
        // fixture did not create lives on, and would otherwise carry a versus match into later
        // tests.
        SetVersus(false, false);
        gmShutdownExtAnimManager();
        // m_records is a member of the fixture, so the loader must stop pointing to it before the
        // fixture is destroyed.
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        IaActorTest::TearDown();
        animGetDataLoader().Clear();
        animGetBankRegistry().Clear();
        if (m_ownEvents)
            dsEVENT_MGR::Destroy();
    }
    // A versus match is IsMP without IsCoop: (true, false) is one, while (true, true) is a
    // cooperative game and plays at the normal rates.
    static void SetVersus(bool mp, bool coop)
    {
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsMP", false), dsDATA(mp));
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("IsCoop", false), dsDATA(coop));
    }
    // A manager of the kind over nameFile and curClass, its layers built.
    static std::unique_ptr<objBODY_SET> Make(const char* type, const char* file = "hero", const char* holding = "")
    {
        // The defaults give the "hero" project and an empty holding name, which lets the manager
        // choose the holding itself.
        animMNG_CONFIG config;
        config.type = type;
        config.nameFile = file;
        config.curClass = holding;
        // The first argument is the instance. With null the set has no bones to pose, which is
        // enough for lookups, rates and transitions.
        std::unique_ptr<objBODY_SET> set(animCreateManager(nullptr, config, nullptr));
        // An unknown type yields null, which is passed on so that a test can check for it.
        if (set)
            set->InitFromLayers({});
        return set;
    }

    RECORDS m_records;
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
    bool m_ownEvents = false;
};

// Always answers with its own target, counting the questions.
class FIXED_CONTROLLER final : public animTRAN_CONTROLLER {
public:
    explicit FIXED_CONTROLLER(bool answers) : m_answers(answers) {}
    // Leaves out untouched when it has no answer. The target 77 lies far outside the two sequences
    // of "hero", so it can't be mistaken for the graph's answer.
    bool FindTransition(const objBODY_KEY&, const objBODY_KEY&, objBODY_TRANSITION& out) override
    {
        ++asked;
        if (m_answers)
            out.target = 77;
        return m_answers;
    }
    int asked = 0;

private:
    bool m_answers;
};

TEST_F(AnmMngKinds, TheTypeNamesTheKindExactly)
{
    // hosts: the kind takes the body's animation part.
    struct CASE {
        const char* type;
        // typeid is used where the exact class matters: a dynamic_cast to objBODY_SET would accept
        // the derived kinds as well. The last three rows expect null, which shows that type names
        // are case sensitive and unknown ones are refused.
        bool (*is)(const objBODY_SET*);
        bool hosts;
    } cases[] = {
        {"", [](const objBODY_SET* s) { return s && typeid(*s) == typeid(objBODY_SET); }, false},
        {"ANIM_MNG", [](const objBODY_SET* s) { return s && typeid(*s) == typeid(objBODY_SET); }, false},
        {"PROPS_MNG", [](const objBODY_SET* s) { return s && typeid(*s) == typeid(animPROPS_MNG); }, true},
        {"PROP_MNG_SIMPLE", [](const objBODY_SET* s) { return dynamic_cast<const animPROP_MNG_SIMPLE*>(s) != nullptr; },
         false},
        {"TRAN_CTRL_MNG", [](const objBODY_SET* s) { return dynamic_cast<const animTRAN_CTRL_MNG*>(s) != nullptr; },
         true},
        {"VAVOZU_MNG", [](const objBODY_SET* s) { return dynamic_cast<const animVAVOZU_MNG*>(s) != nullptr; }, false},
        {"CINE_BANK_MNG", [](const objBODY_SET* s) { return dynamic_cast<const animCINE_BANK_MNG*>(s) != nullptr; },
         false},
        // Without its bank the bank kind is a plain set that still hosts
        // the part and is template-based.
        {"BANK_MNG",
         [](const objBODY_SET* s) { return s && typeid(*s) == typeid(animBANKLESS_MNG) && s->IsTemplateBased(); },
         true},
        {"props_mng", [](const objBODY_SET* s) { return s == nullptr; }, false},
        {"anim_mng", [](const objBODY_SET* s) { return s == nullptr; }, false},
        {"OTHER", [](const objBODY_SET* s) { return s == nullptr; }, false},
    };
    for (const CASE& c : cases) {
        const std::unique_ptr<objBODY_SET> set = Make(c.type);
        EXPECT_TRUE(c.is(set.get())) << c.type;
        // There is nothing to ask when the factory refused the name.
        if (set) {
            EXPECT_EQ(set->HostsAttachedPart(), c.hosts) << c.type;
        }
    }
    // The project kinds loaded "hero" once between them.
    EXPECT_EQ(m_records.reads["hero"], 1);
}

TEST_F(AnmMngKinds, TheHoldingIsTheNamedOneOrTheFirst)
{
    struct CASE {
        const char* type;
        const char* holding;
        // The text lists B before A, yet an empty name chooses A, so "first" is not the order of
        // writing. "a" finds nothing, since holding names are matched with case.
        const char* chosen;   // null: none
    } cases[] = {
        {"PROPS_MNG", "", "A"},       {"PROPS_MNG", "B", "B"},     {"PROPS_MNG", "nope", nullptr},
        {"PROP_MNG_SIMPLE", "", "A"}, {"TRAN_CTRL_MNG", "B", "B"}, {"TRAN_CTRL_MNG", "a", nullptr},
    };
    for (const CASE& c : cases) {
        const std::unique_ptr<objBODY_SET> set = Make(c.type, "hero", c.holding);
        auto* manager = dynamic_cast<animPROJECT_MNG*>(set.get());
        ASSERT_NE(manager, nullptr) << c.type;
        const animHOLDING* holding = manager->GetHolding();
        const std::string what = std::string(c.type) + " " + c.holding;
        if (!c.chosen) {
            // A wrong name does not fall back to the first holding. The manager exists but has no
            // animations of its own.
            EXPECT_EQ(holding, nullptr) << what;
            EXPECT_EQ(set->GetAnimationCount(), 0) << what;
            EXPECT_EQ(set->FindKeyByName("idle"), kNone) << what;
            // Another file's names still resolve.
            EXPECT_EQ(set->FindKeyByName("weapons|reload").index, 1) << what;
            continue;
        }
        ASSERT_NE(holding, nullptr) << what;
        EXPECT_STREQ(holding->name.CStr(), c.chosen) << what;
        EXPECT_EQ(set->GetAnimationCount(), 2) << what;
        // Both holdings appear in both sequences, so index 1 is "walk" whichever was chosen.
        EXPECT_STREQ(set->SequenceName(1), "walk") << what;
    }
    // A project without holdings gives none.
    m_records.texts["bare"] = "Classes { bare { Sequences { _TYPE_ = \"FOLDER\" } } }";
    // The project itself loads, and only its holdings are absent, so the manager is made and
    // simply has nothing to play.
    const std::unique_ptr<objBODY_SET> bare = Make("PROPS_MNG", "bare");
    EXPECT_EQ(dynamic_cast<animPROJECT_MNG*>(bare.get())->GetHolding(), nullptr);
    EXPECT_EQ(bare->GetAnimationCount(), 0);
}

// A manager knows its projects by the generation of the registry it was
// made under: once that registry is gone, a new one, even at the same
// address and with the same files at the same indices, lends it nothing.
TEST_F(AnmMngKinds, AManagerOfARegistryThatWentFindsNothingInANewOneAtItsAddress)
{
    // The fixture's registry is remembered because TearDown() shuts it down and expects it to be
    // the installed one.
    animPROJECT_REGISTRY* installed = animGetProjectRegistry();
    // Placement new into one buffer puts both registries at the same address, which separate heap
    // allocations could not promise. The buffer needs the alignment of the type.
    alignas(gmEXT_ANIM_MANAGER) unsigned char storage[sizeof(gmEXT_ANIM_MANAGER)];
    auto* first = new (storage) gmEXT_ANIM_MANAGER();
    animSetProjectRegistry(first);
    const std::unique_ptr<objBODY_SET> set = Make("PROPS_MNG", "hero", "A");
    auto* manager = dynamic_cast<animPROJECT_MNG*>(set.get());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetProject(), nullptr);
    EXPECT_EQ(set->FindKeyByName("idle").index, 0);
    // Loads "weapons" as the second project, index 1, while the first registry lives. The second
    // registry repeats that order below.
    EXPECT_EQ(set->FindKeyByName("weapons|reload").index, 1);
    // An object made by placement new is ended by calling its destructor. The set stays alive on
    // purpose, still holding its old project index.
    first->~gmEXT_ANIM_MANAGER();

    // The registry's end took the animation data with it.
    animGetDataLoader().Adopt("clip", MakeAnimTemplate(kBones, {{"idle", 0, 10}, {"walk", 10, 20}}));
    animGetDataLoader().Adopt("guns", MakeAnimTemplate(kBones, {{"fire", 0, 5}, {"reload", 5, 30}}));
    auto* second = new (storage) gmEXT_ANIM_MANAGER();
    animSetProjectRegistry(second);
    // The same files land on the same indices again, so neither the address nor the index can tell
    // the registries apart. Only the generation is left to make the lookups below fail.
    EXPECT_EQ(second->FindOrLoadProject("hero", true), manager->GetProjectIndex());
    EXPECT_EQ(second->FindOrLoadProject("weapons", true), 1);
    EXPECT_EQ(manager->GetProject(), nullptr);
    EXPECT_EQ(manager->GetHolding(), nullptr);
    EXPECT_EQ(set->FindKeyByName("idle"), kNone);
    EXPECT_EQ(set->FindKeyByName("weapons|reload"), kNone);
    second->~gmEXT_ANIM_MANAGER();
    // The set is destroyed at the end of the test, after the fixture's registry is back in place.
    animSetProjectRegistry(installed);
}

TEST_F(AnmMngKinds, NamesSearchTheOwnHoldingOrTheFirstHoldingOfTheirFile)
{
    const std::unique_ptr<objBODY_SET> set = Make("PROPS_MNG");
    auto& manager = dynamic_cast<animPROJECT_MNG&>(*set);
    struct CASE {
        const char* name;
        // The second number is the project's index in the registry, or -1 for the own project.
        // "hero" was loaded first, so "weapons" gets 1 and "Weapons|reload" becomes {1, 1}. File
        // names ignore case, but "Idle" misses because sequence names do not. An empty file part,
        // as in "|idle", means the own holding.
        objBODY_KEY key;
    } cases[] = {
        {"idle", {0, -1}},
        {"|idle", {0, -1}},
        {"walk", {1, -1}},
        {"", kNone},
        {"|", kNone},
        {"run", kNone},
        {"Idle", kNone},
        {"weapons|fire", {0, 1}},
        {"Weapons|reload", {1, 1}},
        {"weapons|walk", kNone},
        {"ghost|idle", kNone},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(set->FindKeyByName(c.name), c.key) << c.name;
    // Three names in the table refer to this file, one of them with a capital letter, and still it
    // is read once.
    EXPECT_EQ(m_records.reads["weapons"], 1) << "a file's project loads once";

    const animSEQ_PROPS* fire = manager.GetTemplate({0, 1});
    ASSERT_NE(fire, nullptr);
    EXPECT_STREQ(fire->name.CStr(), "fire");
    // "hero" has indices 0 and 1, so 2 is past the end. The next check uses a project index that
    // was not given out. Both give null.
    EXPECT_EQ(manager.GetTemplate({2, -1}), nullptr);
    EXPECT_EQ(manager.GetTemplate({0, 9}), nullptr);
    // A handle carries the same two numbers as a key, so {1, 1} is "reload" in "weapons".
    m3dANIM_RANGE* reload = set->GetSequence(animHANDLE{1, 1});
    ASSERT_NE(reload, nullptr);
    EXPECT_STREQ(reload->name.CStr(), "reload");

    // A bound reference is filed with the own project until unbound.
    objBODY_KEY bound;
    // The key is returned and also written through the pointer. The reference is filed by the
    // address of the variable, which therefore has to stay alive until UnbindTemplate() gets the
    // same address.
    EXPECT_EQ(manager.BindTemplate("weapons|fire", &bound), (objBODY_KEY{0, 1}));
    EXPECT_EQ(bound, (objBODY_KEY{0, 1}));
    EXPECT_EQ(manager.GetProject()->GetBoundReferences().Count(), 1);
    objBODY_KEY missed;
    // A failed bind writes the empty key and files nothing, so the count stays at 1 and there is
    // nothing to unbind.
    manager.BindTemplate("nope", &missed);
    EXPECT_EQ(missed, kNone);
    EXPECT_EQ(manager.GetProject()->GetBoundReferences().Count(), 1);
    manager.UnbindTemplate(&bound);
    EXPECT_EQ(manager.GetProject()->GetBoundReferences().Count(), 0);

    // A level load clears the projects: the old indices name nothing.
    gmGetExtAnimManager()->ClearProjects();
    EXPECT_EQ(manager.GetHolding(), nullptr);
    EXPECT_EQ(manager.GetTemplate({0, 1}), nullptr);
    EXPECT_EQ(set->FindKeyByName("weapons|fire"), kNone);
}

TEST_F(AnmMngKinds, PlayRatesFollowTheMatchKind)
{
    struct CASE {
        bool mp;
        bool coop;
        float idle;
        float walk;
    } cases[] = {
        {false, false, 1.5f, 2.0f},
        {true, true, 1.5f, 2.0f},
        {true, false, 1.0f, 0.5f},   // PLAY_RATE_MP 0 plays at 1.0
    };
    // Both managers are made once, before the match kind changes. The rates must therefore be
    // worked out at each question, since one stored at creation would fail in the third row.
    const std::unique_ptr<objBODY_SET> props = Make("PROPS_MNG");
    const std::unique_ptr<objBODY_SET> simple = Make("PROP_MNG_SIMPLE");
    for (const CASE& c : cases) {
        SetVersus(c.mp, c.coop);
        EXPECT_FLOAT_EQ(props->GetPlayRateBase(animHANDLE{0, -1}), c.idle) << c.mp << c.coop;
        EXPECT_FLOAT_EQ(props->GetPlayRateBase(animHANDLE{1, -1}), c.walk) << c.mp << c.coop;
        EXPECT_FLOAT_EQ(simple->GetPlayRateBase(animHANDLE{1, -1}), 1.0f) << "the simple kind plays at 1.0";
    }
    // Index 5 lies beyond the two sequences, and without a template the rate falls back to 1.0.
    EXPECT_FLOAT_EQ(props->GetPlayRateBase(animHANDLE{5, -1}), 1.0f) << "no template";
    EXPECT_TRUE(props->IsTemplateBased());
    EXPECT_FALSE(simple->IsTemplateBased());
}

TEST_F(AnmMngKinds, TransitionControllersAnswerBeforeTheGraph)
{
    const std::unique_ptr<objBODY_SET> set = Make("TRAN_CTRL_MNG");
    auto& manager = dynamic_cast<animTRAN_CTRL_MNG&>(*set);
    objBODY_TRANSITION graph;
    // With no controller added the project's graph answers: its only transition leads from "idle",
    // index 0, to "walk", index 1.
    ASSERT_TRUE(set->GetTransition({0, -1}, {1, -1}, graph));
    EXPECT_EQ(graph.target, 1) << "the project's graph";

    // The test keeps its own shared pointers, so the counters can still be read after the manager
    // has been given the controllers.
    const dsSHARED_PTR<FIXED_CONTROLLER> silent(new FIXED_CONTROLLER(false));
    const dsSHARED_PTR<FIXED_CONTROLLER> first(new FIXED_CONTROLLER(true));
    const dsSHARED_PTR<FIXED_CONTROLLER> second(new FIXED_CONTROLLER(true));
    manager.AddTransitionController(silent);
    manager.AddTransitionController(first);
    // Adding the same controller twice keeps it once, which is why four calls give a count of 3.
    manager.AddTransitionController(first);
    manager.AddTransitionController(second);
    EXPECT_EQ(manager.GetTransitionControllerCount(), 3);
    objBODY_TRANSITION out;
    // Controllers are asked in the order they were added. The silent one has no answer, the next
    // one gives 77, and neither the last one nor the graph is reached.
    ASSERT_TRUE(set->GetTransition({0, -1}, {1, -1}, out));
    EXPECT_EQ(out.target, 77);
    EXPECT_EQ(silent->asked, 1);
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(second->asked, 0) << "the first answer ends the search";
    manager.RemoveTransitionController(first);
    // Removing a controller that is no longer there changes nothing, so the silent and the second
    // one remain.
    manager.RemoveTransitionController(first);
    EXPECT_EQ(manager.GetTransitionControllerCount(), 2);
}

TEST_F(AnmMngKinds, TheCinematicKindFindsFileSequencesThroughTheStore)
{
    objSCENE scene;
    // The sequence "own" exists only in the instance's template, so it tells the instance's
    // animations from those of files.
    const std::unique_ptr<objTEMPLATE> tpl(MakeAnimTemplate(kBones, {{"own", 0, 10}}));
    objINSTANCE* instance = scene.CreateInstance(tpl.get(), nullptr);
    animMNG_CONFIG config;
    config.type = "VAVOZU_MNG";
    objBODY_SET* set = animCreateManager(instance, config, nullptr);
    ASSERT_NE(set, nullptr);
    // The set is attached before its layers are built, and afterwards it is reached through a
    // plain pointer that the test does not delete.
    anmAttachBodySet(instance, set);
    set->InitFromLayers({});
    EXPECT_EQ(set->FindKeyByName("own"), (objBODY_KEY{0, -1}));
    // "walk" is the second sequence of the file, hence index 1, and the file is number 0 in the
    // store. The capital letter in "Clip" does not matter.
    const objBODY_KEY walk = set->FindKeyByName("Clip|walk");
    EXPECT_EQ(walk, (objBODY_KEY{1, 0}));
    m3dANIM_RANGE* range = set->GetSequence(walk);
    ASSERT_NE(range, nullptr);
    EXPECT_STREQ(range->name.CStr(), "walk");
    EXPECT_EQ(set->FindKeyByName("clip|nope"), kNone);
    objBODY_TRANSITION none;
    // Both keys are valid here. The false result means that this kind has no transition between
    // them, not that a lookup failed.
    EXPECT_FALSE(set->GetTransition(walk, {0, -1}, none));
    // The set is detached and the instance removed by hand because the template, declared after
    // the scene, is destroyed before it. The scene must not keep an instance of a template that is
    // gone.
    anmAttachBodySet(instance, nullptr);
    scene.RemoveInstance(instance);
}

TEST_F(AnmMngKinds, TheBankKindsLookInBanks)
{
    // One set of bytes is loaded under two names, so "run" has index 1 in both banks and only the
    // bank number tells them apart.
    const BANK_FILE bytes = BankFile([](fioFILE& f) {
        WriteSequences(f, {Sequence("walk", 0.0f, 60.0f), Sequence("run", 0.0f, 30.0f)});
    });
    auto loader = std::make_unique<animPROC_BANK_LOADER>();
    // The loader for "legs" is handed the registry as its owner before Load() takes it over.
    // "arms" is loaded without such a loader.
    loader->owner = &animGetBankRegistry();
    const int32_t own = Load(bytes, "legs", std::move(loader));
    ASSERT_EQ(own, 0);
    ASSERT_EQ(Load(bytes, "arms"), 1);

    const std::unique_ptr<objBODY_SET> bank = Make("BANK_MNG", "legs");
    // With its bank present the type gives animBANK_MNG, while the test of type names gets the
    // bankless class from the same type.
    ASSERT_NE(dynamic_cast<animBANK_MNG*>(bank.get()), nullptr);
    EXPECT_TRUE(bank->HostsAttachedPart());
    EXPECT_EQ(bank->GetAnimationCount(), 2);
    EXPECT_EQ(bank->FindKeyByName("run"), (objBODY_KEY{1, -1}));
    EXPECT_EQ(bank->FindKeyByName("|walk"), (objBODY_KEY{0, -1}));
    // For these kinds the second number is the bank's index: "run" in "arms", loaded second, is
    // {1, 1}, and in the own bank it is {1, -1}.
    EXPECT_EQ(bank->FindKeyByName("arms|run"), (objBODY_KEY{1, 1}));
    EXPECT_EQ(bank->FindKeyByName(""), kNone);
    EXPECT_EQ(bank->FindKeyByName("arms|swim"), kNone);

    // The cinematic bank kind has no own animations: only "bank|name".
    const std::unique_ptr<objBODY_SET> cine = Make("CINE_BANK_MNG");
    EXPECT_EQ(cine->FindKeyByName("arms|walk"), (objBODY_KEY{0, 1}));
    EXPECT_EQ(cine->FindKeyByName("walk"), kNone);
    EXPECT_EQ(cine->FindKeyByName(""), kNone);
    EXPECT_EQ(cine->FindKeyByName("missing|walk"), kNone);
    // The lookup of "missing|walk" tried a bank that isn't there, and the count still shows only
    // "legs" and "arms".
    EXPECT_EQ(animGetBankRegistry().Count(), 2) << "a bank that does not load is not kept";
}

// Records what a set asks of its attached part, in order.
class RECORDING_PART final : public animATTACHED_PART {
public:
    void Notify(objINSTANCE*) override { calls += "notify "; }
    void Update(objINSTANCE*) override { calls += "update "; }
    void PlayRequests(objBODY_SET&, std::vector<int32_t>& played) override
    {
        calls += "play ";
        // Reports one played request, so that AfterEvaluation() can show by its count of 1 that
        // the same list came back.
        played.push_back(1);
    }
    void AfterEvaluation(objBODY_SET&, std::vector<int32_t>& played) override
    {
        calls += "after:" + std::to_string(played.size()) + " ";
    }
    void SetListenerDistanceSq(float d) override { calls += "distance:" + std::to_string(int(d)) + " "; }
    void PauseOn(objBODY_SET& set) override
    {
        calls += "pause ";
        // The part takes itself off the set inside the callback, so a set must cope with losing
        // its part during PausePart().
        set.SetAttachedPart(nullptr);
    }
    void Resume() override { calls += "resume "; }
    void OnDetach() override { calls += "detach "; }
    std::string calls;
};

TEST_F(AnmMngKinds, AHostingKindCallsItsAttachedPartBack)
{
    // The kinds without an attached part refuse one.
    for (const char* type : {"", "PROP_MNG_SIMPLE", "VAVOZU_MNG", "CINE_BANK_MNG"}) {
        const std::unique_ptr<objBODY_SET> set = Make(type);
        RECORDING_PART part;
        // A refused part must not be kept either. Advancing and posing afterwards leaves its
        // record empty.
        EXPECT_FALSE(set->SetAttachedPart(&part)) << type;
        EXPECT_EQ(set->GetAttachedPart(), nullptr) << type;
        set->AdvanceLayers(0.1f, 1.0f);
        set->RunPartOperation(objPOSE_ALL);
        EXPECT_EQ(part.calls, "") << type;
    }
    std::unique_ptr<objBODY_SET> set = Make("PROPS_MNG");
    RECORDING_PART part;
    // Without a part the hosting kind still advances and poses.
    set->AdvanceLayers(0.1f, 1.0f);
    set->RunPartOperation(objPOSE_ALL);
    ASSERT_TRUE(set->SetAttachedPart(&part));
    // The part plays its requests before the layers advance and releases
    // after, with what it played; the pose pass notifies, then updates,
    // each unless its flag says no.
    set->AdvanceLayers(0.1f, 1.0f);
    set->RunPartOperation(objPOSE_ALL);
    // The flag 2 leaves out the notification and 4 leaves out the update, so 2 records "update", 4
    // records "notify" and 6 records nothing.
    set->ApplyPose(objPOSE_ALL, 2);
    set->ApplyPose(objPOSE_ALL, 4);
    set->ApplyPose(objPOSE_ALL, 6);
    set->SetViewDistanceSq(100.0f);
    set->ResumePart();
    set->PausePart();
    // No "detach" follows "pause": clearing the part through SetAttachedPart() is silent, and
    // OnDetach() is kept for a set that is destroyed.
    EXPECT_EQ(part.calls, "play after:1 notify update update notify distance:100 resume pause ");
    EXPECT_EQ(set->GetAttachedPart(), nullptr);
    // A set that goes first tells its part.
    ASSERT_TRUE(set->SetAttachedPart(&part));
    part.calls.clear();
    // Destroys the set while the part is still attached and alive. The part gets the call so that
    // it can drop its pointer to the set.
    set.reset();
    EXPECT_EQ(part.calls, "detach ");
}

}   // namespace mng_kinds_test
