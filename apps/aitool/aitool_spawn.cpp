// aitool spawn FILE.ps SECONDS runs an AI spawn domain ("dom_ai") of the
// file over the points the file gives, in frames of 0.1 s, for SECONDS.
//
// The file:
//   brains = "brains.cls"   the unit classes: a class file in the folder of
//                           FILE.ps (a plain file name), every class of it
//                           registered
//   life = 1.5              seconds each unit lives; then it dies (its dead
//                           bit set, message 1252 sent as a death sends it);
//                           0 or missing: the units never die
//   NAME { ... }            the domain, named NAME (the file's first
//                           section): the parameters of a "dom_ai" class
//                           ("DOM_SPAWN", "AI_SPAWN", "OPP_PS"), and "areas",
//                           an array of { name = "AREA" ; points = [[X, Y, Z],
//                           ...] }
// The units are created in a scene of the tool's on the template the
// domain's class names, else the one "DOM_SPAWN" / "tpl" names (the tool
// makes an empty one of that name; "spawn_body" when none is named).
//
// Prints, T the time in seconds with two decimals, in the order they
// happen within a frame (deaths, then spawns, then the completion):
//   T: killed NAME
//   T: spawn NAME in AREA       (AREA "-" for a point outside the areas)
//   T: completed
// A domain without classes prints "idle: no classes" and spawns nothing. A
// file that does not read or parse, or holds no domain or an unsafe class
// file name, is refused (exit 1); a bad command line prints the usage
// (exit 2).
#include "apps/aitool/aitool_spawn.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/aitool/aitool_file.h"
#include "engine/actor/brand.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_spawn.h"
#include "engine/ai/ai_unit.h"
#include "engine/level/lvl_template_library.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpgame/dom_register.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr float kSpawnToolFrame = 0.1f;
constexpr double kSpawnToolMaxSeconds = 3600.0;
// Half a frame: a unit's death falls on the frame nearest to it.
constexpr float kSpawnToolSlack = 0.05f;
// The most passes over the class file's sections while parents are missing.
constexpr int kSpawnToolMaxPasses = 32;
constexpr const char* kSpawnToolTemplate = "spawn_body";

struct SPAWN_TOOL_UNIT {
    dsWEAK_REF<iaIACTOR> actor;
    std::string name;
    float diesAt = -1.0f;   // negative: never
    bool dead = false;
};

bool SpawnToolSeconds(const char* text, double& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && errno == 0 && out >= 0.0 && out <= kSpawnToolMaxSeconds;
}

// A file name without a folder part: the class file never leaves the
// folder of the domain's file.
bool SpawnToolPlainName(const dsSTRING& name)
{
    const char* text = name.CStr();
    return *text && std::strpbrk(text, "/\\:") == nullptr && std::strcmp(text, ".") != 0 &&
           std::strcmp(text, "..") != 0;
}

