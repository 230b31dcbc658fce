// Operating-system file access: the thin layer under the file objects, the
// file system, configuration and save files.
//
// Paths are the engine's: relative to the working directory, with
// backslashes or slashes, and names whose case may differ from the names on
// disk. Each call maps '\' to '/' and, where the exact name is missing,
// resolves every component case-insensitively (an exact match wins; among
// several case-insensitive matches the one first in byte order). Narrow paths
// are UTF-8; the wide (char16_t) forms convert to UTF-8 first.
//
// Positions and sizes are 64-bit in this layer, but the engine's formats are
// 32-bit: files of 2 GB and more are refused when opened for reading, and
// writes and seeks that would pass 2 GB fail. Paths longer than osMAX_PATH
// bytes (terminator included) after mapping fail; nothing is cut silently.
//
// Every failure comes back as the result (null, false, -1); only the
// overlapped functions also write a line to the diagnostic output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/os/os_event.h"
#include "engine/os/os_heap.h"

constexpr int osMAX_PATH = 4096;   // bytes of a path at this layer, terminator included
constexpr int64_t osMAX_FILE_SIZE = 0x7FFFFFFF;

// Open-mode bits.
constexpr uint32_t osFILE_READ = 0x01;
constexpr uint32_t osFILE_WRITE = 0x02;
constexpr uint32_t osFILE_APPEND = 0x04;
constexpr uint32_t osFILE_CREATE_FOLDERS = 0x20;
// A replacement that only makes a new file (osBeginReplace).
constexpr uint32_t osFILE_NEW_ONLY = 0x40;

// Attribute bits, as the engine's callers know them.
constexpr uint32_t osATTR_READONLY = 0x01;
constexpr uint32_t osATTR_DIRECTORY = 0x10;
constexpr uint32_t osATTR_NORMAL = 0x80;
constexpr uint32_t osATTR_INVALID = 0xFFFFFFFF;

// errno value of an open refused because the path names something other
// than a regular file or a directory (a FIFO, a device, a socket).
constexpr int osERROR_NOT_REGULAR = 0x10001;
// The text of an errno value as this layer reports it ("not a regular file"
// for osERROR_NOT_REGULAR, else the system's text).
const char* osErrorText(int error);

// A test's stand-in for the system's refusals: called with the disk path and
// the mode bits before each open; a non-zero answer fails the open with that
// errno value. Null (the default) removes it; answers the previous one.
typedef int (*osOPEN_FAULT)(const char* diskPath, uint32_t mode);
osOPEN_FAULT osSetOpenFault(osOPEN_FAULT fault);

// An open file; null means failure. Not a pointer to dereference.
typedef struct osFILE_T* osFILE_HANDLE;

// Maps an engine path to the path on disk (see above) into out. False when
// the mapped path does not fit in `capacity` bytes. Components that do not
// exist stay as given (so the result may name a file to create).
bool osResolvePath(const char* path, char* out, size_t capacity);

// --- tests and attributes ----------------------------------------------------

bool osFileExists(const char* path);
bool osFileExistsW(const char16_t* path);
// The path names a symbolic link (one that leads nowhere included); the
// link itself is looked at, never followed.
bool osIsLink(const char* path);
bool osIsReadOnlyW(const char16_t* path);                          // exists and cannot be written
bool osMakeWritable(const char16_t* path);                         // gives the owner write permission
uint32_t osGetFileAttributes(const char* path);                    // osATTR_* bits; osATTR_INVALID when missing
bool osSetFileAttributes(const char* path, uint32_t attributes);   // only the read-only bit has effect
// Both files exist and a was modified later than b (modification times to
// the nanosecond where the file system keeps them).
bool osFileIsNewer(const char* a, const char* b);

struct osFILE_INFO {
    int64_t size;         // bytes
    int64_t accessTime;   // seconds since 1970
    int64_t modifyTime;
    int64_t changeTime;
};
// Fills info for name, joined to folder first when folder is given (with a
// separator when folder does not end in one). False when it does not exist
// or the joined path is too long. Reentrant.
bool osGetFileInfo(const char* name, osFILE_INFO* info, const char* folder);
// Last-write time in 100-nanosecond units since 1601 (the engine's stored
// file times); false when the file does not exist.
bool osGetFileTime(const char* name, uint64_t* time);
// Sets the last-write time (same units); false when that fails.
bool osSetFileTime(const char* name, uint64_t time);
// The file's size, -1 when it cannot be opened or is 2 GB or more.
int32_t osGetFileSizeByName(const char* name);

