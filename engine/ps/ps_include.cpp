// The include preprocessor: reading named scripts through the search
// directories and expanding "#include" lines into one text with a line map.

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/fio/fio_system.h"
#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_file.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_text_reader.h"

namespace {

constexpr char kInclude[] = "#include";
constexpr int kIncludeLength = sizeof(kInclude) - 1;

// The file-name part of `name` (after its last '\', '/' or drive colon) as
// base name (cut at its first '.') and extension (after its last '.'; "ps"
// when it has none).
void SplitScriptName(const char* name, dsSTRING& base, dsSTRING& extension)
{
    if (name == nullptr)
        name = "";
    const char* file = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            file = p + 1;
    const char* firstDot = std::strchr(file, '.');
    const char* lastDot = std::strrchr(file, '.');
    if (firstDot == nullptr) {
        base = file;
        extension = "ps";
        return;
    }
    base = dsSTRING(file, static_cast<int>(firstDot - file));
    extension = lastDot + 1;
}

// Length of the line break at s[i] (LF, CR, CR LF or LF CR); 0 when there is
// none.
int LineBreakLength(const char* s, int i, int n)
{
    if (i >= n || (s[i] != '\n' && s[i] != '\r'))
        return 0;
    if (i + 1 < n && (s[i + 1] == '\n' || s[i + 1] == '\r') && s[i + 1] != s[i])
        return 2;
    return 1;
}

}   // namespace

// --- INCLUDE_PREPROCESSOR ----------------------------------------------------------------------

struct INCLUDE_PREPROCESSOR::EXPANSION {
    dsSTRING* out;
    psLINE_MAP* lineMap;
    int outLines;                   // line feeds in out so far
    dsVECTOR<dsSTRING> expanding;   // file keys of the files being expanded
    int files;                      // includes read so far (psINCLUDE_MAX_FILES)
    int64_t bytes;                  // their bytes (psINCLUDE_MAX_BYTES)
};

INCLUDE_PREPROCESSOR::~INCLUDE_PREPROCESSOR() = default;

dsSTRING INCLUDE_PREPROCESSOR::GetFileKey(const char* name) const
{
    dsSTRING key(name);
    key.MakeLower();
    for (int i = 0; i < key.Length(); ++i)
        if (key[i] == '\\')
            *key.WritableAt(i) = '/';
    return key;
}

bool INCLUDE_PREPROCESSOR::Process(const dsSTRING& text, dsSTRING& out, psLINE_MAP& lineMap, const char* fileName)
{
    m_error.Clear();
    out.Clear();
    lineMap.Clear();
    EXPANSION run{&out, &lineMap, 0, {}, 0, 0};
    return Expand(run, text, fileName, 0);
}

