// animtool project: the animation project of a class-tree file, built by
// the registry's builder, printed part by part.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/animtool/animtool.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_project_builder.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/anim/anm_startup.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/obj/obj_track.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

// Reads a class-tree file into a section tree, builds an animation project from it and prints the
// result in parts. animtoolRunProject makes a registry over the file's folder, gives it the parsed
// root and prints the project while the registry is still alive. The builder receives the
// registry, whose FindOrLoadProject loads further projects of that folder by name through the same
// Build. A file that does not read becomes a null section, which still goes through Build and
// printing; only the exit code differs.
psSECTION animtoolReadRoot(const std::string& path, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* data = osReadWholeFileBytes(path.c_str(), &size, &readError);
    if (!data) {
        std::fprintf(err, "animtool: %s: cannot read: %s\n", path.c_str(), osErrorText(readError));
        return psSECTION();
    }
    psPARSER parser;
    psSECTION root;
    const bool parsed = parser.Parse(data, data + size, root);
    // The buffer belongs to this function and is released on both outcomes; the message below
    // draws on the parser alone.
    dsFree(data);
    if (!parsed) {
        std::fprintf(err, "animtool: %s(%d): %s\n", path.c_str(), parser.GetLine(), parser.GetError().CStr());
        return psSECTION();
    }
    return root;
}

namespace {

// The registry of the tool: the class tree's folder holds the parent
// projects ("NAME.ps") and the animation files ("NAME.tpl").
class TOOL_REGISTRY final : public animPROJECT_REGISTRY {
public:
    TOOL_REGISTRY(const std::string& folder, std::FILE* err) : m_folder(folder), m_err(err)
    {
        // The loader is reached through a global getter and is not a member, so the destructor has
        // to clear it.
        animGetDataLoader().SetFolder(folder.c_str());
    }
    ~TOOL_REGISTRY() override
    {
        // Without this line the projects, being members, would be destroyed only after the body,
        // when the loader had already been cleared.
        m_projects.clear();
        animGetDataLoader().Clear();
    }

    // Searches by name first, so a project is read once and its index stays valid: the list only
    // grows until the destructor. An unknown name gives -1 unless create is set.
    int32_t FindOrLoadProject(const char* name, bool create) override
    {
        for (size_t i = 0; i < m_projects.size(); ++i)
            if (m_projects[i]->GetName() == name)
                return int32_t(i);
        if (!create)
            return -1;
        // The entry joins the list, with its name, before Build runs, so a nested lookup of the
        // same name finds it instead of loading it again. Nested loads may grow the vector; the
        // reference below survives that because the vector holds pointers.
        m_projects.push_back(std::make_unique<animPROJECT>());
        const int32_t index = int32_t(m_projects.size() - 1);
        animPROJECT& project = *m_projects.back();
        project.SetName(name);
        // A file that does not read leaves a null root; the entry stays, so later lookups return
        // it without a second message.
        const psSECTION root = animtoolReadRoot(m_folder + "/" + name + ".ps", m_err);
        Build(project, name, root);
        return index;
    }
    animPROJECT* GetProject(int32_t index) const override
    {
        return index >= 0 && index < int32_t(m_projects.size()) ? m_projects[size_t(index)].get() : nullptr;
    }
    animSKEL_DICT_STORE& GetDictionaryStore() override { return m_store; }
    uint32_t GetGeneration() const override { return 0; }

