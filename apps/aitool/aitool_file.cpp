// aitool's file readers (aitool_file.h).
#include "apps/aitool/aitool_file.h"

#include <cstring>

#include "engine/nav/nav_binary_stream.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"

namespace {

// The file's bytes as text and whether they hold a NUL byte; false after
// "cannot read".
bool ReadBytes(const char* path, dsSTRING& text, bool& hasNul, std::FILE* err)
{
    int32_t size = 0;
    int error = 0;
    // The buffer belongs to this function until dsFree below; on failure it is null and the error
    // code supplies the message.
    char* bytes = osReadWholeFileBytes(path, &size, &error);
    if (!bytes) {
        std::fprintf(err, "aitool: %s: cannot read: %s\n", path, osErrorText(error));
        return false;
    }
    // The search covers the full byte count, because a string function would stop at the very byte
    // being looked for.
    hasNul = std::memchr(bytes, 0, static_cast<size_t>(size)) != nullptr;
    text = dsSTRING(bytes, int(size));
    dsFree(bytes);
    return true;
}

}   // namespace

bool aitoolReadText(const char* path, dsSTRING& text, std::FILE* err)
{
    // The flag is required by the helper but ignored here: a NUL byte does not make a plain text
    // read fail.
    bool hasNul = false;
    return ReadBytes(path, text, hasNul, err);
}

psSECTION aitoolReadPs(const char* path, std::FILE* err, dsSTRING* text)
{
    dsSTRING read;
    bool hasNul = false;
    if (!ReadBytes(path, read, hasNul, err))
        return psSECTION();
    // Checked before parsing, so the parser is never given text with a NUL byte in it.
    if (hasNul) {
        std::fprintf(err, "aitool: %s: holds a NUL byte\n", path);
        return psSECTION();
    }
    psSECTION root = psLOADER::Get()->ParseText(read, "root", "", path);
    if (root.IsNull())
        std::fprintf(err, "aitool: %s: %s\n", path, psLOADER::Get()->GetError().CStr());
    // The text is handed over even when parsing failed; after a failed read or a NUL byte the
    // caller's string is left unchanged.
    if (text)
        *text = read;
    return root;
}

bool aitoolLoadNavigation(const char* file, navMANAGER& manager, bool& binary, std::FILE* err)
{
    int32_t size = 0;
    int readError = 0;
    char* bytes = osReadWholeFileBytes(file, &size, &readError);
    if (!bytes) {
        std::fprintf(err, "aitool: %s: cannot read: %s\n", file, osErrorText(readError));
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes);
    // The content decides the format, not the file name. The flag is set before loading, so it is
    // valid even if the load fails, but not if the read did.
    binary = navIsBinaryBlock(data, size);
    dsVECTOR<uint8_t> block;
    dsSTRING text;
    // Only one of the two containers is filled; the other stays empty, and both are passed to the
    // loader.
    if (binary) {
        block.Resize(size);
        std::memcpy(block.Data(), data, size_t(size));
    } else if (size > 0) {
        // Every byte, a zero byte too: the reader names it where an engine
        // string made of the bytes would end at it.
        std::memcpy(text.AllocBuffer(size, size), bytes, size_t(size));
    }
    dsFree(bytes);
    // Reset comes after the read, so an unreadable file leaves the manager as it was, whereas a
    // failed load has already discarded its earlier contents.
    manager.Reset();
    dsSTRING error;
    if (!manager.LoadSceneWaypoints(block, text, &error)) {
        std::fprintf(err, "aitool: %s: %s\n", file, error.CStr());
        return false;
    }
    return true;
}
