/*
 * Decides which data files have a current copy in the cache directory, makes the missing copies
 * and hands out their paths. Start loads the saved file list and then Scan turns the search
 * results into name-sorted job records, matching each source time against that list. CopyPending
 * takes each record not yet copied through one fnmHDD_COPY, which must go Open, Transfer, Finish,
 * and then saves the list for the next run. The records' copied flag links the two halves:
 * GetCachedPath answers only for records that have it set.
 */
#include "engine/filelist/fnm_hdd_cache.h"

#include <optional>
#include <string>

#include "engine/ds/ds_data.h"
#include "engine/filelist/fnm_look_through.h"
#include "engine/filelist/fnm_sound_paths.h"
#include "engine/fio/fio_path_string.h"
#include "engine/os/os_clock.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

const char* const FILE_LIST_NAME = "fileList.ps";
const char* const SEARCH_LIST_NAME = "hdd_cache_mng.ps";

// The search lists of the other platforms; deliberately no "PC" section.
const char* const DEFAULT_SEARCH_TEXT = "X360 {\n"
                                        "search_list = [\n"
                                        "\"d:\\\\paks360\\\\*_stream.q3dpak\"\n"
                                        "]\n"
                                        "}\n"
                                        "PS3 {\n"
                                        "search_list = [\n"
                                        "\"<sound_path>\\\\*.fsb\",\n"
                                        "\"<sound_path>\\\\<sound_locale>\\\\*.fsb\",\n"
                                        "\"./paksPS3/*_stream.q3dpak\"\n"
                                        "]\n"
                                        "}";

// Adds a separator only where dir lacks one: "cache" and "a.fsb" give "cache\a.fsb", "cache/"
// gives "cache/a.fsb". An empty dir gives the bare name, not a path from the root.
dsSTRING JoinPath(const dsSTRING& dir, const char* name)
{
    dsSTRING path(dir);
    if (!path.IsEmpty() && path[path.Length() - 1] != '\\' && path[path.Length() - 1] != '/')
        path += '\\';
    path += name;
    return path;
}

