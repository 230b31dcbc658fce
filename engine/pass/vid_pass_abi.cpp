#include "engine/pass/vid_pass_abi.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "engine/video/vid_driver_interface.h"

bool vidPASS_ABI::HasConstants(int32_t stage, int32_t first, int32_t count) const
{
    if (count == 0)
        return true;
    if (count < 0 || first < 0)
        return false;
    for (int32_t i = 0; i < constantCount; ++i) {
        const vidPASS_ABI_CONSTANT& c = constants[i];
        if (c.stage == stage && first >= c.first && int64_t(first) + count <= int64_t(c.first) + c.count)
            return true;
    }
    return false;
}

bool vidPASS_ABI::HasSampler(uint32_t sampler) const
{
    for (int32_t i = 0; i < samplerCount; ++i)
        if (samplers[i].sampler == sampler)
            return true;
    return false;
}

namespace {

std::string Upper(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void AppendLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(std::string& out, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
    out += '\n';
}

const char* StageText(int32_t stages)
{
    switch (stages & (vidDEFINE_VERTEX | vidDEFINE_PIXEL)) {
    case vidDEFINE_VERTEX: return "vs";
    case vidDEFINE_PIXEL: return "ps";
    case vidDEFINE_VERTEX | vidDEFINE_PIXEL: return "vs+ps";
    default: return "none";
    }
}

}   // namespace

std::string vidPassAbiHeader(const char* passName, const vidPASS_ABI& abi)
{
    const std::string pass = Upper(passName);
    std::string out;
    AppendLine(out, "// The shader ABI of the pass \"%s\": generated, do not edit.", passName ? passName : "");
    AppendLine(out, "#ifndef %s_ABI_H", pass.c_str());
    AppendLine(out, "#define %s_ABI_H", pass.c_str());
    for (int32_t i = 0; i < abi.constantCount; ++i) {
        const vidPASS_ABI_CONSTANT& c = abi.constants[i];
        const char* stage = c.stage == vidDEFINE_VERTEX ? "VC" : "PC";
        const std::string name = Upper(c.name);
        AppendLine(out, "#define %s_%s_%s c%d", pass.c_str(), stage, name.c_str(), int(c.first));
        AppendLine(out, "#define %s_%s_%s_COUNT %d", pass.c_str(), stage, name.c_str(), int(c.count));
        AppendLine(out, "#define %s_%s_%s_REG %d", pass.c_str(), stage, name.c_str(), int(c.first));
    }
    for (int32_t i = 0; i < abi.samplerCount; ++i) {
        const vidPASS_ABI_SAMPLER& s = abi.samplers[i];
        const bool vertex = s.sampler >= vidDRIVER_INTERFACE::VERTEX_SAMPLER0;
        const std::string name = Upper(s.name);
        const unsigned number = unsigned(vertex ? s.sampler - vidDRIVER_INTERFACE::VERTEX_SAMPLER0 : s.sampler);
        AppendLine(out, "#define %s_%s_%s s%u", pass.c_str(), vertex ? "VS" : "S", name.c_str(), number);
        AppendLine(out, "#define %s_%s_%s_UNIT %u", pass.c_str(), vertex ? "VS" : "S", name.c_str(),
                   vertex ? vidPASS_ABI_VERTEX_UNIT0 + number : number);
    }
    AppendLine(out, "#endif");
    return out;
}

std::string vidPassDumpDefines(int32_t index, const vidPASS& pass)
{
    std::string out;
    AppendLine(out, "pass %d %s", int(index), pass.GetName() ? pass.GetName() : "");
    const vidPASS_DEFINES& defines = pass.GetDefines();
    for (int32_t i = 0; i < vidPASS_MAX_DEFINES; ++i) {
        const vidPASS_DEFINE& d = defines.entries[i];
        if (d.name)
            AppendLine(out, "  %d %s %s", int(i), d.name, StageText(d.stages));
    }
    const auto words = [](const uint32_t* w) {
        char text[80];
        std::snprintf(text, sizeof text, "%08x %08x %08x %08x %08x %08x", unsigned(w[0]), unsigned(w[1]),
                      unsigned(w[2]), unsigned(w[3]), unsigned(w[4]), unsigned(w[5]));
        return std::string(text);
    };
    AppendLine(out, "  vertex %s", words(defines.vertexMask).c_str());
    AppendLine(out, "  pixel %s", words(defines.pixelMask).c_str());
    return out;
}
