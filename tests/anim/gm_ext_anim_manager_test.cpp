// The shared animation project registry: projects loaded once per name,
// parents, the references' prefixes, clearing, the preloading marks and
// their multiplayer messages, registration and shut-down.
#include "engine/anim/gm_ext_anim_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/actor/ia_manager.h"
#include "engine/anim/anm_anim_ref.h"
#include "engine/anim/anm_cine_store.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/anim/anm_project_fixture.h"

using namespace anim_test;

namespace {

// Serves class-tree records from memory, counting the reads.
class RECORDS final : public INCLUDE_PREPROCESSOR {
public:
    // Counts the request before looking the name up, so a failed read is counted as well. The text
    // is written only on success; on failure the error message is set instead.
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
    // Keyed by the exact name the loader asks for; the lookup is case-sensitive.
    std::map<std::string, std::string> texts;
    std::map<std::string, int> reads;
};

const std::vector<TREE_NODE> kBones = {{"ROOT", -1, 0}, {"spine", 0, 1}};

// A project without a parent. Its layer order matters to the tests: "lower" is index 0 and "upper"
// is index 1.
const char* const kBase = R"(Classes { base {
    Sequences { _TYPE_ = "FOLDER"; idle { _TYPE_ = "SEQUENCE" } }
    AnimLayers { LayerList = [ { Name = lower; Type = MainMultiStitch }, { Name = upper; Type = AuxMultiStitch } ] }
} })";

// Has no layers of its own, so "upper" can be resolved only through the parent. The parent's name
// carries capitals and an extension, yet has to find the record "base".
const char* const kChild = R"(Properties { ParentProject = "Base.ps.old" }
Classes { child {
    Sequences { _TYPE_ = "FOLDER"; idle { _TYPE_ = "SEQUENCE"; H { LAYER_ID = "upper" } } }
    Holdings { H { Templates = ["clip"] } }
} })";

// Gives each test a newly registered registry whose class-tree reads come from m_records. The
// set-up order matters: the record source is swapped in before the registry exists, and the
// shut-down runs before it is swapped back.
class ExtAnimManager : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        animInit();
        // Templates live in a shared loader, so those left from elsewhere are dropped before the
        // test counts or names any.
        animGetDataLoader().Clear();
        // The loader is shared too; the previous source is kept so TearDown can put it back before
        // m_records is destroyed.
        m_previous = psLOADER::Get()->SetIncludePreprocessor(&m_records);
        ASSERT_TRUE(gmRegisterExtAnimManager());
        m_registry = gmGetExtAnimManager();
        ASSERT_NE(m_registry, nullptr);
    }
    void TearDown() override
    {
        gmShutdownExtAnimManager();
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        IaActorTest::TearDown();
        // Cleared last, after the base fixture has ended: shutting down the registry leaves its
        // projects in place until the actor manager purges them.
        animGetDataLoader().Clear();
    }

    RECORDS m_records;
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
    // Not owned: the actor manager destroys the object. A test that shuts the registry down and
    // registers again must fetch this pointer anew.
    gmEXT_ANIM_MANAGER* m_registry = nullptr;
};

}   // namespace

TEST_F(ExtAnimManager, AFileNamedTwiceLoadsOnce)
{
    m_records.texts["hero"] = kBase;
    const int32_t first = m_registry->FindOrLoadProject("hero", true);
    const int32_t second = m_registry->FindOrLoadProject("hero", true);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, first);
    // The second call was answered from the registry by name, without touching the record source.
    EXPECT_EQ(m_records.reads["hero"], 1);
    EXPECT_EQ(m_registry->GetProjectCount(), 1);
    ASSERT_NE(m_registry->GetProject(first), nullptr);
    EXPECT_EQ(m_registry->GetProject(first)->GetLayers().Count(), 2);
    EXPECT_STREQ(m_registry->GetProject(first)->GetName().CStr(), "hero");
    // One project means only index 0 is valid; the next index and a negative one both give null,
    // not a failure.
    EXPECT_EQ(m_registry->GetProject(1), nullptr);
    EXPECT_EQ(m_registry->GetProject(-1), nullptr);
    // Names are ids: another case is another project.
    EXPECT_EQ(m_registry->FindOrLoadProject("HERO", false), -1);
}

