/*
 * Answers the audio kit's file requests from blocks held in memory or from disk, and keeps the map
 * of those blocks. Open hands the kit either a CURSOR in userData for a memory block or a HANDLE
 * for a disk file; Read, Seek and Close take a null handle to mean memory. These callbacks are
 * static and find the object through gActive, which Activate sets and the destructor clears. Disk
 * reads go through one shared buffer whose owner, start and length change only under m_lock. Close
 * deletes what Open created.
 */
#include "engine/sound/snd_kit_files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>

#include "engine/filelist/fnm_hdd_cache.h"
#include "engine/filelist/fnm_sound_paths.h"
#include "engine/os/os_log_output.h"

namespace snd {

// Filled by Add and afterwards reached only through pointers to const, so cursors can read the
// bytes without the lock.
struct KIT_FILES::DATA {
    std::vector<uint8_t> bytes;
};

// A file open on disk.
struct KIT_FILES::HANDLE {
    std::string name;
    osFILE_HANDLE file = nullptr;
    // Where the kit believes it is. The file's own offset runs ahead of this after a read-ahead,
    // so Read seeks before each disk read.
    int32_t position = 0;
};

// A file open on a memory entry.
struct KIT_FILES::CURSOR {
    std::shared_ptr<const DATA> data;
    // May lie past the end after a Seek; Read allows for that.
    uint32_t position = 0;
};

namespace {

// Does not own the instance. It is atomic because the callbacks load it before they can take that
// instance's lock.
std::atomic<KIT_FILES*> gActive{nullptr};

// Locks a critical section for a scope.
class SCOPED_LOCK {
public:
    explicit SCOPED_LOCK(osCRITICAL_SECTION& lock) : m_lock(lock) { m_lock.Enter(); }
    ~SCOPED_LOCK() { m_lock.Leave(); }
    SCOPED_LOCK(const SCOPED_LOCK&) = delete;
    SCOPED_LOCK& operator=(const SCOPED_LOCK&) = delete;

private:
    osCRITICAL_SECTION& m_lock;
};

osFILE_HANDLE LayerOpen(const char* path) { return osOpenFile(path, osFILE_READ); }
int32_t LayerSize(osFILE_HANDLE file) { return osGetFileSize(file); }
int32_t LayerRead(osFILE_HANDLE file, void* buffer, int32_t bytes) { return osReadFile(file, buffer, bytes); }
// The seek counts as done only if the file layer reports exactly the position asked for.
bool LayerSeek(osFILE_HANDLE file, int32_t position) { return osSeekFile(file, 0, position) == position; }
void LayerClose(osFILE_HANDLE file) { osCloseFile(file); }
bool LayerExists(const char* path) { return osFileExists(path); }

// A dot in a folder name does not count: "v1.2\music" has no extension, "v1.2\music.sbnk" has one.
bool HasExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("\\/");
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The extension is given without its dot.
bool ExtensionIs(const std::string& name, const char* extension)
{
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, extension) == 0;
}

}   // namespace

KIT_DISK KitDiskOfTheFileLayer()
{
    KIT_DISK disk;
    disk.open = LayerOpen;
    disk.size = LayerSize;
    disk.read = LayerRead;
    disk.seek = LayerSeek;
    disk.close = LayerClose;
    disk.exists = LayerExists;
    return disk;
}

KIT_FILES::KIT_FILES() : m_disk(KitDiskOfTheFileLayer()), m_readAhead(new uint8_t[READ_AHEAD]) {}

KIT_FILES::~KIT_FILES()
{
    KIT_FILES* self = this;
    // Clears the pointer only if it still names this object, so an instance activated later stays
    // reachable.
    gActive.compare_exchange_strong(self, nullptr);
}

void KIT_FILES::Activate() { gActive = this; }

pltAUDIO_FILE_CALLBACKS KIT_FILES::Callbacks()
{
    Activate();
    pltAUDIO_FILE_CALLBACKS c;
    c.open = Open;
    c.close = Close;
    c.read = Read;
    c.seek = Seek;
    c.blockAlign = 2048;
    return c;
}

