#include "engine/os/os_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/os/os_crash.h"

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochSeconds = 11644473600LL;

int HandleToFd(osFILE_HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)) - 1; }

osFILE_HANDLE FdToHandle(int fd) { return reinterpret_cast<osFILE_HANDLE>(static_cast<intptr_t>(fd) + 1); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A folder's entry names as the caseless search last read them, with what
// identified the folder then: its device, inode and change time. A folder
// whose entries changed since (its change time moved) is read again. A
// listing is kept only once its folder's change time lies two seconds in the
// past: the kernel stamps folders with a coarse clock, so an entry made in
// the same tick as the reading would leave the time as it was.
struct FOLDER_LISTING {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed = {};
    std::vector<std::string> names;

    bool Describes(const struct stat& st) const
    {
        return device == st.st_dev && inode == st.st_ino && changed.tv_sec == st.st_mtim.tv_sec &&
               changed.tv_nsec == st.st_mtim.tv_nsec;
    }
};

// The kept listings by folder as given, at most kListingsKept of them. Built
// on first use and never destroyed: a file opened while the process ends
// still finds them.
struct FOLDER_LISTINGS {
    std::mutex lock;
    std::unordered_map<std::string, FOLDER_LISTING> byFolder;
};
constexpr size_t kListingsKept = 256;
constexpr time_t kSettledSeconds = 2;

FOLDER_LISTINGS& Listings()
{
    static FOLDER_LISTINGS* listings = new FOLDER_LISTINGS;
    return *listings;
}

// The names of `folder`'s entries into `names`; false when it cannot be read.
bool ReadFolderNames(const char* folder, std::vector<std::string>& names)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return false;
    names.clear();
    while (struct dirent* e = readdir(dir))
        names.emplace_back(e->d_name);
    closedir(dir);
    return true;
}

// The name of `names` that equals `name` ignoring ASCII case, the first in
// byte order when several do, into found (capacity bytes); false when none.
bool PickCaseless(const std::vector<std::string>& names, const char* name, char* found, size_t capacity)
{
    const std::string* best = nullptr;
    for (const std::string& entry : names)
        if (strcasecmp(entry.c_str(), name) == 0 && entry.size() < capacity && (!best || entry < *best))
            best = &entry;
    if (!best)
        return false;
    memcpy(found, best->c_str(), best->size() + 1);
    return true;
}

