// The Direct3D 9 names and values the video driver speaks: results, render
// and sampler states, formats, pools, usages, lock flags, queries, caps and
// the records handed to the device (presentation parameters, display modes,
// adapter description, surface and buffer descriptions, vertex elements).
//
// Our own definitions, written from what the video driver relies on; only
// the subset the driver, its state cache and the texture and buffer code
// call. Every backend of platform/d3d9 (the recording null device today)
// understands these values.
#pragma once

#include <cstdint>

struct pltWINDOW;

// Results: negative is failure.
using HRESULT = int32_t;

// clang-format off
constexpr HRESULT D3D_OK                    = 0;
constexpr HRESULT S_OK                      = 0;
constexpr HRESULT S_FALSE                   = 1;
constexpr HRESULT E_FAIL                    = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY             = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY   = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_WASSTILLDRAWING    = static_cast<HRESULT>(0x8876021Cu);
constexpr HRESULT D3DERR_NOTFOUND           = static_cast<HRESULT>(0x88760866u);
constexpr HRESULT D3DERR_DEVICELOST         = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET     = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE       = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL        = static_cast<HRESULT>(0x8876086Cu);
// clang-format on

inline bool d3d9Succeeded(HRESULT hr) { return hr >= 0; }
inline bool d3d9Failed(HRESULT hr) { return hr < 0; }

// Four characters as one format or state value ("GET4", "ATI2").
constexpr uint32_t d3d9FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

// clang-format off
enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN       = 0,
    D3DFMT_R8G8B8        = 20,
    D3DFMT_A8R8G8B8      = 21,
    D3DFMT_X8R8G8B8      = 22,
    D3DFMT_R5G6B5        = 23,
    D3DFMT_X1R5G5B5      = 24,
    D3DFMT_A1R5G5B5      = 25,
    D3DFMT_A4R4G4B4      = 26,
    D3DFMT_R3G3B2        = 27,
    D3DFMT_A8            = 28,
    D3DFMT_A8R3G3B2      = 29,
    D3DFMT_X4R4G4B4      = 30,
    D3DFMT_A2B10G10R10   = 31,
    D3DFMT_A8B8G8R8      = 32,
    D3DFMT_X8B8G8R8      = 33,
    D3DFMT_G16R16        = 34,
    D3DFMT_A2R10G10B10   = 35,
    D3DFMT_A16B16G16R16  = 36,
    D3DFMT_A8P8          = 40,
    D3DFMT_P8            = 41,
    D3DFMT_L8            = 50,
    D3DFMT_A8L8          = 51,
    D3DFMT_A4L4          = 52,
    D3DFMT_V8U8          = 60,
    D3DFMT_Q8W8V8U8      = 63,
    D3DFMT_V16U16        = 64,
    D3DFMT_D16_LOCKABLE  = 70,
    D3DFMT_D32           = 71,
    D3DFMT_D15S1         = 73,
    D3DFMT_D24S8         = 75,
    D3DFMT_D24X8         = 77,
    D3DFMT_D24X4S4       = 79,
    D3DFMT_D16           = 80,
    D3DFMT_D32F_LOCKABLE = 82,
    D3DFMT_L16           = 81,
    D3DFMT_INDEX16       = 101,
    D3DFMT_INDEX32       = 102,
    D3DFMT_R16F          = 111,
    D3DFMT_G16R16F       = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F          = 114,
    D3DFMT_G32R32F       = 115,
    D3DFMT_A32B32G32R32F = 116,
    D3DFMT_DXT1          = d3d9FourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2          = d3d9FourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3          = d3d9FourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4          = d3d9FourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5          = d3d9FourCC('D', 'X', 'T', '5'),
    // The vendor formats the driver asks for by their four characters.
    D3DFMT_ATI1          = d3d9FourCC('A', 'T', 'I', '1'),
    D3DFMT_ATI2          = d3d9FourCC('A', 'T', 'I', '2'),
    D3DFMT_DF16          = d3d9FourCC('D', 'F', '1', '6'),
    D3DFMT_DF24          = d3d9FourCC('D', 'F', '2', '4'),
    D3DFMT_INTZ          = d3d9FourCC('I', 'N', 'T', 'Z'),
    D3DFMT_NULL          = d3d9FourCC('N', 'U', 'L', 'L'),
};

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE       = 1,
    D3DRTYPE_VOLUME        = 2,
    D3DRTYPE_TEXTURE       = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE   = 5,
    D3DRTYPE_VERTEXBUFFER  = 6,
    D3DRTYPE_INDEXBUFFER   = 7,
};

