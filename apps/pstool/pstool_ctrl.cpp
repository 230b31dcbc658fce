#include "apps/pstool/pstool_ctrl.h"

#include <string>
#include <vector>

#include "apps/pstool/pstool.h"
#include "engine/actor/brand.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// clang-format off
struct PASS_LABEL {
    uint8_t pass;
    const char* label;
};
const PASS_LABEL kPassLabels[] = {
    {ctrlPASS_MAIN,     "main"},
    {ctrlPASS_UI,       "ui"},
    {ctrlPASS_EXCLUDED, "excluded"},
    {ctrlPASS_POST,     "post"},
    {ctrlPASS_MODIFY,   "modify"},
};
// clang-format on

// Deeper trees than this are not printed further (a list cannot hold
// itself, but the printer does not rely on it).
constexpr int kMaxDepth = 64;
// Parent class files read for one class at most (a loop of parents ends).
constexpr size_t kMaxChain = 32;

std::string PassLabels(uint8_t passes)
{
    std::string text;
    for (const PASS_LABEL& entry : kPassLabels) {
        if (passes & entry.pass) {
            if (!text.empty())
                text += ',';
            text += entry.label;
        }
    }
    return text.empty() ? "none" : text;
}

void PrintTrigger(std::FILE* out, const char* name, const char* className, const ctrlDESC& trigger, int depth)
{
    std::fprintf(out, "%*s%s (%s) passes=%s\n", depth * 2, "", name, className,
                 PassLabels(trigger.GetPasses()).c_str());
    const ctrlLIST_DESC* list = dynamic_cast<const ctrlLIST_DESC*>(&trigger);
    if (!list || depth + 1 >= kMaxDepth)
        return;
    for (int i = 0; i < list->children.Count(); ++i) {
        const ctrlDESC* child = list->children[i].element.Get();
        if (child)
            PrintTrigger(out, list->children[i].name.GetStr(), child->GetClassName(), *child, depth + 1);
    }
}

// The file's name without folder and extension, and its folder ("." when
// the path names none).
void SplitPath(const char* path, std::string& folder, std::string& name)
{
    const std::string text(path);
    const size_t slash = text.find_last_of("/\\");
    folder = slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
    name = slash == std::string::npos ? text : text.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
}

// A parent that is no registered class may be one of the class files
// beside the file: the chain of such parents is registered from the top.
void RegisterParents(BRAND_KIND& brand, const char* parent)
{
    std::vector<std::string> chain;
    std::string name = parent;
    while (!name.empty() && !brand.FindDesc(name.c_str()) && chain.size() < kMaxChain) {
        psSECTION section;
        if (!brand.LoadDescFile(name.c_str(), section))
            break;
        chain.push_back(name);
        name = section.GetStringDef("parentDesc", dsSTRING()).CStr();
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        ctrlRegisterClassFile(it->c_str());
}

// Registers the class and prints it; the registries and the loader exist.
int RegisterAndPrint(const char* path, const std::string& className, const psSECTION& file, std::FILE* out,
                     std::FILE* err)
{
    psSECTION section;
    if (!psDataToSection(file.GetValueAt(0), section)) {
        std::fprintf(err, "%s: the first key holds no class section\n", path);
        return 1;
    }
    const dsSTRING parent = section.GetStringDef("parentDesc", dsSTRING());
    if (parent.IsEmpty()) {
        std::fprintf(err, "%s: no \"parentDesc\" names the class's parent\n", path);
        return 1;
    }
    BRAND_KIND* brand = ctrlGetControllerBrand();
    if (brand)
        RegisterParents(*brand, parent.CStr());
    if (!brand || !brand->DeriveDesc(className.c_str(), parent.CStr(), section)) {
        std::fprintf(err, "%s: \"%s\" is no controller class\n", path, parent.CStr());
        return 1;
    }
    const ctrlPLAIN_DESC* desc = dynamic_cast<const ctrlPLAIN_DESC*>(ctrlFindClass(className.c_str()));
    if (!desc) {
        std::fprintf(err, "%s: class \"%s\" has no trigger list (it derives from \"%s\")\n", path, className.c_str(),
                     parent.CStr());
        return 1;
    }
    PrintTrigger(out, className.c_str(), parent.CStr(), *desc->GetRoot(), 0);
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}

}   // namespace

int pstoolCtrl(const char* path, std::FILE* out, std::FILE* err)
{
    psSECTION file;
    if (!pstoolLoadFile(path, file, err))
        return 1;
    if (file.Count() == 0) {
        std::fprintf(err, "%s: the file holds no class section\n", path);
        return 1;
    }
    std::string folder;
    std::string className;
    SplitPath(path, folder, className);

    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    // The list files of the class's folder are found first.
    psLOADER::Get()->AddSearchDirectory(folder.c_str(), false);
    int code = 1;
    if (ctrlRegisterDescriptions())
        code = RegisterAndPrint(path, className, file, out, err);
    else
        std::fprintf(err, "%s: the controller registries cannot be made\n", path);
    ctrlUnregisterDescriptions();
    psLOADER::Get()->RemoveSearchDirectory(folder.c_str());
    if (ownLoader)
        psLoaderDestroy();
    return code;
}
