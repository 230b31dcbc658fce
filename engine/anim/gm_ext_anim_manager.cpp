/*
 * Keeps one table of animation projects, loaded on request by name and handed out by index, and
 * ties it to the actor manager, the level load, the script system and the multiplayer messages.
 * FindOrLoadProject searches the table, then tries the compiled copy, then builds from the class
 * tree and saves a new copy; parent projects come back into it while the outer load is still
 * running. Registration publishes the registry in gRegistry, which the level hook and the
 * shut-down read. Clearing the table starts a new generation, as the indices handed out before no
 * longer stand for the same projects.
 */
#include "engine/anim/gm_ext_anim_manager.h"

#include <cassert>

#include "engine/actor/ia_manager.h"
#include "engine/anim/anm_cine_store.h"
#include "engine/anim/anm_class_tree.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_project_builder.h"
#include "engine/anim/anm_project_cache.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/ds/ds_record_type.h"
#include "engine/level/gs_level_hooks.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_thread.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

gmEXT_ANIM_MANAGER* gRegistry = nullptr;

// A negative thread index passes as well as 0.
void AssertMainThread() { assert(osGetThreadIndex() <= 0); }

// --- the preloading marks ----------------------------------------------------------------

// {name, signature}: the signatures have two blanks before the parenthesis.
constexpr const char* kMarkFunctions[][2] = {
    {"AddAnimPreloadingMark", "AddAnimPreloadingMark  (aliasClass : string)"},
    {"RemoveAnimPreloadingMark", "RemoveAnimPreloadingMark  (aliasClass : string)"},
};

// Both functions take the alias class name and keep nothing of it.
void PreloadingMark(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    if (count == 1 && arguments)
        (void)arguments[0].ToString();
}

bool BindMarkFunctions()
{
    sslSystem* system = sslGetSystem();
    const sslOBJ_REF global = system ? system->GetGlobalObject() : sslOBJ_REF();
    // Programs without a script run time have nothing to bind on.
    if (global.IsNull())
        return true;
    const sslCLASS_REF cls = global.GetClass();
    // One failure makes the result false for good, yet the loop goes on: AddCbFuncEx stands left
    // of the &&, so the second function is still tried.
    bool bound = true;
    for (const auto& function : kMarkFunctions)
        // A second registration in one process finds them bound.
        if (cls.FindMember(dsSTRID(function[0])) < 0)
            bound = cls.AddCbFuncEx(function[1], &PreloadingMark, "gm_ext_anim_manager", nullptr).IsOk() && bound;
    return bound;
}

constexpr char kMarkRecTypeName[] = "MP_MARK_REC";

class MARK_REC_TYPE final : public dsRECORD_TYPE<MP_MARK_REC> {
public:
    const char* GetTypeName() const override { return kMarkRecTypeName; }
    void ToText(dsSTRING& out, const void*) const override { out = "undef"; }
};

dsIMMORTAL<MARK_REC_TYPE> gMarkRecType;

void RegisterMarkRecType()
{
    // Set only by a valid index, so a failed assignment is tried again on the next call.
    static bool registered = false;
    if (!registered)
        registered = dsAssignTypeIndex(gMarkRecType.object) >= 0;
}

// Both messages only find their context.
class MARK_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        (void)iface.FindTarget(payload);
    }
};

class MARK_SYNC_INTERFACE final : public mpSYNC_INTERFACE {
public:
    MARK_SYNC_INTERFACE() : mpSYNC_INTERFACE("MP_MARK_SYNC") {}

    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    // The context is the sending client's alone: no target object.
    void* FindTarget(const mpPAYLOAD&) override { return nullptr; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override
    {
        // The handlers are passed by address; as members of a static interface they stay in place
        // for as long as it does.
        RegisterMessage(0, 2, &m_add, 1, "MP_ADD_MARK");
        RegisterMessage(1, 2, &m_remove, 1, "MP_REMOVE_MARK");
    }

private:
    MARK_HANDLER m_add;
    MARK_HANDLER m_remove;
};

MARK_SYNC_INTERFACE gMarkInterface;

// The level load destroys every project.
void ClearProjectsHook(void*, const gsLEVEL_HOOK_ARGS&)
{
    if (gRegistry)
        gRegistry->ClearProjects();
}

}   // namespace

