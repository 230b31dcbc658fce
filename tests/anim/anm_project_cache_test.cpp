// The registry's compiled copies of animation projects: written under the
// user's cache folder, read back while every source holds, rebuilt from
// the text when the source changed or the copy is cut or damaged.
#include "engine/anim/anm_project_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_project_builder.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/anim/gm_ext_anim_manager.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/os/os_file.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "tests/actor/ia_actor_test_support.h"
#include "tests/anim/anm_project_fixture.h"

using namespace anim_test;

namespace {

const std::vector<TREE_NODE> kCacheBones = {{"ROOT", -1, 0}, {"spine", 0, 1}};

// Two texts of one length: the layer named "upper" or "uppex".
std::string CacheTree(const char* layer)
{
    return std::string(R"(Properties { nameDictSkel = "human" }
Classes { hero {
    Sequences { _TYPE_ = "FOLDER"; idle { _TYPE_ = "SEQUENCE"; H { LAYER_ID = ")") +
           layer + R"(" } } walk { _TYPE_ = "SEQUENCE"; H { LAYER_ID = "lower" } } }
    Holdings { H { Templates = ["clip"] } }
    AnimLayers { LayerList = [ { Name = lower; Type = MainMultiStitch }, { Name = )" +
           layer + R"(; Type = AuxMultiStitch } ] }
} })";
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    int32_t size = 0;
    char* bytes = osReadWholeFileBytes(path.c_str(), &size);
    std::vector<uint8_t> out(bytes, bytes + (bytes ? size : 0));
    dsFree(bytes);
    return out;
}

std::vector<uint8_t> ProjectBytes(const animPROJECT& project)
{
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    EXPECT_TRUE(project.Save(out));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

class ProjectCacheFiles : public actor_test::IaActorTest {
protected:
    void SetUp() override
    {
        IaActorTest::SetUp();
        char folder[] = "/tmp/tvx_project_cache_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_root = folder;
        m_data = m_root + "/data/";
        ASSERT_TRUE(osCreateDirectoryPath(m_data.c_str()));
        const char* before = getenv("XDG_CACHE_HOME");
        m_hadCacheHome = before != nullptr;
        m_cacheHome = before ? before : "";
        setenv("XDG_CACHE_HOME", (m_root + "/cache").c_str(), 1);
        animInit();
        animGetDataLoader().Clear();
        animGetDataLoader().Adopt("clip", MakeAnimTemplate(kCacheBones, {{"idle", 0, 10}, {"walk", 10, 20}}));
        m_previous = psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psGetIncludePreprocessor().AddSearchDirectory(m_data.c_str(), false);
        ASSERT_TRUE(gmRegisterExtAnimManager());
        m_registry = gmGetExtAnimManager();
        WriteTree("upper");
    }
    void TearDown() override
    {
        gmShutdownExtAnimManager();
        psGetIncludePreprocessor().RemoveSearchDirectory(m_data.c_str());
        // The folders a test lists before or after the data folder.
        for (const char* folder : {"/user/", "/other/"})
            psGetIncludePreprocessor().RemoveSearchDirectory((m_root + folder).c_str());
        psLOADER::Get()->SetIncludePreprocessor(m_previous);
        if (m_hadCacheHome)
            setenv("XDG_CACHE_HOME", m_cacheHome.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        IaActorTest::TearDown();
        animGetDataLoader().Clear();
        const std::string remove = "rm -rf '" + m_root + "'";
        ASSERT_EQ(std::system(remove.c_str()), 0);
    }

    void WriteTree(const char* layer)
    {
        const std::string text = CacheTree(layer);
        ASSERT_TRUE(osWriteWholeFile(Source().c_str(), text.data(), int32_t(text.size())));
    }
    std::string Source() const { return m_data + "hero.ps"; }
    // The project loaded afresh through the registry.
    animPROJECT& Load()
    {
        m_registry->ClearProjects();
        animPROJECT* project = m_registry->GetProject(m_registry->FindOrLoadProject("hero", true));
        EXPECT_NE(project, nullptr);
        return *project;
    }
    static const char* UpperName(const animPROJECT& project)
    {
        return project.GetLayers().Count() == 2 ? project.GetLayers()[1].name.GetStr() : "";
    }

    std::string m_root;
    std::string m_data;
    std::string m_cacheHome;
    bool m_hadCacheHome = false;
    INCLUDE_PREPROCESSOR* m_previous = nullptr;
    gmEXT_ANIM_MANAGER* m_registry = nullptr;
};

}   // namespace

// The first load writes the copy under the cache folder, nothing beside
// the data; a later load reads it (a text changed behind the same size and
// time is not seen), binds the records' sequences again as the build did;
// a changed time is a changed source.
TEST_F(ProjectCacheFiles, ALoadReadsTheCopyWhileItsSourceHolds)
{
    const animPROJECT& built = Load();
    ASSERT_STREQ(UpperName(built), "upper");
    const std::vector<uint8_t> reference = ProjectBytes(built);
    const animPROJECT_CACHE cache = animPROJECT_CACHE::ForRecord("hero");
    ASSERT_TRUE(cache.IsUsable());
    EXPECT_EQ(std::string(cache.GetCachePath().CStr()).rfind(m_root + "/cache/torvexion/anim_projects/", 0), 0u);
    EXPECT_FALSE(FileBytes(cache.GetCachePath().CStr()).empty());
    // The data folder holds the class tree alone.
    std::vector<std::string> data;
    for (const auto& entry : std::filesystem::directory_iterator(m_data))
        data.push_back(entry.path().filename().string());
    EXPECT_EQ(data, std::vector<std::string>{"hero.ps"});

    uint64_t time = 0;
    ASSERT_TRUE(osGetFileTime(Source().c_str(), &time));
    WriteTree("uppex");
    ASSERT_TRUE(osSetFileTime(Source().c_str(), time));
    animPROJECT& cached = Load();
    EXPECT_STREQ(UpperName(cached), "upper");
    EXPECT_EQ(ProjectBytes(cached), reference);
    const animHOLDING* holding = cached.FindHolding("H");
    ASSERT_NE(holding, nullptr);
    const animSEQ_PROPS& idle = holding->records[holding->FindRecord("idle")];
    ASSERT_NE(idle.sequence, nullptr);
    EXPECT_EQ(idle.sequence, animGetDataLoader().Find("clip")->GetSequence(0));
    EXPECT_EQ(idle.sequence->layerIndex, 1);

    ASSERT_TRUE(osSetFileTime(Source().c_str(), time + 10000000));
    EXPECT_STREQ(UpperName(Load()), "uppex");
    // ...and the copy written again serves the next load.
    WriteTree("upper");
    ASSERT_TRUE(osSetFileTime(Source().c_str(), time + 10000000));
    EXPECT_STREQ(UpperName(Load()), "uppex");
}

// A copy cut, damaged, of another version or bound to sequences that
// moved is never trusted: the project is built from the text and the copy
// written again.
TEST_F(ProjectCacheFiles, ACutOrDamagedCopyIsRebuiltFromTheText)
{
    const std::vector<uint8_t> reference = ProjectBytes(Load());
    const std::string path = animPROJECT_CACHE::ForRecord("hero").GetCachePath().CStr();
    const std::vector<uint8_t> good = FileBytes(path);
    ASSERT_GT(good.size(), 64u);
    const struct {
        const char* what;
        size_t at;   // the byte changed, or the cut (size 0: empty file)
        bool cut;
    } cases[] = {
        {"empty", 0, true},
        {"cut in its keys", 20, true},
        {"cut in the project", good.size() / 2, true},
        {"cut by one", good.size() - 1, true},
        {"another cache version", 4, false},
        {"a head word", 12, false},
        {"another checksum", 16, false},
        {"another schema", 24, false},
        {"a damaged stamp", good.size() / 8, false},
        {"a damaged project", good.size() - 9, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad(good.begin(), c.cut ? good.begin() + std::ptrdiff_t(c.at) : good.end());
        if (!c.cut)
            bad[c.at] ^= 0x5a;
        ASSERT_TRUE(osWriteWholeFile(path.c_str(), bad.data(), int32_t(bad.size()))) << c.what;
        EXPECT_EQ(ProjectBytes(Load()), reference) << c.what;
        EXPECT_EQ(FileBytes(path), good) << c.what;
    }
    // The animation file's sequences in another order: the kept binding
    // names another sequence, so the project is built again and binds by
    // name.
    m_registry->ClearProjects();
    animGetDataLoader().Clear();
    animGetDataLoader().Adopt("clip", MakeAnimTemplate(kCacheBones, {{"walk", 10, 20}, {"idle", 0, 10}}));
    const animPROJECT& rebound = Load();
    const animHOLDING* holding = rebound.FindHolding("H");
    ASSERT_NE(holding, nullptr);
    for (const animSEQ_PROPS& record : holding->records) {
        ASSERT_NE(record.sequence, nullptr) << record.name.CStr();
        EXPECT_EQ(record.sequence->name, record.name);
    }
}

// A file the class tree includes is a key as the tree itself is.
TEST_F(ProjectCacheFiles, AnIncludedFileIsKeptInStepToo)
{
    const std::string tree = "Classes { hero {\n    Sequences { _TYPE_ = \"FOLDER\"; idle { _TYPE_ = \"SEQUENCE\" } }\n"
                             "#include \"extra.ps\"\n} }\n";
    ASSERT_TRUE(osWriteWholeFile(Source().c_str(), tree.data(), int32_t(tree.size())));
    const std::string extra = m_data + "extra.ps";
    const auto writeExtra = [&](const char* layer) {
        const std::string text =
            std::string("AnimLayers { LayerList = [ { Name = lower; Type = MainMultiStitch }, { Name = ") + layer +
            "; Type = AuxMultiStitch } ] }\n";
        ASSERT_TRUE(osWriteWholeFile(extra.c_str(), text.data(), int32_t(text.size())));
    };
    writeExtra("upper");
    EXPECT_STREQ(UpperName(Load()), "upper");
    uint64_t time = 0;
    ASSERT_TRUE(osGetFileTime(extra.c_str(), &time));
    writeExtra("uppex");
    ASSERT_TRUE(osSetFileTime(extra.c_str(), time));
    EXPECT_STREQ(UpperName(Load()), "upper");
    ASSERT_TRUE(osSetFileTime(extra.c_str(), time + 10000000));
    EXPECT_STREQ(UpperName(Load()), "uppex");
}

// The build and the copy's key come from one read of the class tree and of
// each file it includes; the copy written names the included file.
TEST_F(ProjectCacheFiles, AFirstLoadReadsTheClassTreeAndItsIncludesOnce)
{
    class COUNTING final : public psINCLUDE_PREPROCESSOR {
    public:
        bool ReadFile(const char* name, dsSTRING& text) override
        {
            ++reads[name];
            return psINCLUDE_PREPROCESSOR::ReadFile(name, text);
        }
        std::map<std::string, int> reads;
    };
    const std::string tree = "Classes { hero {\n    Sequences { _TYPE_ = \"FOLDER\"; idle { _TYPE_ = \"SEQUENCE\" } }\n"
                             "#include \"extra.ps\"\n} }\n";
    ASSERT_TRUE(osWriteWholeFile(Source().c_str(), tree.data(), int32_t(tree.size())));
    const std::string extra = m_data + "extra.ps";
    const std::string layers = "AnimLayers { LayerList = [ { Name = lower; Type = MainMultiStitch }, "
                               "{ Name = upper; Type = AuxMultiStitch } ] }\n";
    ASSERT_TRUE(osWriteWholeFile(extra.c_str(), layers.data(), int32_t(layers.size())));
    COUNTING counting;
    counting.AddSearchDirectory(m_data.c_str(), false);
    INCLUDE_PREPROCESSOR* before = psLOADER::Get()->SetIncludePreprocessor(&counting);
    EXPECT_STREQ(UpperName(Load()), "upper");
    const std::map<std::string, int> once = {{"extra.ps", 1}, {"hero", 1}};
    EXPECT_EQ(counting.reads, once);
    // The copy is read now, and it is kept in step with the included file.
    EXPECT_STREQ(UpperName(Load()), "upper");
    EXPECT_EQ(counting.reads, once);
    uint64_t time = 0;
    ASSERT_TRUE(osGetFileTime(extra.c_str(), &time));
    ASSERT_TRUE(osSetFileTime(extra.c_str(), time + 10000000));
    EXPECT_STREQ(UpperName(Load()), "upper");
    EXPECT_EQ(counting.reads, (std::map<std::string, int>{{"extra.ps", 2}, {"hero", 2}}));
    psLOADER::Get()->SetIncludePreprocessor(before);
}

// A copy refused at a later holding's binding puts back what the earlier
// bindings changed in their sequences.
TEST_F(ProjectCacheFiles, ARefusedBindingLeavesTheSequencesAsTheyWere)
{
    const char* const tree = R"(Classes { two {
        Sequences { _TYPE_ = "FOLDER"; idle { _TYPE_ = "SEQUENCE"; A { LAYER_ID = "upper" } B { LAYER_ID = "upper" } } }
        Holdings { A { Templates = ["clipA"] } B { Templates = ["clipB"] } }
        AnimLayers { LayerList = [ { Name = lower; Type = MainMultiStitch }, { Name = upper; Type = AuxMultiStitch } ] }
    } })";
    animDATA_LOADER& loader = animGetDataLoader();
    loader.Adopt("clipA", MakeAnimTemplate(kCacheBones, {{"idle", 0, 10}}));
    loader.Adopt("clipB", MakeAnimTemplate(kCacheBones, {{"idle", 0, 10}}));
    psSECTION root;
    psPARSER parser;
    ASSERT_TRUE(parser.Parse(tree, tree + std::strlen(tree), root));
    animSKEL_DICT_STORE store;
    animPROJECT built;
    built.SetSchema(&animTPL_FLAGS::Get());
    animPROJECT_TREE_BUILDER builder(built, "two", store, loader, nullptr);
    animLoadClassTree(builder, root);
    m3dANIM_RANGE* first = loader.Find("clipA")->GetSequence(0);
    ASSERT_EQ(built.FindHolding("A")->records[0].sequence, first);
    ASSERT_EQ(first->layerIndex, 1);

    const animPROJECT_CACHE cache(Source().c_str(), (m_root + "/two.apc").c_str());
    const dsVECTOR<uint8_t> bytes = cache.SaveBytes(built, {}, builder.GetRequestedFiles(), loader, false);
    ASSERT_FALSE(bytes.IsEmpty());
    {
        animPROJECT back;
        ASSERT_TRUE(cache.LoadBytes(bytes.Data(), bytes.Count(), back, store, loader));
        EXPECT_EQ(back.FindHolding("A")->records[0].sequence, first);
    }
    // clipA's sequence changed since; clipB's no longer has that name.
    first->layerIndex = 7;
    loader.Find("clipB")->GetSequence(0)->name = "walk";
    animPROJECT refused;
    EXPECT_FALSE(cache.LoadBytes(bytes.Data(), bytes.Count(), refused, store, loader));
    EXPECT_EQ(first->layerIndex, 7);
}

// A project whose parent is read from its own copy while the project's
// copy is read: the parent's copy, larger or smaller, leaves the
// project's copy whole, so the project too loads from its copy.
TEST_F(ProjectCacheFiles, AParentsCopyReadMidwayLeavesTheChildsCopyWhole)
{
    const auto writeParent = [&](int sequences) {
        std::string list;
        for (int i = 0; i < sequences; ++i)
            list += " s" + std::to_string(i) + " { _TYPE_ = \"SEQUENCE\"; H { } }";
        const std::string text = "Properties { nameDictSkel = \"human\" }\nClasses { base {\n"
                                 "    Sequences { _TYPE_ = \"FOLDER\";" +
                                 list + " }\n    Holdings { H { Templates = [\"clip\"] } }\n} }\n";
        ASSERT_TRUE(osWriteWholeFile((m_data + "base.ps").c_str(), text.data(), int32_t(text.size())));
    };
    const auto writeChild = [&](const char* layer) {
        std::string text = CacheTree(layer);
        text.insert(text.find('}'), "; ParentProject = \"base.ps\" ");
        ASSERT_TRUE(osWriteWholeFile(Source().c_str(), text.data(), int32_t(text.size())));
    };
    for (const int parentSequences : {1, 400}) {
        writeParent(parentSequences);
        writeChild("upper");
        const animPROJECT& built = Load();
        ASSERT_STREQ(UpperName(built), "upper") << parentSequences;
        ASSERT_NE(built.GetParent(), nullptr) << parentSequences;
        // The child's text changed behind its size and time: only its copy
        // still says "upper".
        uint64_t time = 0;
        ASSERT_TRUE(osGetFileTime(Source().c_str(), &time));
        writeChild("uppex");
        ASSERT_TRUE(osSetFileTime(Source().c_str(), time));
        const animPROJECT& cached = Load();
        EXPECT_STREQ(UpperName(cached), "upper") << parentSequences;
        EXPECT_NE(cached.GetParent(), nullptr) << parentSequences;
        ASSERT_TRUE(osSetFileTime(Source().c_str(), time + 10000000));
    }
}

// A link planted where the copy goes is replaced, never written through:
// the file it leads to (here one in the data folder) keeps its bytes, and
// the copy written in the link's place serves the next load. A folder in
// the copy's place leaves the project built from the text.
TEST_F(ProjectCacheFiles, ALinkOrFolderAtTheCopysNameIsNeverWrittenThrough)
{
    const std::string path = animPROJECT_CACHE::ForRecord("hero").GetCachePath().CStr();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    ASSERT_TRUE(osCreateDirectoryPath(folder.c_str()));
    const std::string kept = m_data + "kept.txt";
    ASSERT_TRUE(osWriteWholeFile(kept.c_str(), "kept", 4));
    ASSERT_EQ(symlink(kept.c_str(), path.c_str()), 0);
    EXPECT_STREQ(UpperName(Load()), "upper");
    EXPECT_EQ(FileBytes(kept), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    EXPECT_FALSE(osIsLink(path.c_str()));
    uint64_t time = 0;
    ASSERT_TRUE(osGetFileTime(Source().c_str(), &time));
    WriteTree("uppex");
    ASSERT_TRUE(osSetFileTime(Source().c_str(), time));
    EXPECT_STREQ(UpperName(Load()), "upper");

    ASSERT_TRUE(osDeleteFile(path.c_str()));
    ASSERT_TRUE(osCreateDirectoryPath((path + "/inner").c_str()));
    EXPECT_STREQ(UpperName(Load()), "uppex");
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inner"));
}

// The animation files are looked for in the data loader's folder: a copy
// built while it was another folder is not trusted.
TEST_F(ProjectCacheFiles, ACopyBuiltFromAnotherAnimationFolderIsRebuilt)
{
    animDATA_LOADER& loader = animGetDataLoader();
    const dsSTRING before = loader.GetFolder();
    loader.SetFolder((m_root + "/animA/").c_str());
    EXPECT_STREQ(UpperName(Load()), "upper");
    uint64_t time = 0;
    ASSERT_TRUE(osGetFileTime(Source().c_str(), &time));
    WriteTree("uppex");
    ASSERT_TRUE(osSetFileTime(Source().c_str(), time));
    EXPECT_STREQ(UpperName(Load()), "upper") << "the same folder: the copy serves";
    loader.SetFolder((m_root + "/animB/").c_str());
    EXPECT_STREQ(UpperName(Load()), "uppex");
    loader.SetFolder(before.CStr());
}

// A file of the same name put into a folder searched before the one the
// copy's file was found in is what a build reads now: the copy is not
// trusted, the project is built from the new file, and that build's copy
// serves the next load. Taken away again, the name finds the first file,
// which a build reads again. So for a file the class tree includes and
// for the class tree itself.
TEST_F(ProjectCacheFiles, AFileShadowedInAnEarlierFolderIsReadAgain)
{
    const std::string user = m_root + "/user/";
    ASSERT_TRUE(osCreateDirectoryPath(user.c_str()));
    const std::string tree = "Classes { hero {\n    Sequences { _TYPE_ = \"FOLDER\"; idle { _TYPE_ = \"SEQUENCE\" } }\n"
                             "#include \"extra.ps\"\n} }\n";
    const auto layers = [](const char* layer) {
        return std::string("AnimLayers { LayerList = [ { Name = lower; Type = MainMultiStitch }, { Name = ") + layer +
               "; Type = AuxMultiStitch } ] }\n";
    };
    const struct {
        const char* file;     // the file shadowed
        std::string shadow;   // the text of the file put into the earlier folder
        std::string behind;   // the shadow's text changed behind its size and time
    } cases[] = {
        {"extra.ps", layers("uppex"), layers("uppey")},
        {"hero.ps", CacheTree("uppex"), CacheTree("uppey")},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(std::system(("rm -rf '" + m_root + "/cache'").c_str()), 0);
        ASSERT_TRUE(osWriteWholeFile(Source().c_str(), tree.data(), int32_t(tree.size())));
        ASSERT_TRUE(
            osWriteWholeFile((m_data + "extra.ps").c_str(), layers("upper").data(), int32_t(layers("upper").size())));
        ASSERT_TRUE(psGetIncludePreprocessor().AddSearchDirectory(user.c_str(), false)) << c.file;
        EXPECT_STREQ(UpperName(Load()), "upper") << c.file;
        EXPECT_STREQ(UpperName(Load()), "upper") << c.file;

        // A cache held from before the file came is refused as well.
        const animPROJECT_CACHE held = animPROJECT_CACHE::ForRecord("hero");
        const auto heldLoads = [&] {
            animPROJECT project;
            animSKEL_DICT_STORE store;
            return held.Load(project, store, animGetDataLoader());
        };
        EXPECT_TRUE(heldLoads()) << c.file;
        const std::string shadow = user + c.file;
        ASSERT_TRUE(osWriteWholeFile(shadow.c_str(), c.shadow.data(), int32_t(c.shadow.size())));
        EXPECT_FALSE(heldLoads()) << c.file;
        EXPECT_STREQ(UpperName(Load()), "uppex") << c.file;
        uint64_t time = 0;
        ASSERT_TRUE(osGetFileTime(shadow.c_str(), &time));
        ASSERT_TRUE(osWriteWholeFile(shadow.c_str(), c.behind.data(), int32_t(c.behind.size())));
        ASSERT_TRUE(osSetFileTime(shadow.c_str(), time));
        EXPECT_STREQ(UpperName(Load()), "uppex") << c.file << ": the new build's copy serves";

        ASSERT_TRUE(osDeleteFile(shadow.c_str()));
        EXPECT_STREQ(UpperName(Load()), "upper") << c.file;
        psGetIncludePreprocessor().RemoveSearchDirectory(user.c_str());
    }
}

// The copy holds the search folders it was built under: a folder added
// to them, even one that holds none of the class tree's files, has the
// project built from the text.
TEST_F(ProjectCacheFiles, ACopyBuiltUnderOtherSearchFoldersIsRebuilt)
{
    const std::string other = m_root + "/other/";
    ASSERT_TRUE(osCreateDirectoryPath(other.c_str()));
    EXPECT_STREQ(UpperName(Load()), "upper");
    uint64_t time = 0;
    ASSERT_TRUE(osGetFileTime(Source().c_str(), &time));
    WriteTree("uppex");
    ASSERT_TRUE(osSetFileTime(Source().c_str(), time));
    EXPECT_STREQ(UpperName(Load()), "upper") << "the same folders: the copy serves";
    ASSERT_TRUE(psGetIncludePreprocessor().AddSearchDirectory(other.c_str(), true));
    EXPECT_STREQ(UpperName(Load()), "uppex");
    psGetIncludePreprocessor().RemoveSearchDirectory(other.c_str());
}

// Every cut of a copy and every byte of it changed is refused, reading
// nothing past the bytes given, and binds no record.
TEST_F(ProjectCacheFiles, EveryCutOrChangedByteOfACopyIsRefused)
{
    const animPROJECT& built = Load();
    ASSERT_STREQ(UpperName(built), "upper");
    const animPROJECT_CACHE cache = animPROJECT_CACHE::ForRecord("hero");
    const std::vector<uint8_t> good = FileBytes(cache.GetCachePath().CStr());
    ASSERT_GT(good.size(), 64u);
    animSKEL_DICT_STORE store;
    const auto refused = [&](const std::vector<uint8_t>& bytes) {
        dsVECTOR<uint8_t> held;   // word-aligned, exactly the bytes
        held.InsertRange(0, bytes.data(), int32_t(bytes.size()));
        animPROJECT project;
        return !cache.LoadBytes(held.Data(), held.Count(), project, store, animGetDataLoader());
    };
    {
        dsVECTOR<uint8_t> held;
        held.InsertRange(0, good.data(), int32_t(good.size()));
        animPROJECT project;
        ASSERT_TRUE(cache.LoadBytes(held.Data(), held.Count(), project, store, animGetDataLoader()));
    }
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)))) << cut;
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x81;
        EXPECT_TRUE(refused(bad)) << at;
    }
}