enum D3DPOOL : uint32_t {
    D3DPOOL_DEFAULT   = 0,
    D3DPOOL_MANAGED   = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH   = 3,
};

// Resource usages.
constexpr uint32_t D3DUSAGE_RENDERTARGET       = 0x1;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL       = 0x2;
constexpr uint32_t D3DUSAGE_WRITEONLY          = 0x8;
constexpr uint32_t D3DUSAGE_DYNAMIC            = 0x200;
constexpr uint32_t D3DUSAGE_AUTOGENMIPMAP      = 0x400;
// CheckDeviceFormat queries.
constexpr uint32_t D3DUSAGE_QUERY_FILTER       = 0x20000;
constexpr uint32_t D3DUSAGE_QUERY_SRGBREAD     = 0x10000;
constexpr uint32_t D3DUSAGE_QUERY_SRGBWRITE    = 0x40000;
constexpr uint32_t D3DUSAGE_QUERY_VERTEXTEXTURE = 0x100000;

// Texture capabilities (D3DCAPS9::TextureCaps).
constexpr uint32_t D3DPTEXTURECAPS_POW2               = 0x2;
constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY         = 0x20;
constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr uint32_t D3DPTEXTURECAPS_MIPMAP             = 0x4000;
constexpr uint32_t D3DPTEXTURECAPS_MIPVOLUMEMAP       = 0x8000;
constexpr uint32_t D3DPTEXTURECAPS_MIPCUBEMAP         = 0x10000;

// Lock flags.
constexpr uint32_t D3DLOCK_READONLY    = 0x10;
constexpr uint32_t D3DLOCK_NOSYSLOCK   = 0x800;
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t D3DLOCK_DISCARD     = 0x2000;

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE                  = 7,
    D3DRS_FILLMODE                 = 8,
    D3DRS_SHADEMODE                = 9,
    D3DRS_ZWRITEENABLE             = 14,
    D3DRS_ALPHATESTENABLE          = 15,
    D3DRS_LASTPIXEL                = 16,
    D3DRS_SRCBLEND                 = 19,
    D3DRS_DESTBLEND                = 20,
    D3DRS_CULLMODE                 = 22,
    D3DRS_ZFUNC                    = 23,
    D3DRS_ALPHAREF                 = 24,
    D3DRS_ALPHAFUNC                = 25,
    D3DRS_DITHERENABLE             = 26,
    D3DRS_ALPHABLENDENABLE         = 27,
    D3DRS_FOGENABLE                = 28,
    D3DRS_SPECULARENABLE           = 29,
    D3DRS_STENCILENABLE            = 52,
    D3DRS_STENCILFAIL              = 53,
    D3DRS_STENCILZFAIL             = 54,
    D3DRS_STENCILPASS              = 55,
    D3DRS_STENCILFUNC              = 56,
    D3DRS_STENCILREF               = 57,
    D3DRS_STENCILMASK              = 58,
    D3DRS_STENCILWRITEMASK         = 59,
    D3DRS_TEXTUREFACTOR            = 60,
    D3DRS_CLIPPING                 = 136,
    D3DRS_LIGHTING                 = 137,
    D3DRS_CLIPPLANEENABLE          = 152,
    D3DRS_MULTISAMPLEANTIALIAS     = 161,
    D3DRS_COLORWRITEENABLE         = 168,
    D3DRS_BLENDOP                  = 171,
    D3DRS_SCISSORTESTENABLE        = 174,
    D3DRS_SLOPESCALEDEPTHBIAS      = 175,
    D3DRS_ANTIALIASEDLINEENABLE    = 176,
    D3DRS_ADAPTIVETESS_X           = 180,
    D3DRS_ADAPTIVETESS_Y           = 181,
    D3DRS_ADAPTIVETESS_Z           = 182,
    D3DRS_ADAPTIVETESS_W           = 183,
    D3DRS_ENABLEADAPTIVETESSELLATION = 184,
    D3DRS_TWOSIDEDSTENCILMODE      = 185,
    D3DRS_CCW_STENCILFAIL          = 186,
    D3DRS_CCW_STENCILZFAIL         = 187,
    D3DRS_CCW_STENCILPASS          = 188,
    D3DRS_CCW_STENCILFUNC          = 189,
    D3DRS_COLORWRITEENABLE1        = 190,
    D3DRS_COLORWRITEENABLE2        = 191,
    D3DRS_COLORWRITEENABLE3        = 192,
    D3DRS_BLENDFACTOR              = 193,
    D3DRS_SRGBWRITEENABLE          = 194,
    D3DRS_DEPTHBIAS                = 195,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA            = 207,
    D3DRS_DESTBLENDALPHA           = 208,
    D3DRS_BLENDOPALPHA             = 209,
};
// One past the largest render state: the size of a table indexed by state.
constexpr uint32_t d3d9RENDER_STATE_COUNT = 210;

enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU      = 1,
    D3DSAMP_ADDRESSV      = 2,
    D3DSAMP_ADDRESSW      = 3,
    D3DSAMP_BORDERCOLOR   = 4,
    D3DSAMP_MAGFILTER     = 5,
    D3DSAMP_MINFILTER     = 6,
    D3DSAMP_MIPFILTER     = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXMIPLEVEL   = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE   = 11,
    D3DSAMP_ELEMENTINDEX  = 12,
    D3DSAMP_DMAPOFFSET    = 13,
};
// One past the largest sampler state.
constexpr uint32_t d3d9SAMPLER_STATE_COUNT = 14;

// Samplers: 0-15 the pixel shader's, then the displacement sampler and the
// vertex shader's four.
constexpr uint32_t d3d9PIXEL_SAMPLER_COUNT      = 16;
constexpr uint32_t D3DDMAPSAMPLER               = 256;
constexpr uint32_t D3DVERTEXTEXTURESAMPLER0     = 257;
constexpr uint32_t D3DVERTEXTEXTURESAMPLER1     = 258;
constexpr uint32_t D3DVERTEXTEXTURESAMPLER2     = 259;
constexpr uint32_t D3DVERTEXTEXTURESAMPLER3     = 260;
// Every sampler as one index 0-20 (0-15, 16 the displacement sampler, 17-20
// the vertex samplers); -1 for a number that names no sampler.
constexpr uint32_t d3d9SAMPLER_SLOT_COUNT       = 21;
inline int d3d9SamplerSlot(uint32_t sampler)
{
    if (sampler < d3d9PIXEL_SAMPLER_COUNT)
        return int(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return int(sampler - D3DDMAPSAMPLER + d3d9PIXEL_SAMPLER_COUNT);
    return -1;
}

enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE        = 0,
    D3DTEXF_POINT       = 1,
    D3DTEXF_LINEAR      = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP       = 1,
    D3DTADDRESS_MIRROR     = 2,
    D3DTADDRESS_CLAMP      = 3,
    D3DTADDRESS_BORDER     = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO         = 1,
    D3DBLEND_ONE          = 2,
    D3DBLEND_SRCCOLOR     = 3,
    D3DBLEND_INVSRCCOLOR  = 4,
    D3DBLEND_SRCALPHA     = 5,
    D3DBLEND_INVSRCALPHA  = 6,
    D3DBLEND_DESTALPHA    = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR    = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT  = 11,
};

enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD         = 1,
    D3DBLENDOP_SUBTRACT    = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN         = 4,
    D3DBLENDOP_MAX         = 5,
};

enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER        = 1,
    D3DCMP_LESS         = 2,
    D3DCMP_EQUAL        = 3,
    D3DCMP_LESSEQUAL    = 4,
    D3DCMP_GREATER      = 5,
    D3DCMP_NOTEQUAL     = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS       = 8,
};

enum D3DSTENCILOP : uint32_t {
    D3DSTENCILOP_KEEP    = 1,
    D3DSTENCILOP_ZERO    = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT  = 6,
    D3DSTENCILOP_INCR    = 7,
    D3DSTENCILOP_DECR    = 8,
};

enum D3DCULL : uint32_t {
    D3DCULL_NONE = 1,
    D3DCULL_CW   = 2,
    D3DCULL_CCW  = 3,
};

enum D3DFILLMODE : uint32_t {
    D3DFILL_POINT     = 1,
    D3DFILL_WIREFRAME = 2,
    D3DFILL_SOLID     = 3,
};

enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST     = 1,
    D3DPT_LINELIST      = 2,
    D3DPT_LINESTRIP     = 3,
    D3DPT_TRIANGLELIST  = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN   = 6,
};