// --- the registry ------------------------------------------------------------------------

gmEXT_ANIM_MANAGER::gmEXT_ANIM_MANAGER() : iaOBJECT(gmEXT_ANIM_PRIORITY), m_generation(animNewProjectGeneration()) {}

gmEXT_ANIM_MANAGER::~gmEXT_ANIM_MANAGER()
{
    ClearProjects();
    // The projects borrowed the data; no one else keeps it past the
    // registry (the cinematic store goes first).
    animGetDataLoader().Clear();
}

// Gives -1 only for an unknown name with create false. A project that fails to load still gets an
// index, and later calls find the empty project there. A null name counts as the empty one.
int32_t gmEXT_ANIM_MANAGER::FindOrLoadProject(const char* name, bool create)
{
    AssertMainThread();
    const dsSTRID id(name ? name : "");
    for (int32_t i = 0; i < m_projects.Count(); ++i)
        if (m_projects[i].name == id)
            return i;
    if (!create)
        return -1;
    auto* project = new animPROJECT;
    project->SetName(id.GetStr());
    project->SetSchema(&animTPL_FLAGS::Get());
    // The entry goes in before anything is loaded, so a chain of parents that leads back to this
    // name finds it in the search above instead of loading it without end.
    m_projects.Push(ENTRY{id, project});
    // Nested loads (parents) append after this one.
    const int32_t index = m_projects.Count() - 1;
    // m_nesting is the number of loads running around this one: the outermost call sees 0, the
    // 32nd level sees 31 and still loads, and the next sees 32 and stops here.
    if (m_nesting >= gmEXT_ANIM_MAX_NESTING) {
        osLogOutput("animation project \"%s\": parents nested more than %d deep; it stays empty", id.GetStr(),
                    int(gmEXT_ANIM_MAX_NESTING));
        return index;
    }
    // The compiled copy first: a build of the same class tree, kept in the
    // user's cache folder while every file it was built from is unchanged.
    const animPROJECT_CACHE cache = animPROJECT_CACHE::ForRecord(id.GetStr());
    // Counted as a level, so that projects loaded from within it meet the same limit.
    ++m_nesting;
    const bool cached = cache.Load(*project, m_dictionaries, animGetDataLoader());
    --m_nesting;
    if (cached)
        return index;
    if (cache.IsUsable()) {
        // A refused copy leaves its reads behind: the build starts afresh.
        delete project;
        project = new animPROJECT;
        project->SetName(id.GetStr());
        project->SetSchema(&animTPL_FLAGS::Get());
        // The entry is reached by index, not by a reference kept from the push: nested loads may
        // have added entries and moved the table's storage.
        m_projects[index].project = project;
    }
    psLOADER* loader = psLOADER::Get();
    // The expansion's line map names the files the class tree includes,
    // which key the compiled copy: the text is read once.
    psLINE_MAP lines;
    const psSECTION root = loader ? loader->LoadPakRecord(id.GetStr(), "", "", &lines) : psSECTION();
    // A missing loader gives a null section too, so both failures end here.
    if (root.IsNull()) {
        osLogOutput("animation project \"%s\": its class tree does not load (%s); it stays empty", id.GetStr(),
                    loader ? loader->GetError().CStr() : "no parameter-script loader");
        return index;
    }
    ++m_nesting;
    // The builder is handed this registry, through which it can ask for parent projects; hence the
    // level counted around it.
    animPROJECT_TREE_BUILDER builder(*project, id.GetStr(), m_dictionaries, animGetDataLoader(), this);
    animLoadClassTree(builder, root);
    --m_nesting;
    // The conditions run in order: the include list has to be filled before Save can use it. A
    // copy that is not written costs no more than a log line here, and the project just built is
    // returned all the same.
    dsVECTOR<animCLASS_TREE_FILE> included;
    if (cache.IsUsable() && animClassTreeIncludes(id.GetStr(), lines, included) &&
        !cache.Save(*project, included, builder.GetRequestedFiles(), animGetDataLoader(), m_dictionaries.UsesPaks()))
        osLogOutput("animation project \"%s\": its compiled copy \"%s\" is not written", id.GetStr(),
                    cache.GetCachePath().CStr());
    return index;
}

