// Chunk 442: a parameter section as its script text, with an optional
// second text after the byte 0x01.
#include "engine/geom/obj_export_text.h"

#include "engine/ds/ds_data.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/obj_load.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// The byte between the main text and the second text.
constexpr char kExportTextJoin = 0x01;

// The chunk's text: its payload cut at the first zero byte when the chunk
// records its end, else the bytes up to the first zero. False (read error
// set) when the file ends first.
bool ReadExportTextBytes(fioFILE& file, const fioCHUNK& chunk, dsSTRING& text)
{
    const int32_t size = file.GetChunkPayloadSize(&chunk);
    if ((file.GetFlags() & fioFLAG_SIZELESS_CHUNKS) || size < 0)
        return file.ReadToString(text);
    if (size > file.GetBytesLeft())
        return objChunkFail(file);
    dsVECTOR<char> bytes;
    bytes.Resize(size, 0);
    if (size > 0 && file.Read(bytes.Data(), size) != size)
        return objChunkFail(file);
    int32_t length = 0;
    while (length < size && bytes[length] != 0)
        ++length;
    text = dsSTRING(bytes.Data(), length);
    return true;
}

// Parses the text into a new section named `name`; null when it does not
// parse.
psSECTION ParseExportText(const char* begin, const char* end, const char* name)
{
    psSECTION section;
    section.Create();
    section.SetName(name ? name : "");
    psPARSER parser;
    if (!parser.Parse(begin, end, section))
        return psSECTION();
    return section;
}

}   // namespace

int objWriteExportText(fioFILE& file, const psSECTION& section)
{
    dsSTRING text;
    if (section.GetString(objEXPORT_TEXT_KEY, text, PS_FIND_OWN_ONLY)) {
        dsSTRING second;
        section.GetString(objEXPORT_SECOND_TEXT_KEY, second, PS_FIND_OWN_ONLY);
        if (!second.IsEmpty()) {
            text.AppendChar(kExportTextJoin);
            text.Append(second);
        }
    } else {
        text = section.ToText();
    }
    fioCHUNK chunk;
    file.BeginChunk(objCHUNK_SCRIPT, &chunk);
    file.WriteCString(text.CStr());
    file.EndChunk(&chunk);
    return 1;
}

int objReadExportText(fioFILE& file, psSECTION& section, const char* name)
{
    fioCHUNK chunk;
    if (!objChunkPeek(file, objCHUNK_SCRIPT, chunk))
        return file.HasError() ? 0 : 1;
    dsSTRING text;
    if (!ReadExportTextBytes(file, chunk, text))
        return 0;
    const char* begin = text.CStr();
    const char* end = begin + text.Length();
    const char* join = begin;
    while (join < end && *join != kExportTextJoin)
        ++join;
    const char* second = join < end ? join + 1 : end;

    psSECTION main = ParseExportText(begin, join, name);
    if (main.IsNull())
        return 0;
    if (second < end) {
        psSECTION extra = ParseExportText(second, end, name);
        if (!extra.IsNull())
            main.Merge(extra, 0);
    }
    if (objGetLoadFlags() & objLOAD_KEEP_EXPORT_TEXT) {
        main.SetValue(objEXPORT_TEXT_KEY, dsDATA::FromString(dsSTRING(begin, int32_t(join - begin))), PS_SET_REPLACE);
        main.SetValue(objEXPORT_SECOND_TEXT_KEY, dsDATA::FromString(dsSTRING(second, int32_t(end - second))),
                      PS_SET_REPLACE);
    }
    section = main;
    return 1;
}