// The token must not be empty, since an empty one matches at every position and the loop would not
// end.
void ReplaceAll(std::string& text, const char* token, const char* value)
{
    const std::string from(token);
    const std::string to(value);
    // The search resumes behind the inserted value, so a value that itself contains the token is
    // not expanded again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

uint64_t NowMilliseconds()
{
    // The product is formed in double because ticks times 1000 could overflow 64 bits. With
    // 10,000,000 ticks a second, 25,000,000 ticks give 2500; a frequency of zero or less gives 0.
    const int64_t frequency = osGetTickFrequency();
    return frequency > 0
               ? static_cast<uint64_t>(static_cast<double>(osGetTicks()) * 1000.0 / static_cast<double>(frequency))
               : 0;
}

// The global loader, or a private one while there is none.
struct LOADER_HOLD {
    // Owned by the hold, so a pointer from Get may be valid only as long as the hold lives; keep
    // the hold in scope while the loader is used.
    std::optional<psLOADER> local;
    psLOADER* Get()
    {
        if (psLOADER* global = psLOADER::Get())
            return global;
        if (!local)
            local.emplace();
        return &*local;
    }
};

// Position of the first job whose name is not below name.
int LowerBound(const dsVECTOR<fnmHDD_RECORD>& jobs, const char* name)
{
    int low = 0;
    int high = jobs.Count();
    // Jobs before low are below name and jobs from high on are not. For "b" in a, b, b, c the
    // range shrinks from 0..4 to 0..2, 0..1 and 1..1, giving 1.
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (jobs[mid].fileName.CompareCStr(name) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Position of the first job whose name is above name.
int UpperBound(const dsVECTOR<fnmHDD_RECORD>& jobs, const char* name)
{
    int low = 0;
    int high = jobs.Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        // Equal names also move low up, the one difference from LowerBound: "b" in a, b, b, c
        // gives 3, just behind the last equal name.
        if (jobs[mid].fileName.CompareCStr(name) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

}   // namespace

const char* fnmHDD_CACHE::DefaultSearchText() { return DEFAULT_SEARCH_TEXT; }

bool fnmHDD_CACHE::Start(const char* root, const char* cacheDir)
{
    m_flags = 0;
    m_root = dsSTRING(root);
    m_cacheDir = dsSTRING(cacheDir);
    LoadFileList(m_cacheDir.CStr(), m_fileList);
    Scan();
    m_flags |= FLAG_STARTED;
    return true;
}

void fnmHDD_CACHE::Scan()
{
    if (m_flags & FLAG_SCANNED)
        return;
    // Set before the work, so the early return below also counts as a finished scan and leaves an
    // empty job list.
    m_flags |= FLAG_SCANNED;
    m_jobs = dsVECTOR<fnmHDD_RECORD>();
    m_flags &= ~FLAG_NEEDS_COPY;

    LOADER_HOLD loader;
    psSECTION config = loader.Get()->LoadFile(SEARCH_LIST_NAME, "", "");
    if (config.IsNull() || config.IsEmpty())
        config = loader.Get()->ParseText(dsSTRING(DEFAULT_SEARCH_TEXT), "", "", SEARCH_LIST_NAME);
    psSECTION platform;
    if (!config.ReadSection("PC", platform))
        return;
    const psARRAY searches = platform.GetArray("search_list");

    fnmFILE_GET_LIST found;
    for (int i = 0; i < searches.Count(); ++i) {
        std::string search = searches.GetString(i, dsSTRING()).CStr();
        // The path is expanded before the locale, so a "<sound_locale>" inside the sound path text
        // is expanded too, but not the other way round.
        ReplaceAll(search, "<sound_path>", sndSoundPathText.CStr());
        ReplaceAll(search, "<sound_locale>", sndSoundLocaleText.CStr());
        found.LookThrough(search.c_str(), false);
    }

    for (int i = 0; i < found.GetCount(); ++i) {
        const dsSTRING& source = found.GetItem(i);
        dsSTRING name = fioGetFileNameString(source);
        // The file list, the sort order and the extension tests below all compare bytes, so the
        // name needs one fixed case. The source path keeps its own.
        name.MakeLower();
        uint64_t time = 0;
        if (!osGetFileTime(source.CStr(), &time))
            continue;
        const int32_t size = osGetFileSizeByName(source.CStr());
        if (size <= 0)
            continue;
        fnmHDD_RECORD record;
        // The 64-bit time is kept as two halves: 0x0000000500000007 gives low 7 and high 5. Finish
        // joins them again.
        record.timeLow = static_cast<uint32_t>(time);
        record.timeHigh = static_cast<uint32_t>(time >> 32);
        record.fileName = name;
        record.sourcePath = source;
        record.size = size;
        // A name with neither extension keeps the default fnmHDD_KIND_OTHER.
        // "level_initial.q3dpak" becomes an initial package, "level.q3dpak" a plain one.
        const dsSTRING extension = fioGetExtensionString(name);
        if (extension == "fsb")
            record.kind = fnmHDD_KIND_WAVEBANK;
        else if (extension == "q3dpak")
            record.kind = name.Contains("initial") ? fnmHDD_KIND_INITIAL_PACKAGE : fnmHDD_KIND_PACKAGE;

        bool upToDate = false;
        for (const fnmHDD_FILE_ENTRY& entry : m_fileList) {
            // The times must be equal, so a source replaced by an older file is copied again too.
            // The list holds signed halves; the casts bring a stored -2 back to 0xFFFFFFFE.
            if (entry.fileName == name && static_cast<uint32_t>(entry.low) == record.timeLow &&
                static_cast<uint32_t>(entry.high) == record.timeHigh) {
                upToDate = true;
                break;
            }
        }
        if (upToDate) {
            record.copied = 1;
            record.confirmTime = NowMilliseconds();
        } else {
            // Saturates rather than wrapping past 2 GB in total.
            const int64_t total = static_cast<int64_t>(m_bytesToCopy) + size;
            m_bytesToCopy = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
            m_flags |= FLAG_NEEDS_COPY;
            osDeleteFile(JoinPath(m_cacheDir, name.CStr()).CStr());
        }
        // Sorted by name; equal names keep the order found.
        m_jobs.Insert(UpperBound(m_jobs, name.CStr()), record);
    }
}

dsSTRING fnmHDD_CACHE::GetCachedPath(const char* name)
{
    if (!name)
        return dsSTRING();
    // Of several equal names this is the first one found, and only its copied flag decides the
    // answer.
    const int i = LowerBound(m_jobs, name);
    if (i >= m_jobs.Count() || !(m_jobs[i].fileName == name) || !m_jobs[i].copied)
        return dsSTRING();
    fnmHDD_RECORD& record = m_jobs[i];
    if (record.cachedPath.IsEmpty())
        record.cachedPath = JoinPath(m_cacheDir, record.fileName.CStr());
    return record.cachedPath;
}

bool fnmHDD_CACHE::CopyPending()
{
    bool ok = true;
    m_flags |= FLAG_COPYING;
    for (fnmHDD_RECORD& record : m_jobs) {
        if (record.copied)
            continue;
        // A fresh job for each record: its destructor closes the handles and frees the buffer when
        // a step below fails. The job refers to the record and fills in its cachedPath.
        fnmHDD_COPY job(record);
        if (!job.Open(m_cacheDir) || !job.Transfer(&m_bytesCopied) || !job.Finish(m_fileList)) {
            ok = false;
            continue;
        }
        record.copied = 1;
        record.confirmTime = NowMilliseconds();
    }
    // Both flags drop even after a failure, so IsBusy turns false. A failed record keeps copied at
    // 0 and is tried again by the next call.
    m_flags &= ~(FLAG_COPYING | FLAG_NEEDS_COPY);
    // Saved even when some copies failed, so that the next scan recognises those that succeeded.
    if (!SaveFileList(m_cacheDir.CStr(), m_fileList))
        ok = false;
    return ok;
}

int fnmHDD_CACHE::GetProgress() const
{
    if (!IsBusy() || m_bytesToCopy <= 0)
        return 100;
    // Widened because the product passes the 32-bit range above about 21 MB: 30,000,000 of
    // 120,000,000 bytes makes 3,000,000,000 before the division, then 25.
    return static_cast<int>(static_cast<int64_t>(m_bytesCopied) * 100 / m_bytesToCopy);
}

void fnmHDD_CACHE::LoadFileList(const char* dir, dsVECTOR<fnmHDD_FILE_ENTRY>& list)
{
    LOADER_HOLD loader;
    const dsSTRING path = JoinPath(dsSTRING(dir), FILE_LIST_NAME);
    const psSECTION file = loader.Get()->LoadFile(path.CStr(), "", "");
    const psARRAY entries = file.GetArray("fileList");
    for (int i = 0; i < entries.Count(); ++i) {
        const psSECTION s = entries.GetSection(i);
        if (s.IsNull())
            continue;
        fnmHDD_FILE_ENTRY& entry = list.PushDefault();
        entry.fileName = s.GetStringDef("fileName", dsSTRING());
        // The keys must match those SaveFileList writes. A missing half reads as 0, which normally
        // matches no source time and so leads to a new copy.
        entry.low = s.GetIntDef("ldw", 0);
        entry.high = s.GetIntDef("hdw", 0);
    }
}

bool fnmHDD_CACHE::SaveFileList(const char* dir, const dsVECTOR<fnmHDD_FILE_ENTRY>& list)
{
    psARRAY entries;
    for (const fnmHDD_FILE_ENTRY& entry : list) {
        psSECTION s;
        s.SetValue("fileName", dsDATA::FromString(entry.fileName));
        s.SetValue("ldw", dsDATA(static_cast<int>(entry.low)));
        s.SetValue("hdw", dsDATA(static_cast<int>(entry.high)));
        entries.Append(dsDataFromSection(s));
    }
    psSECTION root;
    root.SetValue("fileList", dsDataFromArray(entries));
    LOADER_HOLD loader;
    return loader.Get()->SaveFile(root, JoinPath(dsSTRING(dir), FILE_LIST_NAME).CStr());
}

// Overwriting the entry in place keeps a recopied file from gaining a second entry, whose older
// time Scan could otherwise still match.
void fnmHDD_CACHE::SetFileTime(dsVECTOR<fnmHDD_FILE_ENTRY>& list, const dsSTRING& name, int32_t low, int32_t high)
{
    for (fnmHDD_FILE_ENTRY& entry : list) {
        if (entry.fileName == name) {
            entry.low = low;
            entry.high = high;
            return;
        }
    }
    list.Push(fnmHDD_FILE_ENTRY{name, low, high});
}

fnmHDD_CACHE& fnmGetHddCache()
{
    static fnmHDD_CACHE cache;
    return cache;
}

// --- copy jobs -----------------------------------------------------------------

fnmHDD_COPY::~fnmHDD_COPY()
{
    // A failed Open has already closed everything and leaves m_opened false, and Finish closes on
    // both its outcomes. What remains is a job that stopped between the two.
    if (m_opened && !m_finished)
        CloseAll();
    dsFree(m_buffer);
}

void fnmHDD_COPY::CloseAll()
{
    for (osOVERLAPPED_REQUEST& request : m_requests) {
        if (request.event)
            osCloseHandle(request.event);
        request.event = nullptr;
    }
    if (m_source)
        osCloseFile(m_source);
    osAbandonReplace(m_replacement);   // an unfinished copy leaves the old one
    m_source = nullptr;
    m_replacement = nullptr;
    // Only forgotten, not closed here: the handle was obtained from the replacement and goes with
    // it.
    m_destination = nullptr;
}

bool fnmHDD_COPY::Open(const dsSTRING& cacheDir)
{
    if (m_opened)
        return false;
    if (m_record.cachedPath.IsEmpty())
        m_record.cachedPath = JoinPath(cacheDir, m_record.fileName.CStr());
    m_source = osOpenFileOverlapped(m_record.sourcePath.CStr(), osFILE_READ);
    m_replacement = osBeginReplace(m_record.cachedPath.CStr(), 0);
    m_destination = osGetReplaceFile(m_replacement);
    m_buffer = static_cast<uint8_t*>(dsMalloc(BUFFER_SIZE));
    if (!m_source || !m_destination || !m_buffer) {
        // Any of the three may have succeeded, so all are released together; the buffer stays
        // until the destructor.
        CloseAll();
        return false;
    }
    for (osOVERLAPPED_REQUEST& request : m_requests)
        request.event = osCreateEvent(true, false);
    m_opened = true;
    return true;
}

bool fnmHDD_COPY::Transfer(int32_t* copied)
{
    if (!m_opened || m_finished)
        return false;
    int64_t offset = 0;
    // The size is the one Scan saw. A file of 150,000 bytes moves as 65,536, 65,536 and 18,928.
    while (offset < m_record.size) {
        const int64_t left = m_record.size - offset;
        const int32_t chunk = left < BUFFER_SIZE ? static_cast<int32_t>(left) : BUFFER_SIZE;
        int32_t got = 0;
        int32_t put = 0;
        // Each request is waited for before the next starts, because the read and the write share
        // one buffer.
        if (!osStartRead(m_source, m_buffer, offset, chunk, &m_requests[0]) ||
            !osWaitRequest(m_source, &m_requests[0], &got) || got != chunk)
            return false;   // the source shrank or failed
        if (!osStartWrite(m_destination, m_buffer, offset, chunk, &m_requests[1]) ||
            !osWaitRequest(m_destination, &m_requests[1], &put) || put != chunk)
            return false;
        offset += chunk;
        // The counter stands still rather than overflowing; the transfer itself goes on.
        if (copied && *copied <= INT32_MAX - chunk)
            *copied += chunk;
    }
    return true;
}

bool fnmHDD_COPY::Finish(dsVECTOR<fnmHDD_FILE_ENTRY>& list)
{
    if (!m_opened || m_finished)
        return false;
    // The copy takes the place of the old one only whole.
    const bool placed = osSetFileSize(m_destination, m_record.size) && osCommitReplace(m_replacement);
    if (!placed)
        osAbandonReplace(m_replacement);
    // Cleared before CloseAll, which would otherwise hand an already committed or abandoned
    // replacement to osAbandonReplace.
    m_replacement = nullptr;
    m_destination = nullptr;
    CloseAll();
    // Set on failure as well, so the job cannot be run again and the destructor does not close a
    // second time.
    m_finished = true;
    if (!placed)
        return false;
    // This is the time Scan read, not the source's present one: a source changed since then
    // differs from the recorded time and is copied again after the next scan.
    const uint64_t time = (static_cast<uint64_t>(m_record.timeHigh) << 32) | m_record.timeLow;
    osSetFileTime(m_record.cachedPath.CStr(), time);
    fnmHDD_CACHE::SetFileTime(list, m_record.fileName, static_cast<int32_t>(m_record.timeLow),
                              static_cast<int32_t>(m_record.timeHigh));
    return true;
}
