/*
 * Stores an object instance's parameters as a list of chunks and reads them back. Write puts each
 * group of fields in its own chunk, leaves out some that hold nothing of note, and ends the list
 * with an end chunk. Read passes a callback to fioReadChunkList that picks the field by chunk id,
 * so the order of chunks in the file does not matter to it. A field whose chunk is absent keeps
 * the value it had; Reset sets the defaults. Parameter sections are handled by the global
 * psLOADER, or by a local one when there is none.
 */
#include "engine/obj/obj_inst_params.h"

#include <cmath>
#include <cstring>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/ps/ps_loader.h"

namespace {

// These ids are part of the file format: changing one makes Read pass over or misread chunks in
// files already written.
enum : uint16_t {
    kChunkScale = 240,
    kChunkMatrix = 241,
    kChunkAnimState = 242,
    kChunkAnimTime = 243,
    kChunkMarked = 244,
    kChunkFlags = 245,
    kChunkTemplateName = 246,
    kChunkParams = 247,
    kChunkName = 248,
    kChunkTemplateBlock = 249,
    kChunkZero = 250,
    kChunkAnimFlag = 251,
    kChunkParamsPresent = 252,
};

constexpr int32_t kNameChars = 127;             // instance and template names
constexpr int32_t kTemplateNameReadSize = 64;   // the terminator included

// A scale within a millionth of 1 on all axes counts as unit and gets no chunk, so 1.0000005 is
// not preserved by a save.
bool NonUnit(const m3dV& s)
{
    return std::fabs(s.x - 1.0f) >= 1e-6f || std::fabs(s.y - 1.0f) >= 1e-6f || std::fabs(s.z - 1.0f) >= 1e-6f;
}

dsSTRING Cut(const dsSTRING& text, int32_t chars)
{
    if (text.Length() <= chars)
        return text;
    return dsSTRING(text.CStr(), chars);
}

// Opens a chunk on construction and closes it on destruction, so the braces in Write decide where
// each chunk ends. Two of these in one scope would nest the second chunk inside the first.
struct CHUNK {
    fioFILE& file;
    fioCHUNK chunk;
    CHUNK(fioFILE& f, uint16_t id) : file(f) { file.BeginChunk(id, &chunk); }
    ~CHUNK() { file.EndChunk(&chunk); }
};

// Writes a chunk without contents; its presence alone carries the value.
void Empty(fioFILE& f, uint16_t id) { CHUNK c(f, id); }

// The section's binary form needs no loader state: without the global
// loader a local one does the work.
void WriteParams(fioFILE* file, const psSECTION& section)
{
    if (psLOADER* loader = psLOADER::Get()) {
        loader->WriteSection(file, section);
        return;
    }
    psLOADER local;
    local.WriteSection(file, section);
}

psSECTION ReadParams(fioFILE* file)
{
    if (psLOADER* loader = psLOADER::Get())
        return loader->ReadSection(file);
    psLOADER local;
    return local.ReadSection(file);
}

// T must be a single number, because its full size is also passed as the element size. A short
// read gives false.
template <class T>
bool Get(fioFILE& f, T& value)
{
    return f.Read(&value, sizeof(T), sizeof(T)) == int32_t(sizeof(T));
}

}   // namespace

void objINST_PARAMS::Reset()
{
    matrix.SetIdentity();
    scale = {1.0f, 1.0f, 1.0f};
    name = dsSTRING();
    templateName = dsSTRING();
    propertyText = dsSTRING();
    section = psSECTION();
    paramsPresent = false;
    flags = 0;
    // A negative value means there is no animation state, and Write then leaves out the three
    // animation chunks.
    bodyPart = -1;
    animTime = 0.0f;
    animFlag = 0;
    marked = false;
    templateBlock.reset();
}

// Hands out a copy; without a block, `out` is left untouched.
bool objINST_PARAMS::GetTemplateBlock(objINST_TEMPLATE_BLOCK& out) const
{
    if (!templateBlock)
        return false;
    out = *templateBlock;
    return true;
}

