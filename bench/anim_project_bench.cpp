// An animation project built from a generated class-tree text beside
// parsing the same text with the parameter-script reader alone.
//
// The text has one class of 40 holdings by 300 sequences: every sequence
// has a section in every holding (LAYER_ID, PLAY_RATE, MOTION,
// HAND_PLACEMENT), every holding one animation file of the 300 sequences
// (kept in memory by the data loader, remapped on the first build), one
// layer, a procedural entry of four pivots, and a graph whose one
// description groups every tenth sequence, each starting a rule to the
// next sequence (60 sequences in the graph). The build walks
// the parsed text with the project builder (BM_BuildProject) into a new
// project each time; the peer parses the text (BM_ParseText). The walk
// over a builder that keeps nothing (BM_WalkOnly) is the floor of a build;
// the same project read back from its binary form (BM_LoadBinary), and
// the game's load of its compiled copy (BM_LoadCached: the cache file read
// from disk, every key file's size and time checked, the project read and
// its records bound to the loaded animations again) beside the parse: the
// row that carries the aim.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_project_builder.h"
#include "engine/anim/anm_project_cache.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/anim/anm_startup.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/os/os_file.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

constexpr int kHoldings = 40;
constexpr int kSequences = 300;
// Every tenth sequence is in the graph's group and starts a rule.
constexpr int kGraphStep = 10;

std::string Numbered(const char* prefix, int i)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%s%03d", prefix, i);
    return text;
}

std::string ClassTreeText()
{
    std::string text = "Properties { nameDictSkel = \"human\" }\nClasses { hero {\n";
    text += " Sequences { _TYPE_ = \"FOLDER\"\n";
    for (int s = 0; s < kSequences; ++s) {
        text += "  " + Numbered("s", s) + " { _TYPE_ = \"SEQUENCE\"\n";
        for (int h = 0; h < kHoldings; ++h)
            text += "   " + Numbered("h", h) +
                    " { LAYER_ID = \"base\"; PLAY_RATE = 1.25; MOTION = \"LOOP\"; HAND_PLACEMENT = yes }\n";
        text += "  }\n";
    }
    text += " }\n Holdings {\n";
    for (int h = 0; h < kHoldings; ++h)
        text += "  " + Numbered("h", h) + " { Templates = [\"" + Numbered("file", h) + "\"] }\n";
    text += " }\n AnimLayers { LayerList = [ { Name = base; Type = MainMultiStitch } ] }\n";
    text += " ProcAnim { look { Properties { PanMaxAngle = 60.0 } Pivots {\n";
    for (const char* bone : {"spine", "neck", "head", "chest"})
        text += std::string("  ") + bone + " { PanEnabled = yes; Pan { Weight = 0.25 } }\n";
    text += " } } }\n animTranGraph { moves { groups { moving = [";
    for (int s = 0; s < kSequences; s += kGraphStep)
        text += (s ? ", \"" : "\"") + Numbered("s", s) + "\"";
    text += "] }\n  transitions = [\n";
    for (int s = 0; s < kSequences; s += kGraphStep)
        text += "   { from = \"" + Numbered("s", s) + "\"; to = \"" + Numbered("s", s + 1) +
                "\"; tran = interrupt; coef = 0.2 },\n";
    text += "  ] } }\n} }\n";
    return text;
}

// The class-tree text parsed into root; false, the run skipped, when it
// does not parse.
bool ParseClassTree(benchmark::State& state, psSECTION& root)
{
    const std::string text = ClassTreeText();
    psPARSER parser;
    if (parser.Parse(text.data(), text.data() + text.size(), root))
        return true;
    state.SkipWithError("the text does not parse");
    return false;
}

// One file of every sequence over a three-bone skeleton, kept by the loader.
void AddFiles()
{
    animDATA_LOADER& loader = animGetDataLoader();
    loader.Clear();
    for (int h = 0; h < kHoldings; ++h) {
        auto* tpl = new objTEMPLATE;
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName("ROOT");
        root->nodeId = 0;
        for (int b = 1; b < 3; ++b) {
            m3dOBJECT* bone = m3dOBJECT::Create();
            bone->SetName(b == 1 ? "spine" : "neck");
            bone->nodeId = int16_t(b);
            bone->properties = dsSTRING("export_force_animobj\n");
            m3dOBJECT::LinkToParent(bone, root);
        }
        tpl->AdoptRoot(root);
        tpl->anim = new objTEMPLATE_ANIM;
        tpl->anim->tracks.Resize(3);
        for (int s = 0; s < kSequences; ++s) {
            objANIM_SEQUENCE& sequence = tpl->anim->sequences.PushDefault();
            sequence.name = Numbered("s", s).c_str();
            sequence.startFrame = float(s * 10);
            sequence.endFrame = float(s * 10 + 10);
        }
        loader.Adopt(Numbered("file", h).c_str(), tpl);
    }
}