// A missing record gives an empty project once; create false finds -1
// until then, and the same index after.
TEST_F(ExtAnimManager, AMissingRecordStaysAnEmptyProject)
{
    EXPECT_EQ(m_registry->FindOrLoadProject("ghost", false), -1);
    const int32_t made = m_registry->FindOrLoadProject("ghost", true);
    ASSERT_GE(made, 0);
    EXPECT_EQ(m_registry->FindOrLoadProject("ghost", false), made);
    EXPECT_EQ(m_registry->FindOrLoadProject("ghost", true), made);
    // The single read belongs to the creating call. Looking up with create false never opens the
    // record, and the later create finds the empty project instead of trying the file again.
    EXPECT_EQ(m_records.reads["ghost"], 1);
    EXPECT_EQ(m_registry->GetProject(made)->GetHoldingCount(), 0);
}

// The parent loads nested, its layers resolve the child's records, and
// the child keeps its own index.
TEST_F(ExtAnimManager, AParentServesItsLayers)
{
    // The child's holding names "clip" as its template, so the template has to be in the loader
    // before the child is loaded.
    animGetDataLoader().Adopt("clip", MakeAnimTemplate(kBones, {{"idle", 0, 10}}));
    m_records.texts["child"] = kChild;
    m_records.texts["base"] = kBase;
    const int32_t child = m_registry->FindOrLoadProject("child", true);
    // The parent is loaded in the middle of loading the child, yet the child gets 0 and the parent
    // 1: the child's slot is taken before the parent's record is followed.
    EXPECT_EQ(child, 0);
    // Passing false proves that the nested load made this project, since the call itself could
    // not.
    const int32_t base = m_registry->FindOrLoadProject("base", false);
    EXPECT_EQ(base, 1);
    animPROJECT* project = m_registry->GetProject(child);
    EXPECT_EQ(project->GetParent(), m_registry->GetProject(base));
    EXPECT_EQ(project->GetLayers().Count(), 0);
    // "upper" is the second layer of the base, hence index 1, although the child's own layer list
    // is empty.
    EXPECT_EQ(project->FindHolding("H")->records[0].sequence->layerIndex, 1);
    EXPECT_EQ(project->GetGraphLists().Count(), 2);

    // A project that names itself, or a ring of parents, loads each once.
    m_records.texts["self"] =
        "Properties { ParentProject = \"self\" } Classes { c { Sequences { _TYPE_ = \"FOLDER\" } } }";
    const int32_t self = m_registry->FindOrLoadProject("self", true);
    // The project is already registered by name when its parent is looked up, so it finds itself
    // and the loading ends. Code that walks up the parents therefore cannot count on reaching
    // null.
    EXPECT_EQ(m_registry->GetProject(self)->GetParent(), m_registry->GetProject(self));
    EXPECT_EQ(m_records.reads["self"], 1);
    // A chain deeper than the bound ends there.
    for (int i = 0; i < gmEXT_ANIM_MAX_NESTING + 5; ++i)
        m_records.texts["p" + std::to_string(i)] = "Properties { ParentProject = \"p" + std::to_string(i + 1) +
                                                   "\" } Classes { c { Sequences { _TYPE_ = \"FOLDER\" } } }";
    // Loading p0 pulls in p1, p2 and so on, one level per parent. The records run past the bound,
    // so it is the bound that stops the chain and not a missing file.
    m_registry->FindOrLoadProject("p0", true);
    EXPECT_EQ(m_records.reads["p" + std::to_string(gmEXT_ANIM_MAX_NESTING - 1)], 1);
    // Uses count() because operator[] on the map would insert an entry for the name.
    EXPECT_EQ(m_records.reads.count("p" + std::to_string(gmEXT_ANIM_MAX_NESTING)), 0u);
    // The project at the bound exists under its name even though its record was never read.
    EXPECT_GE(m_registry->FindOrLoadProject(("p" + std::to_string(gmEXT_ANIM_MAX_NESTING)).c_str(), false), 0);
}

