// gravtool: the game's gravity data as the game reads it.
//
//   gravtool categories FILE.cls
//
// Reads FILE.cls as the game's physical category file and prints each
// category the game makes of it, in name order: its name, then one
// "  key = value" line per key, after inheritance, "override_by" and the
// clamps. A missing or unreadable file prints its error, exit 1; so does
// one that does not parse (the parser's line and message) and one that is
// not a class file.
//
//   gravtool gravlink FILE.ps
//
// Reads FILE.ps as a gravity-link weapon's class section and prints its
// description after the clamps: "gravlink", then one "  key = value" line
// per gravlink key. An unreadable or unparsable file is an error, exit 1.
//
//   gravtool refill CAPACITY AMOUNT LIMIT SPEED SECONDS
//
// Runs the weapon's energy refill on a clip of CAPACITY holding AMOUNT, with
// the refill limit LIMIT (a fraction of the capacity, clamped to 0..1) and
// SPEED percent of the capacity per second, at 30 frames a second, and
// prints "after N s: ENERGY" (to the hundredth) after each whole second. SECONDS is a whole
// number from 0 to 86400; anything else that is not a number is an error.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/actor/brand.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_text_reader.h"
#include "game/gravity/dro_gravity_registration.h"
#include "game/gravity/dro_phys_category.h"
#include "game/gravlink/wpn_gravlink.h"

namespace {

const char kGravtoolUsage[] = "usage: gravtool categories FILE.cls | gravlink FILE.ps | refill CAPACITY AMOUNT LIMIT "
                              "SPEED SECONDS\n"
                              "  categories   the physical categories the game makes of FILE.cls\n"
                              "  gravlink     the gravity-link weapon description FILE.ps gives\n"
                              "  refill       the weapon's energy refill, each second\n";

// Serves the one file under the name the game's registration lists.
class CATEGORY_FILE : public INCLUDE_PREPROCESSOR {
public:
    explicit CATEGORY_FILE(std::string text) : m_text(std::move(text)) {}
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        if (std::strcmp(name, droPHYS_CATEGORY_FILE) != 0) {
            m_error = dsSTRING("Can't open file ") + name;
            return false;
        }
        text = m_text.c_str();
        return true;
    }

private:
    std::string m_text;
};

void PrintFloat(std::FILE* out, const char* key, float value) { std::fprintf(out, "  %s = %g\n", key, double(value)); }
void PrintBool(std::FILE* out, const char* key, bool value)
{
    std::fprintf(out, "  %s = %s\n", key, value ? "true" : "false");
}
void PrintVector(std::FILE* out, const char* key, const m3dV& v)
{
    std::fprintf(out, "  %s = (%g, %g, %g)\n", key, double(v.x), double(v.y), double(v.z));
}