// Appends `text` (with a line feed added) to the output, expanding its
// includes in place. `fileName` names the file the text came from; its key
// stays in run.expanding while its includes expand, so that a file met again
// inside itself is reported as a cycle instead of expanding without end.
bool INCLUDE_PREPROCESSOR::Expand(EXPANSION& run, const dsSTRING& text, const char* fileName, int depth)
{
    if (fileName == nullptr)
        fileName = "";
    // A zero byte is a fault on its line, never a silent end of the text.
    if (const void* nul = text.Length() > 0 ? std::memchr(text.CStr(), 0, size_t(text.Length())) : nullptr) {
        const int line = psLineOf(text.CStr(), static_cast<const char*>(nul));
        const char* part = fileName;
        for (const char* c = fileName; *c; ++c)
            if (*c == '\\' || *c == '/')
                part = c + 1;
        m_error = dsStrFormat("%s (%i) : %s", depth == 0 ? "" : part, line, psNUL_BYTE_MESSAGE);
        return false;
    }
    const bool keyed = fileName[0] != 0;
    if (keyed)
        run.expanding.Push(GetFileKey(fileName));

    dsSTRING source = text;
    source += '\n';
    const char* s = source.CStr();
    const int n = source.Length();
    int pos = 0;
    int fileLine = 0;       // line of this file at pos
    bool inBlock = false;   // inside "/* */" at pos
    bool inLine = false;    // inside "//" at pos
    bool ok = true;

    while (ok) {
        const char* found = std::strstr(s + pos, kInclude);
        const int at = found ? static_cast<int>(found - s) : n;

        // The text before the directive: comment state and line feeds. With
        // no directive after it, the comment state no longer matters.
        int lineFeeds = 0;
        if (found == nullptr) {
            lineFeeds = psLineOf(s + pos, s + at) - 1;
        } else {
            for (int i = pos; i < at; ++i) {
                const char c = s[i];
                if (c == '\n' || c == '\r') {
                    // One line per line break: CR LF, LF CR, LF or CR.
                    if (i + 1 < at && (s[i + 1] == '\n' || s[i + 1] == '\r') && s[i + 1] != c)
                        ++i;
                    ++lineFeeds;
                    inLine = false;
                } else if (inBlock) {
                    if (c == '*' && s[i + 1] == '/') {
                        inBlock = false;
                        ++i;
                    }
                } else if (!inLine && c == '/' && s[i + 1] == '*') {
                    inBlock = true;
                    ++i;
                } else if (!inLine && c == '/' && s[i + 1] == '/') {
                    inLine = true;
                    ++i;
                }
            }
        }
        if (run.out->Length() > psINCLUDE_MAX_TEXT - (at - pos)) {
            m_error = dsStrFormat("Expanded text too large while including file %s", fileName);
            ok = false;
            break;
        }
        // The rest of the text after the last directive runs to the source's
        // terminator; a text without any is the output as it stands (shared,
        // not copied).
        if (found != nullptr)
            run.out->Append(dsSTRING(s + pos, at - pos));
        else if (pos == 0 && run.out->IsEmpty())
            *run.out = source;
        else
            run.out->Append(s + pos);
        psLINE_MAP_ENTRY entry{run.outLines, run.outLines + lineFeeds - 1, dsSTRING(fileName), fileLine};
        run.lineMap->Push(entry);
        run.outLines += lineFeeds;
        fileLine += lineFeeds;
        if (found == nullptr)
            break;

        // The directive's line: the name between the first '"' or '<' and
        // the last '"' or '>'.
        // The source holds no zero byte and ends in a line feed.
        const int lineEnd = at + kIncludeLength + static_cast<int>(std::strcspn(s + at + kIncludeLength, "\r\n"));
        const bool active = !inBlock && !inLine;
        int open = -1;
        int close = -1;
        for (int i = at + kIncludeLength; active && i < lineEnd; ++i) {
            if (open < 0 && (s[i] == '"' || s[i] == '<'))
                open = i;
            else if (open >= 0 && (s[i] == '"' || s[i] == '>'))
                close = i;
        }
        if (active && open >= 0 && close > open) {
            const dsSTRING name(s + open + 1, close - open - 1);
            const dsSTRING key = GetFileKey(name.CStr());
            bool cycle = false;
            for (const dsSTRING& k : run.expanding)
                cycle = cycle || k == key;
            dsSTRING included;
            if (cycle) {
                m_error = dsStrFormat("Include cycle: file %s is already being included", name.CStr());
                ok = false;
            } else if (depth + 1 > psINCLUDE_MAX_DEPTH) {
                m_error =
                    dsStrFormat("Includes nested deeper than %d levels at file %s", psINCLUDE_MAX_DEPTH, name.CStr());
                ok = false;
            } else {
                ok = Include(run, name, included) && Expand(run, included, name.CStr(), depth + 1);
            }
            // The included text ends with its own line feed, which stands in
            // for the directive line's line break.
            const int breakLength = LineBreakLength(s, lineEnd, n);
            if (breakLength > 0)
                ++fileLine;
            pos = lineEnd + breakLength;
        } else {
            // An inactive or nameless directive: its text goes, its line
            // break stays (so the next line is not joined to a comment), and
            // a "*/" on the line still closes the comment.
            pos = lineEnd;
            if (inBlock) {
                const char* closing = std::strstr(s + at + kIncludeLength, "*/");
                if (closing != nullptr && closing - s < lineEnd)
                    pos = static_cast<int>(closing - s);
            }
        }
    }

    if (keyed)
        run.expanding.Pop();
    return ok;
}

