/*
 * Prints the controllers of a class's usable property, with their trigger trees, conditions and
 * state machines. pstoolUsable finds the class and its usable, prepares the registries and the
 * loader, and PrintUsable then takes the controllers one by one. PrintController derives a class
 * for each from its section and prints either a machine or a trigger list. The registries must be
 * filled before a controller is derived, and they stay up until printing ends, since the
 * descriptions are found through them.
 */
#include "apps/pstool/pstool_usable.h"

#include <string>

#include "apps/pstool/pstool.h"
#include "apps/pstool/pstool_fsm.h"
#include "engine/actor/brand.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/ctrl_operators.h"
#include "engine/fsm/fsm_conductor.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/smart/ctrl_fsm.h"
#include "engine/smart/so_registration.h"

namespace {

// Deeper trees than this are not printed further.
constexpr int kMaxDepth = 64;

// Everything before the last slash or backslash; "." without one, and "/" for "/a.cls", where
// cutting at index 0 would leave nothing.
std::string FolderOf(const char* path)
{
    const std::string text(path);
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
}

// A container's condition has no name of its own: "if CLASS".
void PrintCondition(std::FILE* out, const char* name, const ctrlCONDITION_DESC& condition, int depth)
{
    if (name)
        std::fprintf(out, "%*sif %s (%s)\n", depth * 2, "", name, condition.GetClassName());
    else
        std::fprintf(out, "%*sif %s\n", depth * 2, "", condition.GetClassName());
    // Only operators have child conditions, so any other kind ends the recursion here. An operator
    // at depth 63 is still printed, but its children are not, as 63 + 1 reaches the limit.
    const auto* op = dynamic_cast<const ctrlCONDITION_OPERATOR_DESC*>(&condition);
    if (!op || depth + 1 >= kMaxDepth)
        return;
    for (int i = 0; i < op->children.Count(); ++i)
        if (const ctrlCONDITION_DESC* child = op->children[i].element.Get())
            PrintCondition(out, op->children[i].name.GetStr(), *child, depth + 1);
}

void PrintTrigger(std::FILE* out, const char* name, const ctrlDESC& trigger, int depth)
{
    std::fprintf(out, "%*s%s (%s)\n", depth * 2, "", name, trigger.GetClassName());
    if (depth + 1 >= kMaxDepth)
        return;
    // The container's own condition comes before its children, one level deeper than the trigger,
    // so it reads as the guard of what follows.
    if (const auto* container = dynamic_cast<const ctrlCONTAINER_DESC*>(&trigger))
        if (const ctrlCONDITION_DESC* condition = container->condition.Get())
            PrintCondition(out, nullptr, *condition, depth + 1);
    if (const auto* list = dynamic_cast<const ctrlLIST_DESC*>(&trigger))
        for (int i = 0; i < list->children.Count(); ++i)
            if (const ctrlDESC* child = list->children[i].element.Get())
                PrintTrigger(out, list->children[i].name.GetStr(), *child, depth + 1);
}

// Prints the entries of a list without a line for the list itself; the caller has already written
// a heading for it. Empty elements are skipped.
void PrintChildren(std::FILE* out, const ctrlLIST_DESC& list, int depth)
{
    for (int i = 0; i < list.children.Count(); ++i)
        if (const ctrlDESC* child = list.children[i].element.Get())
            PrintTrigger(out, list.children[i].name.GetStr(), *child, depth);
}

void PrintMachine(std::FILE* out, const fsmDESC& desc)
{
    pstoolPrintRoutes(desc, out);
    for (int i = 0; i < desc.StateCount(); ++i) {
        const fsmSTATE_ENTRY& state = desc.GetState(i);
        // Only states described by a composer can carry a controller list; other states, and
        // composers with no triggers, get no "state" line, though their routes are printed above.
        const auto* composer = dynamic_cast<const fsmCOMPOSER_DESC*>(state.description.Get());
        const ctrlLIST_DESC* list = composer ? composer->GetController() : nullptr;
        if (!list || list->children.IsEmpty())
            continue;
        std::fprintf(out, "state %s\n", state.name.GetStr());
        PrintChildren(out, *list, 1);
    }
}

// The usable's property section of the class; false when it has none.
bool FindUsable(const psSECTION& cls, psSECTION& usable)
{
    const psSECTION properties = cls.GetSectionDef("properties");
    for (int i = 0; i < properties.Count(); ++i) {
        psSECTION property;
        if (!psDataToSection(properties.GetValueAt(i), property))
            continue;
        const dsSTRING type = property.GetStringDef("type", dsSTRING());
        // The first match in key order wins, so a second usable property in the class is not
        // looked at.
        if (type == "usable" || type == "usable_smt") {
            usable = property;
            return true;
        }
    }
    return false;
}

// What the printing functions need for output and messages, passed as one argument. The pointers
// are borrowed from the caller of pstoolUsable.
struct RUN {
    const char* path;
    const char* className;
    std::FILE* out;
    std::FILE* err;
};

// One controller: made and printed; false (reported) when it cannot be.
bool PrintController(const RUN& run, const char* name, const psSECTION& section)
{
    // Without a "type" the controller's key is the class name: a key "sit" alone looks up class
    // "sit".
    const dsSTRING type = section.GetStringDef("type", dsSTRING(name));
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    // A class not yet known may be a class file in a searched folder, so it is registered on
    // demand and looked up again before it is called unknown.
    if (!controllers->FindDesc(type.CStr()))
        ctrlRegisterClassFile(type.CStr());
    if (!controllers->FindDesc(type.CStr())) {
        std::fprintf(run.err, "pstool: %s: %s: controller %s: unknown class %s\n", run.path, run.className, name,
                     type.CStr());
        return false;
    }
    // For class "chair" and controller "sit" the derived class is "chair.sit". The prefix keeps it
    // apart from its parent, which is also called "sit" when "type" is absent.
    const std::string own = std::string(run.className) + "." + name;
    // The lookup runs only after a successful derivation, so a null result covers both failures.
    const ctrlBASE_DESC* desc =
        controllers->DeriveDesc(own.c_str(), type.CStr(), section) ? ctrlFindClass(own.c_str()) : nullptr;
    if (!desc) {
        std::fprintf(run.err, "pstool: %s: %s: controller %s: class %s does not read\n", run.path, run.className, name,
                     type.CStr());
        return false;
    }
    if (const auto* fsm = dynamic_cast<const ctrlFSM_DESC*>(desc)) {
        const fsmDESC* machine = fsm->GetFsmDesc().description.Get();
        const dsSTRING named = section.GetStringDef("nameFsm", dsSTRING());
        // A machine given by name shows that name, and one without "nameFsm" shows as "descFsm".
        // If no description came out of it, the line reports 0 states and no machine follows.
        std::fprintf(run.out, "controller %s: %s, machine %s (%d states)\n", name, type.CStr(),
                     named.IsEmpty() ? "descFsm" : named.CStr(), machine ? machine->StateCount() : 0);
        if (machine)
            PrintMachine(run.out, *machine);
        return true;
    }
    std::fprintf(run.out, "controller %s: %s\n", name, type.CStr());
    // A controller without a trigger list is not an error; its heading line is all that is
    // printed.
    if (const auto* plain = dynamic_cast<const ctrlPLAIN_DESC*>(desc))
        if (const ctrlLIST_DESC* root = plain->GetRoot())
            PrintChildren(run.out, *root, 1);
    return true;
}

int PrintUsable(const RUN& run, const psSECTION& usable)
{
    const psSECTION list = usable.GetSectionDef("controllers");
    for (int i = 0; i < list.Count(); ++i) {
        psSECTION section;
        // Values that are no sections are passed over and do not count as failures.
        if (!psDataToSection(list.GetValueAt(i), section))
            continue;
        // The first controller that fails ends the command with 1; lines printed for earlier ones
        // stay in the output.
        if (!PrintController(run, list.GetKeyName(i).GetStr(), section))
            return 1;
    }
    std::fflush(run.out);
    return std::ferror(run.out) ? 1 : 0;
}

// The controller kinds and the usables' controllers, triggers and
// conditions (the property classes need the actors, which the tool does not
// start). False when the registries cannot be made.
bool RegisterKinds()
{
    if (!ctrlRegisterDescriptions() || !ctrlRegisterOperators())
        return false;
    int count = 0;
    const usableREGISTRATION* rows = usableGetRegistrations(count);
    // One failing registration stops the loop, and the caller then prints no controller at all.
    for (int i = 0; i < count; ++i)
        if (rows[i].registry != usableREG_PROPERTIES && !rows[i].function())
            return false;
    return true;
}

}   // namespace

