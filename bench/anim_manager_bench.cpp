// Template lookups of a project manager beside a hash map of the names.
//
// Two projects of one holding of 300 sequence records each ("hero", the
// manager's own, and "weapons"), built from class-tree texts and kept by a
// small registry. BM_FindPlain asks the manager for every name of its own
// holding in turn ("sNNN"), BM_FindPrefixed for every name of the other
// project ("weapons|sNNN": the split, the lower-casing, the project's
// lookup in the bench's registry, a list compared by name, and the search
// of its first holding). The peers look the same
// names up in a std::unordered_map<std::string, int> (the names kept as
// std::string, so the peer hashes but builds nothing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_mng_kinds.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_project_builder.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/anim/anm_startup.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

constexpr int kSequences = 300;

std::string Numbered(int i)
{
    char text[16];
    std::snprintf(text, sizeof(text), "s%03d", i);
    return text;
}

std::string ClassTreeText(const char* name)
{
    std::string text = std::string("Classes { ") + name + " {\n Sequences { _TYPE_ = \"FOLDER\"\n";
    for (int s = 0; s < kSequences; ++s)
        text += "  " + Numbered(s) + " { _TYPE_ = \"SEQUENCE\"; H { PLAY_RATE = 1.25 } }\n";
    text += " }\n Holdings { H { Templates = [] } }\n} }\n";
    return text;
}

// Projects of the two texts, by name.
class REGISTRY final : public animPROJECT_REGISTRY {
public:
    REGISTRY()
    {
        for (const char* name : {"hero", "weapons"}) {
            const std::string text = ClassTreeText(name);
            psPARSER parser;
            psSECTION root;
            parser.Parse(text.data(), text.data() + text.size(), root);
            auto& project = m_projects.emplace_back(std::make_unique<animPROJECT>());
            project->SetName(name);
            project->SetSchema(&animTPL_FLAGS::Get());
            animPROJECT_TREE_BUILDER builder(*project, name, m_store, animGetDataLoader(), this);
            animLoadClassTree(builder, root);
        }
    }
    int32_t FindOrLoadProject(const char* name, bool) override
    {
        for (size_t i = 0; i < m_projects.size(); ++i)
            if (std::strcmp(m_projects[i]->GetName().CStr(), name) == 0)
                return int32_t(i);
        return -1;
    }
    animPROJECT* GetProject(int32_t index) const override
    {
        return index >= 0 && index < int32_t(m_projects.size()) ? m_projects[size_t(index)].get() : nullptr;
    }
    animSKEL_DICT_STORE& GetDictionaryStore() override { return m_store; }
    uint32_t GetGeneration() const override { return 0; }

private:
    animSKEL_DICT_STORE m_store;
    std::vector<std::unique_ptr<animPROJECT>> m_projects;
};

std::vector<std::string> Names(const char* prefix)
{
    std::vector<std::string> names;
    for (int s = 0; s < kSequences; ++s)
        names.push_back(prefix + Numbered(s));
    return names;
}

void RunManager(benchmark::State& state, const char* prefix)
{
    animInit();
    REGISTRY registry;
    animSetProjectRegistry(&registry);
    {
        animPROPS_MNG manager(nullptr, 0, "");
        const std::vector<std::string> names = Names(prefix);
        size_t i = 0;
        int64_t found = 0;
        for (auto _ : state) {
            found += manager.FindKeyByName(names[i].c_str()).index >= 0;
            i = i + 1 == names.size() ? 0 : i + 1;
        }
        if (found != int64_t(state.iterations()))
            state.SkipWithError("a name was not found");
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
    animSetProjectRegistry(nullptr);
}

void RunMap(benchmark::State& state, const char* prefix)
{
    const std::vector<std::string> names = Names(prefix);
    std::unordered_map<std::string, int> map;
    for (int s = 0; s < kSequences; ++s)
        map.emplace(names[size_t(s)], s);
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const auto hit = map.find(names[i]);
        found += hit != map.end();
        benchmark::DoNotOptimize(hit);
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    if (found != int64_t(state.iterations()))
        state.SkipWithError("a name was not found");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_FindPlain(benchmark::State& state) { RunManager(state, ""); }
void BM_FindPrefixed(benchmark::State& state) { RunManager(state, "weapons|"); }
void BM_MapPlain(benchmark::State& state) { RunMap(state, ""); }
void BM_MapPrefixed(benchmark::State& state) { RunMap(state, "weapons|"); }

BENCHMARK(BM_FindPlain);
BENCHMARK(BM_MapPlain);
BENCHMARK(BM_FindPrefixed);
BENCHMARK(BM_MapPrefixed);

}   // namespace

BENCHMARK_MAIN();
