/*
 * Builds shader blobs from source text and turns blobs into Direct3D 9 shader objects. Compile
 * gathers the defines chosen by the mask, has PreprocessSource load and expand the source, and
 * packs profile, entry name and text into one blob. During preprocessing the include manager
 * serves nested files from the same directory and records each one it loads. CreateShader and
 * ReleaseShader handle the device object as an untyped pointer, so the kind passed to both must
 * agree.
 */
#include "engine/video/d3d9/d3d_sdr_compiler.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/fio/fio_system.h"
#include "engine/os/dbg_debug.h"
#include "engine/os/os_clock.h"
#include "engine/os/os_fatal.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_sdr_report.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_shader_blob.h"

namespace {

// The file part of an include name, split as the handler reads it: the
// name up to its first '.', the extension after its last '.'.
bool SplitIncludeName(const char* requested, std::string& name, std::string& extension)
{
    // "lib/common.v2.fxh" gives the name "common" and the extension "fxh", so the file asked for
    // is "common.fxh". Without a dot the whole file part is the name and the extension is empty. A
    // file part that starts with a dot has an empty name and is refused.
    std::string_view path(requested ? requested : "");
    const size_t cut = path.find_last_of("\\/:");
    const std::string_view file = cut == std::string_view::npos ? path : path.substr(cut + 1);
    const size_t firstDot = file.find('.');
    const size_t lastDot = file.rfind('.');
    name.assign(file.substr(0, firstDot));
    extension.assign(lastDot == std::string_view::npos ? std::string_view() : file.substr(lastDot + 1));
    return !name.empty();
}

std::string ListedName(const std::string& name, const std::string& extension)
{
    return extension.empty() ? name : name + "." + extension;
}

}   // namespace

bool d3dINCLUDE_MANAGER::Open(int32_t /*type*/, const char* requested, const void* /*parentData*/, const void*& data,
                              int32_t& size)
{
    // Cleared first, so a refused include leaves the caller with null and 0 rather than old
    // values.
    data = nullptr;
    size = 0;
    std::string name, extension;
    if (!SplitIncludeName(requested, name, extension))
        return false;
    if (!fioSYSTEM::Get().LoadFileExt(m_sourceDirectory, name.c_str(), extension.c_str(), data, size))
        return false;
    // Recorded only after the load succeeded, so the list holds no name that could not be read.
    if (m_includes)
        m_includes->Insert(dsSTRING(ListedName(name, extension).c_str()), dsSORTED_KEEP);
    return true;
}

// Gives back the memory that Open obtained from the file system, so it must be called once the
// text has been used.
void d3dINCLUDE_MANAGER::Close(const void* data) { fioSYSTEM::Get().FreeLoaded(data); }

d3dSDR_PREPROCESS d3dSDR_COMPILER::PreprocessSource(const char* sourceDirectory, const char* baseName,
                                                    const char* extension, const vid_sdrc::MACRO* macros,
                                                    vid_sdrc::INCLUDE_LIST* includes, std::string& text,
                                                    std::string& error)
{
    const std::string fileName = ListedName(baseName ? baseName : "", extension ? extension : "");
    const void* data = nullptr;
    int32_t size = 0;
    if (!baseName || !*baseName ||
        !fioSYSTEM::Get().LoadFileExt(sourceDirectory ? sourceDirectory : "", baseName, extension, data, size)) {
        error = fileName + ": cannot read the source from \"" + (sourceDirectory ? sourceDirectory : "") + "\"";
        return d3dSDR_PREPROCESS::NO_SOURCE;
    }
    // The source is listed ahead of its includes, and stays listed even when preprocessing fails
    // afterwards.
    if (includes)
        includes->Insert(dsSTRING(fileName.c_str()), dsSORTED_KEEP);
    d3dINCLUDE_MANAGER handler(sourceDirectory, includes);
    const bool ok =
        vid_sdrc::Preprocess(static_cast<const char*>(data), size, fileName.c_str(), macros, &handler, text, error);
    // The loaded source is needed only while Preprocess runs; the result is in `text`, so the
    // buffer is freed on success and failure alike.
    fioSYSTEM::Get().FreeLoaded(data);
    return ok ? d3dSDR_PREPROCESS::OK : d3dSDR_PREPROCESS::FAILED;
}

