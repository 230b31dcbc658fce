/*
 * Builds and splits path text through one bounded writer, OUT. The buffer functions wrap the
 * caller's array in an OUT of fioMAX_PATH characters and pass it to the shared helpers; the string
 * functions size a buffer for the longest possible result and use the same helpers. An append that
 * does not fit marks the writer as failed, later appends are then ignored, and Done empties the
 * text and reports it. The prefix tests and fioFileNameStart work on the input in place and write
 * nothing.
 */
#include "engine/fio/fnm_name.h"

#include <cstring>

#include "engine/os/os_sysinfo.h"

namespace {

bool IsNameSep(char c) { return c == '\\' || c == '/'; }

// A bounded output: appends refuse to run past the capacity and remember it.
struct OUT {
    char* text;
    // Includes the terminator, so at most capacity - 1 characters fit.
    size_t capacity;
    size_t length = 0;
    bool ok = true;
    // Writes a terminator at once, so the buffer must be non-null and hold at least one character.
    OUT(char* t, size_t c) : text(t), capacity(c) { text[0] = 0; }
    void Add(const char* s, size_t n)
    {
        if (!ok)
            return;
        // A piece goes in whole or not at all. With a capacity of 260, text of 259 characters
        // passes and 260 fails.
        if (length + n + 1 > capacity) {
            ok = false;
            return;
        }
        memcpy(text + length, s, n);
        length += n;
        text[length] = 0;
    }
    void Add(const char* s) { Add(s, s ? strlen(s) : 0); }
    // Shortens the text; n must not exceed length. A failed writer stays failed.
    void Cut(size_t n)
    {
        length = n;
        text[n] = 0;
    }
    // On success the text stays open for more appends, which MakeFileName uses after JoinPath.
    bool Done()
    {
        if (!ok)
            text[0] = 0;
        return ok;
    }
};

// Start of the file-name part: after the last separator.
const char* NamePart(const char* path)
{
    // A path that ends with a separator yields a pointer to its terminator, so the name part is
    // empty.
    const char* start = path;
    for (const char* p = path; *p; p++)
        if (IsNameSep(*p))
            start = p + 1;
    return start;
}

bool JoinPath(const char* directory, const char* name, OUT& out)
{
    out.Add(directory);
    if (out.length > 0 && !IsNameSep(out.text[out.length - 1]))
        out.Add("\\", 1);
    out.Add(name);
    return out.Done();
}

bool SetExtension(const char* path, const char* extension, OUT& out)
{
    out.Add(path);
    if (!out.ok)
        return out.Done();
    // Looking in the name part alone keeps folder dots out of it: "a.b/c" with "txt" becomes
    // "a.b/c.txt".
    const char* dot = strrchr(NamePart(out.text), '.');
    if (dot) {
        size_t at = static_cast<size_t>(dot - out.text);
        if (!extension) {
            out.Cut(at);
        } else {
            // Keeps the existing '.', so a leading one in extension is skipped: "x.old" with
            // ".new" is cut to "x." and ends as "x.new".
            out.Cut(at + 1);
            out.Add(extension[0] == '.' ? extension + 1 : extension);
        }
    } else if (extension) {
        if (extension[0] != '.')
            out.Add(".", 1);
        out.Add(extension);
    }
    return out.Done();
}

bool MakeFileName(const char* directory, const char* name, const char* extension, OUT& out, bool cut)
{
    if (directory && *directory)
        JoinPath(directory, name, out);
    else
        out.Add(name);
    // Must come before the cut: a failed join has emptied the text, and strrchr would find no '.'
    // in it.
    if (!out.ok)
        return out.Done();
    // The name is the tail of the text, so when it holds a '.', the last one in the text is the
    // name's. "a.b" and "c.tga" cut to "a.b\c"; with the name "c" nothing is cut.
    if (cut && name && strchr(name, '.'))
        out.Cut(static_cast<size_t>(strrchr(out.text, '.') - out.text));
    if (extension && *extension == '.')
        extension++;
    if (extension) {
        out.Add(".", 1);
        out.Add(extension);
    }
    return out.Done();
}

}   // namespace

bool fioJoinPath(const char* directory, const char* name, char* out)
{
    OUT o(out, fioMAX_PATH);
    return JoinPath(directory, name, o);
}

bool fioSetExtension(const char* path, const char* extension, char* out)
{
    OUT o(out, fioMAX_PATH);
    return SetExtension(path, extension, o);
}

bool fioMakeFileName(const char* directory, const char* name, const char* extension, char* out, bool cut)
{
    OUT o(out, fioMAX_PATH);
    return MakeFileName(directory, name, extension, o, cut);
}

bool fioGetDirPart(const char* path, char* out)
{
    OUT o(out, fioMAX_PATH);
    // The length is the distance to the name part: "a/b/c.txt" gives 4 characters, "a/b/". A null
    // path gives an empty result and true.
    if (path)
        o.Add(path, static_cast<size_t>(NamePart(path) - path));
    return o.Done();
}

bool fioGetFileName(const char* path, char* out)
{
    OUT o(out, fioMAX_PATH);
    if (!path)
        return o.Done();
    const char* name = NamePart(path);
    // The colon counts when no separator was found: "c:file.txt" gives "file.txt", but "a/b:c"
    // gives "b:c".
    if (name == path) {
        if (const char* colon = strrchr(path, ':'))
            name = colon + 1;
    }
    o.Add(name);
    return o.Done();
}

