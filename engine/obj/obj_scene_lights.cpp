/*
 * Converts the scene's light records to chunks of the current load file and back. Writing and
 * reading mirror each other: a list chunk with a count, then per light a head, a run of optional
 * chunks and an end marker. The reader hands each chunk after the head to one dispatcher that
 * fills a local record, which joins the scene's list once the whole light has been read. Both
 * directions share the chunk numbers, the flag table and the fall-off names, so a change to any of
 * these affects files already written.
 */
#include "engine/obj/obj_scene_lights.h"

#include <strings.h>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/geom/cgm_bit_stream.h"
#include "engine/geom/obj_export_text.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"

namespace {

// Numbers stored in scene files. 641 and 647 are accepted when reading but never written.
enum : uint16_t {
    kLightChunkList = 640,
    kLightChunkOldHead = 641,
    kLightChunkName = 642,
    kLightChunkMatrix = 643,
    kLightChunkColour = 644,
    kLightChunkRange = 645,
    kLightChunkCone = 646,
    kLightChunkSpare = 647,
    kLightChunkScript = 648,
    kLightChunkAffixes = 649,
    kLightChunkFalloff = 650,
    kLightChunkHead = 651,
    kLightChunkBox = 652,
};

// Longest name and affix texts a light keeps, terminator included.
constexpr int32_t kLightNameBytes = 64;
constexpr int32_t kLightAffixBytes = 1024;

// Indexed by fall-off mode, so the order must follow the objLIGHT_FALLOFF_ values. The writer
// stores these texts and the reader searches them.
const char* const kFalloffNames[objLIGHT_FALLOFF_COUNT] = {"no",    "linear", "quadratic",
                                                           "cubic", "shader", "shader_fast"};

// The record flags stored in the file, by bit of the file's bit set.
constexpr uint32_t kLightFileFlags[4] = {objLIGHTR_FLAG_1, objLIGHTR_FLAG_2, objLIGHTR_FLAG_4, objLIGHTR_READ};

// Anything but the full byte count is a failure, so a short read never passes as a complete value.
bool LightReadFloats(fioFILE& file, float* out, int32_t count) { return file.Read(out, count * 4, 4) == count * 4; }

void LightWriteFloats(fioFILE& file, const float* values, int32_t count) { file.WriteSwapped(values, count * 4, 4); }

// A zero-terminated text of at most `size` bytes (a longer one is cut);
// false when the file ends inside it.
bool LightReadText(fioFILE& file, dsSTRING& out, int32_t size)
{
    // Sized for the largest limit in use; a caller must not pass a size above kLightAffixBytes.
    char buffer[kLightAffixBytes];
    if (file.ReadCString(buffer, size) <= 0 || file.HasError())
        return false;
    out = buffer;
    return true;
}

// The flag bits of chunk 651, a bit stream: bits past the four the record
// keeps are read and dropped.
bool ReadLightFlagBits(fioFILE& file, uint32_t& flags)
{
    cgmBIT_STREAM bits;
    if (!bits.Open(file, false))
        return fioFailList(file);
    flags = 0;
    for (int32_t bit = 0; bit < 4; ++bit)
        if (bits.ReadBit())
            flags |= kLightFileFlags[bit];
    return true;
}

// Packs the flags by table position, not by value: flags 0x12 set bits 1 and 3, because 0x10 sits
// fourth in the table. Other flags of the record are not stored.
void WriteLightFlagBits(fioFILE& file, uint32_t flags)
{
    cgmBIT_STREAM bits;
    bits.Open(file, true);
    for (int32_t bit = 0; bit < 4; ++bit)
        bits.WriteBit((flags & kLightFileFlags[bit]) != 0);
    bits.Flush();
}

// The inner ratio of chunk 646's pair (ratio x radius, radius).
float LightRatio(float scaled, float radius)
{
    // Written as a negated comparison so that a radius that is not a number is caught along with
    // zero, tiny and negative ones, before the division.
    if (!(radius > 0.000001f))
        return objLIGHT_MAX_RATIO;
    const float ratio = scaled / radius;
    if (!(ratio > 0.0f))   // also a ratio that is not a number
        return 0.0f;
    // A pair of 15 and 30 gives 0.5; 30 and 30 would give 1 and is held at objLIGHT_MAX_RATIO, so
    // the ratio stays below 1.
    return ratio < objLIGHT_MAX_RATIO ? ratio : objLIGHT_MAX_RATIO;
}

// One chunk of a light after its head: 1 read, 0 not known (passed over),
// -1 damaged.
int ReadLightChunk(fioFILE& file, const fioCHUNK& c, objLIGHT_RECORD& light)
{
    switch (c.id) {
    case kLightChunkName: return LightReadText(file, light.name, kLightNameBytes) ? 1 : -1;
    case kLightChunkMatrix:
        if (!LightReadFloats(file, &light.matrix.m[0][0], 16))
            return -1;
        // Restores perpendicular unit axes, so any scale or drift in the stored matrix does not
        // reach users of the light.
        light.matrix.Orthonormalize();
        return 1;
    case kLightChunkColour:
        if (!LightReadFloats(file, light.colour, 3))
            return -1;
        // The file holds three colour floats; the fourth is filled in here.
        light.colour[3] = 1.0f;
        return 1;
    case kLightChunkRange: return LightReadFloats(file, light.range, 2) ? 1 : -1;
    case kLightChunkCone: {
        float pair[2] = {0.0f, 0.0f};
        if (!LightReadFloats(file, pair, 2))
            return -1;
        light.radius = pair[1];
        light.ratio = LightRatio(pair[0], pair[1]);
        return 1;
    }
    // The value is read and dropped; it matters only in that a short read marks the light as
    // damaged.
    case kLightChunkSpare: {
        int32_t spare = 0;
        return file.Read(&spare, 4, 4) == 4 ? 1 : -1;
    }
    case kLightChunkScript: {
        // Uses the name read so far, so the name chunk has to come before the script for the
        // section to carry it. The writer keeps that order.
        const dsSTRING sectionName = dsStrFormat("Light %s script", light.name.CStr());
        objReadExportText(file, light.script, sectionName.CStr());
        return file.HasError() ? -1 : 1;
    }
    case kLightChunkAffixes: return LightReadText(file, light.affixes, kLightAffixBytes) ? 1 : -1;
    case kLightChunkFalloff: {
        dsSTRING falloffName;
        if (!LightReadText(file, falloffName, kLightAffixBytes))
            return -1;
        // The current mode is the fallback, so an unknown name leaves the light as it was, linear
        // unless an earlier chunk changed it.
        light.falloff = objLightFalloffFromName(falloffName.CStr(), light.falloff);
        return 1;
    }
    case kLightChunkBox:
        // Three floats are read through the address of x, which relies on m3dV holding its
        // components one after another.
        for (m3dV& v : light.box)
            if (!LightReadFloats(file, &v.x, 3))
                return -1;
        return 1;
    default: return 0;
    }
}

// One light: its head (651, or the older 641 with a plain flag word), then
// its chunks up to the end marker.
bool ReadOneLight(fioFILE& file, objLIGHT_RECORD& light)
{
    fioCHUNK head;
    if (!fioReadListHeader(file, head))
        return false;
    if (head.id == kLightChunkHead) {
        if (file.Read(&light.type, 4, 4) != 4 || !ReadLightFlagBits(file, light.flags))
            return fioFailList(file);
    } else if (head.id == kLightChunkOldHead) {
        // The older head's flag word is taken whole, including bits outside the table; those bits
        // are lost if the light is written again.
        if (file.Read(&light.type, 4, 4) != 4 || file.Read(&light.flags, 4, 4) != 4)
            return fioFailList(file);
    } else {
        return fioFailList(file);
    }
    if (!fioFinishListChunk(file, head))
        return false;
    // Set before the chunks are read, so a light without a fall-off chunk ends up linear instead
    // of the record's default of no fall-off.
    light.falloff = objLIGHT_FALLOFF_LINEAR;
    if (!fioReadChunkList(file, [&](const fioCHUNK& c) { return ReadLightChunk(file, c, light); }))
        return false;
    // Added last, whatever the stored flags said, so a record that came from a file can be told
    // from one that did not.
    light.flags |= objLIGHTR_READ;
    return true;
}

void WriteOneLight(fioFILE& file, const objLIGHT_RECORD& light)
{
    // One chunk variable serves them all because each chunk is closed before the next begins: they
    // follow the head, not nest in it.
    fioCHUNK c;
    file.BeginChunk(kLightChunkHead, &c);
    file.WriteSwapped(&light.type, 4, 4);
    WriteLightFlagBits(file, light.flags);
    file.EndChunk(&c);

    file.BeginChunk(kLightChunkName, &c);
    file.WriteCString(light.name.CStr());
    file.EndChunk(&c);
    file.BeginChunk(kLightChunkMatrix, &c);
    LightWriteFloats(file, &light.matrix.m[0][0], 16);
    file.EndChunk(&c);
    file.BeginChunk(kLightChunkColour, &c);
    LightWriteFloats(file, light.colour, 3);
    file.EndChunk(&c);
    file.BeginChunk(kLightChunkRange, &c);
    LightWriteFloats(file, light.range, 2);
    file.EndChunk(&c);
    // Other types skip the vectors, and their records read back with the zero defaults.
    if (light.type == objLIGHT_REC_BOX) {
        file.BeginChunk(kLightChunkBox, &c);
        for (const m3dV& v : light.box)
            LightWriteFloats(file, &v.x, 3);
        file.EndChunk(&c);
    }
    file.BeginChunk(kLightChunkFalloff, &c);
    file.WriteCString(objLightFalloffName(light.falloff));
    file.EndChunk(&c);
    file.BeginChunk(kLightChunkCone, &c);
    // The file holds the inner radius, not the ratio: ratio 0.5 with radius 30 is stored as 15 and
    // 30, which LightRatio divides again.
    const float pair[2] = {light.ratio * light.radius, light.radius};
    LightWriteFloats(file, pair, 2);
    file.EndChunk(&c);
    if (!light.script.IsNull()) {
        file.BeginChunk(kLightChunkScript, &c);
        objWriteExportText(file, light.script);
        file.EndChunk(&c);
    }
    file.BeginChunk(kLightChunkAffixes, &c);
    file.WriteCString(light.affixes.CStr());
    file.EndChunk(&c);
    // Ends this light's chunk list, so the reader knows that the next head belongs to another
    // light.
    file.WriteEndChunk();
}

}   // namespace

