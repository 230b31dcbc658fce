// The OpenGL device's states: the layer's render states, sampler states,
// targets, viewport and vertex formats as OpenGL state, each group sent at
// the next draw when one of its values changed.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_gl_device.h"
#include "platform/d3d9/d3d9_gl_objects.h"
#include "platform/d3d9/d3d9_gl_shader.h"
#include "platform/d3d9/d3d9_gl_system.h"

namespace {

// Clockwise triangles on the screen face the viewer, as in the layer. The
// upper-left clip origin turns the rows over and OpenGL's facing with them,
// so the screen's clockwise is OpenGL's clockwise.
constexpr GLenum kFrontFace = GL_CW;

// The layer's blend factors that take both factors from the source's alpha.
constexpr uint32_t kBlendBothSrcAlpha = 12;
constexpr uint32_t kBlendBothInvSrcAlpha = 13;
// Both constant factors read the colour that ApplyBlend takes from D3DRS_BLENDFACTOR and sends
// with glBlendColor.
constexpr uint32_t kBlendFactor = 14;
constexpr uint32_t kBlendInvFactor = 15;

// States are stored as uint32_t and some carry the bits of a float: 0x3F800000 gives 1.0f. A plain
// cast would convert the number instead, and memcpy reads the bits without breaking the aliasing
// rules.
float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// D3DBLEND_ONE and any value without a case give GL_ONE. The two "both" factors have no case, so
// BlendFactors has to catch them in the source before it calls this.
GLenum BlendFactor(uint32_t factor)
{
    switch (factor) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case kBlendFactor: return GL_CONSTANT_COLOR;
    case kBlendInvFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// Source and destination factors; the "both" factors set the destination
// too.
void BlendFactors(uint32_t source, uint32_t dest, GLenum& glSource, GLenum& glDest)
{
    // The source alone decides here and dest is ignored: a source of 12 gives GL_SRC_ALPHA and
    // GL_ONE_MINUS_SRC_ALPHA whatever dest holds.
    if (source == kBlendBothSrcAlpha) {
        glSource = GL_SRC_ALPHA, glDest = GL_ONE_MINUS_SRC_ALPHA;
        return;
    }
    if (source == kBlendBothInvSrcAlpha) {
        glSource = GL_ONE_MINUS_SRC_ALPHA, glDest = GL_SRC_ALPHA;
        return;
    }
    glSource = BlendFactor(source);
    glDest = BlendFactor(dest);
}

// D3DBLENDOP_ADD takes the default. OpenGL ignores the blend factors for GL_MIN and GL_MAX, so
// those two compare the unscaled colours.
GLenum BlendOp(uint32_t op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// D3DCMP_ALWAYS and unknown values share the default, so a function outside the list rejects
// nothing.
GLenum CompareFunc(uint32_t func)
{
    switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The SAT operations stop at the ends of the range and the plain ones wrap: 255 in an 8-bit
// stencil stays 255 with INCRSAT and becomes 0 with INCR. D3DSTENCILOP_KEEP takes the default.
GLenum StencilOp(uint32_t op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// D3DTADDRESS_WRAP takes the default. GL_CLAMP_TO_BORDER depends on the border colour that
// ApplySamplers sends along with the modes.
GLenum AddressMode(uint32_t mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// OpenGL joins the filter within a level and the one between levels in one value: linear min with
// point mip gives GL_LINEAR_MIPMAP_NEAREST. Without a mip filter the last line leaves mipmapping
// off, so only the base level is read. Anisotropic counts as linear, because its degree is a
// sampler parameter of its own.
GLenum MinFilter(uint32_t min, uint32_t mip)
{
    const bool linear = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
    if (mip == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip == D3DTEXF_LINEAR || mip == D3DTEXF_ANISOTROPIC)
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR : GL_NEAREST;
}

struct ATTRIBUTE_FORMAT {
    // The component count, or GL_BGRA in its place, which makes OpenGL swap the stored bytes into
    // R, G, B, A order for the shader and is allowed only with normalised data.
    GLint size;
    GLenum type;
    // GL_TRUE scales integers to 0..1 or -1..1, so a byte of 255 arrives as 1.0; with GL_FALSE it
    // arrives as 255.0.
    GLboolean normalized;
};

// clang-format off
// By D3DDECLTYPE: colours come as B, G, R, A bytes.
const ATTRIBUTE_FORMAT kAttributeFormats[D3DDECLTYPE_UNUSED] = {
    {1, GL_FLOAT, GL_FALSE}, {2, GL_FLOAT, GL_FALSE}, {3, GL_FLOAT, GL_FALSE}, {4, GL_FLOAT, GL_FALSE},
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}, {4, GL_UNSIGNED_BYTE, GL_FALSE},
    {2, GL_SHORT, GL_FALSE}, {4, GL_SHORT, GL_FALSE}, {4, GL_UNSIGNED_BYTE, GL_TRUE},
    {2, GL_SHORT, GL_TRUE}, {4, GL_SHORT, GL_TRUE}, {2, GL_UNSIGNED_SHORT, GL_TRUE}, {4, GL_UNSIGNED_SHORT, GL_TRUE},
    {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE}, {4, GL_INT_2_10_10_10_REV, GL_TRUE},
    {2, GL_HALF_FLOAT, GL_FALSE}, {4, GL_HALF_FLOAT, GL_FALSE},
};
// clang-format on

}   // namespace

// Only marks the group that is stale. The values are read from m_renderStates when ApplyStates
// runs, so many changes between two draws cost one sending. A state newly read by an Apply method
// needs a case here too, or its change waits until another state of the group is set.
void d3d9GL_DEVICE::MarkState(D3DRENDERSTATETYPE state)
{
    switch (state) {
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
    case D3DRS_BLENDFACTOR: m_dirty |= DIRTY_BLEND; break;
    // Depth and stencil have a flag each, yet either one makes ApplyStates call ApplyDepthStencil,
    // which handles both.
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC: m_dirty |= DIRTY_DEPTH; break;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC: m_dirty |= DIRTY_STENCIL; break;
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS: m_dirty |= DIRTY_RASTER; break;
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_COLORWRITEENABLE1:
    case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3: m_dirty |= DIRTY_MASKS; break;
    case D3DRS_SCISSORTESTENABLE: m_dirty |= DIRTY_SCISSOR; break;
    case D3DRS_SRGBWRITEENABLE: m_dirty |= DIRTY_SRGB; break;
    // The alpha test's function chooses the program (CurrentProgram), its
    // reference is a uniform.
    case D3DRS_ALPHAREF: m_dirty |= DIRTY_UNIFORMS; break;
    default: break;   // states without an OpenGL counterpart the shaders do not do themselves
    }
}

// ApplyTargets tests and clears its own flags, so it also works when called alone. The flagged
// groups after it rely on the tests here and on the reset at the end.
void d3d9GL_DEVICE::ApplyStates()
{
    ApplyTargets();
    if (m_dirty & DIRTY_BLEND)
        ApplyBlend();
    if (m_dirty & (DIRTY_DEPTH | DIRTY_STENCIL))
        ApplyDepthStencil();
    if (m_dirty & DIRTY_RASTER)
        ApplyRaster();
    if (m_dirty & DIRTY_MASKS)
        ApplyMasks();
    if (m_dirty & DIRTY_SCISSOR)
        ApplyScissor();
    // OpenGL converts on writing only for attachments with an sRGB format, so the switch has no
    // effect on the others.
    if (m_dirty & DIRTY_SRGB) {
        if (m_renderStates[D3DRS_SRGBWRITEENABLE])
            glEnable(GL_FRAMEBUFFER_SRGB);
        else
            glDisable(GL_FRAMEBUFFER_SRGB);
    }
    // The uniforms derive from the viewport as well as from the alpha reference. ApplyTargets
    // clears DIRTY_VIEWPORT without sending them, so a viewport change has to set DIRTY_UNIFORMS
    // too.
    if (m_dirty & DIRTY_UNIFORMS)
        ApplyUniforms();
    // Runs without a flag: pending rows, a deleted texture or a store that has become a target can
    // change what a unit must hold although no sampler state changed.
    ApplySamplers();
    if (m_dirty & DIRTY_FORMAT)
        ApplyVertexFormat();
    // Drops every flag, also one set while the steps above ran, so a step cannot use m_dirty to
    // leave work for the next draw.
    m_dirty = 0;
}

void d3d9GL_DEVICE::ApplyTargets()
{
    if (m_dirty & DIRTY_TARGETS) {
        // Each attachment that differs from what the framebuffer holds is
        // sent alone: detaching and attaching the same texture again would
        // have OpenGL revalidate the framebuffer and make its surfaces anew.
        const bool known = m_targetsKnown && m_targetsGeneration == m_system->AttachedGeneration();
        uint32_t drawBuffers = 0;
        bool changed = false;
        for (uint32_t i = 0; i < 4; ++i) {
            const d3d9GL_SURFACE* target = d3d9GlSurfaceOf(m_renderTargets[i]);
            ATTACHMENT wanted;
            // A surface whose store has no texture name counts as an empty slot: wanted keeps its
            // defaults, the slot gets no draw buffer, and what was attached before is replaced.
            if (target && target->Store().Name()) {
                const d3d9GL_STORE& store = target->Store();
                wanted.name = store.Name();
                wanted.level = target->LevelIndex();
                // glNamedFramebufferTexture would attach all six faces of a cube map as layers, so
                // a cube takes the layer call, with its face as the layer.
                wanted.layered = store.Target() == GL_TEXTURE_CUBE_MAP;
                wanted.layer = wanted.layered ? target->Face() : 0;
                drawBuffers |= 1u << i;
            }
            if (known && wanted == m_colourAttached[i])
                continue;
            const GLenum point = GL_COLOR_ATTACHMENT0 + i;
            if (wanted.layered)
                glNamedFramebufferTextureLayer(m_drawFramebuffer, point, wanted.name, GLint(wanted.level),
                                               GLint(wanted.layer));
            else
                glNamedFramebufferTexture(m_drawFramebuffer, point, wanted.name, GLint(wanted.level));
            m_colourAttached[i] = wanted;
            changed = true;
        }
        // The bits become a list with one entry per shader output: targets in slots 0 and 2 give
        // the mask 5 and the list attachment 0, none, attachment 2, none. Outputs keep their slot
        // numbers and do not move up into gaps.
        if (!known || drawBuffers != m_drawBuffers) {
            GLenum buffers[4];
            for (uint32_t i = 0; i < 4; ++i)
                buffers[i] = (drawBuffers & (1u << i)) ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
            glNamedFramebufferDrawBuffers(m_drawFramebuffer, 4, buffers);
            m_drawBuffers = drawBuffers;
            changed = true;
        }
        ATTACHMENT depthWanted;
        uint32_t depthPoint = 0;
        if (const d3d9GL_SURFACE* depth = d3d9GlSurfaceOf(m_depth); depth && depth->Store().Name()) {
            const d3d9GL_FORMAT* format = depth->Store().GlFormat();
            // A format without stencil on the combined point would leave the framebuffer
            // incomplete, so the kind of the format picks the point.
            depthPoint = format->kind == d3d9GL_DEPTH_STENCIL ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            depthWanted.name = depth->Store().Name();
            depthWanted.level = depth->LevelIndex();
        }
        if (!known || depthWanted != m_depthAttached || depthPoint != m_depthPoint) {
            // Both points are emptied first. Going from a combined format to a depth-only one sets
            // just the depth point, and the old texture would otherwise stay attached as stencil.
            glNamedFramebufferTexture(m_drawFramebuffer, GL_DEPTH_ATTACHMENT, 0, 0);
            glNamedFramebufferTexture(m_drawFramebuffer, GL_STENCIL_ATTACHMENT, 0, 0);
            if (depthPoint)
                glNamedFramebufferTexture(m_drawFramebuffer, depthPoint, depthWanted.name, GLint(depthWanted.level));
            m_depthAttached = depthWanted;
            m_depthPoint = depthPoint;
            changed = true;
        }
        // Counted only when an attachment changed: binding the targets
        // again as they are ends no batch of a tiled rasteriser.
        if (changed) {
            ++m_system->Counts().targetChanges;
            m_system->EndBatch();
        }
        m_targetsKnown = true;
        m_targetsGeneration = m_system->AttachedGeneration();
        m_dirty &= ~DIRTY_TARGETS;
    }
    // A flag of its own lets a viewport change go out without touching the attachments. Y is
    // passed unflipped, because the upper-left clip origin already puts row 0 at the top.
    if (m_dirty & DIRTY_VIEWPORT) {
        glViewport(GLint(m_viewport.X), GLint(m_viewport.Y), GLsizei(m_viewport.Width), GLsizei(m_viewport.Height));
        glDepthRangef(m_viewport.MinZ, m_viewport.MaxZ);
        m_dirty &= ~DIRTY_VIEWPORT;
    }
}

void d3d9GL_DEVICE::ApplyBlend()
{
    const uint32_t* rs = m_renderStates;
    // The factors stay unsent while blending is off. Nothing is lost: turning it on marks
    // DIRTY_BLEND, and then the whole group goes out.
    if (!rs[D3DRS_ALPHABLENDENABLE]) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    GLenum source, dest, sourceAlpha, destAlpha;
    BlendFactors(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], source, dest);
    GLenum op = BlendOp(rs[D3DRS_BLENDOP]), opAlpha = op;
    // Alpha follows the colour factors and operation unless the separate states are on, so the
    // ALPHA states have no effect while D3DRS_SEPARATEALPHABLENDENABLE is 0.
    sourceAlpha = source, destAlpha = dest;
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        BlendFactors(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], sourceAlpha, destAlpha);
        opAlpha = BlendOp(rs[D3DRS_BLENDOPALPHA]);
    }
    glBlendFuncSeparate(source, dest, sourceAlpha, destAlpha);
    glBlendEquationSeparate(op, opAlpha);
    // The bytes are A, R, G, B from the top: 0x80FF0000 gives red 1.0, green and blue 0.0 and
    // alpha 128 / 255, about 0.502.
    const uint32_t factor = rs[D3DRS_BLENDFACTOR];
    glBlendColor(float((factor >> 16) & 0xFF) / 255.0f, float((factor >> 8) & 0xFF) / 255.0f,
                 float(factor & 0xFF) / 255.0f, float(factor >> 24) / 255.0f);
}

void d3d9GL_DEVICE::ApplyDepthStencil()
{
    const uint32_t* rs = m_renderStates;
    // Any nonzero value turns the test on, D3DZB_USEW included. OpenGL writes no depth while the
    // test is off, so D3DRS_ZWRITEENABLE counts only together with D3DRS_ZENABLE.
    if (rs[D3DRS_ZENABLE])
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    if (!rs[D3DRS_STENCILENABLE]) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    // Reference and masks are cut to 8 bits, so 0x1FF becomes 0xFF. Both faces share them, as only
    // the function and the operations have CCW_ states.
    const GLint ref = GLint(rs[D3DRS_STENCILREF] & 0xFF);
    const GLuint mask = rs[D3DRS_STENCILMASK] & 0xFF;
    // The front face is the clockwise one; the back face takes the CCW_
    // states in two-sided mode, else the front's.
    glStencilFuncSeparate(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, mask);
    glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                        StencilOp(rs[D3DRS_STENCILPASS]));
    const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
    glStencilFuncSeparate(GL_BACK, CompareFunc(rs[twoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]), ref, mask);
    glStencilOpSeparate(GL_BACK, StencilOp(rs[twoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                        StencilOp(rs[twoSided ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                        StencilOp(rs[twoSided ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
    glStencilMask(rs[D3DRS_STENCILWRITEMASK] & 0xFF);
}

void d3d9GL_DEVICE::ApplyRaster()
{
    const uint32_t* rs = m_renderStates;
    glFrontFace(kFrontFace);
    // With clockwise as the front, D3DCULL_CCW drops the back faces and D3DCULL_CW the front ones.
    // Other values, D3DCULL_NONE among them, turn culling off.
    if (rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
        glEnable(GL_CULL_FACE);
        glCullFace(rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    } else
        glDisable(GL_CULL_FACE);
    const uint32_t fill = rs[D3DRS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    // The bias is in depth units of the layer (a fraction of the range):
    // OpenGL's units are the depth format's smallest step.
    const float bias = FloatOf(rs[D3DRS_DEPTHBIAS]);
    const float slope = FloatOf(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias == 0.0f && slope == 0.0f) {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_POINT);
        return;
    }
    // Without a depth surface D3DFMT_D24S8 stands in, so that the scale below is still defined.
    const D3DFORMAT depthFormat = m_depth ? d3d9GlSurfaceOf(m_depth)->Store().Format() : D3DFMT_D24S8;
    // With 24 depth bits the factor is 1 << 24 = 16777216, so a bias of 0.0001 becomes about 1678
    // units. The limit of 31 keeps the shift inside 32 bits. The result depends on the depth
    // surface, so one with other bits needs DIRTY_RASTER set as well.
    const float units = bias * float(1u << std::min(d3d9GlDepthBits(depthFormat), 31u));
    // OpenGL has one switch per polygon mode. All three are set together, so the bias also holds
    // for wireframe and point fill.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glEnable(GL_POLYGON_OFFSET_POINT);
    glPolygonOffset(slope, units);
}

void d3d9GL_DEVICE::ApplyMasks()
{
    const D3DRENDERSTATETYPE states[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                                          D3DRS_COLORWRITEENABLE3};
    for (uint32_t i = 0; i < 4; ++i) {
        // Bits 0 to 3 are red, green, blue and alpha: a mask of 7 writes the colour and keeps the
        // target's alpha. The indexed call gives each target its own mask.
        const uint32_t mask = m_renderStates[states[i]];
        glColorMaski(i, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    }
}

void d3d9GL_DEVICE::ApplyScissor()
{
    if (m_renderStates[D3DRS_SCISSORTESTENABLE]) {
        glEnable(GL_SCISSOR_TEST);
        // The rectangle holds edges where OpenGL wants a size: left 10 and right 110 give a width
        // of 100. As with the viewport, top needs no flip.
        glScissor(m_scissor.left, m_scissor.top, m_scissor.right - m_scissor.left, m_scissor.bottom - m_scissor.top);
    } else
        glDisable(GL_SCISSOR_TEST);
}

void d3d9GL_DEVICE::ApplyUniforms()
{
    // Zeroed and sent whole, so a member not set below reaches the shader as 0.
    d3d9GL_DEVICE_UNIFORMS uniforms = {};
    // A vertex at -1 lies on the first pixel's centre, as in the layer:
    // half a pixel right and down of where OpenGL puts it.
    uniforms.pixelCentre[0] = m_viewport.Width ? 1.0f / float(m_viewport.Width) : 0.0f;
    // Clip space spans 2 over the viewport, so half a pixel is 1 / size: a height of 600 gives
    // -1/600, negative because clip y points up. A size of 0 gives 0 instead of a division by
    // zero.
    uniforms.pixelCentre[1] = m_viewport.Height ? -1.0f / float(m_viewport.Height) : 0.0f;
    // The reference stays on the 0..255 scale and is cut to 8 bits: 0x180 is sent as 128.0.
    uniforms.alphaTest[0] = float(m_renderStates[D3DRS_ALPHAREF] & 0xFF);
    glNamedBufferSubData(m_uniformBuffers[2], 0, sizeof uniforms, &uniforms);
}

// Chooses between the store's two names. The sampling texture is taken only for slots 0 to 15, and
// only when the store is neither the depth surface nor one of the current targets; otherwise the
// store's own texture is read.
uint32_t d3d9GL_DEVICE::SampledName(const d3d9GL_STORE& store, uint32_t slot) const
{
    // Vertex stages run on this thread in llvmpipe, so their reads wait for
    // the drawing queued; a store drawn into by this draw too is sampled
    // as it is without the sampling texture (the rasteriser splits there).
    bool drawnNow = m_depth && &d3d9GlSurfaceOf(m_depth)->Store() == &store;
    for (d3d9SURFACE* target : m_renderTargets)
        drawnNow = drawnNow || (target && &d3d9GlSurfaceOf(target)->Store() == &store);
    return slot < 16 && !drawnNow ? store.SampleName() : store.Name();
}

void d3d9GL_DEVICE::ApplySamplers()
{
    // Every texture's pending rows first: an upload may put a new texture
    // in a store's place and delete the old, which OpenGL takes off every
    // unit it is bound to (the units are then known no more).
    for (uint32_t slot = 0; slot < d3d9SAMPLER_SLOT_COUNT; ++slot)
        if (d3d9GL_TEXTURE_BASE* texture = slot == 16 ? nullptr : d3d9GlTextureOf(m_textures[slot])) {
            texture->Store().SendPending();
            // The LOD is limited to the last level: a LOD of 5 on a store with 3 levels gives base
            // level 2.
            texture->Store().ApplyBaseLevel(std::min(texture->Lod(), texture->Store().LevelCount() - 1));
        }
    // Has to be read after the loop above, since an upload there can delete a texture and so raise
    // the generation.
    const bool unitsKnown = m_unitsKnown && m_unitsGeneration == m_system->TextureGeneration();
    for (uint32_t slot = 0; slot < d3d9SAMPLER_SLOT_COUNT; ++slot) {
        // Slot 16 is the displacement sampler, which no shader reads.
        if (slot == 16)
            continue;
        // Leaving out slot 16 moves the later slots down by one, so slot 17 uses unit 16. The
        // caches and dirty bits are still indexed by slot, not by unit.
        const GLuint unit = slot < 16 ? slot : slot - 1;
        d3d9GL_TEXTURE_BASE* texture = d3d9GlTextureOf(m_textures[slot]);
        if (texture)
            texture->Store().MarkSampled();
        const GLuint name = texture ? SampledName(texture->Store(), slot) : 0;
        if (!unitsKnown || name != m_unitTextures[slot]) {
            glBindTextureUnit(unit, name);
            m_unitTextures[slot] = name;
        }
        const uint32_t bit = 1u << slot;
        if (!(m_samplerDirty & bit))
            continue;
        const uint32_t* ss = m_samplerStates[slot];
        SAMPLER_SENT wanted;
        wanted.wrap[0] = GLint(AddressMode(ss[D3DSAMP_ADDRESSU]));
        wanted.wrap[1] = GLint(AddressMode(ss[D3DSAMP_ADDRESSV]));
        wanted.wrap[2] = GLint(AddressMode(ss[D3DSAMP_ADDRESSW]));
        const uint32_t border = ss[D3DSAMP_BORDERCOLOR];
        wanted.border[0] = float((border >> 16) & 0xFF) / 255.0f;
        wanted.border[1] = float((border >> 8) & 0xFF) / 255.0f;
        wanted.border[2] = float(border & 0xFF) / 255.0f;
        wanted.border[3] = float(border >> 24) / 255.0f;
        const uint32_t mag = ss[D3DSAMP_MAGFILTER], min = ss[D3DSAMP_MINFILTER];
        wanted.mag = mag == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR;
        wanted.min = GLint(MinFilter(min, ss[D3DSAMP_MIPFILTER]));
        // 1.0 turns anisotropic filtering off, so a leftover D3DSAMP_MAXANISOTROPY has no effect
        // under other filters. When it is asked for, the degree is held within 1 to 16, so 0
        // becomes 1.
        wanted.anisotropy = 1.0f;
        if (mag == D3DTEXF_ANISOTROPIC || min == D3DTEXF_ANISOTROPIC)
            wanted.anisotropy = float(std::clamp(ss[D3DSAMP_MAXANISOTROPY], 1u, 16u));
        // The vendor's four-texel fetch asks through the bias: no bias here.
        const uint32_t bias = ss[D3DSAMP_MIPMAPLODBIAS];
        wanted.lodBias = bias == d3d9FourCC('G', 'E', 'T', '4') ? 0.0f : FloatOf(bias);
        // The largest level allowed is the smallest LOD: a value of 2 keeps out the first two
        // levels counted from the base level.
        wanted.minLod = float(ss[D3DSAMP_MAXMIPLEVEL]);
        // Decoding is chosen in the sampler, so two slots can read one sRGB texture with and
        // without the conversion.
        wanted.srgbDecode = ss[D3DSAMP_SRGBTEXTURE] ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT;
        // The compare mode follows the format of the bound texture, not a sampler state. A texture
        // change that alters it must therefore set the slot's bit in m_samplerDirty, as the loop
        // skips the slot otherwise.
        const d3d9GL_FORMAT* format = texture ? texture->Store().GlFormat() : nullptr;
        wanted.compare = format && format->shadow ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE;
        // Each parameter goes to the slot's sampler object only when it
        // differs from what the object holds.
        const GLuint sampler = m_samplers[slot];
        // Before the first sending, m_samplerSent does not describe the object, so every parameter
        // goes out whatever the comparison says.
        const bool known = (m_samplerKnown & bit) != 0;
        SAMPLER_SENT& sent = m_samplerSent[slot];
        const auto sendInt = [&](GLenum name, int32_t want, int32_t held) {
            if (!known || want != held)
                glSamplerParameteri(sampler, name, want);
        };
        const auto sendFloat = [&](GLenum name, float want, float held) {
            if (!known || want != held)
                glSamplerParameterf(sampler, name, want);
        };
        const GLenum wraps[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
        for (int i = 0; i < 3; ++i)
            sendInt(wraps[i], wanted.wrap[i], sent.wrap[i]);
        if (!known || !std::equal(wanted.border, wanted.border + 4, sent.border))
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, wanted.border);
        sendInt(GL_TEXTURE_MAG_FILTER, wanted.mag, sent.mag);
        sendInt(GL_TEXTURE_MIN_FILTER, wanted.min, sent.min);
        sendFloat(GL_TEXTURE_MAX_ANISOTROPY, wanted.anisotropy, sent.anisotropy);
        sendFloat(GL_TEXTURE_LOD_BIAS, wanted.lodBias, sent.lodBias);
        sendFloat(GL_TEXTURE_MIN_LOD, wanted.minLod, sent.minLod);
        sendInt(GL_TEXTURE_SRGB_DECODE_EXT, wanted.srgbDecode, sent.srgbDecode);
        sendInt(GL_TEXTURE_COMPARE_MODE, wanted.compare, sent.compare);
        // The compare function and the sampler's unit do not vary here, so they are set once per
        // slot, with the first sending.
        if (!known) {
            glSamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            glBindSampler(unit, sampler);
        }
        sent = wanted;
        m_samplerKnown |= bit;
    }
    m_samplerDirty = 0;
    m_unitsKnown = true;
    m_unitsGeneration = m_system->TextureGeneration();
}

void d3d9GL_DEVICE::ApplyVertexFormat()
{
    // A deleted buffer left the vertex array's bindings of it (and its name
    // may be another buffer's now): everything is sent anew.
    if (m_formatGeneration != m_system->BufferGeneration()) {
        m_formatKnown = false;
        m_formatGeneration = m_system->BufferGeneration();
        // A stream that no attribute reads carries its cached binding forward below. A stale name
        // left here could then pass for the current binding once m_formatKnown is true again.
        for (STREAM_BINDING& binding : m_streamBindings)
            binding = STREAM_BINDING();
    }
    static const std::vector<D3DVERTEXELEMENT9> kNoElements;
    const std::vector<D3DVERTEXELEMENT9>& elements = m_decl ? d3d9GlDeclarationOf(m_decl) : kNoElements;
    uint32_t streamed = 0;
    // Stream 0 also counts with a stride and no buffer. Its attributes are then described and
    // enabled, while the last loop binds no buffer for it.
    for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream)
        if (m_streams[stream].buffer || (stream == 0 && m_streams[0].stride))
            streamed |= 1u << stream;
    // The bytes can be compared because D3DVERTEXELEMENT9 has no padding. The set of streams
    // belongs to the test, since an element whose stream is empty stays disabled even if the
    // declaration is the same.
    const bool sameFormat =
        m_formatKnown && streamed == m_formatStreams && elements.size() == m_formatElements.size() &&
        (elements.empty() ||
         std::memcmp(elements.data(), m_formatElements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9)) == 0);
    if (!sameFormat) {
        uint32_t enabled = 0;
        uint32_t usedStreams = 0;
        for (const D3DVERTEXELEMENT9& element : elements) {
            // 0xFF is the stream of the closing D3DDECL_END element. Stopping here also keeps it
            // out of the shifts by element.Stream below.
            if (element.Stream == 0xFF)
                break;
            const int32_t location = d3d9GlAttributeLocation(element.Usage, element.UsageIndex);
            // Of two elements with the same location the first one wins. The sign test must come
            // before the shift by location, and the type test keeps the index inside
            // kAttributeFormats.
            if (location < 0 || (enabled & (1u << location)) || element.Type >= D3DDECLTYPE_UNUSED ||
                !(streamed & (1u << element.Stream)))
                continue;
            const ATTRIBUTE_FORMAT& format = kAttributeFormats[element.Type];
            glVertexArrayAttribFormat(m_vertexArray, GLuint(location), format.size, format.type, format.normalized,
                                      element.Offset);
            // Each attribute reads the binding point with its stream's number, so a new buffer on
            // a stream needs only a new binding and no new format.
            glVertexArrayAttribBinding(m_vertexArray, GLuint(location), element.Stream);
            enabled |= 1u << location;
            usedStreams |= 1u << element.Stream;
        }
        for (uint32_t location = 0; location < d3d9GL_ATTRIBUTE_COUNT; ++location) {
            const uint32_t bit = 1u << location;
            // Only differences are sent: with 0 and 1 enabled before and 0 and 2 wanted, 1 is
            // disabled and 2 enabled.
            if ((enabled & bit) && !(m_enabledAttributes & bit))
                glEnableVertexArrayAttrib(m_vertexArray, location);
            else if (!(enabled & bit) && (m_enabledAttributes & bit))
                glDisableVertexArrayAttrib(m_vertexArray, location);
        }
        m_enabledAttributes = enabled;
        m_formatElements = elements;
        m_formatStreams = streamed;
        m_formatUsedStreams = usedStreams;
    }
    for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream) {
        const STREAM& s = m_streams[stream];
        const d3d9GL_BUFFER* buffer = d3d9GlVertexBufferOf(s.buffer);
        STREAM_BINDING& bound = m_streamBindings[stream];
        STREAM_BINDING wanted = bound;
        // A stream no attribute reads keeps whatever it was bound to.
        if (buffer && (m_formatUsedStreams & (1u << stream)))
            wanted.name = buffer->Name(), wanted.offset = s.offset, wanted.stride = s.stride;
        const bool instanced = (s.frequency & D3DSTREAMSOURCE_INSTANCEDATA) != 0;
        // The mask removes the two flag bits at the top and leaves the count: 0x80000003 gives a
        // divisor of 3. A count of 0 becomes 1, because a divisor of 0 would step the stream per
        // vertex.
        wanted.divisor = instanced ? std::max(1u, s.frequency & 0x3FFFFFFF) : 0;
        if (m_formatKnown && wanted == bound)
            continue;
        if (!m_formatKnown || wanted.name != bound.name || wanted.offset != bound.offset ||
            wanted.stride != bound.stride)
            if (buffer && (m_formatUsedStreams & (1u << stream)))
                glVertexArrayVertexBuffer(m_vertexArray, stream, wanted.name, GLintptr(wanted.offset),
                                          GLsizei(wanted.stride));
        if (!m_formatKnown || wanted.divisor != bound.divisor)
            glVertexArrayBindingDivisor(m_vertexArray, stream, wanted.divisor);
        bound = wanted;
    }
    m_formatKnown = true;
}
