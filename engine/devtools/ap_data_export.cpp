/*
 * Copies the files a running game uses into folders named in the Export section of the
 * configuration. apExportAllData runs the steps in turn; each gets its folder from PrepareFolder,
 * or leaves when there is none, and hands source paths to ExportNamed, which builds the
 * destination and calls apExportCopyFile. Copying is best effort: a file that cannot be named,
 * read or written is passed over without a report. Within a step the copies lie side by side, so
 * sources with the same file-name part share one destination.
 */
#include "engine/devtools/ap_data_export.h"

#include <unistd.h>

#include "engine/app/ap_application.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level_files.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ap_config.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

// The value of a key of the global configuration; empty when it is missing.
dsSTRING ConfigString(const char* section, const char* key)
{
    dsSTRING value;
    const apCONFIG* config = apConfigGetGlobal();
    if (config)
        config->GetString(section, key, value);
    return value;
}

bool ConfigHas(const char* section, const char* key)
{
    // Needed only for the call; the answer is GetString's own result, which ConfigString drops.
    dsSTRING value;
    const apCONFIG* config = apConfigGetGlobal();
    return config && config->GetString(section, key, value);
}

// The export folder of a step, created when missing; empty (the step is
// skipped) when its key is missing or empty.
dsSTRING PrepareFolder(const char* key)
{
    dsSTRING folder = ConfigString("Export", key);
    if (!folder.IsEmpty())
        osCreateDirectoryPath(folder.CStr());
    return folder;
}

// "<folder>\<file-name part of name>.<extension>", the name's own extension
// cut first when `cutExtension`. False when the name has no file-name part
// or the result does not fit.
bool MakeDestination(const dsSTRING& folder, const char* name, const char* extension, bool cutExtension, char* out)
{
    char part[fioMAX_PATH];
    if (!name || !fioGetFileName(name, part) || part[0] == '\0')
        return false;
    return fioMakeFileName(folder.CStr(), part, extension, out, cutExtension);
}

void ExportNamed(const char* source, const dsSTRING& folder, const char* name, const char* extension, bool cutExtension)
{
    char destination[fioMAX_PATH];
    // Only the file-name part of name is used, and the source may be called something else, as the
    // configuration file in ExportProgram can be.
    if (source && *source && MakeDestination(folder, name, extension, cutExtension, destination))
        apExportCopyFile(source, destination);
}

void ExportTemplates()
{
    const dsSTRING folder = PrepareFolder("DBPath");
    if (folder.IsEmpty())
        return;
    const gsLEVEL_TEMPLATE_RECORD* records = gsGetLevelTemplates();
    for (int i = 0; i < gsLEVEL_TEMPLATE_COUNT; ++i) {
        const gsLEVEL_TEMPLATE_RECORD& record = records[i];
        if (!record.inUse || record.name.IsEmpty())
            continue;
        char source[fioMAX_PATH];
        // The name is passed uncut here and below, so a dot inside a template's name does not lose
        // what follows it.
        if (fioMakeFileName(gsTemplateDbFolder(), record.name.CStr(), "tpl", source, false))
            ExportNamed(source, folder, record.name.CStr(), "tpl", false);
    }
}

void ExportTextures()
{
    const dsSTRING folder = PrepareFolder("TEXPath");
    txmMANAGER* manager = txmGetManager();
    if (folder.IsEmpty() || !manager)
        return;
    for (txmTEXTURE* texture : manager->BeginTextures()) {
        const char* name = texture->GetName().CStr();
        char source[txmMANAGER::MAX_PATH];
        if (manager->ResolveFile(name, source, sizeof source))
            ExportNamed(source, folder, name, "pct", false);
    }
}

// The running program's path; false when it cannot be read.
bool ProgramPath(char* out, size_t capacity)
{
    // readlink writes no terminator and cuts a long path silently, so an answer that fills the
    // room given counts as cut: with a capacity of 16 it may write 15 bytes, and 14 is the longest
    // path accepted.
    const ssize_t length = readlink("/proc/self/exe", out, capacity - 1);
    if (length <= 0 || static_cast<size_t>(length) >= capacity - 1)
        return false;
    out[length] = '\0';
    return true;
}

void ExportProgram()
{
    const dsSTRING folder = PrepareFolder("BINPath");
    if (folder.IsEmpty())
        return;
    char program[osMAX_PATH];
    if (ProgramPath(program, sizeof program))
        ExportNamed(program, folder, program, "exe", true);

    // The configuration is read from its save path but exported under the game's configuration
    // name.
    apAPPLICATION* application = apGetApplication();
    const char* gameConfigName = application ? application->GetGameConfigName() : nullptr;
    char16_t widePath[osMAX_PATH];
    char configPath[osMAX_PATH];
    const dsSTRING configName = apConfigGetFileName();
    // The order matters: GetSavePath fills widePath before osWideToUtf8 reads it. The path goes
    // back to UTF-8 because ExportNamed takes narrow strings.
    if (gameConfigName && !configName.IsEmpty() &&
        apCONFIG_FILE::GetSavePath(configName.CStr(), widePath, osMAX_PATH) &&
        osWideToUtf8(widePath, configPath, osMAX_PATH))
        ExportNamed(configPath, folder, gameConfigName, "ini", true);
}

void ExportLevels()
{
    const dsSTRING folder = PrepareFolder("SCNPath");
    if (folder.IsEmpty())
        return;
    // Needs no check, since ExportNamed does nothing for a null or empty source.
    const char* running = gsRunningLevelFile();
    ExportNamed(running, folder, running, "lg", true);
    if (ConfigHas("Level", "pathScn")) {
        char ui[fioMAX_PATH];
        // The temporary string lives until the call has returned, and the joined path is in ui by
        // then.
        if (fioJoinPath(ConfigString("Level", "pathScn").CStr(), "ui.lg", ui))
            ExportNamed(ui, folder, "ui", "lg", true);
    }
}

void ExportTexts()
{
    const dsSTRING folder = PrepareFolder("TEXTPath");
    if (folder.IsEmpty())
        return;
    static const struct {
        const char* key;
        const char* extension;
    } kTexts[] = {{"fileTexts", "str"}, {"cmsIntro", "cms"}, {"cmsOutro", "cms"}};
    for (const auto& text : kTexts) {
        if (!ConfigHas("Language", text.key))
            continue;
        // One value serves as source path and as name, so the copy keeps its file name but takes
        // the extension from the table.
        const dsSTRING name = ConfigString("Language", text.key);
        ExportNamed(name.CStr(), folder, name.CStr(), text.extension, true);
    }
}

}   // namespace

bool apExportCopyFile(const char* source, const char* destination)
{
    char16_t wideSource[osMAX_PATH];
    char16_t wideDestination[osMAX_PATH];
    if (!source || !destination || !osUtf8ToWide(source, wideSource, osMAX_PATH) ||
        !osUtf8ToWide(destination, wideDestination, osMAX_PATH))
        return false;
    int32_t size = 0;
    char* bytes = osReadWholeFileBytes(wideSource, &size);
    if (!bytes)
        return false;
    const bool copied = osWriteWholeFile(wideDestination, bytes, size);
    // The buffer is this function's to free, whether or not the write succeeded.
    dsFree(bytes);
    // Whether osMakeWritable succeeds does not change the answer, which tells only of the write.
    if (copied)
        osMakeWritable(wideDestination);
    return copied;
}

void apExportAllData()
{
    // The steps share no data, so one that is skipped does not hold up the rest.
    ExportTemplates();
    ExportTextures();
    ExportProgram();
    ExportLevels();
    ExportTexts();
}
