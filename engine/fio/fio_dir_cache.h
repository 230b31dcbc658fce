// The directory cache: where files lie below the registered roots.
//
// A data file that is not at its expected disk location may lie anywhere
// below the requested directory. The cache keeps one tree of directory nodes
// per registered root (at most fioDIR_CACHE_MAX_ROOTS), built by scanning
// the disk: each node holds its full normalised path and the names of its
// files, sorted case-insensitively, so that a look-up is a binary search. A
// tree holds only directories that contain a file at some depth.
//
// Node paths compare ignoring case, with '\' and '/' alike. Two listing-file
// forms can fill a tree instead of a scan: ".dircache" (the header
// "version=5\r\n", then lines) and "_dir.txt" (lines only), each line the
// path of one file relative to the parent of the executable's folder,
// ended by "\r\n".
//
// Every operation on the registered trees holds the file-system lock
// (fio_system.h), so fioSYSTEM::Open may search them from any thread. Nodes
// handed out stay valid until their root is freed or rescanned.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

constexpr int fioDIR_CACHE_MAX_ROOTS = 20;
// Directories deeper than this below the scanned node are left out (a bound
// against link loops on disk).
constexpr int fioDIR_CACHE_MAX_DEPTH = 64;

struct fioDIR_NODE {
    char* path = nullptr;    // heap text: the full normalised directory path
    dsVECTOR<char*> files;   // heap texts, sorted by fioCompareNoCase, no duplicates
    fioDIR_NODE* firstChild = nullptr;
    fioDIR_NODE* nextSibling = nullptr;
};

// Receives the full path of each file of fioDirCacheForEachFile.
class fioDIR_CACHE_VISITOR {
public:
    virtual void Visit(const char* path) = 0;
    virtual ~fioDIR_CACHE_VISITOR() = default;
};

// ASCII case-insensitive byte order: the order of names in directory nodes
// and of the file system's memory records.
int fioCompareNoCase(const char* a, const char* b);

// Normalises the path (fioNormalizePath), scans it and appends it to the
// roots. A path that already names a node of a root tree does nothing.
// False when the table already holds fioDIR_CACHE_MAX_ROOTS roots or the
// path does not fit in fioMAX_PATH characters; else true.
bool fioDirCacheAddRoot(const char* path);
// The directory filter of the scans: a subdirectory whose name it refuses
// gets no node (nor its files). Null (the start) accepts every name. Set it
// before the roots it is to shape are added.
using fioDIR_FILTER = bool (*)(const char* name);
void fioDirCacheSetDirectoryFilter(fioDIR_FILTER filter);
bool fioDirCacheAcceptsDirectory(const char* name);

// Finds name.extension in the node for directory or below it (the walk
// also covers the directories that follow the node among its parent's
// children). With an extension the file name must match whole; without one,
// a file whose name without its extension equals the name answers. Writes
// the file's path into out (fioMAX_PATH characters) and answers out, or
// null. A name with extension of 128 characters or more answers null.
char* fioDirCacheFindFile(const char* directory, const char* name, const char* extension, char* out);

// Deletes every tree and empties the root list.
void fioDirCacheFreeAll();
bool fioDirCacheIsEnabled();
int fioDirCacheGetRootCount();

// The node whose path equals path, or equals it without one trailing
// separator; null when none.
fioDIR_NODE* fioDirCacheFindNode(const char* path);
// Calls the visitor with the full path of every file met by the walk of
// fioDirCacheFindFile from the node for path. False when there is no such
// node. The visitor must not add, rescan or free roots.
bool fioDirCacheForEachFile(const char* path, fioDIR_CACHE_VISITOR* visitor);
// Drops the node's files and children and scans it again from disk. False
// when there is no node for path.
bool fioDirCacheRescan(const char* path);

// Reads directory\.dircache into root: true when the file is longer than 10
// bytes and starts with "version=5\r\n", else false (nothing read).
bool fioDirCacheLoadDircache(const char* directory, fioDIR_NODE* root);
// Reads directory\_dir.txt into node; true also when the file does not
// exist. Lines whose path does not lie below the node are passed over.
bool fioDirCacheLoadListing(fioDIR_NODE* node, const char* directory);
// Writes rootPath\_dir.txt for the root registered with that path: one line
// per file of its tree, depth-first: prefix without a leading "..\", the
// node's path without its first strlen(basePath) characters, '\', the file
// name, "\r\n". False when there is no such root or the file cannot be
// written.
bool fioDirCacheSaveListing(const char* rootPath, const char* basePath, const char* prefix);

// A node of its own, not registered (listing files, tools, tests); free it
// with fioDirNodeFree, which frees its children too.
fioDIR_NODE* fioDirNodeCreate(const char* path);
void fioDirNodeFree(fioDIR_NODE* node);

// Searches the disk itself. With an extension, directory\name.extension
// when it exists; then every entry of the directory, recursively (at most
// fioDIR_CACHE_MAX_DEPTH levels; entries beginning with '.' are not entered):
// a file named name.extension, or, without an extension, one whose name up
// to its last '.' is name (case-insensitive). Writes the path into out
// (fioMAX_PATH characters) and answers out, or null.
char* fioFindFileOnDisk(const char* directory, const char* name, const char* extension, char* out);