// Single writes are not checked. The file's error flag, looked at once at the end, decides the
// answer, so a failed call may leave a partly written list behind.
bool objINST_PARAMS::Write(fioFILE* file, int mode) const
{
    if (!file)
        return false;
    fioFILE& f = *file;
    if (NonUnit(scale)) {
        CHUNK c(f, kChunkScale);
        f.WriteSwapped(&scale.x, 4, 4);
        f.WriteSwapped(&scale.y, 4, 4);
        f.WriteSwapped(&scale.z, 4, 4);
    }
    if (marked)
        Empty(f, kChunkMarked);
    {
        CHUNK c(f, kChunkMatrix);
        f.WriteSwapped(&matrix.m[0][0], 64, 4);
    }
    {
        CHUNK c(f, kChunkFlags);
        f.WriteSwapped(&flags, 4, 4);
    }
    {
        // Always written, with a single zero; Read accepts the chunk and ignores its contents.
        CHUNK c(f, kChunkZero);
        const uint32_t zero = 0;
        f.WriteSwapped(&zero, 4, 4);
    }
    if (bodyPart >= 0) {
        {
            CHUNK c(f, kChunkAnimState);
            // The file holds 16 bits. Without the clamp 40000 would be stored as -25536 and read
            // back as no state; with it, 32767 is stored.
            const int16_t state = int16_t(bodyPart > INT16_MAX ? INT16_MAX : bodyPart);
            f.WriteSwapped(&state, 2, 2);
        }
        {
            CHUNK c(f, kChunkAnimTime);
            f.WriteSwapped(&animTime, 4, 4);
        }
        // This chunk has no braces of its own and closes at the end of the if block, before the
        // template name's chunk opens.
        CHUNK c(f, kChunkAnimFlag);
        f.WriteSwapped(&animFlag, 1, 1);
    }
    {
        CHUNK c(f, kChunkTemplateName);
        f.WriteCString(Cut(templateName, kNameChars).CStr());
    }
    // The section and the paramsPresent mark are written independently, so the mark can appear
    // without a section. In other modes neither is stored.
    if (mode == objINST_WRITE_PARAMS) {
        if (!section.IsNull() && section.Count() > 0) {
            CHUNK c(f, kChunkParams);
            WriteParams(file, section);
        }
        if (paramsPresent)
            Empty(f, kChunkParamsPresent);
    }
    {
        CHUNK c(f, kChunkName);
        f.WriteLengthString(name.CStr(), name.Length());
    }
    // words[0] is not stored. The chunk takes 24 bytes plus 4 per value, so three values make 36.
    if (templateBlock) {
        CHUNK c(f, kChunkTemplateBlock);
        f.WriteSwapped(&templateBlock->words[1], 4, 4);
        f.WriteSwapped(&templateBlock->words[2], 4, 4);
        f.WriteSwapped(&templateBlock->point.x, 4, 4);
        f.WriteSwapped(&templateBlock->point.y, 4, 4);
        f.WriteSwapped(&templateBlock->point.z, 4, 4);
        const int32_t count = templateBlock->values.Count();
        f.WriteSwapped(&count, 4, 4);
        if (count > 0)
            f.WriteSwapped(templateBlock->values.Data(), count * 4, 4);
    }
    f.WriteEndChunk();
    return (f.GetFlags() & fioFLAG_WRITE_ERROR) == 0;
}

// The callback answers 1 for a chunk it handled, 0 for an unknown id and -1 to stop. Fields set
// before a failure keep their new values, so after a false result the object may be partly
// updated.
bool objINST_PARAMS::Read(fioFILE* file)
{
    if (!file)
        return false;
    fioFILE& f = *file;
    const bool sizeless = f.HasSizelessChunks();
    // Unknown chunks are passed over by their end (a file without chunk
    // ends fails on one).
    return fioReadChunkList(f, [&](const fioCHUNK& c) -> int {
        // What is left of the chunk (of the file, without chunk ends): no
        // field is read from past it, so a chunk too short for its contents
        // changes nothing.
        const int32_t room = sizeless ? f.GetBytesLeft() : c.end - f.GetPosition();
        // `room` is measured once, at the start of the chunk's contents, and does not shrink as
        // fields are read. Sizes passed here must therefore count from that start, as in 4 +
        // length for the name.
        auto fits = [room](int32_t bytes) { return bytes >= 0 && bytes <= room; };
        bool ok = true;
        bool known = true;
        switch (c.id) {
        case kChunkScale: ok = fits(12) && Get(f, scale.x) && Get(f, scale.y) && Get(f, scale.z); break;
        case kChunkMatrix: ok = fits(64) && f.Read(&matrix.m[0][0], 64, 4) == 64; break;
        case kChunkAnimState: {
            // Read into a local, so that a short chunk leaves bodyPart alone.
            int16_t state = -1;
            ok = fits(2) && Get(f, state);
            if (ok)
                bodyPart = state;
            break;
        }
        case kChunkAnimTime: ok = fits(4) && Get(f, animTime); break;
        case kChunkMarked: marked = true; break;
        case kChunkFlags: ok = fits(4) && Get(f, flags); break;
        case kChunkTemplateName: {
            char text[kTemplateNameReadSize];
            f.ReadCString(text, sizeof text);
            templateName = dsSTRING(text);
            break;
        }
        case kChunkParams: section = ReadParams(file); break;
        case kChunkName: {
            // The length is looked at before the characters are read.
            const int32_t start = f.GetPosition();
            int32_t length = -1;
            ok = fits(4) && Get(f, length) && fits(4 + length);
            if (ok) {
                // ReadLenString reads the length itself, so the position goes back to before it.
                f.SetPosition(start);
                char text[kNameChars + 1];
                ok = f.ReadLenString(text, sizeof text);
                if (ok)
                    name = dsSTRING(text);
            }
            break;
        }
        case kChunkTemplateBlock: {
            // The block is filled apart from the member and moved in only when complete, so a
            // damaged chunk does not disturb a block that is already there.
            objINST_TEMPLATE_BLOCK block;
            int32_t count = 0;
            ok = fits(24) && Get(f, block.words[1]) && Get(f, block.words[2]) && Get(f, block.point.x) &&
                 Get(f, block.point.y) && Get(f, block.point.z) && Get(f, count);
            // The count must fit in what is left of the chunk.
            if (ok && (count < 0 || count > (room - 24) / 4))
                ok = false;
            // The count is now limited by the chunk's size, so neither the resize nor count * 4
            // can run away on a bad file. With 40 bytes of room, at most (40 - 24) / 4 = 4 values
            // pass.
            if (ok && count > 0) {
                block.values.Resize(count);
                ok = f.Read(block.values.Data(), count * 4, 4) == count * 4;
            }
            if (ok)
                templateBlock = std::move(block);
            break;
        }
        case kChunkZero: break;
        case kChunkAnimFlag: ok = fits(1) && Get(f, animFlag); break;
        case kChunkParamsPresent: paramsPresent = true; break;
        default: known = false; break;
        }
        // Some cases, such as the template name and the section, never set ok; their read errors
        // are caught by HasError.
        if (!ok || f.HasError())
            return -1;
        return known ? 1 : 0;
    });
}
