#include "platform/d3d9/d3d9_gl_shader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_gl_context.h"
#include "platform/d3d9/d3d9_gl_objects.h"
#include "platform/d3d9/d3d9_types.h"

namespace {

const char kVertexMain[] = R"(
void main()
{
    gl_Position = TVX_ENTRY();
    gl_Position.xy += tvx_pixelCentre.xy * gl_Position.w;
}
)";

const char kPixelMain[] = R"(
void main()
{
    tvx_colour0 = TVX_ENTRY();
}
)";

// The alpha test on the colour's alpha as the target stores it (0-255)
// against the device's reference, by the variant's TVX_ALPHA_PASSES.
const char kPixelMainAlphaTested[] = R"(
void main()
{
    vec4 colour = TVX_ENTRY();
    float tvx_alpha = floor(clamp(colour.a, 0.0, 1.0) * 255.0 + 0.5);
    float tvx_reference = tvx_alphaTest.x;
    if (!(TVX_ALPHA_PASSES))
        discard;
    tvx_colour0 = colour;
}
)";

// The alpha-tested variants' functions by D3DCMP_ value (0 has no test).
const char* const kAlphaFunctions[d3d9GL_ALPHA_VARIANTS] = {
    nullptr,
    "false",                        // D3DCMP_NEVER
    "tvx_alpha < tvx_reference",    // D3DCMP_LESS
    "tvx_alpha == tvx_reference",   // D3DCMP_EQUAL
    "tvx_alpha <= tvx_reference",   // D3DCMP_LESSEQUAL
    "tvx_alpha > tvx_reference",    // D3DCMP_GREATER
    "tvx_alpha != tvx_reference",   // D3DCMP_NOTEQUAL
    "tvx_alpha >= tvx_reference",   // D3DCMP_GREATEREQUAL
};

const char kCommon[] = R"(layout(std140, binding = 2) uniform tvxDeviceState {
    vec4 tvx_pixelCentre;
    vec4 tvx_alphaTest;
};
)";

// The vertex stage may read the pixel registers too (they hold the draw's
// values for both stages): a value a pixel stage would read per pixel from
// a register goes to it as a flat input, which a software rasteriser reads
// at a fraction of a register's cost.
const char kVertexPrologue[] = R"(#define TVX_VERTEX_SHADER 1
layout(std140, binding = 0) uniform tvxVertexRegisters {
    vec4 tvx_registerSets[TVX_REGISTER_SETS][256];
};
#define vc tvx_registerSets[TVX_REGISTER_SET]
layout(std140, binding = 1) uniform tvxPixelRegisters {
    vec4 pc[256];
};
)";

const char kPixelPrologue[] = R"(#define TVX_PIXEL_SHADER 1
layout(std140, binding = 1) uniform tvxPixelRegisters {
    vec4 pc[256];
};
layout(location = 0) out vec4 tvx_colour0;
)";

std::string DefineList(const std::vector<std::string>& defines)
{
    std::string list;
    for (const std::string& define : defines)
        list += (list.empty() ? "" : " ") + define;
    return list.empty() ? "none" : list;
}

// How a message names an alpha-tested variant (nothing for variant 0).
std::string VariantName(uint32_t alphaVariant)
{
    return alphaVariant ? " with the alpha test " + std::to_string(alphaVariant) : std::string();
}

const char* StageName(uint8_t kind) { return kind == d3d9SHADER_VERTEX ? "vertex" : "pixel"; }

}   // namespace

int32_t d3d9GlAttributeLocation(uint8_t usage, uint8_t usageIndex)
{
    if (usage == D3DDECLUSAGE_POSITIONT && usageIndex == 0)
        return 0;
#define D3D9_GL_LOCATION(name, u, index, location)                                                                     \
    if (usage == (u) && usageIndex == (index))                                                                         \
        return location;
    D3D9_GL_ATTRIBUTES(D3D9_GL_LOCATION)
#undef D3D9_GL_LOCATION
    return -1;
}

uint32_t d3d9GlAlphaVariant(uint32_t enable, uint32_t function)
{
    return enable && function >= D3DCMP_NEVER && function < D3DCMP_ALWAYS ? function : 0;
}

