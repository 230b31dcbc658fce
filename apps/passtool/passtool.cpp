// passtool commands: the registry's passes, their define tables and ABIs,
// and what a pass makes of a record and an object.
#include "apps/passtool/passtool.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/draw/vid_mtl_draw_fill.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_sysinfo.h"
#include "engine/pass/vid_pass_abi.h"
#include "engine/pass/vid_pass_kind.h"
#include "engine/pass/vid_pass_registry.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_light_consts.h"
#include "engine/video/vid_mtl_lib.h"
#include "engine/video/vid_pass_obj.h"
#include "tests/pass/pass_recorder.h"
#include "tests/pass/pass_rows.h"

namespace {

// Each call of passtoolRun carries out one command: it registers the passes, checks the command
// line and then lists the registry or looks up one pass by name. For that pass it prints the
// define table or the ABI header, or hands over to Key. Key reads a record and an optional object
// from files, lets the pass build its shader key and state from them, and captures the constants
// it sets in a recorder, so nothing is drawn. Results go to out and reasons for failure to err.
// The exit code is 2 for a wrong command line and 1 for a name, pass or file that cannot be used.
const char kUsage[] = "usage: passtool list [-shaders DIR] | passtool defines NAME | passtool abi NAME\n"
                      "       passtool key NAME RECORD.ps [OBJECT.ps] [-block N] [-lod N] "
                      "[-platform pc|xbox360|ps3]\n"
                      "       passtool --help\n";

// The built pass of a registry name; null (the reason on err) for an
// unknown name or a slot the registry left empty.
const vidPASS* FindPass(const char* name, int32_t& index, std::FILE* err)
{
    // Written on failure too: an unknown name leaves vidPASS_NONE in the caller's index, while an
    // empty slot leaves its real index, which the second message prints.
    index = vidFindPassByName(name);
    if (index == vidPASS_NONE) {
        std::fprintf(err, "passtool: no pass is named \"%s\"\n", name);
        return nullptr;
    }
    const vidPASS* pass = vidGetPass(index);
    if (!pass)
        std::fprintf(err, "passtool: the pass \"%s\" (%d) is not built yet\n", vidPassName(index), int(index));
    return pass;
}

// Whether the folder holds a readable file of the name.
bool HasFile(const std::string& folder, const std::string& name)
{
    std::FILE* file = std::fopen((folder + "/" + name).c_str(), "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

// The shader folder the game reads from beside the tool's own folder (its
// "Level"."pathSHDR_2" is "..\\SHADERS_2" of the executable's folder).
std::string DefaultShaderFolder()
{
    char folder[4096] = {};
    // The fallback is relative to the working directory, not to the tool's folder.
    if (!osGetExecutableFolder(folder, int(sizeof folder)))
        return "../SHADERS_2";
    // Joined without a separator, so the folder has to end in one: "/tools/" gives
    // "/tools/../SHADERS_2".
    return std::string(folder) + "../SHADERS_2";
}

int List(const std::string& shaders, std::FILE* out)
{
    // Empty slots are listed as well, so the identity of an index must exist even where vidGetPass
    // gives null.
    for (int32_t i = 0; i < vidPASS_COUNT; ++i) {
        const vidPASS_IDENTITY* identity = vidGetPassIdentity(i);
        const std::string name = identity->name;
        const bool sources = HasFile(shaders, name + ".vsh") && HasFile(shaders, name + ".psh");
        std::fprintf(out, "%2d %-16s %-6s %4u %-9s shaders %s\n", int(i), identity->name,
                     identity->commonCache ? "common" : "level", unsigned(identity->paramsSize),
                     vidGetPass(i) ? "built" : "not built", sources ? "yes" : "no");
    }
    return 0;
}

// A parameter-script file as a section; false with the reason on err.
bool ReadSectionFile(const char* path, psSECTION& section, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* bytes = osReadWholeFileBytes(path, &size, &readError);
    if (!bytes) {
        std::fprintf(err, "passtool: %s: cannot read: %s\n", path, osErrorText(readError));
        return false;
    }
    psPARSER parser;
    const bool parsed = parser.Parse(bytes, bytes + size, section);
    // Freed before the result is looked at, so that both exits release it. The error below may
    // therefore use only what the parser itself holds.
    dsFree(bytes);
    if (!parsed) {
        std::fprintf(err, "passtool: %s(%d): %s\n", path, parser.GetLine(), parser.GetError().CStr());
        return false;
    }
    // A file can parse and still leave the section null; creating it here gives callers a section
    // without keys, so what is missing is decided by the code that reads the keys.
    if (section.IsNull())
        section.Create();
    return true;
}

// An integer option's value: all digits, within [low, high].
bool ReadNumber(const char* text, int32_t low, int32_t high, int32_t& out)
{
    // The text is null when an option is the last argument, as ReadKeyOptions passes it.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Text left after the number refuses it, so "12x" fails at the "x". A number too large for
    // long comes back from strtol as the type's limit, which the callers' ranges (up to 3 and up
    // to 1000) refuse. On failure out keeps its value.
    if (*end || value < low || value > high)
        return false;
    out = int32_t(value);
    return true;
}

// The define names of the key that the mask keeps.
std::string StageDefines(const vidPASS_DEFINES& defines, const vidSHADER_KEY& key, const uint32_t* mask)
{
    std::string text;
    // The mask is an array of 32-bit words: define 37 is bit 5 of word 1. Each name brings its own
    // leading space, so the result can follow a colon directly and is empty when no define is on.
    for (int32_t i = 0; i < vidPASS_MAX_DEFINES; ++i)
        if (key.Test(i) && ((mask[i >> 5] >> (i & 31)) & 1u))
            text += std::string(" ") + (defines.entries[i].name ? defines.entries[i].name : "?");
    return text;
}

// The textures the tool resolves: the built-ins, registered as generated
// textures so that binds name them.
void MakeBuiltIns(txmMANAGER& manager)
{
    const struct {
        int which;
        const char* name;
    } builtIns[] = {{txmBUILT_IN_WHITE, "__white__"},
                    {txmBUILT_IN_BLACK, "__black__"},
                    {txmBUILT_IN_FLAT_NORMAL_MAP, "flat_nm"},
                    {txmBUILT_IN_GAMMA_LOOKUP, "__gamma_lookup__"}};
    for (const auto& b : builtIns)
        manager.SetBuiltIn(b.which, manager.GetTexture(b.name, txmFLAG_GENERATED, false));
    // Comes after the loop, because the GetTexture calls there have to make the entries first.
    // From here on, a name in a record can only find one of these.
    manager.SetCreationAllowed(false);
}

// The paths point into argv and are not copied. A null record means that none was given, which
// ReadKeyOptions refuses; a null object makes Key use the default draw record.
struct KEY_OPTIONS {
    const char* record = nullptr;
    const char* object = nullptr;
    vidRENDER_BLOCK block;
    vidPASS_PLATFORM platform;
};

// The options after NAME; false for a wrong command line.
bool ReadKeyOptions(int argc, const char* const* argv, KEY_OPTIONS& options)
{
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        int32_t number = 0;
        if (std::strcmp(arg, "-block") == 0) {
            if (!ReadNumber(value, 0, 3, number))
                return false;
            options.block.block = uint8_t(number);
            // Steps over the value just read, which would otherwise be taken for a file path on
            // the next turn.
            ++i;
        } else if (std::strcmp(arg, "-lod") == 0) {
            if (!ReadNumber(value, 0, 1000, number))
                return false;
            options.block.lod = number;
            ++i;
        } else if (std::strcmp(arg, "-platform") == 0) {
            static const char* const kPlatforms[] = {"pc", "xbox360", "ps3"};
            int32_t id = -1;
            // The position in the table is the platform id, so "ps3" gives 2. A missing value
            // skips the loop and leaves -1, which is refused like an unknown name.
            for (int32_t p = 0; p < 3 && value; ++p)
                if (std::strcmp(value, kPlatforms[p]) == 0)
                    id = p;
            if (id < 0)
                return false;
            options.platform.id = uint8_t(id);
            ++i;
        } else if (arg[0] == '-') {
            // Catches unknown options before the path cases, so a file whose name starts with "-"
            // has to be given as "./-name".
            return false;
        } else if (!options.record) {
            // Paths are told apart by order alone, the record first and then the object; options
            // may stand before, between or after them.
            options.record = arg;
        } else if (!options.object) {
            options.object = arg;
        } else {
            return false;
        }
    }
    return options.record != nullptr;
}

// Frees a record with its pass.
struct RECORD_HOLDER {
    const vidPASS& pass;
    void* record;
    ~RECORD_HOLDER() { pass.DestroyParams(record); }
};

int Key(const vidPASS& pass, const KEY_OPTIONS& options, std::FILE* out, std::FILE* err)
{
    txmMANAGER manager;
    txmSetManager(&manager);
    MakeBuiltIns(manager);
    BuildSpecularFitTable();
    // Declared after the manager, so it is destroyed first and the global pointer is cleared
    // before the manager goes. The record holder below is declared later still, so DestroyParams
    // runs while the manager is installed.
    struct UNINSTALL {
        ~UNINSTALL() { txmSetManager(nullptr); }
    } uninstall;

    psSECTION recordSection;
    if (!ReadSectionFile(options.record, recordSection, err))
        return 1;
    vidPASS_OBJ object;
    if (options.object) {
        psSECTION objectSection;
        if (!ReadSectionFile(options.object, objectSection, err))
            return 1;
        // An object that lacks a required key ends the run, unlike the pass's record below, which
        // is used as far as it was read.
        if (!object.Read(objectSection, nullptr)) {
            std::fprintf(err, "passtool: %s: not an object record (a required key is missing)\n", options.object);
            return 1;
        }
    } else {
        FillDefaultDrawRecord(object, 0, 0, 0);
    }
    RECORD_HOLDER holder{pass, pass.CreateParams()};
    if (!holder.record) {
        std::fprintf(err, "passtool: the pass \"%s\" makes no record\n", pass.GetName());
        return 1;
    }
    const bool read = pass.ReadParams(holder.record, recordSection, nullptr, "");
    std::fprintf(out, "record %s: %s\n", options.record,
                 read ? "read" : "ReadParams false (a required key is missing; the record as read)");

    uint8_t renderFlags = 0;
    // Has to run before BuildShaderKey, which takes these flags as input. The extra flags are only
    // printed.
    pass.GetRenderFlags(renderFlags, object, holder.record);
    uint8_t extraFlags = 0;
    pass.GetExtraFlags(extraFlags, options.block, object, 0, options.platform, holder.record);
    vidSHADER_KEY key;
    vidRENDER_STATE state;
    vidSTREAM_MASK streams;
    // Fills key, state and streams together; the key then selects the defines printed below and is
    // passed on to SetConstants.
    pass.BuildShaderKey(key, state, streams, object, 0, options.block, options.platform, holder.record, renderFlags);
    std::fprintf(out, "render flags 0x%02x\nextra flags 0x%02x\n", unsigned(renderFlags), unsigned(extraFlags));
    const vidPASS_DEFINES& defines = pass.GetDefines();
    std::fprintf(out, "vertex defines:%s\n", StageDefines(defines, key, defines.vertexMask).c_str());
    std::fprintf(out, "pixel defines:%s\n", StageDefines(defines, key, defines.pixelMask).c_str());
    std::string changes;
    for (const std::string& change : tvxtest::StateChanges(state))
        changes += " " + change;
    std::fprintf(out, "state:%s\nstreams %s\n", changes.c_str(), tvxtest::StreamWords(streams).c_str());

    tvxtest::PASS_RECORDER recorder;
    // The ABI is handed over before SetConstants, so that the recorder has it when the writes
    // arrive. A pass that is no vidPASS_KIND has none to check against.
    if (const vidPASS_KIND* kind = dynamic_cast<const vidPASS_KIND*>(&pass))
        recorder.CheckAbi(&kind->GetAbi());
    pass.SetConstants(recorder, nullptr, key, options.block, object, 0, holder.record);
    // One write can span several registers, four floats each: eight values from first 8 print as
    // c8 and c9.
    for (const tvxtest::PASS_RECORDER::WRITE& w : recorder.writes)
        for (size_t r = 0; r * 4 < w.values.size(); ++r)
            std::fprintf(out, "%s c%u = %g %g %g %g\n", w.stage == vidDEFINE_VERTEX ? "vs" : "ps",
                         unsigned(w.first + r), double(w.values[4 * r]), double(w.values[4 * r + 1]),
                         double(w.values[4 * r + 2]), double(w.values[4 * r + 3]));
    for (const tvxtest::PASS_RECORDER::BIND& b : recorder.binds)
        std::fprintf(out, "sampler %u = \"%s\" flags %u word %d\n", unsigned(b.sampler), b.texture.c_str(),
                     unsigned(b.flags), int(b.word));
    // Faults are part of the printed result and do not change the return value.
    for (const std::string& fault : recorder.faults)
        std::fprintf(out, "outside the ABI: %s\n", fault.c_str());
    return 0;
}

}   // namespace

int passtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    // Needed before List and FindPass, which read the registry; the help text above does without
    // it.
    RegisterAllPasses();
    const char* command = argc >= 2 ? argv[1] : "";
    if (std::strcmp(command, "list") == 0 && (argc == 2 || (argc == 4 && std::strcmp(argv[2], "-shaders") == 0)))
        return List(argc == 4 ? argv[3] : DefaultShaderFolder(), out);
    const bool defines = std::strcmp(command, "defines") == 0;
    const bool abi = std::strcmp(command, "abi") == 0;
    const bool key = std::strcmp(command, "key") == 0;
    KEY_OPTIONS options;
    // The options are read before the name is looked up, so a wrong option gives 2 even with an
    // unknown pass. A "list" with the wrong arguments also ends here, since none of the three
    // flags is set. The offset 3 skips the program, the command and NAME.
    if (!(((defines || abi) && argc == 3) || (key && argc >= 4 && ReadKeyOptions(argc - 3, argv + 3, options)))) {
        std::fputs(kUsage, err);
        return 2;
    }
    int32_t index = vidPASS_NONE;
    const vidPASS* pass = FindPass(argv[2], index, err);
    if (!pass)
        return 1;
    if (defines) {
        std::fputs(vidPassDumpDefines(index, *pass).c_str(), out);
        return 0;
    }
    if (abi) {
        const vidPASS_KIND* kind = dynamic_cast<const vidPASS_KIND*>(pass);
        if (!kind) {
            std::fprintf(err, "passtool: the pass \"%s\" has no shader ABI\n", pass->GetName());
            return 1;
        }
        std::fputs(vidPassAbiHeader(pass->GetName(), kind->GetAbi()).c_str(), out);
        return 0;
    }
    return Key(*pass, options, out, err);
}