animPROJECT* gmEXT_ANIM_MANAGER::GetProject(int32_t index) const
{
    return index >= 0 && index < m_projects.Count() ? m_projects[index].project : nullptr;
}

// The static empty name lets a bad index return a reference too. A reference to a real entry holds
// only until the table next grows or is cleared.
const dsSTRID& gmEXT_ANIM_MANAGER::GetProjectName(int32_t index) const
{
    static const dsSTRID none;
    return index >= 0 && index < m_projects.Count() ? m_projects[index].name : none;
}

void gmEXT_ANIM_MANAGER::ClearProjects()
{
    AssertMainThread();
    for (ENTRY& entry : m_projects)
        delete entry.project;
    m_projects.Destroy();
    // Taken even when the table was empty, so a holder that compares generations has to look its
    // indices up again.
    m_generation = animNewProjectGeneration();
}

void gmEXT_ANIM_MANAGER::LoadFromPackage(const char*, fioFILE&) {}

// --- the mark record ---------------------------------------------------------------------

dsSTRID gmMarkRecStrKey()
{
    // The source file's name goes into the key, so moving this function to another file can change
    // it. Write and Read must use the same key.
    static const dsSTRID key = mp::PackerKey("MP_MARK_REC::str", dsStrFromSourceFile(__FILE__).CStr());
    return key;
}

void MP_MARK_REC::Write(ds::BIT_STREAM& stream) const { mp::PACKER_REGISTRY::Pack(gmMarkRecStrKey(), stream, str); }

bool MP_MARK_REC::Read(ds::BIT_STREAM& stream) { return mp::PACKER_REGISTRY::Unpack(gmMarkRecStrKey(), stream, str); }

int32_t gmMarkSyncInterfaceId()
{
    if (gMarkInterface.GetId() < 0)
        mpDISPATCHER::Instance().RegisterAllInterfaces();
    return gMarkInterface.GetId();
}

// --- registration ------------------------------------------------------------------------

gmEXT_ANIM_MANAGER* gmGetExtAnimManager() { return gRegistry; }

bool gmRegisterExtAnimManager()
{
    AssertMainThread();
    if (gRegistry)
        return true;
    // Nothing global points at the registry until StartObject has taken it, so the failure path
    // just deletes it and a later call can try again.
    auto* registry = new gmEXT_ANIM_MANAGER;
    if (!iaMANAGER::Get().StartObject(registry, 0)) {
        delete registry;
        return false;
    }
    registry->SetUpdatePriority(gmEXT_ANIM_PRIORITY);
    gRegistry = registry;
    animSetCineStore(new animCINE_STORE());
    animSetProjectRegistry(registry);
    gsAddLevelHook(gsLEVEL_HOOK_ANIM_PROJECTS_CLEAR, &ClearProjectsHook, nullptr);
    RegisterMarkRecType();
    animTPL_FLAGS::Get();
    // False here speaks of the script binding alone: the registry stays installed.
    return BindMarkFunctions();
}

void gmShutdownExtAnimManager()
{
    AssertMainThread();
    if (!gRegistry)
        return;
    // The hook and the registry pointer are withdrawn first, so that neither leads to an object on
    // its way out. The cinematic store is deleted before the registry goes, because the registry's
    // destructor clears the animation data.
    gsRemoveLevelHook(gsLEVEL_HOOK_ANIM_PROJECTS_CLEAR, &ClearProjectsHook, nullptr);
    animSetProjectRegistry(nullptr);
    delete animGetCineStore();
    animSetCineStore(nullptr);
    iaMANAGER::Get().RemoveObject(gRegistry, nullptr);
    gRegistry = nullptr;
}