const char* objLightFalloffName(int32_t falloff)
{
    // A mode outside the table, such as 6 or -1, is written as "linear", so the file gets a name
    // the reader knows.
    return falloff >= 0 && falloff < objLIGHT_FALLOFF_COUNT ? kFalloffNames[falloff]
                                                            : kFalloffNames[objLIGHT_FALLOFF_LINEAR];
}

int32_t objLightFalloffFromName(const char* name, int32_t fallback)
{
    if (!name)
        return fallback;
    for (int32_t i = 0; i < objLIGHT_FALLOFF_COUNT; ++i)
        if (strcasecmp(name, kFalloffNames[i]) == 0)
            return i;
    return fallback;
}

bool objWriteLights(objSCENE& scene)
{
    fioFILE* file = objGetLoadFile();
    // With no lights the whole chunk is left out; the reader takes its absence as an empty list,
    // not as an error.
    if (!file || scene.lights.IsEmpty())
        return true;
    fioCHUNK list;
    file->BeginChunk(kLightChunkList, &list);
    const int32_t count = scene.lights.Count();
    file->WriteSwapped(&count, 4, 4);
    for (const objLIGHT_RECORD& light : scene.lights)
        WriteOneLight(*file, light);
    file->EndChunk(&list);
    file->WriteEndChunk();
    return true;
}

