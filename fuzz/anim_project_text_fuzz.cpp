// Fuzz target for the text form of animation projects (the class-tree file
// animtool project reads): any input is the file's text, walked into a
// project by the registry's builder. The animation files it names are read
// from the folder of its seeds (tests/data/anim/animtool, relative to the
// checkout, where ./dev runs the target); a parent project is an empty one
// of that name, found again when the project's binary form is read. Nothing may touch memory outside a buffer, leak or
// hang; every holding has one record per sequence, every graph list names sequences, transitions between the first
// sequences can be asked for, and the project, written in its binary form, reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_project_builder.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/anim/anm_startup.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_track.h"
#include "engine/ps/ps_text_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

// Parent projects are made empty, under the name asked for.
class FUZZ_REGISTRY final : public animPROJECT_REGISTRY {
public:
    int32_t FindOrLoadProject(const char* name, bool create) override
    {
        for (size_t i = 0; i < m_projects.size(); ++i)
            if (m_projects[i]->GetName() == name)
                return int32_t(i);
        if (!create)
            return -1;
        m_projects.push_back(std::make_unique<animPROJECT>());
        m_projects.back()->SetName(name);
        return int32_t(m_projects.size() - 1);
    }
    animPROJECT* GetProject(int32_t index) const override
    {
        return index >= 0 && index < int32_t(m_projects.size()) ? m_projects[size_t(index)].get() : nullptr;
    }
    animSKEL_DICT_STORE& GetDictionaryStore() override { return m_store; }
    uint32_t GetGeneration() const override { return m_generation; }

private:
    animSKEL_DICT_STORE m_store;
    std::vector<std::unique_ptr<animPROJECT>> m_projects;
    uint32_t m_generation = animNewProjectGeneration();
};

void Start()
{
    tvxfuzz::StartDataSystem();
    animInit();
    objInstallTrackChunks();
    animGetDataLoader().SetFolder("tests/data/anim/animtool");
}

std::vector<uint8_t> Written(const animPROJECT& project)
{
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE);
    tvxfuzz::Check(project.Save(out));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

void CheckProject(animPROJECT& project, int32_t sequences)
{
    for (int32_t h = 0; h < project.GetHoldingCount(); ++h)
        tvxfuzz::Check(project.GetHolding(h)->records.Count() == sequences);
    for (const dsVECTOR<int32_t>& list : project.GetGraphLists())
        for (const int32_t sequence : list)
            tvxfuzz::Check(sequence >= 0 && sequence < sequences);
    if (animHOLDING* holding = project.GetHolding(0))
        for (int32_t from = -1; from < sequences && from < 8; ++from)
            for (int32_t to = 0; to < sequences && to < 8; ++to) {
                animTRANSITION transition;
                project.FindTransition(from, *holding, to, transition);
            }
    std::vector<uint8_t> first = Written(project);
    fioFILE_MEM file;
    file.OpenBuffer(first.data(), int32_t(first.size()), fioFLAG_READ);
    animPROJECT reread;
    tvxfuzz::Check(reread.Load(file));
    tvxfuzz::Check(Written(reread) == first);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (Start(), true);
    (void)started;
    const char* text = reinterpret_cast<const char*>(data);
    psPARSER parser;
    psSECTION root;
    if (!parser.Parse(text, text + size, root))
        return 0;
    FUZZ_REGISTRY registry;
    animSetProjectRegistry(&registry);
    animPROJECT project;
    project.SetName("fuzz");
    project.SetSchema(&animTPL_FLAGS::Get());
    animPROJECT_TREE_BUILDER builder(project, "fuzz", registry.GetDictionaryStore(), animGetDataLoader(), &registry);
    animLoadClassTree(builder, root);
    CheckProject(project, builder.GetSequenceTable().entries.Count());
    animSetProjectRegistry(nullptr);
    return 0;
}