std::string SpawnToolFolder(const char* path)
{
    const std::string text = path;
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

// Registers every class of the file whose parent is known, parents first.
bool SpawnToolRegisterClasses(const psSECTION& root, const std::string& path, std::FILE* err)
{
    BRAND_KIND* brand = iaGetActorBrand();
    std::vector<bool> done(size_t(root.Count()), false);
    for (int pass = 0; pass < kSpawnToolMaxPasses; ++pass) {
        bool progress = false;
        for (int i = 0; i < root.Count(); ++i) {
            const psSECTION section = psSECTION::FromData(root.GetValueAt(i));
            dsSTRING parent;
            if (done[size_t(i)] || section.IsNull() || !section.GetString("parentDesc", parent) ||
                !brand->FindDesc(parent.CStr()))
                continue;
            const char* name = root.GetKeyName(i).GetStr();
            if (!brand->FindDesc(name) && !brand->DeriveDesc(name, parent.CStr(), section)) {
                std::fprintf(err, "aitool: %s: class %s cannot be registered\n", path.c_str(), name);
                return false;
            }
            done[size_t(i)] = true;
            progress = true;
        }
        if (!progress)
            break;
    }
    return true;
}

// The areas and points of the domain's section "areas".
void SpawnToolPoints(const psSECTION& section, gsDOMAIN_AI& domain)
{
    const psARRAY areas = section.GetArray("areas");
    for (int a = 0; !areas.IsNull() && a < areas.Count(); ++a) {
        const psSECTION entry = areas.GetSection(a);
        if (entry.IsNull())
            continue;
        gsSPAWN_AREA area;
        area.name = entry.GetStringDef("name", dsSTRING());
        const psARRAY points = entry.GetArray("points");
        for (int p = 0; !points.IsNull() && p < points.Count(); ++p) {
            const psARRAY at = points.GetArray(p);
            if (at.IsNull() || at.Count() != 3)
                continue;
            gsSPAWN_POINT point;
            point.position = {at.GetFloat(0, 0.0f), at.GetFloat(1, 0.0f), at.GetFloat(2, 0.0f)};
            point.area = domain.GetAreas().Count();
            domain.GetSpawnPoints().Push(point);
            ++area.pointCount;
        }
        domain.GetAreas().Push(area);
    }
}

class SPAWN_TOOL_RUN {
public:
    SPAWN_TOOL_RUN(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

    int Run(const char* path, double seconds);

private:
    bool Prepare(const char* path);
    void Frame(int32_t frame);
    void Note(float at, const char* what, const std::string& name) const
    {
        std::fprintf(m_out, "%.2f: %s%s\n", double(at), what, name.c_str());
    }

    std::FILE* m_out;
    std::FILE* m_err;
    psSECTION m_root;
    psSECTION m_section;
    float m_life = 0.0f;
    gsDOMAIN_AI* m_domain = nullptr;
    // The spawning's own generator: the engine's shared one also seeds hash
    // tables, so its sequence here would follow what was registered first.
    m3dRAND m_random{1};
    std::vector<SPAWN_TOOL_UNIT> m_units;
    bool m_completed = false;
};

bool SPAWN_TOOL_RUN::Prepare(const char* path)
{
    m_root = aitoolReadPs(path, m_err);
    if (m_root.IsNull())
        return false;
    for (int i = 0; i < m_root.Count() && m_section.IsNull(); ++i)
        m_section = psSECTION::FromData(m_root.GetValueAt(i));
    if (m_section.IsNull()) {
        std::fprintf(m_err, "aitool: %s: no domain\n", path);
        return false;
    }
    m_life = m_root.GetFloatDef("life", 0.0f);
    if (!m_section.HasKey("DOM_SPAWN.tpl"))
        m_section.SetValue("DOM_SPAWN.tpl", dsDATA(kSpawnToolTemplate));
    dsSTRING brains;
    if (m_root.GetString("brains", brains)) {
        if (!SpawnToolPlainName(brains)) {
            std::fprintf(m_err, "aitool: %s: brains: not a file name of the folder: %s\n", path, brains.CStr());
            return false;
        }
        const std::string classPath = SpawnToolFolder(path) + brains.CStr();
        const psSECTION classes = aitoolReadPs(classPath.c_str(), m_err);
        if (classes.IsNull())
            return false;
        if (!SpawnToolRegisterClasses(classes, classPath, m_err))
            return false;
    }
    return true;
}

void SPAWN_TOOL_RUN::Frame(int32_t frame)
{
    const float now = float(frame) * kSpawnToolFrame;
    for (SPAWN_TOOL_UNIT& unit : m_units) {
        auto* ai = dynamic_cast<aiUNIT*>(unit.actor.Get());
        if (unit.dead || !ai || unit.diesAt < 0.0f || unit.diesAt > now + kSpawnToolSlack)
            continue;
        unit.dead = true;
        ai->GetState().conditionFlags |= aiFLAG_DEAD;
        Note(now, "killed ", unit.name);
        iaMANAGER::Get().NotifyListeners(aiMSG_UNIT_DIED, 0, ai);
    }
    m_domain->StepSpawning(kSpawnToolFrame);
    for (const dsWEAK_REF<iaIACTOR>& held : m_domain->GetUnits()) {
        iaIACTOR* actor = held.Get();
        bool known = false;
        for (const SPAWN_TOOL_UNIT& unit : m_units)
            known = known || unit.actor.Get() == actor;
        if (!actor || known)
            continue;
        SPAWN_TOOL_UNIT unit;
        unit.actor.Set(actor);
        unit.name = actor->GetName().CStr();
        unit.diesAt = m_life > 0.0f ? now + m_life : -1.0f;
        const auto* ai = dynamic_cast<const aiUNIT*>(actor);
        const int32_t area = ai ? ai->GetSpawnArea() : -1;
        const bool named = area >= 0 && area < m_domain->GetAreas().Count();
        Note(now, "spawn ", unit.name + " in " + (named ? m_domain->GetAreas()[area].name.CStr() : "-"));
        m_units.push_back(unit);
    }
    if (!m_completed && (m_domain->GetState() & gsDOM_SPAWN_COMPLETE)) {
        m_completed = true;
        Note(now, "completed", "");
    }
}

int SPAWN_TOOL_RUN::Run(const char* path, double seconds)
{
    if (!Prepare(path))
        return 1;
    gsDOMAIN_AI_SYS* system = gsGetDomainAiSystem();
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName(m_section.GetName().GetStr());
    node->params = m_section;
    if (system)
        system->AddDomain("dom_ai", node);
    m_domain = system ? dynamic_cast<gsDOMAIN_AI*>(system->FindDomain(node->GetName())) : nullptr;
    if (!m_domain) {
        std::fprintf(m_err, "aitool: %s: the domain %s does not start\n", path, node->GetName());
        m3dOBJECT::DeleteTree(node);
        return 1;
    }
    m_domain->SetRandom(&m_random);
    SpawnToolPoints(m_section, *m_domain);
    const auto* desc = dynamic_cast<const gsDOMAIN_AI_DESC*>(m_domain->GetDomainDesc());
    objSCENE scene;
    if (!desc || desc->GetClasses().IsEmpty()) {
        std::fputs("idle: no classes\n", m_out);
    } else {
        // The template every class without one of its own is created on.
        objSetScene(&scene);
        objTEMPLATE* tpl = scene.AllocTemplate();
        tpl->name = desc->GetTemplateName();
        m3dOBJECT* body = m3dOBJECT::Create();
        body->SetName("body");
        tpl->AdoptRoot(body);
        lvlTEMPLATE_LIBRARY::Get().Add(tpl->name.CStr(), "", psSECTION(), tpl);
        const auto frames = int32_t(std::lround(seconds / double(kSpawnToolFrame)));
        for (int32_t frame = 1; frame <= frames; ++frame)
            Frame(frame);
    }
    m_units.clear();
    iaMANAGER::Get().RemoveAll();
    iaMANAGER::Get().ClearQueues();
    iaMANAGER::Get().NextFrame();
    lvlTEMPLATE_LIBRARY::Get().Clear();
    objSetScene(nullptr);
    m3dOBJECT::DeleteTree(node);
    return 0;
}

}   // namespace

int aitoolSpawn(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage)
{
    double seconds = 0.0;
    if (argc != 4 || !SpawnToolSeconds(argv[3], seconds)) {
        std::fputs(usage, err);
        return 2;
    }
    sslGetSystem()->Init();
    psLoaderCreate();
    int code = 1;
    if (!iaRegisterActorClasses() || !entInitEntities() || !gsDomainRegisterAll() || !aiRegisterClasses()) {
        std::fprintf(err, "aitool: the AI classes do not register\n");
    } else {
        SPAWN_TOOL_RUN run(out, err);
        code = run.Run(argv[2], seconds);
    }
    aiShutdownClasses();
    gsDomainShutdown();
    iaMANAGER::Get().RemoveAll();
    iaMANAGER::Get().ClearQueues();
    iaMANAGER::Get().NextFrame();
    // The classes of the brains file hold sections of its tree.
    iaReleaseActorClasses();
    BRAND_LIST::Destroy();
    psLoaderDestroy();
    return code;
}