// Changes only the letters A to Z, whatever the locale: "Data\Music.SBNK" becomes "music.sbnk". A
// null name gives an empty key.
std::string KIT_FILES::Key(const char* name)
{
    std::string key = name ? name : "";
    const size_t slash = key.find_last_of("\\/");
    if (slash != std::string::npos)
        key.erase(0, slash + 1);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// When the name is taken, the bytes passed in are discarded and the held entry stays untouched.
bool KIT_FILES::Add(const std::string& name, std::vector<uint8_t> bytes)
{
    SCOPED_LOCK lock(m_lock);
    if (m_memory.count(name))
        return false;
    auto data = std::make_shared<DATA>();
    data->bytes = std::move(bytes);
    m_memory.emplace(name, std::move(data));
    return true;
}

bool KIT_FILES::Has(const std::string& name) const
{
    SCOPED_LOCK lock(m_lock);
    return m_memory.count(name) != 0;
}

bool KIT_FILES::Remove(const std::string& name)
{
    SCOPED_LOCK lock(m_lock);
    return m_memory.erase(name) != 0;
}

void KIT_FILES::RemoveExtensions(const char* first, const char* second)
{
    SCOPED_LOCK lock(m_lock);
    // erase returns the next entry; stepping on from the erased one would use an invalid iterator.
    for (auto it = m_memory.begin(); it != m_memory.end();)
        if (ExtensionIs(it->first, first) || ExtensionIs(it->first, second))
            it = m_memory.erase(it);
        else
            ++it;
}

void KIT_FILES::Clear()
{
    SCOPED_LOCK lock(m_lock);
    m_memory.clear();
}

// Appends to the list without emptying it, in no particular order.
void KIT_FILES::CollectNames(dsVECTOR<dsSTRING>* names) const
{
    SCOPED_LOCK lock(m_lock);
    for (const auto& entry : m_memory)
        names->Push(dsSTRING(entry.first.c_str()));
}

// The extension comes first, so "Music" asks the disk cache for "music.sbnk" and, when found
// nowhere, comes back as "Music.sbnk". Takes no lock itself; Open calls it with m_lock held.
std::string KIT_FILES::Resolve(const char* name) const
{
    std::string file = name ? name : "";
    if (!HasExtension(file))
        file += ".sbnk";
    const dsSTRING cached = fnmGetHddCache().GetCachedPath(Key(file.c_str()).c_str());
    if (!cached.IsEmpty())
        return cached.CStr();
    const std::string folder = sndSoundPathText.CStr();
    if (!folder.empty()) {
        const std::string inFolder = folder + "\\" + file;
        if (m_disk.exists(inFolder.c_str()))
            return inFolder;
        const std::string inLocale = folder + "\\" + sndSoundLocaleText.CStr() + "\\" + file;
        if (!sndSoundLocaleText.IsEmpty() && m_disk.exists(inLocale.c_str()))
            return inLocale;
    }
    // Returned without testing that it exists; in Open the attempt to open it then decides.
    return file;
}

bool KIT_FILES::ReadWhole(const std::string& path, std::vector<uint8_t>* out) const
{
    osFILE_HANDLE file = m_disk.open(path.c_str());
    if (!file)
        return false;
    const int32_t size = m_disk.size(file);
    // Checked before the resize, so that a bad or huge size allocates nothing.
    if (size < 0 || size > MAX_FILE) {
        osLogOutput("sound: %s: %s\n", path.c_str(),
                    size < 0 ? "its size cannot be read" : "larger than the 256 MB a sound file may have");
        m_disk.close(file);
        return false;
    }
    out->resize(size_t(size));
    // An empty file needs no read and succeeds with no bytes.
    int32_t got = size ? m_disk.read(file, out->data(), size) : 0;
    m_disk.close(file);
    // A short read fails as a whole, and out is emptied so that no caller takes a partial file for
    // a complete one.
    if (got != size) {
        osLogOutput("sound: %s: %d of its %d bytes could be read\n", path.c_str(), got < 0 ? 0 : got, size);
        out->clear();
        return false;
    }
    return true;
}

// The first file that exists decides: if reading it fails, the localisation folder is not tried.
// With no sound folder set, the name is tried as it stands. Neither the disk cache nor the default
// extension plays a part here.
bool KIT_FILES::ReadFromSoundFolders(const std::string& name, std::vector<uint8_t>* out) const
{
    const std::string folder = sndSoundPathText.CStr();
    const std::string inFolder = folder.empty() ? name : folder + "\\" + name;
    if (m_disk.exists(inFolder.c_str()))
        return ReadWhole(inFolder, out);
    const std::string inLocale =
        (folder.empty() ? std::string() : folder + "\\") + sndSoundLocaleText.CStr() + "\\" + name;
    if (!sndSoundLocaleText.IsEmpty() && m_disk.exists(inLocale.c_str()))
        return ReadWhole(inLocale, out);
    return false;
}

// ---- the callbacks

pltAUDIO_RESULT KIT_FILES::Open(const char* name, unsigned* size, void** handle, void** userData)
{
    if (!name)
        return pltAUDIO_OK;
    KIT_FILES* self = gActive.load();
    if (!self)
        return pltAUDIO_ERR_INTERNAL;
    *handle = nullptr;
    *userData = nullptr;
    // The disk cache's records are not to be read from two threads at once:
    // the resolution runs under the lock too.
    SCOPED_LOCK lock(self->m_lock);
    // Looked up before Resolve adds an extension: "Music" finds only an entry named "music", not
    // "music.sbnk".
    auto it = self->m_memory.find(Key(name));
    if (it != self->m_memory.end()) {
        auto* cursor = new CURSOR;
        cursor->data = it->second;
        *size = unsigned(cursor->data->bytes.size());
        *userData = cursor;
        return pltAUDIO_OK;
    }
    const std::string path = self->Resolve(name);
    osFILE_HANDLE file = self->m_disk.open(path.c_str());
    if (!file)
        return pltAUDIO_ERR_FILE_NOT_FOUND;
    const int32_t length = self->m_disk.size(file);
    if (length < 0) {
        osLogOutput("sound: %s: its size cannot be read\n", path.c_str());
        self->m_disk.close(file);
        return pltAUDIO_ERR_FILE_NOT_FOUND;
    }
    // Created only once the size is known, so the failures above have just the file to close.
    auto* h = new HANDLE;
    h->name = Key(name);
    h->file = file;
    *size = unsigned(length);
    *handle = h;
    return pltAUDIO_OK;
}

// Delivers what it can and reports the end of the file whenever that is less than asked, for
// failed disk reads too. A read that ends exactly at the end is still OK. In memory, 100 bytes
// with the position at 90 and a count of 20 give 10 bytes and the end-of-file result.
pltAUDIO_RESULT KIT_FILES::Read(void* handle, void* buffer, unsigned count, unsigned* bytesRead, void* userData)
{
    *bytesRead = 0;
    if (!handle) {
        auto* cursor = static_cast<CURSOR*>(userData);
        if (!cursor)
            return pltAUDIO_ERR_INVALID_PARAM;
        const size_t size = cursor->data->bytes.size();
        // A position past the end leaves 0; the bare subtraction would wrap to a huge count.
        const size_t left = cursor->position < size ? size - cursor->position : 0;
        const unsigned n = unsigned(std::min<size_t>(left, count));
        if (n)
            std::memcpy(buffer, cursor->data->bytes.data() + cursor->position, n);
        cursor->position += n;
        *bytesRead = n;
        return n < count ? pltAUDIO_ERR_FILE_EOF : pltAUDIO_OK;
    }
    KIT_FILES* self = gActive.load();
    if (!self)
        return pltAUDIO_ERR_INTERNAL;
    auto* h = static_cast<HANDLE*>(handle);
    auto* out = static_cast<uint8_t*>(buffer);
    // Held to the end, since another file's read could otherwise refill the buffer or change its
    // owner midway.
    SCOPED_LOCK lock(self->m_lock);
    uint32_t copied = 0;
    // The buffer may serve the front of a request. If it covers 0 to 131071, a read of 200 at
    // 131000 copies 72 bytes from it and leaves 128 to fetch at 131072.
    if (self->m_owner == h) {
        const int32_t end = self->m_readAheadStart + self->m_readAheadLength;
        if (h->position >= self->m_readAheadStart && h->position < end) {
            copied = std::min<uint32_t>(count, uint32_t(end - h->position));
            std::memcpy(out, self->m_readAhead.get() + (h->position - self->m_readAheadStart), copied);
        }
    }
    const uint32_t rest = count - copied;
    if (rest > 0) {
        const int32_t at = h->position + int32_t(copied);
        if (rest < uint32_t(READ_AHEAD)) {
            // Takes the buffer from whichever file had it; that file fills it again at its next
            // small read.
            self->m_owner = h;
            self->m_readAheadStart = at;
            self->m_readAheadLength = 0;
            int32_t got =
                self->m_disk.seek(h->file, at) ? self->m_disk.read(h->file, self->m_readAhead.get(), READ_AHEAD) : -1;
            // A failed seek or read gives up the ownership, so the buffer's contents are not
            // served as this file's bytes.
            if (got < 0) {
                self->m_owner = nullptr;
                got = 0;
            }
            self->m_readAheadLength = got;
            const uint32_t n = std::min<uint32_t>(rest, uint32_t(got));
            std::memcpy(out + copied, self->m_readAhead.get(), n);
            copied += n;
        } else {
            // A rest of 131072 bytes or more goes straight into the caller's memory, as the buffer
            // could not hold more than it anyway.
            self->m_owner = nullptr;
            int32_t got = self->m_disk.seek(h->file, at) ? self->m_disk.read(h->file, out + copied, int32_t(rest)) : -1;
            copied += got > 0 ? uint32_t(got) : 0;
        }
    }
    h->position += int32_t(copied);
    *bytesRead = copied;
    return copied < count ? pltAUDIO_ERR_FILE_EOF : pltAUDIO_OK;
}

// Only records the position; no disk access happens until the next Read.
pltAUDIO_RESULT KIT_FILES::Seek(void* handle, unsigned position, void* userData)
{
    if (!handle) {
        auto* cursor = static_cast<CURSOR*>(userData);
        if (!cursor)
            return pltAUDIO_ERR_INVALID_PARAM;
        cursor->position = position;
        return pltAUDIO_OK;
    }
    KIT_FILES* self = gActive.load();
    if (!self)
        return pltAUDIO_ERR_INTERNAL;
    auto* h = static_cast<HANDLE*>(handle);
    SCOPED_LOCK lock(self->m_lock);
    // Drops this file's read-ahead even if the new position lies inside it.
    if (self->m_owner == h)
        self->m_owner = nullptr;
    // Limited before the conversion, since a large unsigned value could turn into a negative
    // position.
    h->position = position > unsigned(osMAX_FILE_SIZE) ? int32_t(osMAX_FILE_SIZE) : int32_t(position);
    return pltAUDIO_OK;
}

pltAUDIO_RESULT KIT_FILES::Close(void* handle, void* userData)
{
    if (!handle) {
        auto* cursor = static_cast<CURSOR*>(userData);
        if (!cursor)
            return pltAUDIO_ERR_INVALID_PARAM;
        // Also gives up the cursor's share of the bytes, which frees them if the entry has been
        // removed and no other cursor holds them.
        delete cursor;
        return pltAUDIO_OK;
    }
    KIT_FILES* self = gActive.load();
    auto* h = static_cast<HANDLE*>(handle);
    if (self) {
        SCOPED_LOCK lock(self->m_lock);
        // A later HANDLE may be allocated at the same address and would then be served this file's
        // bytes.
        if (self->m_owner == h)
            self->m_owner = nullptr;
        self->m_disk.close(h->file);
    } else {
        // With no active instance its KIT_DISK cannot be reached, so the file layer closes the
        // file directly.
        osCloseFile(h->file);
    }
    delete h;
    return pltAUDIO_OK;
}

}   // namespace snd
