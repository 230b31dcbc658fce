#include "platform/d3d9/d3d9_gl_shader.h"

#include <epoxy/gl.h>

#include <cstring>

#include "platform/d3d9/d3d9_gl_context.h"
#include "platform/d3d9/d3d9_gl_objects.h"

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
    vec4 colour = TVX_ENTRY();
    if (!tvx_AlphaPasses(colour.a))
        discard;
    tvx_colour0 = colour;
}
)";

const char kCommon[] = R"(layout(std140, binding = 2) uniform tvxDeviceState {
    vec4 tvx_pixelCentre;
    vec4 tvx_alphaTest;
};
)";

const char kVertexPrologue[] = R"(#define TVX_VERTEX_SHADER 1
layout(std140, binding = 0) uniform tvxVertexRegisters {
    vec4 vc[256];
};
)";

const char kPixelPrologue[] = R"(#define TVX_PIXEL_SHADER 1
layout(std140, binding = 1) uniform tvxPixelRegisters {
    vec4 pc[256];
};
layout(location = 0) out vec4 tvx_colour0;
// The alpha test on the colour's alpha as the target stores it (0-255).
bool tvx_AlphaPasses(float alpha)
{
    int func = int(tvx_alphaTest.x);
    float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    float reference = tvx_alphaTest.y;
    switch (func) {
    case 1: return false;
    case 2: return a < reference;
    case 3: return a == reference;
    case 4: return a <= reference;
    case 5: return a > reference;
    case 6: return a != reference;
    case 7: return a >= reference;
    default: return true;
    }
}
)";

std::string DefineList(const std::vector<std::string>& defines)
{
    std::string list;
    for (const std::string& define : defines)
        list += (list.empty() ? "" : " ") + define;
    return list.empty() ? "none" : list;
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

bool d3d9GlShaderSource(const d3d9SHADER_BLOB_INFO& info, std::string& entry, std::string& source)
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
    source = "#version 450 core\n";
    for (const std::string& define : info.defines)
        source += "// define " + define + "\n";
#define D3D9_GL_LOCATION_DEFINE(name, u, index, location) source += "#define ATTR_" #name " " #location "\n";
    D3D9_GL_ATTRIBUTES(D3D9_GL_LOCATION_DEFINE)
#undef D3D9_GL_LOCATION_DEFINE
    source += kCommon;
    source += info.kind == d3d9SHADER_VERTEX ? kVertexPrologue : kPixelPrologue;
    source += "#line 1\n";
    source.append(code + textAt, size - textAt);
    source += "\n#define TVX_ENTRY " + entry + "\n";
    source += info.kind == d3d9SHADER_VERTEX ? kVertexMain : kPixelMain;
    return true;
}

bool d3d9GlCompileShader(const d3d9SHADER_BLOB_INFO& info, d3d9GL_SHADER_CODE& code)
{
    code.kind = info.kind;
    code.defines = info.defines;
    code.name = 0;
    std::string entry, source;
    if (!d3d9GlShaderSource(info, entry, source)) {
        d3d9GlMessage("gl device: a %s shader blob without profile, entry and text (defines %s)", StageName(info.kind),
                      DefineList(info.defines).c_str());
        return false;
    }
    code.entry = entry;
    const GLuint shader = glCreateShader(info.kind == d3d9SHADER_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    const GLint length = GLint(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char log[4096] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        d3d9GlMessage("gl device: the %s shader %s (defines %s) does not compile:\n%s", StageName(info.kind),
                      entry.c_str(), DefineList(info.defines).c_str(), log);
        glDeleteShader(shader);
        return false;
    }
    code.name = shader;
    return true;
}

uint32_t d3d9GlLinkProgram(const d3d9GL_SHADER_CODE& vertex, const d3d9GL_SHADER_CODE& pixel)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex.name);
    glAttachShader(program, pixel.name);
    glLinkProgram(program);
    glDetachShader(program, vertex.name);
    glDetachShader(program, pixel.name);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return program;
    char log[4096] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    d3d9GlMessage("gl device: the shaders %s (defines %s) and %s (defines %s) do not link:\n%s", vertex.entry.c_str(),
                  DefineList(vertex.defines).c_str(), pixel.entry.c_str(), DefineList(pixel.defines).c_str(), log);
    glDeleteProgram(program);
    return 0;
}
