// atktool: the attack data as the game reads it.
//
//   atktool types DIR
//   atktool dsp OX OY OZ HX HY HZ
//   atktool launch DX DY DZ SPEEDINI SPEEDRND ACCEL ACCELRND
//   atktool effects N
//   atktool endfx DIR SURFACE
//
// types: loads DIR's type list "dmg_types.ps" and the ".dmg" record of each
// listed type as the game's damage registration does, and prints one line
// per type in index order: the index, the name, the parent ("-" for
// "base"), then every value that differs from a new type's as key=value. A
// folder without "dmg_types.ps" holds "base" and "default" alone. A folder
// that cannot be read is an error (exit 1), as is a record that does not
// parse (the loader names it).
//
// dsp: writes dispatch parameters whose origin is (OX, OY, OZ) and whose
// hit point is (HX, HY, HZ), and prints the bits written, then the hit
// point and the origin read back (to a thousandth).
//
// launch: the velocity and acceleration a projectile dispatcher with those
// speeds gives a shot along (DX, DY, DZ), as "velocity X Y Z acceleration
// X Y Z": the position hash of the direction picks the extra speed, so the
// same direction gives the same line on every run and machine.
//
// effects: N hits of one frame go to the end-effect queue; prints "queued Q"
// and then, a line per frame, "frame F: played P, waiting W" until the queue
// is empty. N must be a whole number from 0 to 1000000 (else exit 2).
//
// endfx: registers the end-effect classes, the decal types and the
// dispatchers that DIR's class databases ("*.clsdb": their lists
// "end_effects", "scorch_marks" and "dispatchers") name, from their ".cls"
// files, and prints for each dispatcher with an end-effect set the object it
// chooses for the surface kind SURFACE, as "endfx: SURFACE -> CLASS (N
// entities, scorch TYPE, ...)" (the decal types of its material table in
// rule order, "none" without rules), or "endfx: SURFACE -> none". A database
// that cannot be read is said and left out; no dispatcher with a set, exit 1.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actor/brand.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/attack/atk_disp.h"
#include "engine/col/cdt_result.h"
#include "engine/damage/dmg_type.h"
#include "engine/damage/dsp_effect_queue.h"
#include "engine/damage/dsp_params.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/fx/ee_base.h"
#include "engine/fx/ee_set.h"
#include "engine/fx/scr_registry.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"

namespace {

const char kAtktoolUsage[] = "usage: atktool types DIR | atktool dsp OX OY OZ HX HY HZ\n"
                             "       atktool launch DX DY DZ SPEEDINI SPEEDRND ACCEL ACCELRND | atktool effects N\n"
                             "       atktool endfx DIR SURFACE\n"
                             "  types   the damage types the game makes of DIR's \"dmg_types\" and \".dmg\" records\n"
                             "  dsp     the wire form of dispatch parameters from an origin to a hit point\n"
                             "  launch  a projectile's velocity and acceleration along a direction\n"
                             "  effects N hits of one frame through the end-effect queue, frame by frame\n"
                             "  endfx   the end effect DIR's dispatchers choose for a surface kind\n";

// The most hits "effects" queues (the queue keeps 101 of them anyway).
constexpr long kMaxEffects = 1000000;

// Serves the files of one folder by their bare names ("dmg_types" is
// "dmg_types.ps"); a name with a folder part is not served.
class FOLDER_FILES : public INCLUDE_PREPROCESSOR {
public:
    explicit FOLDER_FILES(std::string folder) : m_folder(std::move(folder)) {}
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        std::string base = name ? name : "";
        if (base.empty() || base.find_first_of("/\\") != std::string::npos) {
            m_error = dsSTRING("Can't open file ") + (name ? name : "");
            return false;
        }
        if (base.find('.') == std::string::npos)
            base += ".ps";
        int32_t size = 0;
        int error = 0;
        char* data = osReadWholeFileBytes((m_folder + "/" + base).c_str(), &size, &error);
        if (!data) {
            m_error = dsSTRING("Can't open file ") + base.c_str();
            return false;
        }
        text = dsSTRING(data, int(size));
        dsFree(data);
        return true;
    }

private:
    std::string m_folder;
};