TEST_F(ExtAnimManager, ReferencesSplitAtTheirFirstBar)
{
    struct CASE {
        const char* text;
        const char* prefix;
        const char* name;
    } cases[] = {
        {"Weapons|reload", "weapons", "reload"},
        {"weapons|reload", "weapons", "reload"},
        {"a|b|c", "a", "b|c"},
        {"idle", "", "idle"},
        {"|idle", "", "idle"},
        {"", "", ""},
    };
    for (const CASE& c : cases) {
        dsSTRING prefix, name;
        // The prefix is lowercased and the name is left as written. Only the first bar splits, so
        // "a|b|c" gives "a" and "b|c"; no bar and a leading bar both give an empty prefix.
        gmSplitAnimReference(c.text, prefix, name);
        EXPECT_STREQ(prefix.CStr(), c.prefix) << c.text;
        EXPECT_STREQ(name.CStr(), c.name) << c.text;
    }
    dsVECTOR<dsSTRING> names;
    for (const char* text : {"Weapons|reload", "idle", "weapons|fire", "cover|sit"})
        names.Push(dsSTRING(text));
    dsSORTED_STRING_VECTOR projects;
    // Four references give two projects: "Weapons" and "weapons" fold into one, "idle" has no
    // prefix and adds nothing, and the result is sorted, so "cover" comes first.
    gmCollectExternalProjects(names, projects);
    ASSERT_EQ(projects.Count(), 2);
    EXPECT_STREQ(projects[0].CStr(), "cover");
    EXPECT_STREQ(projects[1].CStr(), "weapons");
}

// After a level load (the hook) every earlier index resolves to null.
TEST_F(ExtAnimManager, ALevelLoadClearsTheProjects)
{
    m_records.texts["hero"] = kBase;
    const int32_t index = m_registry->FindOrLoadProject("hero", true);
    ASSERT_NE(m_registry->GetProject(index), nullptr);
    gsRunLevelHooks(gsLEVEL_HOOK_ANIM_PROJECTS_CLEAR);
    EXPECT_EQ(m_registry->GetProject(index), nullptr);
    EXPECT_EQ(m_registry->GetProjectCount(), 0);
    // Indices start from 0 again after the clearing. An index kept across a level load can
    // therefore point at another project later; look it up by name again.
    EXPECT_EQ(m_registry->FindOrLoadProject("hero", true), 0);
    EXPECT_EQ(m_records.reads["hero"], 2);
}