bool fioGetNameNoExt(const char* path, char* out)
{
    if (!fioGetFileName(path, out))
        return false;
    if (char* dot = strrchr(out, '.'))
        *dot = 0;
    return true;
}

bool fioGetExt(const char* path, char* out)
{
    OUT o(out, fioMAX_PATH);
    const char* dot = path ? strrchr(path, '.') : nullptr;
    // In "a.b/c" the last '.' belongs to a folder, so the result is empty and the answer still
    // true.
    if (dot && !strchr(dot, '\\') && !strchr(dot, '/'))
        o.Add(dot + 1);
    return o.Done();
}

const char* fioFileNameStart(const char* path)
{
    if (!path || !*path)
        return path;
    const char* start = path;
    // Starts at the second character, so a leading separator is not a split: "/abc" answers the
    // whole path and "/a/b" answers "b". The empty test above keeps path + 1 within the string.
    for (const char* p = path + 1; *p; p++)
        if (IsNameSep(*p))
            start = p + 1;
    return start;
}

dsSTRING fioMessagePath(const char* path)
{
    dsSTRING text(path ? path : "");
    for (int i = 0; i < text.Length(); ++i)
        if (text[i] == '\\')
            *text.WritableAt(i) = '/';
    return text;
}

const char* fioToBackslashes(const char* path, char* out, int length)
{
    if (length < 0)
        length = fioMAX_PATH;
    if (!path || !out || length == 0)
        return path;
    int i = 0;
    for (; i < length; i++) {
        out[i] = path[i] == '/' ? '\\' : path[i];
        if (!path[i])
            return path + i + 1;
    }
    // Reached when length characters held no terminator. With length 4, "ab/cd" leaves "ab\" in
    // out, and the answer points at 'd'.
    out[length - 1] = 0;
    return path + length;
}

bool fioCopyPath(char* out, const char* path)
{
    OUT o(out, fioMAX_PATH);
    o.Add(path);
    return o.Done();
}

bool fioHasDrive(const char* path) { return path && path[0] && path[1] == ':'; }

bool fioIsPathPrefix(const char* path, const char* prefix)
{
    if (!path || !prefix)
        return false;
    size_t n = strlen(prefix);
    // The comparison is exact, in case and in kind of separator. Refusing an empty prefix also
    // protects prefix[n - 1] below.
    if (n == 0 || strncmp(path, prefix, n) != 0 || path[n] == 0)
        return false;
    // "data" is a prefix of "data/a" but not of "database".
    return IsNameSep(prefix[n - 1]) || IsNameSep(path[n]);
}

const char* fioStripPathPrefix(const char* path, const char* prefix)
{
    if (!fioIsPathPrefix(path, prefix))
        return path;
    const char* p = path + strlen(prefix);
    return IsNameSep(*p) ? p + 1 : p;
}

bool fioAppendRelative(char* base, const char* path)
{
    if (!base || !path)
        return false;
    // Built aside because base is both input and output and must survive a failure.
    char result[fioMAX_PATH];
    OUT o(result, sizeof result);
    if (path[0] == '.' && IsNameSep(path[1])) {
        o.Add(base);
        if (o.length > 0 && !IsNameSep(o.text[o.length - 1]))
            o.Add("/", 1);
        o.Add(path + 2);
    } else {
        o.Add(path);
    }
    if (!o.Done())
        return false;
    memcpy(base, result, o.length + 1);
    return true;
}

bool fioNormalizePath(char* out, const char* path)
{
    if (!out)
        return false;
    out[0] = 0;
    if (!path)
        return false;
    if (path[0] == '.' && IsNameSep(path[1])) {
        if (!osGetExecutableFolder(out, fioMAX_PATH))
            return false;
        // The executable's folder serves as the base here and is wiped if the append fails, so no
        // partial path is left.
        if (!fioAppendRelative(out, path)) {
            out[0] = 0;
            return false;
        }
        return true;
    }
    return fioCopyPath(out, path);
}

void fioSetExtensionString(dsSTRING& out, const dsSTRING& path, const char* extension)
{
    // The longest result adds one '.', so this leaves a character spare and the append cannot be
    // refused. Working in result lets out and path be the same string.
    size_t capacity = static_cast<size_t>(path.Length()) + (extension ? strlen(extension) : 0) + 2;
    dsSTRING result;
    char* buffer = result.GetBuffer(static_cast<int>(capacity));
    OUT o(buffer, capacity + 1);
    SetExtension(path.CStr(), extension, o);
    result.ReleaseBuffer();
    result.Compact();
    out = result;
}

void fioMakeFileNameString(dsSTRING& out, const dsSTRING& directory, const dsSTRING& name, const dsSTRING& extension,
                           bool cut)
{
    size_t capacity = static_cast<size_t>(directory.Length()) + name.Length() + extension.Length() + 3;
    dsSTRING result;
    char* buffer = result.GetBuffer(static_cast<int>(capacity));
    OUT o(buffer, capacity + 1);
    // Empty strings go in as null because an empty extension would otherwise append a bare '.'.
    MakeFileName(directory.IsEmpty() ? nullptr : directory.CStr(), name.CStr(),
                 extension.IsEmpty() ? nullptr : extension.CStr(), o, cut);
    result.ReleaseBuffer();
    result.Compact();
    out = result;
}