// The parameter reader over one folder's files for one verb's run, and the
// registries the run made, gone when it ends.
class FOLDER_READER {
public:
    // False, said on `err`, when `folder` is not a folder that can be read.
    bool Open(const char* folder, std::FILE* err)
    {
        struct stat info {};
        if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
            std::fprintf(err, "atktool: %s: not a folder that can be read\n", folder);
            return false;
        }
        m_files.emplace(folder);
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&*m_files);
        return true;
    }
    ~FOLDER_READER()
    {
        if (!m_files)
            return;
        BRAND_LIST::Destroy();
        psLOADER::Get()->SetIncludePreprocessor(nullptr);
        psLoaderDestroy();
    }

private:
    std::optional<FOLDER_FILES> m_files;
};

void Flag(std::string& line, const char* key, bool value, bool fresh)
{
    if (value != fresh)
        line += std::string(" ") + key + "=" + (value ? "true" : "false");
}

void Number(std::string& line, const char* key, float value, float fresh)
{
    if (value == fresh)
        return;
    char text[64];
    std::snprintf(text, sizeof text, " %s=%g", key, double(value));
    line += text;
}

void Name(std::string& line, const char* key, dsSTRID value)
{
    if (value.IsValid() && !value.IsEmpty())
        line += std::string(" ") + key + "=" + value.GetStr();
}

std::string TypeLine(int32_t index, const dmgTYPE& type)
{
    const dmgTYPE fresh;
    const dmgTYPE* parent = type.GetParent();
    std::string line =
        std::to_string(index) + " " + type.GetName().CStr() + " " + (parent ? parent->GetName().CStr() : "-");
    Name(line, "shakeType", type.shakeType);
    Name(line, "shakeTypeLeft", type.shakeTypeLeft);
    Name(line, "shakeTypeRight", type.shakeTypeRight);
    Number(line, "shakeScale", type.shakeScale, fresh.shakeScale);
    Number(line, "shakeOnDmgAccumulated", type.shakeOnDmgAccumulated, fresh.shakeOnDmgAccumulated);
    Flag(line, "isNoKillPLayer", type.IsNoKillPlayer(), fresh.IsNoKillPlayer());
    Flag(line, "isIgnoreVisibility", type.IsIgnoreVisibility(), fresh.IsIgnoreVisibility());
    Flag(line, "phys.isExplosive", type.phys.isExplosive != 0, false);
    Flag(line, "phys.isUseDirOrg", type.phys.isUseDirOrg != 0, false);
    Flag(line, "phys.isFlightDeath", type.phys.isFlightDeath != 0, false);
    Flag(line, "phys.isDelayImpulse", type.phys.isDelayImpulse != 0, false);
    Number(line, "phys.impUpAngle", type.phys.impUpAngle, fresh.phys.impUpAngle);
    Number(line, "phys.angImpulseCoef", type.phys.angImpulseCoef, fresh.phys.angImpulseCoef);
    Number(line, "phys.impCoefZeroG", type.phys.impCoefZeroG, fresh.phys.impCoefZeroG);
    if (type.sens.threshold != fresh.sens.threshold || type.sens.multiplier != fresh.sens.multiplier) {
        char text[96];
        std::snprintf(text, sizeof text, " def_sens=[%g, %g]", double(type.sens.threshold),
                      double(type.sens.multiplier));
        line += text;
    }
    return line;
}

int Types(const char* folder, std::FILE* out, std::FILE* err)
{
    FOLDER_READER reader;
    if (!reader.Open(folder, err))
        return 1;
    dmgREGISTRY& registry = dmgREGISTRY::Get();
    psSECTION list = psLOADER::Get()->LoadPakRecord("dmg_types", "root", "while loading the damage types");
    int status = 0;
    if (list.IsNull() && !psLOADER::Get()->GetError().IsEmpty() &&
        std::strstr(psLOADER::Get()->GetError().CStr(), "Can't open file") == nullptr) {
        std::fprintf(err, "atktool: %s/dmg_types.ps: %s\n", folder, psLOADER::Get()->GetError().CStr());
        status = 1;
    } else {
        if (!list.IsNull() && !list.HasKey("damages") && !list.IsEmpty())
            list = psSECTION::FromData(list.GetValueAt(0));
        if (!registry.LoadTypes(list)) {
            std::fprintf(err, "atktool: the damage types could not be made\n");
            status = 1;
        }
        for (int32_t i = 0; i < registry.GetTypeCount(); ++i)
            if (const dmgTYPE* type = registry.GetType(i))
                std::fprintf(out, "%s\n", TypeLine(i, *type).c_str());
    }
    return status;
}