int pstoolUsable(const char* path, const char* className, std::FILE* out, std::FILE* err)
{
    psSECTION file;
    if (!pstoolLoadFile(path, file, err))
        return 1;
    psSECTION cls;
    // The class is found by its key, so the file may hold several classes in any order.
    if (!psDataToSection(file.GetValue(className), cls)) {
        std::fprintf(err, "pstool: %s: %s: no such class section\n", path, className);
        return 1;
    }
    psSECTION usable;
    if (!FindUsable(cls, usable)) {
        std::fprintf(err, "pstool: %s: %s: the class has no usable\n", path, className);
        return 1;
    }

    fsmRegisterFsmTypes();
    GetConductorRegistry();
    const bool ownLoader = psLOADER::Get() == nullptr;
    if (ownLoader)
        psLoaderCreate();
    const std::string folder = FolderOf(path);
    psLOADER::Get()->AddSearchDirectory(folder.c_str(), false);
    int code = 1;
    if (RegisterKinds())
        code = PrintUsable(RUN{path, className, out, err}, usable);
    else
        std::fprintf(err, "pstool: %s: the controller registries cannot be made\n", path);
    // Runs after a failed registration as well, so kinds registered before the failure do not stay
    // behind.
    ctrlUnregisterDescriptions();
    fsmLibrary().Clear();
    psLOADER::Get()->RemoveSearchDirectory(folder.c_str());
    if (ownLoader)
        psLoaderDestroy();
    return code;
}
