/*
 * Turns a laid-out vertex format into the element list Direct3D 9 wants, and keeps the device
 * declaration built from it. The format's three masks are joined into one flag word, and for each
 * present element that word, together with the component count, picks between packed and float
 * types. Creation fills a list on the stack and hands it to the device; the declaration pointer
 * then doubles as the "already made" mark, and release clears it so that a later call can build a
 * new one.
 */
#include "engine/video/d3d9/d3d_fvf_descr.h"

#include "engine/video/d3d9/d3d_drv_8.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// clang-format off
// Usage and usage index of elements 1-10 (position and texture sets apart).
const uint8_t kUsage[vidFVF_ELEMENT_COUNT][2] = {
    {D3DDECLUSAGE_POSITION, 0},  {D3DDECLUSAGE_BLENDWEIGHT, 0}, {D3DDECLUSAGE_BLENDINDICES, 0},
    {D3DDECLUSAGE_NORMAL, 0},    {D3DDECLUSAGE_TANGENT, 0},     {D3DDECLUSAGE_BINORMAL, 0},
    {D3DDECLUSAGE_TEXCOORD, 5},  {D3DDECLUSAGE_TEXCOORD, 6},    {D3DDECLUSAGE_COLOR, 0},
    {D3DDECLUSAGE_COLOR, 1},     {D3DDECLUSAGE_TEXCOORD, 7},    {D3DDECLUSAGE_TEXCOORD, 0},
    {D3DDECLUSAGE_TEXCOORD, 1},  {D3DDECLUSAGE_TEXCOORD, 2},    {D3DDECLUSAGE_TEXCOORD, 3},
    {D3DDECLUSAGE_TEXCOORD, 4},
};
// clang-format on

// The declared type of element i of a format whose masks' union is f.
uint8_t DeclType(int i, uint64_t f, const vidFVF_ELEMENT& e)
{
    if (i == 0) {
        // Direct3D 9 has no three-component short type, so a 16-bit position of three components
        // is declared as SHORT4.
        if (f & vidFVF_POSITION_16)
            return e.components == 2 ? D3DDECLTYPE_SHORT2 : D3DDECLTYPE_SHORT4;
        return e.components == 2 ? D3DDECLTYPE_FLOAT2 : e.components == 4 ? D3DDECLTYPE_FLOAT4 : D3DDECLTYPE_FLOAT3;
    }
    if (i == 1) {
        if (f & vidFVF_WEIGHTS_BYTE)
            return D3DDECLTYPE_UBYTE4N;
        // The float types have consecutive values, so 3 components give FLOAT1 + 2 = FLOAT3. A
        // count of 0 is taken as 1.
        const int count = e.components ? e.components : 1;
        return uint8_t(D3DDECLTYPE_FLOAT1 + (count - 1));
    }
    if (i == 2)
        return D3DDECLTYPE_D3DCOLOR;
    if (i == 3)
        return (f & vidFVF_NORMAL_PACKED) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_FLOAT3;
    if (i < vidFVF_FIRST_COLOUR)
        return (f & vidFvfTangentPacked(i - vidFVF_FIRST_TANGENT)) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_FLOAT4;
    if (i < vidFVF_FIRST_TEXTURE)
        return D3DDECLTYPE_D3DCOLOR;
    const int k = i - vidFVF_FIRST_TEXTURE;
    // The byte flag counts only inside a four-component set; a two-component set looks at the
    // 16-bit flag alone.
    if (f & vidFvfTexture4(k)) {
        if (f & vidFvfTextureByte(k))
            return D3DDECLTYPE_D3DCOLOR;
        return (f & vidFvfTexture16(k)) ? D3DDECLTYPE_SHORT4N : D3DDECLTYPE_FLOAT4;
    }
    return (f & vidFvfTexture16(k)) ? D3DDECLTYPE_SHORT2N : D3DDECLTYPE_FLOAT2;
}

}   // namespace

int32_t d3dFvfDeclarationElements(const vidFVF_DESCR& descr, D3DVERTEXELEMENT9* out)
{
    const uint64_t f = descr.ownMask | descr.sharedMask | descr.instanceMask;
    int32_t count = 0;
    for (int i = 0; i < vidFVF_ELEMENT_COUNT; ++i) {
        if (!descr.HasElement(i))
            continue;
        const vidFVF_ELEMENT& e = descr.elements[i];
        out[count++] = {e.stream, e.offset, DeclType(i, f, e), D3DDECLMETHOD_DEFAULT, kUsage[i][0], kUsage[i][1]};
    }
    // The end marker takes a slot too, so `out` needs room for one entry more than the elements
    // present.
    out[count++] = d3d9DECL_END;
    return count;
}

d3dFVF_DESCR::~d3dFVF_DESCR() { ReleaseDeclaration(); }

bool d3dFVF_DESCR::CreateDeclaration()
{
    d3dDRIVER* driver = d3dGetDeviceDriver();
    if (!driver || !driver->IsOpen() || !driver->GetDevice())
        return false;
    D3DVERTEXELEMENT9 list[vidFVF_ELEMENT_COUNT + 1];
    d3dFvfDeclarationElements(*this, list);
    // The declaration is made and kept under the video lock, so two threads
    // asking at once make one.
    vidDEVICE_LOCK hold(*driver, __FILE__, __LINE__);
    if (declaration)
        return true;
    d3d9VERTEX_DECLARATION* made = nullptr;
    // A refusal leaves the pointer null, so the next call tries again.
    if (!d3d9Succeeded(driver->GetDevice()->CreateVertexDeclaration(list, &made)))
        return false;
    declaration = made;
    return true;
}

void d3dFVF_DESCR::ReleaseDeclaration()
{
    // Under the video lock while a driver runs, as the declaration is made.
    d3dDRIVER* driver = d3dGetDeviceDriver();
    // The lock is taken by hand because there may be no driver, as when a descriptor outlives it;
    // the declaration is then released without a lock.
    if (driver)
        driver->LockVideo(__FILE__, __LINE__);
    if (declaration) {
        declaration->Release();
        declaration = nullptr;
    }
    if (driver)
        driver->UnlockVideo(__FILE__, __LINE__);
}

vidFVF_DESCR* d3dCreateFvfDescr() { return new d3dFVF_DESCR(); }