// --- directories ----------------------------------------------------------------

struct osFIND_DATA {
    uint32_t attributes;   // osATTR_* bits
    int64_t accessTime;    // seconds since 1970
    int64_t writeTime;
    int64_t size;
    char name[260];
};
// Lists the entries of folder ("." and ".." are skipped, so are names that
// do not fit). Returns a search handle and the first entry, or -1 when the
// folder cannot be read or is empty.
intptr_t osFindFirst(const char* folder, osFIND_DATA* entry);
bool osFindNext(intptr_t handle, osFIND_DATA* entry);   // true while entries remain
void osFindClose(intptr_t handle);
inline const char* osFindGetName(const osFIND_DATA* e) { return e->name; }
inline bool osFindIsDirectory(const osFIND_DATA* e) { return (e->attributes & osATTR_DIRECTORY) != 0; }

// Creates every missing folder of path. An empty path fails; a path that
// already exists succeeds.
bool osCreateDirectoryPath(const char* path);
bool osCreateDirectoryPathW(const char16_t* path);
bool osDeleteFile(const char* name);

// --- handles --------------------------------------------------------------------

// Opens with the mode bits: read and write (open always), append (open
// always, positioned at the end), read (existing file only). Write alone is
// refused (EINVAL): a file written afresh is a replacement (below), never
// truncated in place. With osFILE_CREATE_FOLDERS and append, missing parent
// folders are created. Only regular files open: a directory fails with
// EISDIR, a FIFO, device or socket with osERROR_NOT_REGULAR, without waiting
// on it. Null on failure, with errno set.
osFILE_HANDLE osOpenFile(const char* name, uint32_t mode);
osFILE_HANDLE osOpenFileW(const char16_t* name, uint32_t mode);
void osCloseFile(osFILE_HANDLE h);
// Bytes read or written, -1 on failure (a write past 2 GB fails whole).
int32_t osReadFile(osFILE_HANDLE h, void* buffer, int32_t bytes);
int32_t osWriteFile(osFILE_HANDLE h, const void* buffer, int32_t bytes);
// Origin 0 start, 1 current, 2 end. The new position, -1 on failure or when
// it would lie outside [0, 2 GB).
int64_t osSeekFile(osFILE_HANDLE h, int origin, int64_t distance);
int32_t osGetFileSize(osFILE_HANDLE h);              // -1 on failure
bool osSetFileSize(osFILE_HANDLE h, int32_t size);   // also positions there

// --- overlapped requests ------------------------------------------------------
//
// The requests complete when they are started (the reads of the package
// streamers are large and sequential; the page cache serves them), so polls
// and waits answer at once. The caller creates the manual-reset event.

struct osOVERLAPPED_REQUEST {
    int32_t completed;
    osHANDLE event;
    int64_t offset;
    int32_t bytesDone;   // result of the last request
    int32_t error;       // errno of the last request, 0 when it succeeded
};

// Opens for reading (mode osFILE_READ); writes go to a replacement's file
// (osGetReplaceFile).
osFILE_HANDLE osOpenFileOverlapped(const char* name, uint32_t mode);
bool osStartRead(osFILE_HANDLE h, void* buffer, int64_t offset, int32_t bytes, osOVERLAPPED_REQUEST* request);
bool osStartWrite(osFILE_HANDLE h, const void* buffer, int64_t offset, int32_t bytes, osOVERLAPPED_REQUEST* request);
bool osWaitRequest(osFILE_HANDLE h, osOVERLAPPED_REQUEST* request, int32_t* bytes);
bool osPollRequest(osFILE_HANDLE h, osOVERLAPPED_REQUEST* request, int32_t* bytes);
void osCancelRequests(osFILE_HANDLE h);

