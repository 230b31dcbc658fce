// objtool's picture commands: "picture" prints a picture file's header and
// the bytes of each level, "convert" changes its pixel format (a name of the
// format table; block formats are compressed) and saves it, with "-mips"
// after rebuilding every mip level. Files are read
// and written by their extension through the picture-file table (".pct",
// ".pic", ".bmp", ".png" and whatever else the table serves).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "apps/objtool/objtool.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/os/os_file.h"
#include "engine/picture/pct_block_texel.h"
#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/png_file.h"

namespace {

// A picture deleted at the end of the scope.
struct OWNED_PICTURE {
    explicit OWNED_PICTURE(pctPICTURE* p) : picture(p) {}
    ~OWNED_PICTURE() { pctPICTURE::Delete(picture); }
    OWNED_PICTURE(const OWNED_PICTURE&) = delete;
    OWNED_PICTURE& operator=(const OWNED_PICTURE&) = delete;
    pctPICTURE* picture;
};

// The table row of a path's extension; the "png" row is filled on first use
// (the engine fills it at start-up, which objtool does not run).
const pctFILE_TYPE* TypeOf(const char* path)
{
    // Block pictures are read, decoded and transcoded through the block
    // codecs' hooks, which the engine also fills at start-up.
    static const bool registered = (pngRegisterFileType(), pctRegisterBlockCodecs(), true);
    (void)registered;
    return pctFindFileType(pctPathExtension(path));
}

// The picture of a file, read by the table row of its extension. A file
// that cannot be opened is told from one that is not a picture.
pctPICTURE* LoadByExtension(const char* path, std::FILE* err)
{
    // Opened as the readers open it: only a regular file below 2 GB, so a
    // FIFO or a device is refused at once.
    if (osFILE_HANDLE probe = osOpenFile(path, osFILE_READ)) {
        osCloseFile(probe);
    } else {
        std::fprintf(err, "objtool: %s: cannot read: %s\n", path, osErrorText(errno));
        return nullptr;
    }
    const pctFILE_TYPE* type = TypeOf(path);
    fioClearEarlyEnd();
    pctPICTURE* picture = type && type->load ? type->load(path) : nullptr;
    if (!picture)
        objtoolPrintRefused(path, "not a picture", err);
    return picture;
}

// Saves by the table row of the path's extension; the savers replace the
// file only whole (os/os_file.h), so the input may be the output.
bool SaveByExtension(const char* path, const pctPICTURE* picture)
{
    errno = 0;
    const pctFILE_TYPE* type = TypeOf(path);
    return type && type->save && type->save(path, picture);
}

int Convert(const char* in, const char* outPath, const char* formatName, bool mips, std::FILE* out, std::FILE* err)
{
    const int32_t format = pctFindFormat(formatName);
    if (format < 0) {
        std::fprintf(err, "%s: not a pixel format\n", formatName);
        return 2;
    }
    // There is no palette builder here: such a target would be written blank.
    if (pctIsPaletteFormat(format)) {
        std::fprintf(err, "%s: cannot convert to a palette format\n", formatName);
        return 1;
    }
    OWNED_PICTURE source(LoadByExtension(in, err));
    if (!source.picture)
        return 1;
    // Mip levels are built from plain pixels: a block target is compressed
    // after them.
    const bool compressAfterMips = mips && pctIsBlockFormat(format);
    OWNED_PICTURE converted(pctConvertFormat(source.picture, compressAfterMips ? 0 : format));
    if (converted.picture && mips && !pctGenerateMips(converted.picture, -1)) {
        std::fprintf(err, "%s: cannot build the mip levels\n", in);
        return 1;
    }
    if (converted.picture && compressAfterMips) {
        pctPICTURE* compressed = pctConvertFormat(converted.picture, format);
        pctPICTURE::Delete(converted.picture);
        converted.picture = compressed;
    }
    if (!converted.picture) {
        std::fprintf(err, "%s: cannot convert to \"%s\"\n", in, pctGetFormat(format).name);
        return 1;
    }
    if (!SaveByExtension(outPath, converted.picture)) {
        objtoolReportWriteFailure(outPath, err);
        return 1;
    }
    std::fprintf(out, "%s: %d x %d \"%s\", %d levels\n", outPath, converted.picture->width, converted.picture->height,
                 pctGetFormat(format).name, converted.picture->levels);
    return 0;
}

}   // namespace

int objtoolPicture(const char* const* args, std::FILE* out, std::FILE* err)
{
    OWNED_PICTURE p(LoadByExtension(args[0], err));
    if (!p.picture)
        return 1;
    std::fprintf(out, "width %d\nheight %d\ndepth %d\ncount %d\nformat \"%s\"\nlevels %d\n", p.picture->width,
                 p.picture->height, p.picture->depth, p.picture->count, pctGetFormat(int32_t(p.picture->format)).name,
                 p.picture->levels);
    // Each level's bytes: a side halves per level and may reach 0.
    std::fprintf(out, "level bytes");
    for (int32_t level = 0; level < p.picture->levels; ++level)
        std::fprintf(out, " %lld", static_cast<long long>(pctPICTURE::LevelSize(p.picture, level)));
    std::fprintf(out, "\n");
    return 0;
}

int objtoolConvert(const char* const* args, std::FILE* out, std::FILE* err)
{
    return Convert(args[0], args[1], args[2], false, out, err);
}

int objtoolConvertMips(const char* const* args, std::FILE* out, std::FILE* err)
{
    if (std::strcmp(args[3], "-mips") != 0) {
        std::fprintf(err, "%s: not an option of convert\n", args[3]);
        return 2;
    }
    return Convert(args[0], args[1], args[2], true, out, err);
}
