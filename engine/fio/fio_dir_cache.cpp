/*
 * Keeps directory trees in memory so that files can be found by name without searching the disk.
 * Each root in gRoots heads a tree of nodes linked by firstChild and nextSibling, and each node
 * owns its path and a list of file names sorted by fioCompareNoCase. Trees are filled by Scan from
 * the disk or by ReadListing from a text listing; look-ups normalise the path, find a start node
 * and go on through Walk. Entry points that use gRoots hold the file system lock, while the
 * helpers that read it take none and rely on their caller.
 */
#include "engine/fio/fio_dir_cache.h"

#include <cstring>

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_system.h"
#include "engine/fio/fnm_name.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_lock.h"

namespace {

constexpr int kKeyLength = 128;   // characters of a search key, terminator included
const char kDircacheHeader[] = "version=5\r\n";
// Nine characters of text plus CR and LF, without the terminator.
constexpr int kDircacheHeaderLength = 11;

// Roots are held by this array and not linked as siblings, so FreeChain on a root frees just its
// own tree.
struct ROOTS {
    fioDIR_NODE* nodes[fioDIR_CACHE_MAX_ROOTS] = {};
    int count = 0;
} gRoots;

bool IsDirSep(char c) { return c == '\\' || c == '/'; }

char LowerDirChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds a path character for comparison: case, and '/' as '\'.
char PathFold(char c) { return c == '/' ? '\\' : LowerDirChar(c); }

bool PathEqual(const char* a, const char* b)
{
    while (*a && PathFold(*a) == PathFold(*b)) {
        a++;
        b++;
    }
    return *a == 0 && *b == 0;
}

// Length of prefix when path begins with it (ignoring case and separator
// kind), else -1.
int PathPrefix(const char* path, const char* prefix)
{
    int n = 0;
    while (prefix[n]) {
        // If path is the shorter one, its terminator mismatches here and nothing past it is read.
        if (PathFold(path[n]) != PathFold(prefix[n]))
            return -1;
        n++;
    }
    return n;
}

// The node path matches path: equal, or path is the node's path and one
// separator.
bool NodeMatches(const char* nodePath, const char* path)
{
    // For the node "data\maps" both "DATA/maps" and "data\maps\" match, but "data\maps2" does not.
    int n = PathPrefix(path, nodePath);
    if (n < 0)
        return false;
    return path[n] == 0 || (IsDirSep(path[n]) && path[n + 1] == 0);
}

// path lies strictly below the node path.
bool IsBelow(const char* path, const char* nodePath)
{
    int n = PathPrefix(path, nodePath);
    if (n <= 0)
        return false;
    // A node path such as "c:\" already ends in the separator. Otherwise one must follow, which
    // keeps "data\maps2" from counting as below "data\maps".
    if (IsDirSep(nodePath[n - 1]))
        return path[n] != 0;
    return IsDirSep(path[n]) && path[n + 1] != 0;
}

fioDIR_NODE* NewNode(const char* path)
{
    fioDIR_NODE* node = new fioDIR_NODE;
    node->path = dsStrDup(path);
    return node;
}

void FreeFiles(fioDIR_NODE* node)
{
    for (char* name : node->files)
        dsFree(name);
    node->files.Destroy();
}

// Frees a chain of siblings with their subtrees.
void FreeChain(fioDIR_NODE* node)
{
    while (node) {
        // Read before the delete, since the link is stored in the node.
        fioDIR_NODE* next = node->nextSibling;
        FreeChain(node->firstChild);
        FreeFiles(node);
        dsFree(node->path);
        delete node;
        node = next;
    }
}

// A new child goes directly after the first child; the first stays first.
void LinkChild(fioDIR_NODE* parent, fioDIR_NODE* child)
{
    if (!parent->firstChild) {
        parent->firstChild = child;
        return;
    }
    // Linking a, b, c and d in turn gives the order a, d, c, b, which is also the order in which
    // Walk visits them.
    child->nextSibling = parent->firstChild->nextSibling;
    parent->firstChild->nextSibling = child;
}

// Index of the first name not ordered before key.
int32_t LowerBound(const dsVECTOR<char*>& files, const char* key)
{
    int32_t low = 0, high = files.Count();
    // Names before low order before key, and names from high on do not. This holds only while the
    // list is sorted by fioCompareNoCase.
    while (low < high) {
        int32_t mid = low + (high - low) / 2;
        if (fioCompareNoCase(files[mid], key) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void InsertFile(fioDIR_NODE* node, const char* name)
{
    int32_t at = LowerBound(node->files, name);
    // Names that differ only in case count as one, and the spelling stored first stays.
    if (at < node->files.Count() && fioCompareNoCase(node->files[at], name) == 0)
        return;
    char* copy = dsStrDup(name);
    node->files.Insert(at, copy);
}

void TrimTree(fioDIR_NODE* node)
{
    for (; node; node = node->nextSibling) {
        node->files.ShrinkToFit();
        TrimTree(node->firstChild);
    }
}

fioDIR_FILTER gDirFilter = nullptr;

// Fills the node from its directory on disk. A subdirectory that holds no
// file at any depth gets no node; one deeper than the bound is left out.
bool Scan(fioDIR_NODE* node, int depth)
{
    osFIND_DATA entry;
    // A directory that cannot be searched leaves the node empty and still counts as scanned.
    intptr_t search = osFindFirst(node->path, &entry);
    if (search == -1)
        return true;
    bool ok = true;
    do {
        const char* name = osFindGetName(&entry);
        // Entering "." or ".." would scan the same directories again; the test leaves out every
        // other name with a leading dot as well. A continue in this loop still runs osFindNext.
        if (name[0] == '.')
            continue;
        if (osFindIsDirectory(&entry)) {
            char childPath[fioMAX_PATH];
            // The searches of the outer levels stay open during the recursion, so the depth bound
            // also limits open searches and stack use.
            if (depth >= fioDIR_CACHE_MAX_DEPTH || !fioDirCacheAcceptsDirectory(name) ||
                !fioJoinPath(node->path, name, childPath))
                continue;
            fioDIR_NODE* child = NewNode(childPath);
            if (!Scan(child, depth + 1)) {
                FreeChain(child);
                ok = false;
                break;
            }
            // The child is linked only after its own scan, so an empty one can be freed without
            // unlinking it.
            if (child->files.IsEmpty() && !child->firstChild)
                FreeChain(child);
            else
                LinkChild(node, child);
        } else {
            // Leaves out names that contain this text anywhere, in exactly this case.
            if (strstr(name, "vssver.scc"))
                continue;
            InsertFile(node, name);
        }
    } while (osFindNext(search, &entry));
    osFindClose(search);
    node->files.ShrinkToFit();
    return ok;
}

// The node matching path in the chain starting at node (and below); only
// subtrees whose path is a prefix of path are entered.
fioDIR_NODE* FindInChain(fioDIR_NODE* node, const char* path)
{
    for (; node; node = node->nextSibling) {
        if (NodeMatches(node->path, path))
            return node;
        // A miss below this node does not end the search; its siblings are still tried.
        if (IsBelow(path, node->path))
            if (fioDIR_NODE* found = FindInChain(node->firstChild, path))
                return found;
    }
    return nullptr;
}

// The caller holds the lock. Roots are tried in the order they were added, and one that contains
// path but has no node for it passes the search on to the next.
fioDIR_NODE* FindNodeLocked(const char* path)
{
    for (int i = 0; i < gRoots.count; i++) {
        fioDIR_NODE* root = gRoots.nodes[i];
        if (NodeMatches(root->path, path))
            return root;
        if (IsBelow(path, root->path))
            if (fioDIR_NODE* found = FindInChain(root->firstChild, path))
                return found;
    }
    return nullptr;
}

// The search key's match in one node's list: the index, or -1. With an
// extension the whole name matches; without, the name up to its last '.'.
int32_t FindInList(const dsVECTOR<char*>& files, const char* key, bool wholeName)
{
    int32_t at = LowerBound(files, key);
    if (wholeName)
        return (at < files.Count() && fioCompareNoCase(files[at], key) == 0) ? at : -1;
    // Every name whose stem equals the key begins with the key, and the
    // names beginning with it sit together from the lower bound on.
    size_t n = strlen(key);
    // The first name that begins with the key need not be the match: for "door", "door-1.wav"
    // sorts before "door.wav" because '-' is less than '.', so the loop steps over it.
    for (int32_t i = at; i < files.Count(); i++) {
        const char* name = files[i];
        size_t k = 0;
        while (k < n && LowerDirChar(name[k]) == LowerDirChar(key[k]))
            k++;
        if (k < n)
            break;
        const char* dot = strrchr(name, '.');
        size_t stem = dot ? static_cast<size_t>(dot - name) : strlen(name);
        if (stem == n)
            return i;
    }
    return -1;
}

// The walk of the look-ups: each node of the chain, then its children.
template <class F>
bool Walk(fioDIR_NODE* node, F& onNode)
{
    for (; node; node = node->nextSibling) {
        // The callback ends the whole walk by returning true.
        if (onNode(node))
            return true;
        if (Walk(node->firstChild, onNode))
            return true;
    }
    return false;
}

// The node for dir below root, created with any missing nodes on the way.
// Null when dir does not lie at or below the root.
fioDIR_NODE* NodeForListing(fioDIR_NODE* root, const char* dir)
{
    // IsBelow is strict, so the root itself is answered first.
    if (PathEqual(root->path, dir))
        return root;
    if (!IsBelow(dir, root->path))
        return nullptr;
    fioDIR_NODE* node = root;
    const char* rest = dir + strlen(root->path);
    // With the root "data" and dir "data\maps\day" the loop finds or creates "data\maps", then
    // "data\maps\day".
    while (*rest) {
        while (IsDirSep(*rest))
            rest++;
        if (!*rest)
            break;
        const char* end = rest;
        while (*end && !IsDirSep(*end))
            end++;
        char component[fioMAX_PATH];
        memcpy(component, rest, static_cast<size_t>(end - rest));
        component[end - rest] = 0;
        char childPath[fioMAX_PATH];
        if (!fioJoinPath(node->path, component, childPath))
            return nullptr;
        fioDIR_NODE* child = node->firstChild;
        while (child && !PathEqual(child->path, childPath))
            child = child->nextSibling;
        if (!child) {
            child = NewNode(childPath);
            LinkChild(node, child);
        }
        node = child;
        rest = end;
    }
    return node;
}

void AddListingLine(fioDIR_NODE* root, const char* line)
{
    char full[fioMAX_PATH];
    // Listing lines lack the leading ".." that fioDirCacheSaveListing takes off its prefix; it is
    // joined back on here so that the path can match the root's.
    if (!*line || !fioJoinPath("..", line, full))
        return;
    char dir[fioMAX_PATH], name[fioMAX_PATH];
    if (!fioGetDirPart(full, dir) || !fioGetFileName(full, name) || !name[0])
        return;
    size_t n = strlen(dir);
    // PathEqual would take a trailing separator for a difference from the node's path.
    while (n > 0 && IsDirSep(dir[n - 1]))
        dir[--n] = 0;
    if (fioDIR_NODE* node = NodeForListing(root, dir))
        InsertFile(node, name);
}

// Reads lines up to each line feed to the end of the file; a line feed
// with nothing before it ends the reading. A line of fioMAX_PATH characters
// or more is passed over.
void ReadListing(fioFILE& file, fioDIR_NODE* root)
{
    char line[fioMAX_PATH];
    int length = 0;
    bool tooLong = false;
    for (;;) {
        char c;
        // A failed read counts as the end, and text collected up to then is still added as the
        // last line.
        bool end = file.IsEof() || file.Read(&c, 1) != 1;
        if (end || c == '\n') {
            // A line of only "\r\n" has length 1 here and is passed over, while a bare "\n" ends
            // the listing.
            if (!end && length == 0 && !tooLong)
                break;
            if (!tooLong) {
                if (length > 0 && line[length - 1] == '\r')
                    length--;
                line[length] = 0;
                AddListingLine(root, line);
            }
            length = 0;
            tooLong = false;
            if (end)
                break;
            continue;
        }
        // One place is kept for the terminator. The rest of an overlong line is still consumed up
        // to its line feed, so it is not taken for a new line.
        if (length < fioMAX_PATH - 1)
            line[length++] = c;
        else
            tooLong = true;
    }
    TrimTree(root);
}

bool WriteText(fioFILE& file, const char* text)
{
    file.Write(text, static_cast<int32_t>(strlen(text)));
    return !file.HasError();
}

bool SaveTree(fioFILE& file, fioDIR_NODE* node, const char* prefix, size_t baseLength)
{
    // Depth-first over the root's own subtree: the root has no siblings.
    for (; node; node = node->nextSibling) {
        // With the base "..\data" (7 characters) and the prefix "data", the file a.txt in
        // "..\data\maps" is written as "data\maps\a.txt". No separator is added between prefix and
        // rel.
        const char* rel = strlen(node->path) >= baseLength ? node->path + baseLength : "";
        for (const char* name : node->files) {
            if (!WriteText(file, prefix) || !WriteText(file, rel) || !WriteText(file, "\\") || !WriteText(file, name) ||
                !WriteText(file, "\r\n"))
                return false;
        }
        if (!SaveTree(file, node->firstChild, prefix, baseLength))
            return false;
    }
    return true;
}

// Searches dir's entries for the key, recursively.
bool SearchDisk(const char* dir, const char* key, bool wholeName, char* out, int depth)
{
    osFIND_DATA entry;
    intptr_t search = osFindFirst(dir, &entry);
    if (search == -1)
        return false;
    bool found = false;
    size_t n = strlen(key);
    do {
        const char* name = osFindGetName(&entry);
        if (osFindIsDirectory(&entry) && name[0] != '.') {
            char sub[fioMAX_PATH];
            // A subdirectory is searched as soon as it is met, so a hit inside it wins over a
            // matching file listed later in dir.
            if (depth < fioDIR_CACHE_MAX_DEPTH && fioJoinPath(dir, name, sub) &&
                SearchDisk(sub, key, wholeName, out, depth + 1))
                found = true;
            continue;
        }
        bool match;
        if (wholeName) {
            match = fioCompareNoCase(name, key) == 0;
        } else {
            const char* dot = strrchr(name, '.');
            size_t stem = dot ? static_cast<size_t>(dot - name) : strlen(name);
            // Lengths are compared first, so the loop below stays within both strings.
            match = stem == n;
            for (size_t k = 0; match && k < n; k++)
                match = LowerDirChar(name[k]) == LowerDirChar(key[k]);
        }
        if (match && fioJoinPath(dir, name, out))
            found = true;
    } while (!found && osFindNext(search, &entry));
    osFindClose(search);
    return found;
}

}   // namespace

int fioCompareNoCase(const char* a, const char* b)
{
    for (;; a++, b++) {
        // Unsigned, so bytes from 0x80 on order after ASCII. The file lists are sorted by this
        // result, and LowerBound fails if insertion and search order differently.
        unsigned char x = static_cast<unsigned char>(LowerDirChar(*a));
        unsigned char y = static_cast<unsigned char>(LowerDirChar(*b));
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

bool fioDirCacheAddRoot(const char* path)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    char normal[fioMAX_PATH];
    if (!path || !fioNormalizePath(normal, path))
        return false;
    // A path that already has a node in a cached tree needs no root of its own.
    if (FindNodeLocked(normal))
        return true;
    if (gRoots.count >= fioDIR_CACHE_MAX_ROOTS)
        return false;
    fioDIR_NODE* root = NewNode(normal);
    // A directory that cannot be searched still becomes a root, with no files.
    Scan(root, 0);
    gRoots.nodes[gRoots.count++] = root;
    return true;
}

// out holds the search key before it takes the result, so its content counts only when the return
// value is not null.
char* fioDirCacheFindFile(const char* directory, const char* name, const char* extension, char* out)
{
    if (!directory || !name || !out)
        return nullptr;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    char normal[fioMAX_PATH];
    if (!fioNormalizePath(normal, directory))
        return nullptr;
    fioDIR_NODE* start = FindNodeLocked(normal);
    if (!start)
        return nullptr;
    bool hasExtension = extension && *extension;
    if (!fioSetExtension(name, hasExtension ? extension : nullptr, out))
        return nullptr;
    size_t length = strlen(out);
    // The key must fit with its terminator, so names of up to 127 characters can be searched.
    if (length >= static_cast<size_t>(kKeyLength) || length == 0) {
        out[0] = 0;
        return nullptr;
    }
    char key[kKeyLength];
    memcpy(key, out, length + 1);

    bool found = false;
    auto look = [&](fioDIR_NODE* node) {
        int32_t at = FindInList(node->files, key, hasExtension);
        if (at < 0)
            return false;
        // With an extension the result carries the key's spelling, without one the spelling stored
        // in the list. If the join fails, the walk goes on to the next node.
        found = fioJoinPath(node->path, hasExtension ? key : node->files[at], out);
        return found;
    };
    // Only the start node's own chain and its subtrees: a start node is one
    // element of its parent's child list, so the chain covers the siblings
    // that follow it.
    Walk(start, look);
    if (!found) {
        out[0] = 0;
        return nullptr;
    }
    return out;
}

void fioDirCacheFreeAll()
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    for (int i = 0; i < gRoots.count; i++) {
        FreeChain(gRoots.nodes[i]);
        gRoots.nodes[i] = nullptr;
    }
    gRoots.count = 0;
}

bool fioDirCacheIsEnabled() { return true; }

int fioDirCacheGetRootCount()
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    return gRoots.count;
}

// The node still belongs to the cache: fioDirCacheRescan frees the nodes below the one it rescans
// and fioDirCacheFreeAll frees them all, so a kept pointer must not be used after those calls.
fioDIR_NODE* fioDirCacheFindNode(const char* path)
{
    if (!path)
        return nullptr;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    char normal[fioMAX_PATH];
    if (!fioNormalizePath(normal, path))
        return nullptr;
    return FindNodeLocked(normal);
}

bool fioDirCacheForEachFile(const char* path, fioDIR_CACHE_VISITOR* visitor)
{
    if (!visitor)
        return false;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    // fioDirCacheFindNode takes the same lock again, so the lock has to let its holder re-enter.
    fioDIR_NODE* start = fioDirCacheFindNode(path);
    if (!start)
        return false;
    // Visit runs in the middle of the walk with the lock held. A visitor must not rescan or free
    // the cache, which would delete nodes the walk still needs, and must copy a path it wants to
    // keep, since full is reused.
    auto visit = [&](fioDIR_NODE* node) {
        char full[fioMAX_PATH];
        for (const char* name : node->files)
            if (fioJoinPath(node->path, name, full))
                visitor->Visit(full);
        return false;
    };
    // As in fioDirCacheFindFile, the walk goes on to the siblings linked after start.
    Walk(start, visit);
    return true;
}

bool fioDirCacheRescan(const char* path)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    fioDIR_NODE* node = fioDirCacheFindNode(path);
    if (!node)
        return false;
    // The node itself keeps its path and links, so its parent and siblings need no change; only
    // its files and subtrees are replaced.
    FreeChain(node->firstChild);
    node->firstChild = nullptr;
    FreeFiles(node);
    // Depth counts from this node again, so a rescan may reach deeper than the scan from the root
    // did.
    return Scan(node, 0);
}

bool fioDirCacheLoadDircache(const char* directory, fioDIR_NODE* root)
{
    char path[fioMAX_PATH];
    if (!directory || !root || !fioJoinPath(directory, ".dircache", path))
        return false;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    fioFILE_DISK file;
    if (!file.Open(path, fioFLAG_READ, -1))
        return false;
    char header[kDircacheHeaderLength];
    // The file must begin with exactly the header's bytes; the listing's first line follows
    // directly.
    if (file.GetSize() <= 10 || file.Read(header, kDircacheHeaderLength) != kDircacheHeaderLength ||
        memcmp(header, kDircacheHeader, kDircacheHeaderLength) != 0)
        return false;
    ReadListing(file, root);
    return true;
}

bool fioDirCacheLoadListing(fioDIR_NODE* node, const char* directory)
{
    char path[fioMAX_PATH];
    if (!directory || !node || !fioJoinPath(directory, "_dir.txt", path))
        return false;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    fioFILE_DISK file;
    // A directory without a listing is no failure here, in contrast to fioDirCacheLoadDircache,
    // and the node stays as it was.
    if (!file.Open(path, fioFLAG_READ, -1))
        return true;
    ReadListing(file, node);
    return true;
}

bool fioDirCacheSaveListing(const char* rootPath, const char* basePath, const char* prefix)
{
    if (!rootPath || !basePath)
        return false;
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    char normal[fioMAX_PATH];
    if (!fioNormalizePath(normal, rootPath))
        return false;
    fioDIR_NODE* root = nullptr;
    // Only roots are compared, so a path that names a node further down is refused.
    for (int i = 0; i < gRoots.count && !root; i++)
        if (NodeMatches(gRoots.nodes[i]->path, normal))
            root = gRoots.nodes[i];
    char path[fioMAX_PATH];
    if (!root || !fioJoinPath(rootPath, "_dir.txt", path))
        return false;
    if (!prefix)
        prefix = "";
    // Shortens "..\data" to "data"; AddListingLine adds the ".." again on reading.
    if (prefix[0] == '.' && prefix[1] == '.' && IsDirSep(prefix[2]))
        prefix += 3;
    fioFILE_DISK file;
    if (!file.Open(path, fioFLAG_WRITE, 0))
        return false;
    // The root alone, not the chain it would head.
    fioDIR_NODE* sibling = root->nextSibling;
    root->nextSibling = nullptr;
    bool ok = SaveTree(file, root, prefix, strlen(basePath));
    root->nextSibling = sibling;
    // Close stands first so that it also runs after a failed save, and its own failure makes the
    // result false.
    return file.Close() && ok;
}

// The new node hangs under no root. The caller can fill it from a listing and releases it with
// fioDirNodeFree.
fioDIR_NODE* fioDirNodeCreate(const char* path)
{
    char copy[fioMAX_PATH];
    if (!path || !fioCopyPath(copy, path))
        return nullptr;
    return NewNode(copy);
}

void fioDirNodeFree(fioDIR_NODE* node)
{
    if (!node)
        return;
    // Unlike FreeChain this leaves node's siblings alone. Links that point to node are not
    // cleared, so it must not be used on a node still in a tree.
    FreeChain(node->firstChild);
    FreeFiles(node);
    dsFree(node->path);
    delete node;
}

char* fioFindFileOnDisk(const char* directory, const char* name, const char* extension, char* out)
{
    if (!directory || !name || !out)
        return nullptr;
    bool hasExtension = extension && *extension;
    char key[fioMAX_PATH];
    if (hasExtension) {
        // A file directly in directory is taken without a search; a directory of that name does
        // not count.
        if (fioMakeFileName(directory, name, extension, out, false)) {
            uint32_t attributes = osGetFileAttributes(out);
            if (attributes != osATTR_INVALID && !(attributes & osATTR_DIRECTORY))
                return out;
        }
        if (!fioMakeFileName(nullptr, name, extension, key, false))
            return nullptr;
    } else if (!fioCopyPath(key, name)) {
        return nullptr;
    }
    // Drops the path the direct attempt may have left in out.
    out[0] = 0;
    if (!key[0] || !SearchDisk(directory, key, hasExtension, out, 0)) {
        out[0] = 0;
        return nullptr;
    }
    return out;
}

void fioDirCacheSetDirectoryFilter(fioDIR_FILTER filter)
{
    dsLOCK_GUARD guard(&fioGetFileSystemLock());
    // Takes effect in later scans; nodes already built stay until they are rescanned.
    gDirFilter = filter;
}

bool fioDirCacheAcceptsDirectory(const char* name) { return !gDirFilter || gDirFilter(name); }