namespace {

// The text ahead of main: prologue, the shader's text, the entry's name.
bool ShaderText(const d3d9SHADER_BLOB_INFO& info, std::string& entry, std::string& text, uint32_t registerSets)
{
    const char* code = reinterpret_cast<const char*>(info.code);
    const size_t size = info.codeSize;
    const void* firstNul = size ? std::memchr(code, 0, size) : nullptr;
    if (!firstNul)
        return false;
    const size_t entryAt = size_t(static_cast<const char*>(firstNul) - code) + 1;
    const void* secondNul = entryAt < size ? std::memchr(code + entryAt, 0, size - entryAt) : nullptr;
    if (!secondNul)
        return false;
    const size_t textAt = size_t(static_cast<const char*>(secondNul) - code) + 1;
    entry.assign(code + entryAt, textAt - 1 - entryAt);
    if (entry.empty())
        return false;
    // The defines are not written into the text: blobs whose defines change
    // nothing of the code give the same text and share one compiled stage.
    text = "#version 450 core\n";
    // One set: every draw reads set 0 (no draw parameters needed).
    if (info.kind == d3d9SHADER_VERTEX && registerSets > 1)
        text += "#extension GL_ARB_shader_draw_parameters : require\n#define TVX_REGISTER_SETS " +
                std::to_string(registerSets) + "\n#define TVX_REGISTER_SET gl_DrawIDARB\n";
    else if (info.kind == d3d9SHADER_VERTEX)
        text += "#define TVX_REGISTER_SETS 1\n#define TVX_REGISTER_SET 0\n";
#define D3D9_GL_LOCATION_DEFINE(name, u, index, location) text += "#define ATTR_" #name " " #location "\n";
    D3D9_GL_ATTRIBUTES(D3D9_GL_LOCATION_DEFINE)
#undef D3D9_GL_LOCATION_DEFINE
    text += kCommon;
    text += info.kind == d3d9SHADER_VERTEX ? kVertexPrologue : kPixelPrologue;
    text += "#line 1\n";
    text.append(code + textAt, size - textAt);
    text += "\n#define TVX_ENTRY " + entry + "\n";
    return true;
}

// The main of a stage of the kind, a pixel stage's that of the alpha variant.
std::string StageMain(uint8_t kind, uint32_t alphaVariant)
{
    if (kind == d3d9SHADER_VERTEX)
        return kVertexMain;
    if (alphaVariant == 0 || alphaVariant >= d3d9GL_ALPHA_VARIANTS)
        return kPixelMain;
    return std::string("#define TVX_ALPHA_PASSES ") + kAlphaFunctions[alphaVariant] + "\n" + kPixelMainAlphaTested;
}

// The compiled stage, or 0 (reported) when it does not compile.
GLuint CompileStage(const d3d9GL_SHADER_CODE& code, const std::string& source, uint32_t alphaVariant)
{
    const GLuint shader = glCreateShader(code.kind == d3d9SHADER_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return shader;
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    d3d9GlMessage("gl device: the %s shader %s (defines %s)%s does not compile:\n%s", StageName(code.kind),
                  code.entry.c_str(), DefineList(code.defines).c_str(), VariantName(alphaVariant).c_str(), log);
    glDeleteShader(shader);
    return 0;
}

}   // namespace

bool d3d9GlShaderSource(const d3d9SHADER_BLOB_INFO& info, std::string& entry, std::string& source,
                        uint32_t alphaVariant, uint32_t registerSets)
{
    if (!ShaderText(info, entry, source, registerSets))
        return false;
    source += StageMain(info.kind, alphaVariant);
    return true;
}

bool d3d9GlCompileShader(const d3d9SHADER_BLOB_INFO& info, d3d9GL_SHADER_CODE& code, uint32_t registerSets)
{
    code.kind = info.kind;
    code.defines = info.defines;
    code.name = 0;
    std::string entry, text;
    if (!ShaderText(info, entry, text, registerSets)) {
        d3d9GlMessage("gl device: a %s shader blob without profile, entry and text (defines %s)", StageName(info.kind),
                      DefineList(info.defines).c_str());
        return false;
    }
    code.entry = entry;
    code.name = CompileStage(code, text + StageMain(info.kind, 0), 0);
    // The alpha-tested variants are compiled from the text when a draw
    // first asks for one.
    if (code.name && info.kind != d3d9SHADER_VERTEX)
        code.text = std::move(text);
    return code.name != 0;
}

namespace {

// The pixel stage of an alpha variant: the stage itself for variant 0, a
// new stage (the caller's to delete) for the others; 0 when it does not
// compile (reported).
GLuint PixelStage(const d3d9GL_SHADER_CODE& pixel, uint32_t alphaVariant)
{
    if (alphaVariant == 0)
        return pixel.name;
    return pixel.text.empty() ? 0 : CompileStage(pixel, pixel.text + StageMain(pixel.kind, alphaVariant), alphaVariant);
}

}   // namespace

namespace {

// Links the one or two stages given (0 for none) into a program, separable
// when asked; 0 when it does not link, with the linker's message in `log`
// when one is wanted. The stages are detached again: the program keeps its
// code.
GLuint LinkStages(GLuint first, GLuint second, bool separable, std::string* log)
{
    const GLuint program = glCreateProgram();
    if (separable)
        glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    for (GLuint stage : {first, second})
        if (stage)
            glAttachShader(program, stage);
    glLinkProgram(program);
    for (GLuint stage : {first, second})
        if (stage)
            glDetachShader(program, stage);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return program;
    if (log) {
        char text[4096] = {};
        glGetProgramInfoLog(program, sizeof text, nullptr, text);
        *log = text;
    }
    glDeleteProgram(program);
    return 0;
}

}   // namespace

uint32_t d3d9GlLinkProgram(const d3d9GL_SHADER_CODE& vertex, const d3d9GL_SHADER_CODE& pixel, uint32_t alphaVariant)
{
    const GLuint pixelStage = PixelStage(pixel, alphaVariant);
    if (!pixelStage)
        return 0;
    std::string log;
    const GLuint program = LinkStages(vertex.name, pixelStage, false, &log);
    // A variant's stage serves this link only.
    if (pixelStage != pixel.name)
        glDeleteShader(pixelStage);
    if (!program)
        d3d9GlMessage("gl device: the shaders %s (defines %s) and %s (defines %s)%s do not link:\n%s",
                      vertex.entry.c_str(), DefineList(vertex.defines).c_str(), pixel.entry.c_str(),
                      DefineList(pixel.defines).c_str(), VariantName(alphaVariant).c_str(), log.c_str());
    return program;
}

uint32_t d3d9GlLinkSeparable(const d3d9GL_SHADER_CODE& code, uint32_t alphaVariant)
{
    const GLuint stage = code.kind == d3d9SHADER_VERTEX ? code.name : PixelStage(code, alphaVariant);
    if (!stage)
        return 0;
    const GLuint program = LinkStages(stage, 0, true, nullptr);
    if (stage != code.name)
        glDeleteShader(stage);
    return program;
}

std::vector<std::string> d3d9GlStageInterface(uint32_t program, uint8_t kind)
{
    const GLenum side = kind == d3d9SHADER_VERTEX ? GL_PROGRAM_OUTPUT : GL_PROGRAM_INPUT;
    GLint count = 0;
    glGetProgramInterfaceiv(program, side, GL_ACTIVE_RESOURCES, &count);
    std::vector<std::string> variables;
    for (GLint i = 0; i < count; ++i) {
        // The location and component are those the text gives (location -1
        // for none).
        const GLenum properties[5] = {GL_NAME_LENGTH, GL_TYPE, GL_ARRAY_SIZE, GL_LOCATION, GL_LOCATION_COMPONENT};
        GLint values[5] = {};
        glGetProgramResourceiv(program, side, GLuint(i), 5, properties, 5, nullptr, values);
        std::string name(size_t(std::max(values[0], 1)), '\0');
        GLsizei length = 0;
        glGetProgramResourceName(program, side, GLuint(i), GLsizei(name.size()), &length, name.data());
        name.resize(size_t(length));
        if (name.compare(0, 3, "gl_") == 0)
            continue;
        variables.push_back(name + " " + std::to_string(values[1]) + " " + std::to_string(values[2]) + " " +
                            std::to_string(values[3]) + "." + std::to_string(values[4]));
    }
    std::sort(variables.begin(), variables.end());
    return variables;
}