void PrintCategory(const char* name, const droPHYS_CATEGORY& c, std::FILE* out)
{
    std::fprintf(out, "%s\n", name);
    std::fprintf(out, "  physCategoryType = %s\n", c.typeName.GetStr());
    std::fprintf(out, "  nameDisp = \"%s\"\n", c.nameDisp.CStr());
    std::fprintf(out, "  nameDmgTypeThrown = \"%s\"\n", c.nameDmgTypeThrown.CStr());
    PrintFloat(out, "velocity", c.velocity);
    PrintFloat(out, "radius", c.radius);
    PrintFloat(out, "soundVelocity", c.soundVelocity);
    PrintFloat(out, "noCollisionThrowDist", c.noCollisionThrowDist);
    PrintFloat(out, "cdtLinVelMax", c.cdtLinVelMax);
    PrintFloat(out, "cdtAngVelMax", c.cdtAngVelMax);
    PrintFloat(out, "velAfterFlyCdtCoef", c.velAfterFlyCdtCoef);
    PrintFloat(out, "maxLinVelThrownRagdoll", c.maxLinVelThrownRagdoll);
    PrintFloat(out, "maxLinVelStopByTouchRagdoll", c.maxLinVelStopByTouchRagdoll);
    PrintBool(out, "isUseMultipleDamage", (c.flags & propPHYS_CAT_MULTIPLE_DAMAGE) != 0);
    PrintBool(out, "isNeedBeforeCdtEvent", (c.flags & propPHYS_CAT_BEFORE_CDT_EVENT) != 0);
    std::fprintf(out, "  collisionLayer = %d\n", c.GetCollisionLayer());
    PrintFloat(out, "pumpMaxHeight", c.pumpMaxHeight);
    PrintFloat(out, "pumpMaxHeightRandRange", c.pumpMaxHeightRandRange);
    PrintFloat(out, "pumpTime", c.pumpTime);
    PrintFloat(out, "pumpStartDelayTime", c.pumpStartDelayTime);
    PrintFloat(out, "pumpEndDelayTime", c.pumpEndDelayTime);
    std::fprintf(out, "  pumpMaxObjects = %d\n", int(c.pumpMaxObjects));
    PrintFloat(out, "pumpRelaxTimeLograv", c.pumpRelaxTimeLograv);
    PrintFloat(out, "pumpRelaxTimeHigrav", c.pumpRelaxTimeHigrav);
    PrintFloat(out, "pumpRelaxTimeRandRange", c.pumpRelaxTimeRandRange);
    PrintBool(out, "isManipulable", c.isManipulable);
    PrintBool(out, "isPumpableLow", c.isPumpableLow);
    PrintBool(out, "isPumpableHi", c.isPumpableHi);
    PrintBool(out, "isNonManipulableInZerogArea", c.isNonManipulableInZerogArea);
    PrintBool(out, "isDropable", c.isDropable);
    PrintBool(out, "isPumpInstant", c.isPumpInstant);
    PrintBool(out, "isPumpByDirectHit", c.isPumpByDirectHit);
    PrintFloat(out, "manipulatorMinDist", c.manipulatorMinDist);
    PrintFloat(out, "manipulatorMinDistAI", c.manipulatorMinDistAI);
    PrintFloat(out, "manipulatorMaxDist", c.manipulatorMaxDist);
    PrintFloat(out, "manipulatorDefaultDist", c.manipulatorDefaultDist);
    PrintFloat(out, "manipulatorDefaultDistAI", c.manipulatorDefaultDistAI);
    PrintFloat(out, "manipulatorGrabMaxDist", c.manipulatorGrabMaxDist);
    PrintFloat(out, "manipulatorRayHardness", c.manipulatorRayHardness);
    PrintFloat(out, "manipulatorFloatAngSpeedMin", c.manipulatorFloatAngSpeedMin);
    PrintFloat(out, "manipulatorFloatAngSpeedMax", c.manipulatorFloatAngSpeedMax);
    PrintFloat(out, "manipulatorFloatLinSpeedMin", c.manipulatorFloatLinSpeedMin);
    PrintFloat(out, "manipulatorFloatLinSpeedMax", c.manipulatorFloatLinSpeedMax);
    PrintVector(out, "manipulatorObjOffset", c.manipulatorObjOffset);
    PrintFloat(out, "manipulatorPriority", c.manipulatorPriority);
    PrintFloat(out, "angMotorVelMax", c.angMotorVelMax);
    PrintFloat(out, "pushSpeed", c.pushSpeed);
    PrintFloat(out, "pushAngSpeedMin", c.pushAngSpeedMin);
    PrintFloat(out, "pushAngSpeedMax", c.pushAngSpeedMax);
    PrintVector(out, "pushSpinAxis", c.pushSpinAxis);
    PrintFloat(out, "floatMinVel", c.floatMinVel);
    PrintFloat(out, "floatMaxVel", c.floatMaxVel);
    PrintFloat(out, "angleAimAssist", c.angleAimAssist);
    PrintFloat(out, "angleAimAssistMinizoom", c.angleAimAssistMinizoom);
    PrintFloat(out, "accelHiGravFactor", c.accelHiGravFactor);
    PrintFloat(out, "linDumpZeroG", c.linDumpZeroG);
    PrintFloat(out, "angDumpZeroG", c.angDumpZeroG);
    for (const droGRAVLINK_AUTOSELECT& entry : c.gravlinkAutoSelect)
        std::fprintf(out, "  gravlinkAutoSelect = %s %g %g\n", entry.action.GetStr(), double(entry.lowGravityBound),
                     double(entry.highGravityBound));
}

// Why the loader made no section of the file: the parser's line and message
// for a text that does not parse, else the loader's own reason.
void ReportUnparsed(const char* path, const std::string& text, std::FILE* err)
{
    psPARSER parser;
    psSECTION section;
    if (!parser.Parse(text.data(), text.data() + text.size(), section)) {
        std::fprintf(err, "gravtool: %s(%d): %s\n", path, parser.GetLine(), parser.GetError().CStr());
        return;
    }
    const dsSTRING& reason = psLOADER::Get()->GetError();
    std::fprintf(err, "gravtool: %s: %s\n", path, reason.IsEmpty() ? "cannot be loaded" : reason.CStr());
}

int Categories(const char* path, std::FILE* out, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* data = osReadWholeFileBytes(path, &size, &readError);
    if (!data) {
        std::fprintf(err, "gravtool: %s: cannot read: %s\n", path, osErrorText(readError));
        return 1;
    }
    const std::string text(data, size_t(size));
    CATEGORY_FILE file(text);
    dsFree(data);

    psLoaderCreate();
    psLOADER::Get()->SetIncludePreprocessor(&file);
    int status = 0;
    BRAND_FACTORY* brand = droRegisterPhysicsCategories() ? propGetPhysCategoryBrand() : nullptr;
    if (!brand) {
        std::fprintf(err, "gravtool: the category registry could not be made\n");
        status = 1;
    } else if (psLOADER::Get()->LoadPakRecord(droPHYS_CATEGORY_FILE, "root", nullptr).IsNull()) {
        ReportUnparsed(path, text, err);
        status = 1;
    } else if (BRAND_FACTORY::LoadListFile(droPHYS_CATEGORY_FILE).IsNull()) {
        std::fprintf(err, "gravtool: %s: not a class file (its first value is no section)\n", path);
        status = 1;
    } else {
        brand->RegisterListedClasses();
        brand->ParseAll();
        for (int i = 0; i < brand->GetEntryCount(); ++i) {
            const BRAND_ENTRY* entry = brand->GetEntry(i);
            const auto* category = dynamic_cast<const droPHYS_CATEGORY*>(entry->prototype.Get());
            if (category)
                PrintCategory(entry->name.CStr(), *category, out);
        }
    }
    BRAND_LIST::Destroy();
    psLOADER::Get()->SetIncludePreprocessor(nullptr);
    psLoaderDestroy();
    return status;
}