    // Used both for the project asked for and for those FindOrLoadProject adds, so they share one
    // schema, dictionary store and loader.
    void Build(animPROJECT& project, const char* name, const psSECTION& root)
    {
        project.SetSchema(&animTPL_FLAGS::Get());
        animPROJECT_TREE_BUILDER builder(project, name, m_store, animGetDataLoader(), this);
        animLoadClassTree(builder, root);
    }

private:
    std::string m_folder;
    std::FILE* m_err;
    animSKEL_DICT_STORE m_store;
    std::vector<std::unique_ptr<animPROJECT>> m_projects;
};

void PrintByte(const char* label, uint8_t value, std::FILE* out)
{
    // 255 marks an unset byte, while 0 is a real value: 255 prints " file -", 0 prints " file 0".
    if (value == 255)
        std::fprintf(out, " %s -", label);
    else
        std::fprintf(out, " %s %d", label, int(value));
}

// The parameters a record holds, by schema name: flags set, floats other
// than 0, ids other than the null id, enumeration values set.
void PrintParameters(const animSEQ_PROPS& record, std::FILE* out)
{
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    for (int32_t i = 0; i < schema.boolNames.Count(); ++i)
        if (record.values.GetBool(i))
            std::fprintf(out, " %s", schema.boolNames[i].CStr());
    // Slot i of the record pairs with name i of the schema. The second bound stops at the record's
    // own count when it holds fewer values than the schema names.
    for (int32_t i = 0; i < schema.floatNames.Count() && i < record.values.FloatCount(); ++i)
        if (record.values.Floats()[i] != 0.0f)
            std::fprintf(out, " %s=%g", schema.floatNames[i].CStr(), double(record.values.Floats()[i]));
    for (int32_t i = 0; i < schema.stringNames.Count() && i < record.values.StrIdCount(); ++i)
        if (!record.values.StrIds()[i].IsEmpty())
            std::fprintf(out, " %s=%s", schema.stringNames[i].CStr(), record.values.StrIds()[i].GetStr());
    for (int32_t i = 0; i < schema.enums.Count() && i < record.values.ByteCount(); ++i) {
        const uint8_t value = record.values.Bytes()[i];
        if (value == 255)
            continue;
        const dsVECTOR<dsSTRING>& names = schema.enums[i].values;
        // A value past the named ones is printed as a number: with three names, 1 prints the
        // second name and 7 prints "=7".
        if (value < names.Count())
            std::fprintf(out, " %s=%s", schema.enums[i].name.CStr(), names[value].CStr());
        else
            std::fprintf(out, " %s=%d", schema.enums[i].name.CStr(), int(value));
    }
}

void PrintProject(const animPROJECT& project, std::FILE* out)
{
    std::fprintf(out, "dictionary \"%s\"%s\n", project.GetDictionaryName().CStr(),
                 project.IsStreamed() ? " streamed" : "");
    if (const animPROJECT* parent = project.GetParent())
        std::fprintf(out, "parent %s\n", parent->GetName().CStr());
    for (int32_t h = 0; h < project.GetHoldingCount(); ++h) {
        const animHOLDING& holding = *project.GetHolding(h);
        std::fprintf(out, "holding %s:", holding.name.CStr());
        for (const dsSTRING& file : holding.files)
            std::fprintf(out, " %s", file.CStr());
        std::fputc('\n', out);
        for (const animSEQ_PROPS& record : holding.records) {
            std::fprintf(out, "  %s:", record.name.CStr());
            PrintByte("file", record.cached[0], out);
            PrintByte("node", record.cached[1], out);
            // A record with no sequence and one whose layer index is negative print alike, as
            // "layer -".
            if (record.sequence && record.sequence->layerIndex >= 0)
                std::fprintf(out, " layer %d", int(record.sequence->layerIndex));
            else
                std::fputs(" layer -", out);
            PrintParameters(record, out);
            std::fputc('\n', out);
        }
    }
    for (const animNAMED_LAYER_DESC& layer : project.GetLayers())
        std::fprintf(out, "layer %s %s\n", layer.name.GetStr(), layer.desc->KindId().GetStr());
    // Only the direct parent's layers are listed, not those of its own parent.
    if (const animPROJECT* parent = project.GetParent())
        for (const animNAMED_LAYER_DESC& layer : parent->GetLayers())
            std::fprintf(out, "parent layer %s %s\n", layer.name.GetStr(), layer.desc->KindId().GetStr());
    for (int32_t i = 0; i < project.GetProcAnimCount(); ++i) {
        const animPROC_ANIM& entry = *project.GetProcAnim(i);
        std::fprintf(out, "procedural %s: pan %g %g tilt %g %g height %g\n", entry.name.GetStr(), double(entry.panMin),
                     double(entry.panMax), double(entry.tiltMin), double(entry.tiltMax), double(entry.heightBase));
        for (int32_t axis = 0; axis < entry.pivots.Count(); ++axis)
            for (const animPIVOT& pivot : entry.pivots[axis])
                std::fprintf(out, "  %s %s weight %g angle %g\n", axis == animPIVOT_AXIS_PAN ? "pan" : "tilt",
                             pivot.bone.CStr(), double(pivot.weight), double(pivot.angle));
    }
    const animTRANSITION_SET* graph = project.GetGraph();
    if (!graph) {
        std::fputs("graph none\n", out);
        return;
    }
    std::fprintf(out, "graph %d tables:", int(graph->tables.Count()));
    for (const animTRANSITION_TABLE& table : graph->tables)
        std::fprintf(out, " %d", int(table.GetStateCount()));
    std::fputc('\n', out);
}

}   // namespace

int animtoolRunProject(const char* path, std::FILE* out, std::FILE* err)
{
    animInit();
    objInstallTrackChunks();
    const std::string file(path);
    // "data/hero.ps" gives folder "data" and name "hero"; plain "hero.ps" gives folder ".".
    const size_t slash = file.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // FindOrLoadProject appends ".ps" itself, so project names go without it. A file called just
    // ".ps" keeps its name, which would otherwise be empty.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".ps") == 0)
        name.resize(name.size() - 3);
    TOOL_REGISTRY registry(folder, err);
    // Declared after the registry, so it is destroyed before the registry's store and the loader's
    // data go. It is not in the registry's own list.
    animPROJECT project;
    project.SetName(name.c_str());
    const psSECTION root = animtoolReadRoot(file, err);
    registry.Build(project, name.c_str(), root);
    PrintProject(project, out);
    return root.IsNull() ? 1 : 0;
}