// --- replacing files ------------------------------------------------------------
//
// The one way the engine writes a file: a replacement. Its bytes go to a
// new temporary file in the target's folder: an unnamed one (O_TMPFILE)
// where the file system offers it, so that a process killed while it
// writes leaves nothing behind; otherwise "NAME.tmpXXXXXX", created with
// O_EXCL and O_NOFOLLOW (a name that exists, such as a link planted there,
// is never opened or followed: another name is tried), after the stale
// temporaries of that same pattern that interrupted writes left (and no
// replacement holds locked) are removed. The commit flushes it, gives it
// the permissions of the file it replaces (new files get the usual 0666
// less the umask), names an unnamed one "NAME.tmpXXXXXX" for the instant
// of the rename, renames it over the target and flushes the folder. Until
// then the target is untouched: a write that fails (a full disk, the
// file-size limit, a caller that gives up) leaves the old file whole and
// the temporary removed.
//
// A symbolic link at the target is followed: the file it finally leads to
// is replaced and the link stays. Something other than a regular file
// there (a device, a FIFO, a directory) is refused.

typedef struct osREPLACEMENT_T* osREPLACEMENT;

// Starts replacing `name`; with osFILE_CREATE_FOLDERS in mode its missing
// folders are created. With osFILE_NEW_ONLY nothing is replaced: the name
// is not followed, and the commit fails with EEXIST when anything is there
// by then (a symbolic link too, one that leads nowhere included), leaving
// it as it was. Null on failure, with errno set.
osREPLACEMENT osBeginReplace(const char* name, uint32_t mode);
// The temporary file, open for reading and writing at offset 0: for
// osWriteFile, osSeekFile, osSetFileSize and the overlapped requests. The
// replacement owns it: never osCloseFile it.
osFILE_HANDLE osGetReplaceFile(osREPLACEMENT replacement);
// Puts the written bytes in the target's place and ends the replacement.
// False with errno set when that fails; the old file is then untouched.
bool osCommitReplace(osREPLACEMENT replacement);
// Removes the temporary and ends the replacement; the target stays as it
// was. Null is ignored; errno is kept.
void osAbandonReplace(osREPLACEMENT replacement);

// --- whole files ------------------------------------------------------------------

// Replaces the file with the bytes (a replacement, above). False when
// anything fails, with errno set; the old file is then untouched.
bool osWriteWholeFile(const char* name, const void* data, int32_t size);
bool osWriteWholeFile(const char16_t* name, const void* data, int32_t size);
// Removes the temporaries a replacement leaves behind when it is
// interrupted: regular files in `folder` named `prefix` followed by
// anything and ".tmp" with six letters or digits. A temporary still being
// written (its replacement holds a lock on it) is left alone. Answers the
// count removed.
int osRemoveStaleTemporaries(const char* folder, const char* prefix);
// Whether replacements use unnamed temporaries where the file system offers
// them (the default); tests turn them off to try the named ones.
void osUseUnnamedTemporaries(bool use);
// Makes a new file with the bytes where nothing is: a replacement with
// osFILE_NEW_ONLY. Anything at the name fails with EEXIST and is left as it
// was, so the write never goes through a link. False with errno set.
bool osWriteNewFile(const char16_t* name, const void* data, int32_t size);
// The file's bytes in a new block of the engine heap (dsFree), terminated by
// an extra zero; size receives the byte count. Only a regular file below
// 2 GB is read: the read can neither wait on a FIFO nor fill memory from a
// device. Null when the file cannot be opened or read; then *error (when
// given) receives the reason as an errno value: ENOENT when nothing is
// there, EISDIR for a directory, osERROR_NOT_REGULAR for a FIFO or device
// (never read), EFBIG for a file of 2 GB or more, else the system's refusal
// (EACCES, EIO, ...). 0 on success.
char* osReadWholeFileBytes(const char* name, int32_t* size, int* error = nullptr);
char* osReadWholeFileBytes(const char16_t* name, int32_t* size, int* error = nullptr);
// The text as a data-system string: fioReadWholeFile (fio/fio_whole_file.h).

// --- text conversion -----------------------------------------------------------

// Convert including the terminator when the result fits in capacity
// (characters, resp. bytes, terminator included); otherwise false with the
// buffer untouched. Malformed input becomes U+FFFD.
bool osUtf8ToWide(const char* text, char16_t* buffer, int capacity);
bool osWideToUtf8(const char16_t* text, char* buffer, int capacity);