enum D3DQUERYTYPE : uint32_t {
    D3DQUERYTYPE_EVENT             = 8,
    D3DQUERYTYPE_OCCLUSION         = 9,
    D3DQUERYTYPE_TIMESTAMP         = 10,
    D3DQUERYTYPE_TIMESTAMPDISJOINT = 11,
    D3DQUERYTYPE_TIMESTAMPFREQ     = 12,
};
constexpr uint32_t D3DISSUE_END       = 0x1;
constexpr uint32_t D3DISSUE_BEGIN     = 0x2;
constexpr uint32_t D3DGETDATA_FLUSH   = 0x1;
// Our own bit beside it: an event query's GetData may block a short while
// (at most d3d9GETDATA_WAIT_NS) for the device to pass the event before it
// answers S_FALSE, so that a caller repeating the call until the answer
// comes sleeps in the device rather than spinning a processor that a
// software rasteriser's threads would otherwise use. An occlusion or
// timestamp query's blocks until its answer comes (the work before its end
// done), for a caller that would repeat it until then. The frequency
// query answers at once, as without it.
constexpr uint32_t d3d9GETDATA_WAIT    = 0x100;
constexpr uint64_t d3d9GETDATA_WAIT_NS = 2000000;

// Stream frequencies (SetStreamSourceFreq).
constexpr uint32_t D3DSTREAMSOURCE_INDEXEDDATA  = 1u << 30;
constexpr uint32_t D3DSTREAMSOURCE_INSTANCEDATA = 2u << 30;
constexpr uint32_t d3d9STREAM_COUNT             = 16;

// Clear flags.
constexpr uint32_t D3DCLEAR_TARGET  = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;
// Our own bits beside them: a target clear leaves colour target i as it is
// with d3d9CLEAR_KEEP_TARGET0 << i and clears the others. Clearing some of
// the bound targets this way, rather than binding the others alone for the
// clear, keeps the binding the draws after it use: a rasteriser that bins a
// frame's work by target set then clears each tile just before drawing
// into it.
constexpr uint32_t d3d9CLEAR_KEEP_TARGET0 = 0x100;
constexpr uint32_t d3d9CLEAR_KEEP_TARGET1 = 0x200;
constexpr uint32_t d3d9CLEAR_KEEP_TARGET2 = 0x400;
constexpr uint32_t d3d9CLEAR_KEEP_TARGET3 = 0x800;

// Presentation intervals.
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT   = 0x0;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE       = 0x1;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Device creation behaviour.
constexpr uint32_t D3DCREATE_PUREDEVICE               = 0x10;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t D3DCREATE_NOWINDOWCHANGES          = 0x800;

enum D3DDEVTYPE : uint32_t {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
};

enum D3DSWAPEFFECT : uint32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP    = 2,
    D3DSWAPEFFECT_COPY    = 3,
};

enum D3DMULTISAMPLE_TYPE : uint32_t {
    D3DMULTISAMPLE_NONE = 0,
};

enum D3DCUBEMAP_FACES : uint32_t {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Capability bits the driver reads (D3DCAPS9 fields named in the comment).
constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA        = 0x20000;  // Caps2
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT  = 0x10000;  // DevCaps
constexpr uint32_t D3DDEVCAPS_PUREDEVICE           = 0x100000; // DevCaps
constexpr uint32_t D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;  // PrimitiveMiscCaps
constexpr uint32_t D3DPRASTERCAPS_FOGVERTEX        = 0x80;     // RasterCaps
constexpr uint32_t D3DPRASTERCAPS_SCISSORTEST      = 0x1000000;
constexpr uint32_t D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x2000000;
constexpr uint32_t D3DPBLENDCAPS_SRCCOLOR          = 0x4;      // SrcBlendCaps
constexpr uint32_t D3DSTENCILCAPS_TWOSIDED         = 0x100;    // StencilCaps

// Declaration element types, methods and usages.
enum D3DDECLTYPE : uint8_t {
    D3DDECLTYPE_FLOAT1    = 0,
    D3DDECLTYPE_FLOAT2    = 1,
    D3DDECLTYPE_FLOAT3    = 2,
    D3DDECLTYPE_FLOAT4    = 3,
    D3DDECLTYPE_D3DCOLOR  = 4,
    D3DDECLTYPE_UBYTE4    = 5,
    D3DDECLTYPE_SHORT2    = 6,
    D3DDECLTYPE_SHORT4    = 7,
    D3DDECLTYPE_UBYTE4N   = 8,
    D3DDECLTYPE_SHORT2N   = 9,
    D3DDECLTYPE_SHORT4N   = 10,
    D3DDECLTYPE_USHORT2N  = 11,
    D3DDECLTYPE_USHORT4N  = 12,
    D3DDECLTYPE_UDEC3     = 13,
    D3DDECLTYPE_DEC3N     = 14,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED    = 17,
};
enum D3DDECLMETHOD : uint8_t {
    D3DDECLMETHOD_DEFAULT = 0,
};
enum D3DDECLUSAGE : uint8_t {
    D3DDECLUSAGE_POSITION     = 0,
    D3DDECLUSAGE_BLENDWEIGHT  = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL       = 3,
    D3DDECLUSAGE_PSIZE        = 4,
    D3DDECLUSAGE_TEXCOORD     = 5,
    D3DDECLUSAGE_TANGENT      = 6,
    D3DDECLUSAGE_BINORMAL     = 7,
    D3DDECLUSAGE_TESSFACTOR   = 8,
    D3DDECLUSAGE_POSITIONT    = 9,
    D3DDECLUSAGE_COLOR        = 10,
    D3DDECLUSAGE_FOG          = 11,
    D3DDECLUSAGE_DEPTH        = 12,
    D3DDECLUSAGE_SAMPLE       = 13,
};
// clang-format on

// One element of a vertex declaration; a list ends with the element of
// stream 0xFF and type D3DDECLTYPE_UNUSED (d3d9DECL_END).
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
constexpr D3DVERTEXELEMENT9 d3d9DECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
// The longest declaration a device takes, end element included.
constexpr uint32_t d3d9MAX_DECL_ELEMENTS = 65;

// Shader versions as the caps report them (major.minor in the low bytes).
constexpr uint32_t d3d9VsVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr uint32_t d3d9PsVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }

// A colour as one 32-bit word, alpha in the top byte.
using D3DCOLOR = uint32_t;

struct RECT {
    int32_t left, top, right, bottom;
};

struct D3DBOX {
    uint32_t Left, Top, Right, Bottom, Front, Back;
};

struct D3DVIEWPORT9 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct D3DDISPLAYMODE {
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    uint32_t BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    pltWINDOW* hDeviceWindow;
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

// The adapter description.
struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    int64_t DriverVersion;
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    uint8_t DeviceIdentifier[16];
    uint32_t WHQLLevel;
};

// The device capabilities the video driver reads.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps;
    uint32_t Caps2;
    uint32_t Caps3;
    uint32_t PresentationIntervals;
    uint32_t DevCaps;
    uint32_t PrimitiveMiscCaps;
    uint32_t RasterCaps;
    uint32_t ZCmpCaps;
    uint32_t SrcBlendCaps;
    uint32_t DestBlendCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
    uint32_t MaxVolumeExtent;
    uint32_t MaxAnisotropy;
    uint32_t StencilCaps;
    uint32_t MaxUserClipPlanes;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
    uint32_t NumSimultaneousRTs;
    uint32_t DeclTypes;
    uint32_t VertexTextureFilterCaps;
    uint32_t MaxVertexShader30InstructionSlots;
    uint32_t MaxPixelShader30InstructionSlots;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

struct D3DVOLUME_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Width;
    uint32_t Height;
    uint32_t Depth;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
    uint32_t FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
};

struct D3DLOCKED_RECT {
    int32_t Pitch;
    void* pBits;
};

struct D3DLOCKED_BOX {
    int32_t RowPitch;
    int32_t SlicePitch;
    void* pBits;
};

// Bytes of one row of `width` texels of a format (a row of 4x4 blocks for
// the block formats) and the number of such rows in `height` texels; 0 for
// a format without lockable storage (D3DFMT_NULL, unknown formats).
uint32_t d3d9RowBytes(D3DFORMAT format, uint32_t width);
uint32_t d3d9RowCount(D3DFORMAT format, uint32_t height);
// Whether the format is stored in 4x4 blocks.
bool d3d9IsBlockFormat(D3DFORMAT format);
// Whether the format is a depth or depth-stencil format.
bool d3d9IsDepthFormat(D3DFORMAT format);
// One texel (a 4x4 block for the block formats) of a single colour, given
// as 0xAARRGGBB, in the format: its bytes into unit (room for 16), their
// count answered; 0 for a format the fill does not know (depth, float,
// the one- and two-channel block formats, NULL).
uint32_t d3d9SolidUnit(D3DFORMAT format, uint32_t argb, uint8_t unit[16]);
// The format's name ("D3DFMT_A8R8G8B8", "ATI2"); "?" when unknown.
const char* d3d9FormatName(D3DFORMAT format);
// Levels of a whole mip chain down to 1 x 1 (x 1).
uint32_t d3d9FullMipChain(uint32_t width, uint32_t height, uint32_t depth = 1);
// Indices (or vertices) a primitive list of the type and count uses; 0 for
// an unknown type.
uint64_t d3d9PrimitiveVertices(D3DPRIMITIVETYPE type, uint32_t count);
// The overlap of two rectangles (empty ones have right == left or bottom
// == top).
RECT d3d9IntersectRect(RECT a, RECT b);
