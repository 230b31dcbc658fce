/*
 * Reads a file as a texture description, prints the resulting fields, then turns the description
 * back into parameter-script text. Both halves come from the same TEXTURE_DESC, so comparing them
 * shows what the reader understood and what the writer keeps.
 */
#include "apps/pstool/pstool_td.h"

#include "apps/pstool/pstool.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_desc.h"

int pstoolTd(const char* path, std::FILE* out, std::FILE* err)
{
    psSECTION section;
    if (!pstoolLoadFile(path, section, err))
        return 1;
    // Nothing to read would print the zeroed description as if it were one.
    if (section.IsNull() || section.Count() == 0) {
        std::fprintf(err, "%s: empty: no texture description in it\n", path);
        return 1;
    }
    TEXTURE_DESC desc;
    // The description is printed only when the reader accepts the section; a refusal ends the
    // command before any output.
    if (!ReadTextureDesc(desc, section)) {
        std::fprintf(err, "%s: not a texture description: the usage is missing or names an unknown usage\n", path);
        return 1;
    }
    // The usage bits are padded to five hex digits, so a value of 0x12 shows as 0x00012.
    std::fprintf(out, "usage: %s (0x%05x, %d names)\n", FormatUsage(desc).CStr(), desc.usage, desc.usageCount);
    std::fprintf(out, "address: u %s, v %s\n", AddressModeName(desc.addressU), AddressModeName(desc.addressV));
    std::fprintf(out, "lod bias: %g (fixed 0x%04x)\nanisotropy: %d\n", double(desc.lodBias), desc.lodBiasFixed,
                 desc.anisotropy);
    std::fprintf(out, "alpha kill: %d\nlinear rgb: %d\nshadow map hi: %d\n", desc.alphaKillRef, desc.linearRgb,
                 desc.shadowMapHi);
    std::fprintf(out, "detail: density %g, scale %g\nhdr scale: %g\n", double(desc.detailDensity),
                 double(desc.detailScale), double(desc.hdrScale));
    std::fprintf(out, "ultra high resolution: %d\nno low resolution: %d\n", desc.ultraHiRes, desc.noLowRes);
    std::fprintf(out, "stream priority: %d, cinematic %d\n", desc.streamPriority, desc.streamPriorityCine);
    psSECTION written;
    // The text is made from the description and not from the parsed file, so it shows the writer's
    // form and not the input's wording.
    WriteTextureDesc(written, desc);
    const dsSTRING text = written.ToText();
    std::fputs("--- written:\n", out);
    std::fwrite(text.CStr(), 1, size_t(text.Length()), out);
    std::fflush(out);
    return std::ferror(out) ? 1 : 0;
}