bool d3dSDR_COMPILER::Compile(int32_t kind, int32_t pass, const uint32_t* mask, dsVECTOR<uint8_t>& bytecode,
                              const char* description, vid_sdrc::INCLUDE_LIST* includes)
{
    const vidPASS* owner = vidGetPass(pass);
    const vid_sdrc::COMPILE_SETTINGS* settings = GetSettings();
    if (!owner || !settings || !mask)
        return false;
    const char* name = owner->GetName();
    const char* extension = vid_sdrc::SourceExtension(kind);
    if (!name || !*name)
        return false;

    // Each set bit defines its name as "1"; a bit without a name defines nothing.
    vid_sdrc::MACRO macros[vidPASS_MAX_DEFINES + 1];
    // The names are kept a second time as strings: `macros` stays in table order for the
    // preprocessor, while this list is sorted later for the blob.
    std::vector<std::string> defines;
    int32_t macroCount = 0;
    const vidPASS_DEFINES& table = owner->GetDefines();
    for (int32_t j = 0; j < vidPASS_MAX_DEFINES; ++j) {
        // Bit j sits in word j / 32 of the mask, so define 33 would be bit 1 of mask[1].
        if (!(mask[j / 32] & (1u << (j % 32))) || !table.entries[j].name)
            continue;
        macros[macroCount++] = {table.entries[j].name, "1"};
        defines.emplace_back(table.entries[j].name);
    }
    // The preprocessor finds the end of the list by this null pair; the array has one slot beyond
    // the maximum for it.
    macros[macroCount] = {nullptr, nullptr};

    const uint64_t start = osGetTicks();
    std::string text, error;
    const d3dSDR_PREPROCESS result =
        PreprocessSource(settings->sourceDirectory.CStr(), name, extension, macros, includes, text, error);
    const dsSTRING& profile = settings->profiles[kind == vid_sdrc::SDR_KIND_VERTEX ? 0 : 1];
    // Tested only after a good preprocess, so a missing profile does not overwrite the
    // preprocessor's own error text.
    if (result == d3dSDR_PREPROCESS::OK && profile.Length() == 0) {
        error = std::string(name) + "." + extension + ": no shader profile to compile for";
    }
    const bool ok = result == d3dSDR_PREPROCESS::OK && profile.Length() != 0;
    // The timing line is also printed when the preprocessor failed; it is left out only when no
    // source was read.
    if (result != d3dSDR_PREPROCESS::NO_SOURCE) {
        const int64_t frequency = osGetTickFrequency();
        const double seconds = frequency > 0 ? double(osGetTicks() - start) / double(frequency) : 0.0;
        dbgPrint("Compiled shader %s.%s (%3.3lfs, %s)\n", name, extension, seconds, description ? description : "");
    }
    if (!ok) {
        dbgPrint("SHADER %s.%s COMPILATION ERROR\n", name, extension);
        dbgPrint("%s\n", error.c_str());
        vidReportShaderFailure(pass, kind, mask, error.c_str());
        return false;
    }

    // Sorting makes the blob independent of the order of names in the pass's table.
    std::sort(defines.begin(), defines.end());
    std::string code(profile.CStr(), size_t(profile.Length()));
    // The NULs separate the parts inside the string, so the blob builder is given data and size; a
    // C string would end after the profile.
    code += '\0';
    code += name;
    code += '\0';
    code += text;
    const std::vector<uint8_t> blob =
        d3d9BuildShaderBlob(uint8_t(kind == vid_sdrc::SDR_KIND_VERTEX ? 0 : 1), defines, code.data(), code.size());
    // The output vector counts in int32_t, so a larger blob could not be sized by the cast below.
    if (blob.size() > size_t(INT32_MAX))
        return false;
    bytecode.Resize(int32_t(blob.size()));
    std::memcpy(bytecode.begin(), blob.data(), blob.size());
    return true;
}

// The result is true even when no shader was made, so callers must test `shader` itself. Without a
// device this returns early and reports nothing; a failure is reported only when a device was
// there to refuse the bytecode.
bool d3dSDR_COMPILER::CreateShader(int32_t kind, int32_t pass, const uint32_t* mask, const dsVECTOR<uint8_t>& bytecode,
                                   void*& shader)
{
    shader = nullptr;
    const d3dDRIVER* driver = d3dGetDeviceDriver();
    d3d9DEVICE* device = driver ? driver->GetDevice() : nullptr;
    if (!device)
        return true;
    HRESULT hr;
    if (kind == vid_sdrc::SDR_KIND_VERTEX) {
        d3d9VERTEX_SHADER* made = nullptr;
        hr = device->CreateVertexShader(bytecode.begin(), size_t(bytecode.Count()), &made);
        if (d3d9Succeeded(hr))
            shader = made;
    } else {
        d3d9PIXEL_SHADER* made = nullptr;
        hr = device->CreatePixelShader(bytecode.begin(), size_t(bytecode.Count()), &made);
        if (d3d9Succeeded(hr))
            shader = made;
    }
    // Running out of memory is no fault of the program being compiled, so it is handled before the
    // refusal report below.
    if (hr == D3DERR_OUTOFVIDEOMEMORY || hr == E_OUTOFMEMORY)
        osFatal("out of memory creating a shader");
    // A program the device does not compile (its own message says why).
    const vidPASS* owner = vidGetPass(pass);
    if (!shader && owner && owner->GetName() && mask) {
        const std::string what =
            std::string(owner->GetName()) + "." + vid_sdrc::SourceExtension(kind) + ": the device does not compile it";
        vidReportShaderFailure(pass, kind, mask, what.c_str());
    }
    return true;
}

bool d3dSDR_COMPILER::ReleaseShader(int32_t kind, void* shader)
{
    if (!shader)
        return true;
    // The pointer went through void*, so it must be cast back to the type CreateShader stored; a
    // wrong kind would call Release through the wrong type.
    if (kind == vid_sdrc::SDR_KIND_VERTEX)
        static_cast<d3d9VERTEX_SHADER*>(shader)->Release();
    else
        static_cast<d3d9PIXEL_SHADER*>(shader)->Release();
    return true;
}

vid_sdrc::SDR_COMPILER* d3dDRIVER::CreateShaderCompiler() { return new d3dSDR_COMPILER; }