void PrintText(std::FILE* out, const char* key, const dsSTRING& value)
{
    std::fprintf(out, "  %s = \"%s\"\n", key, value.CStr());
}

int Gravlink(const char* path, std::FILE* out, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* data = osReadWholeFileBytes(path, &size, &readError);
    if (!data) {
        std::fprintf(err, "gravtool: %s: cannot read: %s\n", path, osErrorText(readError));
        return 1;
    }
    const std::string text(data, size_t(size));
    dsFree(data);
    psPARSER parser;
    psSECTION section;
    if (!parser.Parse(text.data(), text.data() + text.size(), section)) {
        std::fprintf(err, "gravtool: %s(%d): %s\n", path, parser.GetLine(), parser.GetError().CStr());
        return 1;
    }
    wpnGRAVLINK_DESC desc;
    desc.ReadParams(section, path);
    std::fprintf(out, "gravlink\n");
    PrintFloat(out, "refillNrgSpeed", desc.refillNrgSpeed);
    PrintFloat(out, "refillNrgLimit", desc.refillNrgLimit);
    PrintFloat(out, "refillNrgDelay", desc.refillNrgDelay);
    PrintFloat(out, "grabRadius", desc.grabRadius);
    PrintFloat(out, "manipulatorObjDistCoef", desc.manipulatorObjDistCoef);
    PrintFloat(out, "manipulatorObjSpeedCoef", desc.manipulatorObjSpeedCoef);
    PrintFloat(out, "manipulatorGrabAngle", desc.manipulatorGrabAngle);
    PrintFloat(out, "pushObjSpeedCoef", desc.pushObjSpeedCoef);
    PrintText(out, "sfxRayGravlinkManupulator_0g", desc.sfxRayWall);
    PrintText(out, "sfxRayGravlinkManupulator", desc.sfxRay);
    PrintBool(out, "isCheckManipObstacles", desc.isCheckManipObstacles);
    PrintBool(out, "isPumpFriends", desc.isPumpFriends);
    return 0;
}

// A finite number spelt whole by the text.
bool ParseNumber(const char* text, double& out)
{
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && out == out && out - out == 0.0;
}

constexpr int kMaxRefillSeconds = 86400;

int Refill(const char* const* args, std::FILE* out, std::FILE* err)
{
    const char* names[] = {"CAPACITY", "AMOUNT", "LIMIT", "SPEED", "SECONDS"};
    double values[5] = {};
    for (int i = 0; i < 5; ++i)
        if (!ParseNumber(args[i], values[i])) {
            std::fprintf(err, "gravtool: refill: %s is no number: %s\n", names[i], args[i]);
            return 1;
        }
    const double seconds = values[4];
    if (seconds < 0.0 || seconds > kMaxRefillSeconds || seconds != double(int(seconds))) {
        std::fprintf(err, "gravtool: refill: SECONDS must be a whole number from 0 to %d: %s\n", kMaxRefillSeconds,
                     args[4]);
        return 1;
    }
    if (values[0] < 0.0) {
        std::fprintf(err, "gravtool: refill: CAPACITY must not be negative: %s\n", args[0]);
        return 1;
    }
    dsREF_PTR<wpnCLIP_DESC> clipDesc(new wpnCLIP_DESC());
    clipDesc->capacity = float(values[0]);
    dsREF_PTR<wpnCLIP> clip(new wpnCLIP());
    clip->Bind(clipDesc.Get());
    clip->ammo = float(values[1]);
    wpnGRAVLINK weapon;
    weapon.GetAttacks().SetAttack(0, wpnATTACK(clip));
    weapon.SetGravlinkRefillLimit(float(values[2]));
    weapon.SetGravlinkRefillSpeed(float(values[3]));
    constexpr int kFrames = 30;
    for (int second = 1; second <= int(seconds); ++second) {
        for (int frame = 0; frame < kFrames; ++frame)
            weapon.StepEnergy(1.0f / float(kFrames));
        // To the hundredth: the frames' sum is exact only to the float's precision.
        std::fprintf(out, "after %d s: %g\n", second, std::round(double(weapon.GetEnergy()) * 100.0) / 100.0);
    }
    return 0;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 3 && std::strcmp(argv[1], "gravlink") == 0)
        return Gravlink(argv[2], out, err);
    if (argc == 7 && std::strcmp(argv[1], "refill") == 0)
        return Refill(argv + 2, out, err);
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kGravtoolUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "categories") == 0)
        return Categories(argv[2], out, err);
    std::fputs(kGravtoolUsage, err);
    return 1;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