bool ParseFloat(const char* text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text, &end);
    return end != text && *end == 0 && std::isfinite(out);
}

// The value to a thousandth, without a negative zero.
double Millis(float value)
{
    const double rounded = std::round(double(value) * 1000.0) / 1000.0;
    return rounded == 0.0 ? 0.0 : rounded;
}

int Dsp(const char* const* args, std::FILE* out, std::FILE* err)
{
    float v[6];
    for (int i = 0; i < 6; ++i) {
        if (!ParseFloat(args[i], v[i])) {
            std::fprintf(err, "atktool: dsp: \"%s\" is not a finite number\n", args[i]);
            return 1;
        }
    }
    dspPARAMS params;
    params.origin = m3dV{v[0], v[1], v[2]};
    params.SetPoint(m3dV{v[3], v[4], v[5]});
    params.ComputeNetIds();
    ds::BIT_STREAM writer(64);
    params.Write(writer);
    ds::BIT_STREAM reader(writer.GetData(), writer.GetByteSize());
    dspPARAMS back;
    if (!back.Read(reader)) {
        std::fprintf(err, "atktool: dsp: the record did not read back\n");
        return 1;
    }
    const m3dV& hit = *back.GetPoint();
    std::fprintf(out, "bits %u\nhit %.3f %.3f %.3f\norigin %.3f %.3f %.3f\n", writer.GetBitPos(), Millis(hit.x),
                 Millis(hit.y), Millis(hit.z), Millis(back.origin.x), Millis(back.origin.y), Millis(back.origin.z));
    return 0;
}

int Launch(const char* const* args, std::FILE* out, std::FILE* err)
{
    float v[7];
    for (int i = 0; i < 7; ++i) {
        if (!ParseFloat(args[i], v[i])) {
            std::fprintf(err, "atktool: launch: \"%s\" is not a finite number\n", args[i]);
            return 1;
        }
    }
    dspPJL desc;
    desc.speedIni = v[3];
    desc.speedRnd = v[4];
    desc.accel = v[5];
    desc.accelRnd = v[6];
    m3dV velocity;
    m3dV acceleration;
    dspGetLaunchVelocity(m3dV{v[0], v[1], v[2]}, desc, velocity, acceleration);
    std::fprintf(out, "velocity %.3f %.3f %.3f acceleration %.3f %.3f %.3f\n", Millis(velocity.x), Millis(velocity.y),
                 Millis(velocity.z), Millis(acceleration.x), Millis(acceleration.y), Millis(acceleration.z));
    return 0;
}

int Effects(const char* text, std::FILE* out, std::FILE* err)
{
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || count < 0 || count > kMaxEffects) {
        std::fprintf(err, "atktool: effects: \"%s\" is not a number of hits from 0 to %ld\n", text, kMaxEffects);
        return 2;
    }
    apClearState(APP_STARTING);
    // An end effect that makes nothing, for every surface: the count is
    // what the tool reports.
    dsREF_PTR<dspDESC> dispatcher(new dspDESC());
    dsREF_PTR<eeBASE> effect(new eeBASE());
    effect->typeId = dsSTRID("default");
    dispatcher->endEffects.Insert(effect);
    dspEFFECT_QUEUE queue;
    for (long i = 0; i < count; ++i) {
        cdtRESULT hit;
        hit.Clear();
        hit.SetPoint(m3dV{float(i % 100), 0.0f, 0.0f});
        dspPlayEndEffect(*dispatcher, nullptr, hit, nullptr);
    }
    std::fprintf(out, "queued %d\n", queue.Count());
    for (int frame = 1; queue.Count() > 0; ++frame) {
        const int32_t played = queue.Update();
        std::fprintf(out, "frame %d: played %d, waiting %d\n", frame, played, queue.Count());
    }
    return 0;
}