bool objReadLights(objSCENE& scene)
{
    // Emptied before the file is looked at, so lights of an earlier load do not survive even when
    // there is no file or no light chunk.
    scene.lights.Clear();
    fioFILE* file = objGetLoadFile();
    if (!file)
        return true;
    fioCHUNK list;
    if (!objChunkPeek(*file, kLightChunkList, list))
        return !file->HasError();
    int32_t count = 0;
    if (file->Read(&count, 4, 4) != 4)
        return fioFailList(*file);
    // Every light takes at least its head's header, type and flag count and
    // its end marker.
    const int64_t leastBytes = 2 * file->GetChunkHeaderBytes() + 6;
    // Rejects a damaged count before the loop starts. The product is taken in 64 bits, since a
    // large count would overflow 32. With a header of 6 bytes, for example, a light needs at least
    // 18, so a count of 1000 needs 18000 bytes left.
    if (count < 0 || int64_t(count) * leastBytes > file->GetBytesLeft())
        return fioFailList(*file);
    for (int32_t i = 0; i < count; ++i) {
        // A fresh record per light, so chunks missing from one light give defaults and not the
        // previous light's values; a light that fails partway is not added.
        objLIGHT_RECORD light;
        if (!ReadOneLight(*file, light))
            return false;
        scene.lights.Push(light);
    }
    if (!fioFinishListChunk(*file, list))
        return false;
    fioCHUNK end;
    // The marker after the list is required: another chunk or the end of the file in its place
    // fails the read, although the lights are already in the scene.
    if (!fioReadListHeader(*file, end) || end.id != fioCHUNK_END_ID)
        return fioFailList(*file);
    return true;
}