// The hero's project built from the parsed class tree.
void BuildFromTree(animPROJECT& project, animSKEL_DICT_STORE& store, const psSECTION& root)
{
    project.SetSchema(&animTPL_FLAGS::Get());
    animPROJECT_TREE_BUILDER builder(project, "hero", store, animGetDataLoader(), nullptr);
    animLoadClassTree(builder, root);
}

void BM_BuildProject(benchmark::State& state)
{
    animInit();
    AddFiles();
    psSECTION root;
    if (!ParseClassTree(state, root))
        return;
    animSKEL_DICT_STORE store;
    int32_t holdings = 0;
    for (auto _ : state) {
        animPROJECT project;
        BuildFromTree(project, store, root);
        holdings = project.GetHoldingCount();
        benchmark::DoNotOptimize(project.GetGraph());
    }
    if (holdings != kHoldings)
        state.SkipWithError("the project lacks holdings");
    animGetDataLoader().Clear();
}
BENCHMARK(BM_BuildProject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadBinary(benchmark::State& state)
{
    animInit();
    AddFiles();
    psSECTION root;
    if (!ParseClassTree(state, root))
        return;
    animSKEL_DICT_STORE store;
    animPROJECT built;
    BuildFromTree(built, store, root);
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    built.Save(out);
    std::string bytes(reinterpret_cast<const char*>(out.GetBuffer()), size_t(out.GetSize()));
    int32_t holdings = 0;
    for (auto _ : state) {
        fioFILE_MEM in;
        in.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
        animPROJECT project;
        benchmark::DoNotOptimize(project.Load(in));
        holdings = project.GetHoldingCount();
    }
    if (holdings != kHoldings)
        state.SkipWithError("the project lacks holdings");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    animGetDataLoader().Clear();
}
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond)->UseRealTime();

// The compiled copy of the project in a folder of its own under the
// system's temporary folder, its class tree written beside it. The
// animation files are the loader's own (none on disk): its folder is an
// empty one, whose stamp keeps them absent.
void BM_LoadCached(benchmark::State& state)
{
    animInit();
    AddFiles();
    psSECTION root;
    if (!ParseClassTree(state, root))
        return;
    char folder[] = "/tmp/tvx_anim_project_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string source = std::string(folder) + "/hero.ps";
    const std::string animations = std::string(folder) + "/animations/";
    const std::string copy = std::string(folder) + "/cache/hero.apc";
    osCreateDirectoryPath(animations.c_str());
    const std::string text = ClassTreeText();
    animSKEL_DICT_STORE store;
    animPROJECT built;
    built.SetSchema(&animTPL_FLAGS::Get());
    animPROJECT_TREE_BUILDER builder(built, "hero", store, animGetDataLoader(), nullptr);
    animLoadClassTree(builder, root);
    const animPROJECT_CACHE cache(source.c_str(), copy.c_str());
    animGetDataLoader().SetFolder(animations.c_str());
    if (!osWriteWholeFile(source.c_str(), text.data(), int32_t(text.size())) ||
        !cache.Save(built, {}, builder.GetRequestedFiles(), animGetDataLoader(), false)) {
        state.SkipWithError("the compiled copy is not written");
        return;
    }
    int32_t holdings = 0;
    bool loaded = true;
    for (auto _ : state) {
        animPROJECT project;
        loaded = cache.Load(project, store, animGetDataLoader()) && loaded;
        holdings = project.GetHoldingCount();
    }
    if (!loaded || holdings != kHoldings)
        state.SkipWithError("the compiled copy does not load");
    osDeleteFile(source.c_str());
    osDeleteFile(copy.c_str());
    rmdir((std::string(folder) + "/cache").c_str());
    rmdir(animations.c_str());
    rmdir(folder);
    animGetDataLoader().SetFolder("");
    animGetDataLoader().Clear();
}
BENCHMARK(BM_LoadCached)->Unit(benchmark::kMillisecond)->UseRealTime();

// Takes every sequence and counts the parameters: the walk reports all of
// them and nothing is kept.
class COUNTER final : public animPROJECT_BUILDER {
public:
    int32_t RegisterSequence(const char*) override { return 0; }
    void SetBoolParam(const char*, bool) override { ++params; }
    void SetFloatParam(const char*, float) override { ++params; }
    void SetStringParam(const char*, const char*) override { ++params; }
    int64_t params = 0;
};

// The class-tree walk alone, over a builder that keeps nothing: the floor
// of any build.
void BM_WalkOnly(benchmark::State& state)
{
    psSECTION root;
    if (!ParseClassTree(state, root))
        return;
    for (auto _ : state) {
        COUNTER walker;
        animLoadClassTree(walker, root);
        benchmark::DoNotOptimize(walker.params);
    }
}
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseText(benchmark::State& state)
{
    const std::string text = ClassTreeText();
    for (auto _ : state) {
        psPARSER parser;
        psSECTION root;
        benchmark::DoNotOptimize(parser.Parse(text.data(), text.data() + text.size(), root));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace

BENCHMARK_MAIN();
