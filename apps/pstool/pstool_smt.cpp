/*
 * Builds one named smart-object description from a file and prints its type, entry actions and
 * whether it has a script class. pstoolSmt picks the section, starts the script system and state
 * types, loads the parent through the file's folder and creates the description on top of it. The
 * description cache and state-machine library are shared by the whole process, so they are emptied
 * once printing is done.
 */
#include "apps/pstool/pstool_smt.h"

#include <string>

#include "apps/pstool/pstool.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/smt_desc.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The folder of the path ("." when it names none).
std::string FolderOf(const char* path)
{
    const std::string text(path);
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
}

void PrintDescription(const char* name, const smtDESC& desc, std::FILE* out)
{
    // Groups are told apart by their class and show a member count instead of the type name.
    if (const auto* group = dynamic_cast<const smtDESC_GROUP*>(&desc))
        std::fprintf(out, "smt %s: group, %d members\n", name, int(group->GetMembers().Count()));
    else
        std::fprintf(out, "smt %s: %s\n", name, desc.GetTypeName().CStr());
    dsVECTOR<dsSTRING> actions;
    desc.CollectEnterActions(actions);
    for (const dsSTRING& action : actions)
        std::fprintf(out, "action %s\n", action.CStr());
    std::fputs(desc.GetScriptClass() ? "script class\n" : "no script\n", out);
}

}   // namespace

int pstoolSmt(const char* path, const char* name, std::FILE* out, std::FILE* err)
{
    psSECTION file;
    if (!pstoolLoadFile(path, file, err))
        return 1;
    psSECTION section;
    // A missing section and a null one are reported alike, before any engine set-up that would
    // need undoing.
    if (!file.ReadSection(name, section) || section.IsNull()) {
        std::fprintf(err, "pstool: %s: no smart object %s\n", path, name);
        return 1;
    }

    sslGetSystem()->Init();
    fsmRegisterFsmTypes();
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    const std::string folder = FolderOf(path);
    psLOADER::Get()->AddSearchDirectory(folder.c_str(), false);
    const dsSTRING parentName = section.GetStringDef("parent", dsSTRING());
    // The parent has to exist first because smtCreateDesc takes it as an argument; without a
    // "parent" key an empty reference is passed.
    const smtDESC_REF parent = parentName.IsEmpty() ? smtDESC_REF() : smtLoadDesc(parentName.CStr());
    const smtDESC_REF desc = smtCreateDesc(section, parent);
    psLOADER::Get()->RemoveSearchDirectory(folder.c_str());

    int status = 0;
    if (desc) {
        PrintDescription(name, *desc, out);
    } else {
        std::fprintf(err, "pstool: %s: no smart object %s\n", path, name);
        // The status is kept rather than returned, so the clean-up below runs for a failed
        // description too.
        status = 1;
    }
    smtClearDescCache();
    fsmLibrary().Clear();
    if (ownLoader)
        psLoaderDestroy();
    std::fflush(out);
    return status != 0 || std::ferror(out) ? 1 : 0;
}