// DIR's class databases ("*.clsdb"), by name; one that cannot be read is
// said on `err` and left out.
std::vector<std::pair<std::string, psSECTION>> LoadDatabases(const char* folder, std::FILE* err)
{
    std::vector<std::pair<std::string, psSECTION>> databases;
    DIR* dir = opendir(folder);
    if (!dir)
        return databases;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".clsdb") == 0)
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const psSECTION database = psLOADER::Get()->LoadPakRecord(name.c_str(), "root", name.c_str());
        if (database.IsNull())
            std::fprintf(err, "atktool: %s/%s: %s\n", folder, name.c_str(), psLOADER::Get()->GetError().CStr());
        else
            databases.emplace_back(name, database);
    }
    return databases;
}

// Registers in `brand` the classes the databases list under `key`.
void RegisterListed(const std::vector<std::pair<std::string, psSECTION>>& databases, const char* key, BRAND* brand)
{
    for (const auto& [name, database] : databases) {
        const psARRAY classes = database.GetArray(key);
        if (!classes.IsNull())
            BRAND::RegisterClassList(brand, classes, BRAND_TAG_NONE, name.c_str());
    }
}

std::string EndFxLine(const char* surface, const eeBASE* effect)
{
    std::string line = std::string("endfx: ") + surface + " -> ";
    if (!effect)
        return line + "none";
    line += effect->GetEntry() ? effect->GetEntry()->name.CStr() : effect->typeId.GetStr();
    const size_t count = effect->entities.size();
    line += " (" + std::to_string(count) + (count == 1 ? " entity" : " entities") + ", scorch ";
    const int32_t rules = effect->scorchMarks ? effect->scorchMarks->GetRuleCount() : 0;
    for (int32_t i = 0; i < rules; ++i)
        line += std::string(i ? ", " : "") + effect->scorchMarks->GetRuleType(i).GetStr();
    return line + (rules ? ")" : "none)");
}

int EndFx(const char* folder, const char* surface, std::FILE* out, std::FILE* err)
{
    FOLDER_READER reader;
    if (!reader.Open(folder, err))
        return 1;
    // The brand list deletes the registries at the end.
    BRAND* endEffects = new BRAND("end_effects", true);
    eeRegisterClasses(endEffects);
    scrCreateRegistry();
    dspRegisterDispatchers();
    const auto databases = LoadDatabases(folder, err);
    RegisterListed(databases, "scorch_marks", scrGetRegistry());
    RegisterListed(databases, "end_effects", endEffects);
    BRAND* dispatchers = dspGetDispatcherRegistry();
    RegisterListed(databases, "dispatchers", dispatchers);
    int sets = 0;
    for (int32_t i = 0; dispatchers && i < dispatchers->GetEntryCount(); ++i) {
        const BRAND_ENTRY* entry = dispatchers->GetEntry(i);
        const dsREF_PTR<dspDESC> dispatcher = entry ? dspFindDispatcher(entry->name.CStr()) : dsREF_PTR<dspDESC>();
        if (dispatcher && !dispatcher->endEffects.IsEmpty()) {
            std::fprintf(out, "%s\n", EndFxLine(surface, dispatcher->endEffects.Find(dsSTRID(surface))).c_str());
            ++sets;
        }
    }
    scrDeleteRegistry();
    if (sets == 0)
        std::fprintf(err, "atktool: %s: no dispatcher listed in its class databases has end effects\n", folder);
    return sets > 0 ? 0 : 1;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kAtktoolUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "types") == 0)
        return Types(argv[2], out, err);
    if (argc == 8 && std::strcmp(argv[1], "dsp") == 0)
        return Dsp(argv + 2, out, err);
    if (argc == 9 && std::strcmp(argv[1], "launch") == 0)
        return Launch(argv + 2, out, err);
    if (argc == 3 && std::strcmp(argv[1], "effects") == 0)
        return Effects(argv[2], out, err);
    if (argc == 4 && std::strcmp(argv[1], "endfx") == 0)
        return EndFx(argv[2], argv[3], out, err);
    std::fputs(kAtktoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