// Reads the file an include names, counting it against the expansion's
// bounds; asks every psINCLUDE_STOP_CHECK includes whether the program is
// shutting down.
bool INCLUDE_PREPROCESSOR::Include(EXPANSION& run, const dsSTRING& name, dsSTRING& text)
{
    if (++run.files > psINCLUDE_MAX_FILES) {
        m_error = dsStrFormat("More than %d includes in all at file %s (files included many times over?)",
                              psINCLUDE_MAX_FILES, name.CStr());
        return false;
    }
    if (run.files % psINCLUDE_STOP_CHECK == 0 && apLoadStopRequested()) {
        m_error = dsStrFormat("Includes stopped at file %s: the program is shutting down", name.CStr());
        return false;
    }
    if (!ReadFile(name.CStr(), text))
        return false;
    run.bytes += text.Length();
    if (run.bytes > psINCLUDE_MAX_BYTES) {
        m_error = dsStrFormat("Included files larger than %d bytes in all at file %s (files included many times over?)",
                              psINCLUDE_MAX_BYTES, name.CStr());
        return false;
    }
    return true;
}

// --- psINCLUDE_PREPROCESSOR --------------------------------------------------------------------

dsSTRING psINCLUDE_PREPROCESSOR::GetFileKey(const char* name) const
{
    dsSTRING base;
    dsSTRING extension;
    SplitScriptName(name, base, extension);
    dsSTRING key = base + '.' + extension;
    key.MakeLower();
    return key;
}

bool psINCLUDE_PREPROCESSOR::ReadFile(const char* name, dsSTRING& text)
{
    dsSTRING base;
    dsSTRING extension;
    SplitScriptName(name, base, extension);
    for (const dsSTRING& directory : m_directories) {
        fioFILE* file = fioSYSTEM::Get().Open(directory.CStr(), base.CStr(), extension.CStr(), fioFLAG_READ);
        if (file == nullptr)
            continue;
        const int32_t size = file->GetSize() > 0 ? file->GetSize() : 0;
        char* buffer = text.AllocBuffer(size, size);
        const int32_t read = size > 0 ? file->Read(buffer, size) : 0;
        fioCloseFile(file);
        if (read != size) {
            text.Clear();
            m_error = dsStrFormat("Can't read file %s", name ? name : "");
            return false;
        }
        // The whole text: a zero byte in it is reported when it is parsed.
        m_error.Clear();
        return true;
    }
    // Nothing opened: a folder, a FIFO or a device in a file's place, or a
    // file that may not be read, is named with the reason; only a file
    // that is nowhere is "Can't open file".
    for (const dsSTRING& directory : m_directories) {
        dsSTRING path;
        const int error = fioSYSTEM::DiskOpenError(directory.CStr(), base.CStr(), extension.CStr(), &path);
        if (error != 0 && error != ENOENT && error != ENOTDIR && error != ENAMETOOLONG) {
            m_error = dsStrFormat("Can't read file %s: %s", path.CStr(), osErrorText(error));
            return false;
        }
    }
    m_error = dsSTRING("Can't open file ") + (name ? name : "");
    return false;
}

dsSTRING psINCLUDE_PREPROCESSOR::FindDiskPath(const char* name) const
{
    dsSTRING base;
    dsSTRING extension;
    SplitScriptName(name, base, extension);
    // As ReadFile looks: the first directory where anything opens decides,
    // and a package entry or memory record there is no disk file.
    dsSTRING path;
    for (const dsSTRING& directory : m_directories)
        if (fioSYSTEM::Get().OpenPlace(directory.CStr(), base.CStr(), extension.CStr(), &path) !=
            fioSYSTEM::fioPLACE_NONE)
            return path;   // empty for a package entry or memory record
    return dsSTRING();
}

bool psINCLUDE_PREPROCESSOR::AddSearchDirectory(const char* directory, bool atEnd)
{
    for (const dsSTRING& d : m_directories)
        if (d == directory)
            return false;
    if (atEnd)
        m_directories.Push(dsSTRING(directory));
    else
        m_directories.Insert(0, dsSTRING(directory));
    return true;
}

void psINCLUDE_PREPROCESSOR::RemoveSearchDirectory(const char* directory)
{
    for (int i = 0; i < m_directories.Count(); ++i) {
        if (m_directories[i] == directory) {
            m_directories.Erase(i);
            return;
        }
    }
}

psINCLUDE_PREPROCESSOR& psGetIncludePreprocessor()
{
    static psINCLUDE_PREPROCESSOR instance;
    return instance;
}