// Finds the entry of `folder` (a disk path, "" for the working directory)
// whose name equals `name` ignoring ASCII case (PickCaseless). A search for
// one missing file of a data folder runs for each folder of a search path,
// so the folders' listings are kept (FOLDER_LISTING).
bool FindCaseless(const char* folder, const char* name, char* found, size_t capacity)
{
    const char* place = *folder ? folder : ".";
    struct stat st;
    if (stat(place, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    FOLDER_LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> guard(listings.lock);
    auto kept = listings.byFolder.find(folder);
    if (kept != listings.byFolder.end() && kept->second.Describes(st))
        return PickCaseless(kept->second.names, name, found, capacity);
    std::vector<std::string> names;
    if (!ReadFolderNames(place, names))
        return false;
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (st.st_mtim.tv_sec + kSettledSeconds > now.tv_sec) {
        if (kept != listings.byFolder.end())
            listings.byFolder.erase(kept);
        return PickCaseless(names, name, found, capacity);
    }
    if (kept == listings.byFolder.end() && listings.byFolder.size() >= kListingsKept)
        listings.byFolder.clear();
    FOLDER_LISTING& listing = listings.byFolder[folder];
    listing = {st.st_dev, st.st_ino, st.st_mtim, std::move(names)};
    return PickCaseless(listing.names, name, found, capacity);
}

// A resolved path on the stack; ok false when the path was too long.
struct DISK_PATH {
    char text[osMAX_PATH];
    bool ok;
    explicit DISK_PATH(const char* path) { ok = path && osResolvePath(path, text, sizeof text); }
};

struct WIDE_PATH {
    char text[osMAX_PATH];
    bool ok;
    explicit WIDE_PATH(const char16_t* path) { ok = path && osWideToUtf8(path, text, sizeof text); }
};

int64_t FileTimeOf(const struct timespec& t)
{
    return (static_cast<int64_t>(t.tv_sec) + kFileTimeEpochSeconds) * 10000000 + t.tv_nsec / 100;
}

bool WriteAllFd(int fd, const char* p, int64_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, static_cast<size_t>(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= w;
    }
    return true;
}

// The code point at *p (advancing it) from UTF-8; malformed input gives
// U+FFFD and consumes one byte.
uint32_t DecodeUtf8(const unsigned char*& p)
{
    unsigned c = *p++;
    if (c < 0x80)
        return c;
    int extra;
    uint32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
        min = 0x10000;
    } else
        return 0xFFFD;
    const unsigned char* q = p;
    for (int i = 0; i < extra; i++) {
        if ((q[i] & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (q[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    p += extra;
    return cp;
}

uint32_t DecodeUtf16(const char16_t*& p)
{
    uint32_t c = *p++;
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (*p >= 0xDC00 && *p <= 0xDFFF)
            return 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        return 0xFFFD;
    }
    if (c >= 0xDC00 && c <= 0xDFFF)
        return 0xFFFD;
    return c;
}

int Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}   // namespace

// --- paths -----------------------------------------------------------------------

bool osResolvePath(const char* path, char* out, size_t capacity)
{
    if (!path || capacity == 0)
        return false;
    size_t length = strlen(path);
    if (length >= capacity)
        return false;
    for (size_t i = 0; i <= length; i++)
        out[i] = path[i] == '\\' ? '/' : path[i];
    if (length == 0 || access(out, F_OK) == 0)
        return true;

    // Walk the components; where one is missing, look for it ignoring case.
    // Once a component has no match at all, the rest stays as given.
    size_t start = out[0] == '/' ? 1 : 0;
    char found[256];
    while (start < length) {
        size_t end = start;
        while (end < length && out[end] != '/')
            end++;
        if (end > start) {
            char saved = out[end];
            out[end] = 0;
            bool exists = access(out, F_OK) == 0;
            if (!exists) {
                char name[256];
                size_t n = end - start;
                if (n >= sizeof name)
                    return true;
                memcpy(name, out + start, n);
                name[n] = 0;
                char folder[osMAX_PATH];
                memcpy(folder, out, start);
                folder[start] = 0;
                if (!FindCaseless(folder, name, found, sizeof found) || strlen(found) != n) {
                    out[end] = saved;
                    return true;
                }
                memcpy(out + start, found, n);
            }
            out[end] = saved;
        }
        start = end + 1;
    }
    return true;
}

// --- tests and attributes ------------------------------------------------------------

bool osFileExists(const char* path)
{
    DISK_PATH p(path);
    return p.ok && access(p.text, F_OK) == 0;
}

bool osFileExistsW(const char16_t* path)
{
    WIDE_PATH w(path);
    return w.ok && osFileExists(w.text);
}

bool osIsLink(const char* path)
{
    DISK_PATH p(path);
    struct stat st;
    return p.ok && lstat(p.text, &st) == 0 && S_ISLNK(st.st_mode);
}

bool osIsReadOnlyW(const char16_t* path)
{
    WIDE_PATH w(path);
    if (!w.ok)
        return false;
    DISK_PATH p(w.text);
    return p.ok && access(p.text, F_OK) == 0 && access(p.text, W_OK) != 0;
}

bool osMakeWritable(const char16_t* path)
{
    WIDE_PATH w(path);
    if (!w.ok)
        return false;
    return osSetFileAttributes(w.text, osATTR_NORMAL);
}

uint32_t osGetFileAttributes(const char* path)
{
    DISK_PATH p(path);
    struct stat st;
    if (!p.ok || stat(p.text, &st) != 0)
        return osATTR_INVALID;
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= osATTR_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        a |= osATTR_READONLY;
    return a ? a : osATTR_NORMAL;
}

bool osSetFileAttributes(const char* path, uint32_t attributes)
{
    DISK_PATH p(path);
    struct stat st;
    if (!p.ok || stat(p.text, &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & osATTR_READONLY) ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return chmod(p.text, mode) == 0;
}

bool osFileIsNewer(const char* a, const char* b)
{
    DISK_PATH pa(a), pb(b);
    struct stat sa, sb;
    if (!pa.ok || !pb.ok || stat(pa.text, &sa) != 0 || stat(pb.text, &sb) != 0)
        return false;
    if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec)
        return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec;
    return sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec;
}

bool osGetFileInfo(const char* name, osFILE_INFO* info, const char* folder)
{
    if (!name || !info)
        return false;
    char joined[osMAX_PATH];
    const char* path = name;
    if (folder) {
        size_t f = strlen(folder);
        bool separator = f == 0 || IsSeparator(folder[f - 1]);
        int n = snprintf(joined, sizeof joined, "%s%s%s", folder, separator ? "" : "/", name);
        if (n < 0 || n >= static_cast<int>(sizeof joined))
            return false;
        path = joined;
    }
    DISK_PATH p(path);
    struct stat st;
    if (!p.ok || stat(p.text, &st) != 0 || st.st_size > osMAX_FILE_SIZE)
        return false;
    info->size = st.st_size;
    info->accessTime = st.st_atime;
    info->modifyTime = st.st_mtime;
    info->changeTime = st.st_ctime;
    return true;
}

bool osGetFileTime(const char* name, uint64_t* time)
{
    DISK_PATH p(name);
    struct stat st;
    if (!time || !p.ok || stat(p.text, &st) != 0)
        return false;
    *time = static_cast<uint64_t>(FileTimeOf(st.st_mtim));
    return true;
}

bool osSetFileTime(const char* name, uint64_t time)
{
    DISK_PATH p(name);
    if (!p.ok)
        return false;
    int64_t since1970 = static_cast<int64_t>(time) - kFileTimeEpochSeconds * 10000000;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = since1970 / 10000000;
    times[1].tv_nsec = (since1970 % 10000000) * 100;
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1000000000;
    }
    return utimensat(AT_FDCWD, p.text, times, 0) == 0;
}

int32_t osGetFileSizeByName(const char* name)
{
    osFILE_HANDLE h = osOpenFile(name, osFILE_READ);
    if (!h)
        return -1;
    int32_t size = osGetFileSize(h);
    osCloseFile(h);
    return size;
}

// --- directories ----------------------------------------------------------------

namespace {
struct FIND_STATE {
    DIR* dir;
    char folder[osMAX_PATH];
};

bool NextEntry(FIND_STATE* s, osFIND_DATA* entry)
{
    while (struct dirent* e = readdir(s->dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        size_t n = strlen(e->d_name);
        if (n >= sizeof entry->name)
            continue;
        char full[osMAX_PATH];
        int w = snprintf(full, sizeof full, "%s/%s", s->folder, e->d_name);
        struct stat st;
        if (w < 0 || w >= static_cast<int>(sizeof full) || stat(full, &st) != 0)
            continue;
        memcpy(entry->name, e->d_name, n + 1);
        entry->attributes = S_ISDIR(st.st_mode) ? osATTR_DIRECTORY : 0;
        if (!(st.st_mode & S_IWUSR))
            entry->attributes |= osATTR_READONLY;
        if (!entry->attributes)
            entry->attributes = osATTR_NORMAL;
        entry->accessTime = st.st_atime;
        entry->writeTime = st.st_mtime;
        entry->size = st.st_size;
        return true;
    }
    return false;
}
}   // namespace

intptr_t osFindFirst(const char* folder, osFIND_DATA* entry)
{
    if (!entry)
        return -1;
    DISK_PATH p(folder && *folder ? folder : ".");
    if (!p.ok)
        return -1;
    DIR* dir = opendir(p.text);
    if (!dir)
        return -1;
    FIND_STATE* s = static_cast<FIND_STATE*>(dsMalloc(sizeof(FIND_STATE)));
    s->dir = dir;
    strcpy(s->folder, p.text);
    if (!NextEntry(s, entry)) {
        osFindClose(reinterpret_cast<intptr_t>(s));
        return -1;
    }
    return reinterpret_cast<intptr_t>(s);
}

bool osFindNext(intptr_t handle, osFIND_DATA* entry)
{
    if (handle == -1 || !handle || !entry)
        return false;
    return NextEntry(reinterpret_cast<FIND_STATE*>(handle), entry);
}

void osFindClose(intptr_t handle)
{
    if (handle == -1 || !handle)
        return;
    FIND_STATE* s = reinterpret_cast<FIND_STATE*>(handle);
    closedir(s->dir);
    dsFree(s);
}

bool osCreateDirectoryPath(const char* path)
{
    if (!path || !*path)
        return false;
    char p[osMAX_PATH];
    if (!osResolvePath(path, p, sizeof p))
        return false;
    size_t length = strlen(p);
    while (length > 1 && p[length - 1] == '/')
        p[--length] = 0;
    struct stat st;
    if (stat(p, &st) == 0)
        return S_ISDIR(st.st_mode);

    // Create each missing prefix, from the first separator on.
    for (size_t i = 1; i <= length; i++) {
        if (i < length && p[i] != '/')
            continue;
        char saved = p[i];
        p[i] = 0;
        bool ok = stat(p, &st) == 0 ? S_ISDIR(st.st_mode) : (mkdir(p, 0777) == 0 || errno == EEXIST);
        p[i] = saved;
        if (!ok)
            return false;
    }
    return true;
}

bool osCreateDirectoryPathW(const char16_t* path)
{
    WIDE_PATH w(path);
    return w.ok && osCreateDirectoryPath(w.text);
}

bool osDeleteFile(const char* name)
{
    DISK_PATH p(name);
    return p.ok && unlink(p.text) == 0;
}

// --- handles --------------------------------------------------------------------

namespace {
std::atomic<osOPEN_FAULT> gOpenFault{nullptr};

osFILE_HANDLE OpenResolved(const char* disk, uint32_t mode)
{
    int flags;
    bool toEnd = false;
    if ((mode & 3) == 3)
        flags = O_RDWR | O_CREAT;
    else if (mode & osFILE_APPEND) {
        flags = O_WRONLY | O_CREAT;
        toEnd = true;
    } else if (mode & osFILE_READ)
        flags = O_RDONLY;
    else {
        // Writing alone is a replacement (osBeginReplace), never an open
        // that truncates the file in place.
        errno = EINVAL;
        return nullptr;
    }
    if (const osOPEN_FAULT fault = gOpenFault.load(std::memory_order_acquire)) {
        if (const int error = fault(disk, mode)) {
            errno = error;
            return nullptr;
        }
    }
    // Only regular files are opened at all: something else in a file's
    // place is refused before it is opened (opening a device can act on
    // it), and the open does not block, in case a FIFO takes the file's
    // place meanwhile (it would wait for a writer).
    struct stat st;
    if (stat(disk, &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : osERROR_NOT_REGULAR;
        return nullptr;
    }
    int fd = open(disk, flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > osMAX_FILE_SIZE) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? osERROR_NOT_REGULAR : EFBIG;
        close(fd);
        errno = error;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (toEnd)
        lseek(fd, 0, SEEK_END);
    if (flags == O_RDONLY)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return FdToHandle(fd);
}
}   // namespace

osFILE_HANDLE osOpenFile(const char* name, uint32_t mode)
{
    DISK_PATH p(name);
    if (!p.ok)
        return nullptr;
    osFILE_HANDLE h = OpenResolved(p.text, mode);
    if (h || !(mode & osFILE_CREATE_FOLDERS) || !(mode & osFILE_APPEND) || errno != ENOENT)
        return h;
    const char* slash = strrchr(p.text, '/');
    if (!slash || slash == p.text)
        return nullptr;
    char folder[osMAX_PATH];
    memcpy(folder, p.text, static_cast<size_t>(slash - p.text));
    folder[slash - p.text] = 0;
    if (!osCreateDirectoryPath(folder))
        return nullptr;
    return OpenResolved(p.text, mode & ~osFILE_CREATE_FOLDERS);
}

osFILE_HANDLE osOpenFileW(const char16_t* name, uint32_t mode)
{
    WIDE_PATH w(name);
    return w.ok ? osOpenFile(w.text, mode) : nullptr;
}

void osCloseFile(osFILE_HANDLE h)
{
    if (h)
        close(HandleToFd(h));
}

int32_t osReadFile(osFILE_HANDLE h, void* buffer, int32_t bytes)
{
    if (!h || bytes < 0 || (bytes > 0 && !buffer))
        return -1;
    char* p = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < bytes) {
        ssize_t r = read(HandleToFd(h), p + done, static_cast<size_t>(bytes - done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += static_cast<int32_t>(r);
    }
    return done;
}

int32_t osWriteFile(osFILE_HANDLE h, const void* buffer, int32_t bytes)
{
    if (!h || bytes < 0 || (bytes > 0 && !buffer))
        return -1;
    int fd = HandleToFd(h);
    off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0 || position + bytes > osMAX_FILE_SIZE)
        return -1;
    const char* p = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < bytes) {
        ssize_t w = write(fd, p + done, static_cast<size_t>(bytes - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return done > 0 ? done : -1;
        done += static_cast<int32_t>(w);
    }
    return done;
}

int64_t osSeekFile(osFILE_HANDLE h, int origin, int64_t distance)
{
    if (!h)
        return -1;
    int fd = HandleToFd(h);
    int64_t base;
    if (origin == 0)
        base = 0;
    else if (origin == 1)
        base = lseek(fd, 0, SEEK_CUR);
    else if (origin == 2)
        base = lseek(fd, 0, SEEK_END);
    else
        return -1;
    if (base < 0)
        return -1;
    int64_t target = base + distance;
    if (target < 0 || target > osMAX_FILE_SIZE)
        return -1;
    return lseek(fd, target, SEEK_SET);
}

int32_t osGetFileSize(osFILE_HANDLE h)
{
    struct stat st;
    if (!h || fstat(HandleToFd(h), &st) != 0 || st.st_size > osMAX_FILE_SIZE)
        return -1;
    return static_cast<int32_t>(st.st_size);
}

bool osSetFileSize(osFILE_HANDLE h, int32_t size)
{
    if (!h || size < 0)
        return false;
    int fd = HandleToFd(h);
    return lseek(fd, size, SEEK_SET) == size && ftruncate(fd, size) == 0;
}

// --- overlapped requests ------------------------------------------------------

osFILE_HANDLE osOpenFileOverlapped(const char* name, uint32_t mode)
{
    osFILE_HANDLE h = (mode & osFILE_READ) ? osOpenFile(name, osFILE_READ) : nullptr;
    if (!h)
        osLogSystemErrorF("CreateFile");
    return h;
}

namespace {
bool Complete(osOVERLAPPED_REQUEST* request, int32_t bytes, int error)
{
    request->bytesDone = bytes;
    request->error = error;
    request->completed = 1;
    if (request->event)
        osSetEvent(request->event);
    return true;
}
}   // namespace

bool osStartRead(osFILE_HANDLE h, void* buffer, int64_t offset, int32_t bytes, osOVERLAPPED_REQUEST* request)
{
    if (!request)
        return false;
    request->completed = 0;
    request->offset = offset;
    if (request->event)
        osResetEvent(request->event);
    if (!h || bytes < 0 || offset < 0) {
        errno = EINVAL;
        osLogSystemErrorF("ReadFile");
        return false;
    }
    char* p = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < bytes) {
        ssize_t r = pread(HandleToFd(h), p + done, static_cast<size_t>(bytes - done), offset + done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            osLogSystemErrorF("ReadFile");
            return false;
        }
        if (r == 0)
            break;   // end of file: completes with what was read
        done += static_cast<int32_t>(r);
    }
    return Complete(request, done, 0);
}

bool osStartWrite(osFILE_HANDLE h, const void* buffer, int64_t offset, int32_t bytes, osOVERLAPPED_REQUEST* request)
{
    if (!request)
        return false;
    request->completed = 0;
    request->offset = offset;
    if (request->event)
        osResetEvent(request->event);
    if (!h || bytes < 0 || offset < 0 || offset + bytes > osMAX_FILE_SIZE) {
        errno = EINVAL;
        osLogSystemErrorF("WriteFile");
        return false;
    }
    const char* p = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < bytes) {
        ssize_t w = pwrite(HandleToFd(h), p + done, static_cast<size_t>(bytes - done), offset + done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            osLogSystemErrorF("WriteFile");
            return false;
        }
        done += static_cast<int32_t>(w);
    }
    return Complete(request, done, 0);
}

bool osWaitRequest(osFILE_HANDLE h, osOVERLAPPED_REQUEST* request, int32_t* bytes)
{
    return osPollRequest(h, request, bytes);
}

bool osPollRequest(osFILE_HANDLE h, osOVERLAPPED_REQUEST* request, int32_t* bytes)
{
    if (!h || !request || !request->completed) {
        errno = EINVAL;
        osLogSystemErrorF("GetOverlappedResult");
        return false;
    }
    if (bytes)
        *bytes = request->bytesDone;
    return true;
}

void osCancelRequests(osFILE_HANDLE h)
{
    (void)h;   // requests complete when started: nothing is in flight
}

// --- whole files ------------------------------------------------------------------

namespace {
// Follows symbolic links from `path` to the final name, which need not
// exist; a relative link is taken from the folder of the link. False when a
// path does not fit or after 40 links (errno ELOOP).
bool FollowLinks(const char* path, char* out, size_t capacity)
{
    errno = ENAMETOOLONG;   // the failures below that set none
    if (strlen(path) >= capacity)
        return false;
    strcpy(out, path);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char link[osMAX_PATH];
        const ssize_t n = readlink(out, link, sizeof link - 1);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof link) - 1) {
            if (n >= 0)
                errno = ENAMETOOLONG;
            return false;
        }
        link[n] = 0;
        char next[osMAX_PATH];
        int w;
        const char* slash = strrchr(out, '/');
        if (link[0] == '/' || !slash)
            w = snprintf(next, sizeof next, "%s", link);
        else
            w = snprintf(next, sizeof next, "%.*s/%s", static_cast<int>(slash - out), out, link);
        if (w < 0 || static_cast<size_t>(w) >= capacity)
            return false;
        memcpy(out, next, static_cast<size_t>(w) + 1);
    }
    errno = ELOOP;
    return false;
}

bool IsTemporarySuffix(const char* text)
{
    if (strncmp(text, ".tmp", 4) != 0 || strlen(text) != 10)
        return false;
    for (const char* p = text + 4; *p; p++)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')))
            return false;
    return true;
}
}   // namespace

// --- replacing files ------------------------------------------------------------

struct osREPLACEMENT_T {
    int fd;
    bool newOnly;   // osFILE_NEW_ONLY: the commit never replaces anything
    bool exists;    // a file was there to replace
    bool unnamed;   // the temporary has no name (O_TMPFILE) until the commit
    mode_t mode;    // its permissions
    char target[osMAX_PATH];
    char temp[osMAX_PATH];
};

namespace {

std::atomic<bool> gUnnamedTemporaries{true};

// Names r->temp "TARGET.tmpXXXXXX", a new random suffix each call. False
// with errno set when the name does not fit or no randomness came.
bool NameTemporary(osREPLACEMENT_T* r)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return false;
    char suffix[7];
    for (int i = 0; i < 6; i++)
        suffix[i] = kLetters[random[i] % (sizeof kLetters - 1)];
    suffix[6] = 0;
    const int n = snprintf(r->temp, sizeof r->temp, "%s.tmp%s", r->target, suffix);
    if (n < 0 || n >= static_cast<int>(sizeof r->temp)) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// The folder part of path ("." without one) into out (osMAX_PATH bytes).
void FolderOf(const char* path, char* out)
{
    const char* slash = strrchr(path, '/');
    if (!slash)
        strcpy(out, ".");
    else if (slash == path)
        strcpy(out, "/");
    else {
        memcpy(out, path, static_cast<size_t>(slash - path));
        out[slash - path] = 0;
    }
}

// Removes the stale temporaries in `folder` named `prefix` followed by the
// temporary's suffix (".tmp" and six letters or digits), with `exact`, or
// by anything and then that suffix: regular files that no replacement
// holds locked. The count removed.
int RemoveStale(const char* folder, const char* prefix, bool exact)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return 0;
    const size_t prefixLength = strlen(prefix);
    int removed = 0;
    while (struct dirent* e = readdir(dir)) {
        const size_t length = strlen(e->d_name);
        if (length < prefixLength + 10 || (exact && length != prefixLength + 10) ||
            strncmp(e->d_name, prefix, prefixLength) != 0 || !IsTemporarySuffix(e->d_name + length - 10))
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A write in progress (another instance's) holds its lock.
        const int fd = openat(dirfd(dir), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlinkat(dirfd(dir), e->d_name, 0) == 0)
            removed++;
        close(fd);
    }
    closedir(dir);
    return removed;
}

// Whether an unnamed temporary can be given a name at the commit: linkat
// through the process's file-descriptor folder, which needs /proc.
bool CanNameUnnamedFiles()
{
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Creates the temporary for r (its target set): where the file system
// offers it, an unnamed file in the target's folder (O_TMPFILE), which a
// process killed before the commit leaves nowhere; otherwise the file
// "TARGET.tmpXXXXXX", a new name each try, never an existing entry
// (O_EXCL) nor through a link (O_NOFOLLOW), after the stale temporaries
// of that very name pattern an interrupted write left were removed.
// Created with the replaced file's permissions, so that its bytes are
// never more open than the old ones were. False with errno set.
bool CreateTemporary(osREPLACEMENT_T* r)
{
    const mode_t mode = r->exists ? r->mode : 0666;
    char folder[osMAX_PATH];
    FolderOf(r->target, folder);
    // The open hook of the tests is asked about a temporary's name first.
    const auto refused = [r] {
        const osOPEN_FAULT fault = gOpenFault.load(std::memory_order_acquire);
        const int error = fault ? fault(r->temp, osFILE_WRITE) : 0;
        errno = error;
        return error != 0;
    };
    if (gUnnamedTemporaries.load(std::memory_order_relaxed) && CanNameUnnamedFiles()) {
        if (!NameTemporary(r) || refused())
            return false;
        r->fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (r->fd >= 0) {
            r->unnamed = true;
            return true;
        }
        // Anything but a file system (or kernel) without unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    const char* slash = strrchr(r->target, '/');
    RemoveStale(folder, slash ? slash + 1 : r->target, true);
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!NameTemporary(r) || refused())
            return false;
        r->fd = open(r->temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (r->fd >= 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;   // errno EEXIST
}

// Gives r's unnamed temporary the name `name` (which must not exist):
// false with errno set (EEXIST when something is there).
bool LinkUnnamed(const osREPLACEMENT_T* r, const char* name)
{
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", r->fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

// Puts r's unnamed temporary in the target's place: under a new name of
// the temporaries' pattern, then renamed over the target (a name can only
// be given where none is). False with errno set; the target is untouched.
bool CommitUnnamed(osREPLACEMENT_T* r)
{
    if (r->newOnly)
        return LinkUnnamed(r, r->target);
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!NameTemporary(r))
            return false;
        if (!LinkUnnamed(r, r->temp)) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (rename(r->temp, r->target) == 0)
            return true;
        const int error = errno;
        unlink(r->temp);
        errno = error;
        return false;
    }
    return false;   // errno EEXIST
}

// Flushes the folder of path, so that a rename in it lasts; a folder that
// cannot be flushed leaves the rename done.
void SyncFolderOf(const char* path)
{
    char folder[osMAX_PATH];
    FolderOf(path, folder);
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}   // namespace

osREPLACEMENT osBeginReplace(const char* name, uint32_t mode)
{
    DISK_PATH p(name);
    if (!p.ok || !*p.text) {
        errno = p.ok ? ENOENT : ENAMETOOLONG;
        return nullptr;
    }
    osREPLACEMENT_T* r = static_cast<osREPLACEMENT_T*>(dsMalloc(sizeof(osREPLACEMENT_T)));
    r->fd = -1;
    r->unnamed = false;
    r->newOnly = (mode & osFILE_NEW_ONLY) != 0;
    if (r->newOnly) {
        // Nothing at the name is followed or replaced; the commit checks again.
        struct stat there;
        const int error = lstat(p.text, &there) == 0 ? EEXIST : errno;
        if (error != ENOENT) {
            dsFree(r);
            errno = error;
            return nullptr;
        }
        strcpy(r->target, p.text);
    } else if (!FollowLinks(p.text, r->target, sizeof r->target)) {
        // A link stays a link: the file it leads to is the one replaced.
        dsFree(r);
        return nullptr;
    }
    struct stat old;
    r->exists = !r->newOnly && stat(r->target, &old) == 0;
    if (r->exists && !S_ISREG(old.st_mode)) {
        dsFree(r);
        errno = S_ISDIR(old.st_mode) ? EISDIR : osERROR_NOT_REGULAR;
        return nullptr;
    }
    r->mode = r->exists ? (old.st_mode & 07777) : 0;
    bool created = CreateTemporary(r);
    if (!created && errno == ENOENT && (mode & osFILE_CREATE_FOLDERS)) {
        const char* slash = strrchr(r->target, '/');
        if (slash && slash != r->target) {
            char folder[osMAX_PATH];
            memcpy(folder, r->target, static_cast<size_t>(slash - r->target));
            folder[slash - r->target] = 0;
            created = osCreateDirectoryPath(folder) && CreateTemporary(r);
        }
    }
    if (!created) {
        const int error = errno;
        dsFree(r);
        errno = error;
        return nullptr;
    }
    // Held until the file is renamed or removed: a start-up that removes
    // stale temporaries leaves a locked one, which is being written.
    flock(r->fd, LOCK_EX);
    return r;
}

osFILE_HANDLE osGetReplaceFile(osREPLACEMENT replacement)
{
    return replacement ? FdToHandle(replacement->fd) : nullptr;
}

bool osCommitReplace(osREPLACEMENT replacement)
{
    if (!replacement) {
        errno = EINVAL;
        return false;
    }
    osREPLACEMENT_T* r = replacement;
    bool ok = fsync(r->fd) == 0;
    // The umask may have taken bits of the old permissions at the create.
    if (ok && r->exists)
        ok = fchmod(r->fd, r->mode) == 0;
    if (ok && r->unnamed)
        ok = CommitUnnamed(r);
    else if (ok && r->newOnly)
        ok = renameat2(AT_FDCWD, r->temp, AT_FDCWD, r->target, RENAME_NOREPLACE) == 0;
    else if (ok)
        ok = rename(r->temp, r->target) == 0;
    if (!ok) {
        osAbandonReplace(r);
        return false;
    }
    SyncFolderOf(r->target);
    // Closing releases the lock; a failed close after the rename cannot
    // undo it, and every byte was flushed before.
    close(r->fd);
    dsFree(r);
    return true;
}

void osAbandonReplace(osREPLACEMENT replacement)
{
    if (!replacement)
        return;
    const int error = errno;
    // An unnamed temporary goes with its last descriptor.
    if (!replacement->unnamed)
        unlink(replacement->temp);
    close(replacement->fd);
    dsFree(replacement);
    errno = error;
}

// --- whole files ------------------------------------------------------------------

namespace {

// The bytes through a replacement of name opened with mode.
bool WriteThroughReplacement(const char* name, uint32_t mode, const void* data, int32_t size)
{
    if (size < 0 || (size > 0 && !data)) {
        errno = EINVAL;
        return false;
    }
    osREPLACEMENT r = osBeginReplace(name, mode);
    if (!r)
        return false;
    if (!WriteAllFd(r->fd, static_cast<const char*>(data), size)) {
        if (errno == 0)
            errno = EIO;
        osAbandonReplace(r);
        return false;
    }
    return osCommitReplace(r);
}

}   // namespace

bool osWriteWholeFile(const char* name, const void* data, int32_t size)
{
    return WriteThroughReplacement(name, 0, data, size);
}

bool osWriteWholeFile(const char16_t* name, const void* data, int32_t size)
{
    WIDE_PATH w(name);
    if (!w.ok) {
        errno = ENAMETOOLONG;
        return false;
    }
    return osWriteWholeFile(w.text, data, size);
}

int osRemoveStaleTemporaries(const char* folder, const char* prefix)
{
    if (!folder || !prefix || !*prefix)
        return 0;
    DISK_PATH p(*folder ? folder : ".");
    return p.ok ? RemoveStale(p.text, prefix, false) : 0;
}

void osUseUnnamedTemporaries(bool use) { gUnnamedTemporaries.store(use, std::memory_order_relaxed); }

bool osWriteNewFile(const char16_t* name, const void* data, int32_t size)
{
    WIDE_PATH w(name);
    if (!w.ok) {
        errno = ENAMETOOLONG;
        return false;
    }
    return WriteThroughReplacement(w.text, osFILE_NEW_ONLY, data, size);
}

char* osReadWholeFileBytes(const char* name, int32_t* size, int* error)
{
    if (size)
        *size = 0;
    if (error)
        *error = 0;
    errno = 0;
    osFILE_HANDLE h = osOpenFile(name, osFILE_READ);
    if (!h) {
        if (error)
            *error = errno ? errno : ENOENT;
        return nullptr;
    }
    int32_t length = osGetFileSize(h);
    char* bytes = length >= 0 ? static_cast<char*>(dsMalloc(static_cast<size_t>(length) + 1)) : nullptr;
    if (bytes && osReadFile(h, bytes, length) != length) {
        dsFree(bytes);
        bytes = nullptr;
    }
    const int readError = errno ? errno : EIO;
    osCloseFile(h);
    if (!bytes) {
        if (error)
            *error = length < 0 ? EFBIG : readError;
        return nullptr;
    }
    bytes[length] = 0;
    if (size)
        *size = length;
    return bytes;
}

char* osReadWholeFileBytes(const char16_t* name, int32_t* size, int* error)
{
    WIDE_PATH w(name);
    if (!w.ok) {
        if (size)
            *size = 0;
        if (error)
            *error = ENAMETOOLONG;
        return nullptr;
    }
    return osReadWholeFileBytes(w.text, size, error);
}

const char* osErrorText(int error)
{
    if (error == osERROR_NOT_REGULAR)
        return "not a regular file";
    return strerror(error);
}

osOPEN_FAULT osSetOpenFault(osOPEN_FAULT fault) { return gOpenFault.exchange(fault); }

// --- text conversion -----------------------------------------------------------

bool osUtf8ToWide(const char* text, char16_t* buffer, int capacity)
{
    if (!text || !buffer || capacity <= 0)
        return false;
    int64_t needed = 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;)
        needed += DecodeUtf8(p) >= 0x10000 ? 2 : 1;
    if (needed > capacity)
        return false;
    char16_t* out = buffer;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        uint32_t cp = DecodeUtf8(p);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(cp);
        }
    }
    *out = 0;
    return true;
}

bool osWideToUtf8(const char16_t* text, char* buffer, int capacity)
{
    if (!text || !buffer || capacity <= 0)
        return false;
    int64_t needed = 1;
    for (const char16_t* p = text; *p;)
        needed += Utf8Length(DecodeUtf16(p));
    if (needed > capacity)
        return false;
    char* out = buffer;
    for (const char16_t* p = text; *p;) {
        uint32_t cp = DecodeUtf16(p);
        int n = Utf8Length(cp);
        if (n == 1) {
            *out++ = static_cast<char>(cp);
        } else {
            static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
            for (int i = n - 1; i > 0; i--) {
                out[i] = static_cast<char>(0x80 | (cp & 0x3F));
                cp >>= 6;
            }
            out[0] = static_cast<char>(lead[n] | cp);
            out += n;
        }
    }
    *out = 0;
    return true;
}