TEST_F(ExtAnimManager, ThePreloadingMarksChangeNothing)
{
    m_records.texts["hero"] = kBase;
    // One loaded project gives the counts below something to change if a mark had an effect.
    m_registry->FindOrLoadProject("hero", true);
    const sslOBJ_REF global = sslGetSystem()->GetGlobalObject();
    for (const char* name : {"AddAnimPreloadingMark", "RemoveAnimPreloadingMark"})
        for (int count : {0, 1}) {
            const int index = global.GetClass().FindMember(dsSTRID(name));
            ASSERT_GE(index, 0) << name;
            dsDATA argument = dsDATA::FromString(dsSTRING("soldier"));
            dsDATA result;
            // With a count of 0 the argument pointer is null, so the callback has to check the
            // count before it reads an argument.
            global.GetClass()->GetMember(index)->cbFunc->staticCallback(count, count ? &argument : nullptr, global,
                                                                        &result, sslOBJ_REF());
            EXPECT_TRUE(result.IsEmpty()) << name;
        }
    EXPECT_EQ(m_registry->GetProjectCount(), 1);
    // Registered again: bound once, still true.
    EXPECT_TRUE(gmRegisterExtAnimManager());

    // A received "MP_ADD_MARK" is handled and changes nothing.
    ASSERT_GE(gmMarkSyncInterfaceId(), 0);
    mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    for (const char* message : {"MP_MARK_SYNC:MP_ADD_MARK", "MP_MARK_SYNC:MP_REMOVE_MARK"}) {
        // The dispatcher knows a message by its interface and message name joined with a colon.
        const int32_t index = dispatcher.FindIndexByName(message);
        ASSERT_GE(index, 0) << message;
        MP_MARK_REC rec;
        rec.str = "soldier";
        ds::BIT_STREAM stream(64);
        rec.Write(stream);
        mpPAYLOAD payload;
        // The payload carries the packed bytes of the stream, so it is sized in whole bytes before
        // the copy.
        payload.record.Resize(int32_t(stream.GetByteSize()));
        std::memcpy(payload.record.Data(), stream.GetData(), stream.GetByteSize());
        dispatcher.DeliverLocal(index, payload);
    }
    EXPECT_EQ(m_registry->GetProjectCount(), 1);
}

TEST_F(ExtAnimManager, TheMarkRecordPacksUnderItsKey)
{
    EXPECT_STREQ(gmMarkRecStrKey().GetStr(), "MP_MARK_REC::str_gm_ext_anim_manager.cpp");
    MP_MARK_REC rec;
    rec.str = "alias_class";
    ds::BIT_STREAM out(64);
    rec.Write(out);
    ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
    MP_MARK_REC back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_STREQ(back.str.CStr(), "alias_class");
    // The first byte alone is too short for the record, and Read has to report that.
    ds::BIT_STREAM empty(out.GetData(), 1);
    EXPECT_FALSE(back.Read(empty));
}

// Registration makes the globals, shut-down takes them away; the actor
// manager destroys the registry (with its projects) at its next purge.
TEST_F(ExtAnimManager, RegistrationAndShutDownLeaveNothing)
{
    EXPECT_EQ(animGetProjectRegistry(), m_registry);
    ASSERT_NE(animGetCineStore(), nullptr);
    EXPECT_EQ(m_registry->GetUpdatePriority(), gmEXT_ANIM_PRIORITY);
    EXPECT_TRUE(m_registry->GetFlags() & iaFLAG_STARTED);
    animGetDataLoader().Adopt("clip", MakeAnimTemplate(kBones, {{"idle", 0, 10}}));
    m_records.texts["child"] = kChild;
    m_records.texts["base"] = kBase;
    m_registry->FindOrLoadProject("child", true);
    // The store names a sequence by template and sequence name, here "clip|idle"; it can be found
    // once a project has brought the template in.
    EXPECT_NE(animGetCineStore()->FindSequence("clip|idle").index, -1);
    gmShutdownExtAnimManager();
    EXPECT_EQ(gmGetExtAnimManager(), nullptr);
    EXPECT_EQ(animGetProjectRegistry(), nullptr);
    EXPECT_EQ(animGetCineStore(), nullptr);
    // The shut-down cleared the globals, but the registry object lives until this purge. Its
    // projects go with it and release the template, which leaves the data loader empty.
    iaMANAGER::Get().Purge();
    EXPECT_EQ(animGetDataLoader().GetCount(), 0);
    gmShutdownExtAnimManager();   // nothing left: nothing happens
    // The level hook went with it.
    gsRunLevelHooks(gsLEVEL_HOOK_ANIM_PROJECTS_CLEAR);
    ASSERT_TRUE(gmRegisterExtAnimManager());
    // The old pointer is dead after the purge. The new registry starts without projects, and
    // TearDown again has something to shut down.
    m_registry = gmGetExtAnimManager();
    EXPECT_EQ(m_registry->GetProjectCount(), 0);
}
