/*
 * Scans directory trees into memory and answers name lookups from one sorted array, without
 * touching the disk again. Build adds a root and its tree, then RebuildPairs flattens all trees
 * into m_pairs, ordered by name and then path; Find depends on exactly that order for its binary
 * search. Roots never overlap, so a file is not listed twice through them. Answers show the disk
 * as it was at the scan.
 */
#include "engine/fio/fio_file_index.h"

#include <algorithm>
#include <cstring>

#include "engine/fio/fio_dir_cache.h"
#include "engine/os/os_file.h"

// A scanned directory: its name and what it holds.
struct fioFILE_INDEX::DIR_ENTRY {
    // Names keep the spelling found on disk; CollectPairs lower-cases them.
    dsSTRING name;
    // Owned through bare pointers: FreeEntry has to walk the tree, since deleting an entry alone
    // would leave its children behind.
    dsVECTOR<DIR_ENTRY*> subdirectories;
    dsVECTOR<dsSTRING> files;
};

namespace {

typedef fioFILE_INDEX::DIR_ENTRY ENTRY;

// Changes only ASCII letters, whatever the locale; other bytes pass unchanged.
char LowerIndexChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsIndexSep(char c) { return c == '\\' || c == '/'; }

dsSTRING LowerText(const char* text)
{
    int n = text ? static_cast<int>(strlen(text)) : 0;
    dsSTRING result;
    if (n == 0)
        return result;
    char* p = result.GetBuffer(n);
    for (int i = 0; i < n; i++)
        p[i] = LowerIndexChar(text[i]);
    p[n] = 0;
    result.ReleaseBuffer();
    return result;
}

bool StartsWith(const dsSTRING& text, const dsSTRING& prefix)
{
    return text.Length() >= prefix.Length() &&
           memcmp(text.CStr(), prefix.CStr(), static_cast<size_t>(prefix.Length())) == 0;
}

void FreeEntry(ENTRY* entry)
{
    for (ENTRY* sub : entry->subdirectories)
        FreeEntry(sub);
    delete entry;
}

// Fills entry from the directory at path (index form, trailing '\').
void ScanEntry(ENTRY* entry, const dsSTRING& path, int depth)
{
    osFIND_DATA found;
    intptr_t search = osFindFirst(path.CStr(), &found);
    // A directory that cannot be listed simply stays empty; the scan goes on with the others.
    if (search == -1)
        return;
    do {
        const char* name = osFindGetName(&found);
        if (!strcmp(name, ".") || !strcmp(name, ".."))
            continue;
        if (osFindIsDirectory(&found)) {
            // The root has depth 0. A directory at the limit still gets its files listed but not
            // its subdirectories, which also ends the recursion if links form a loop.
            if (depth >= fioDIR_CACHE_MAX_DEPTH)
                continue;
            ENTRY* sub = new ENTRY;
            sub->name = name;
            dsSTRING subPath = dsSTRING::Concat(dsSTRING::Concat(path, LowerText(name).CStr()), '\\');
            ScanEntry(sub, subPath, depth + 1);
            entry->subdirectories.Push(sub);
        } else {
            entry->files.Push(dsSTRING(name));
        }
    } while (osFindNext(search, &found));
    osFindClose(search);
}

void CollectPairs(const ENTRY* entry, const dsSTRING& path, dsVECTOR<fioFILE_INDEX::PAIR>& pairs)
{
    for (const dsSTRING& file : entry->files) {
        fioFILE_INDEX::PAIR& pair = pairs.PushDefault();
        pair.name = LowerText(file.CStr());
        pair.path = dsSTRING::ConcatString(path, pair.name);
    }
    for (const ENTRY* sub : entry->subdirectories)
        CollectPairs(sub, dsSTRING::Concat(dsSTRING::Concat(path, LowerText(sub->name.CStr()).CStr()), '\\'), pairs);
}

}   // namespace

dsSTRING fioFILE_INDEX::NormalizeDirectory(const char* path)
{
    int n = path ? static_cast<int>(strlen(path)) : 0;
    dsSTRING result;
    if (n == 0)
        return result;
    // One character more than the input, for the separator that may be added: "C:/Data//Maps"
    // becomes "c:\data\maps\".
    char* out = result.GetBuffer(n + 1);
    int length = 0;
    for (int i = 0; i < n; i++) {
        char c = IsIndexSep(path[i]) ? '\\' : LowerIndexChar(path[i]);
        if (c == '\\' && length > 0 && out[length - 1] == '\\')
            continue;
        out[length++] = c;
    }
    if (out[length - 1] != '\\')
        out[length++] = '\\';
    out[length] = 0;
    result.ReleaseBuffer();
    return result;
}

bool fioFILE_INDEX::Build(const char* path)
{
    dsSTRING normal = NormalizeDirectory(path);
    if (normal.IsEmpty())
        return false;
    uint32_t attributes = osGetFileAttributes(normal.CStr());
    if (attributes == osATTR_INVALID || !(attributes & osATTR_DIRECTORY))
        return false;
    // Also true for the very same directory, so building it again does not rescan it; Clear has to
    // come first.
    for (const ROOT& root : m_roots)
        if (StartsWith(normal, root.path))
            return true;
    for (int32_t i = 0; i < m_roots.Count();) {
        if (StartsWith(m_roots[i].path, normal)) {
            FreeEntry(m_roots[i].tree);
            m_roots.Erase(i);
        } else {
            i++;
        }
    }
    ROOT& root = m_roots.PushDefault();
    root.path = normal;
    root.tree = new DIR_ENTRY;
    ScanEntry(root.tree, normal, 0);
    RebuildPairs();
    return true;
}

void fioFILE_INDEX::RebuildPairs()
{
    m_pairs.Clear();
    for (const ROOT& root : m_roots)
        CollectPairs(root.tree, root.path, m_pairs);
    std::sort(m_pairs.begin(), m_pairs.end(), [](const PAIR& a, const PAIR& b) {
        int c = strcmp(a.name.CStr(), b.name.CStr());
        return c != 0 ? c < 0 : strcmp(a.path.CStr(), b.path.CStr()) < 0;
    });
    m_pairs.ShrinkToFit();
}

dsSTRING fioFILE_INDEX::Find(const char* name, const char* directory) const
{
    dsSTRING key = LowerText(name);
    if (key.IsEmpty())
        return dsSTRING();
    dsSTRING dir = NormalizeDirectory(directory);
    // The pairs of that name whose path begins with dir sit together, from
    // the first one not ordered before (name, dir).
    const PAIR* at = std::lower_bound(m_pairs.begin(), m_pairs.end(), 0, [&](const PAIR& p, int) {
        int c = strcmp(p.name.CStr(), key.CStr());
        return c != 0 ? c < 0 : strcmp(p.path.CStr(), dir.CStr()) < 0;
    });
    // The search yields only the first pair not ordered before the key, which may have another
    // name or lie elsewhere, so both are checked.
    if (at != m_pairs.end() && at->name == key && StartsWith(at->path, dir))
        return at->path;
    return dsSTRING();
}

void fioFILE_INDEX::Clear()
{
    // The trees go first, while the roots still hold the only pointers to them.
    for (ROOT& root : m_roots)
        FreeEntry(root.tree);
    m_roots.Destroy();
    m_pairs.Destroy();
}
