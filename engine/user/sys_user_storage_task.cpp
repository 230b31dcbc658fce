/*
 * Runs one save or load of a user storage file as a task. Start finds the folder and file name,
 * then Save packs the payload and writes it, or Load reads the file and unpacks it into the
 * payload. The outcome is left in m_result, and m_done keeps the work from running a second time.
 * GetReadyEvent picks the event that matches the operation.
 */
#include "engine/user/sys_user_storage_task.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_sysinfo.h"

namespace {

constexpr int32_t kReservedPayload = 1024;
// Indexed by file kind, so the order must match the FILE_ values.
constexpr const char* kFileNames[] = {"user.dat", "saves.dat", "trophy.bin"};

const dsEVENT_INDEX gSaveReadyEvent("OnTaskReady_UserStorageSave");
const dsEVENT_INDEX gLoadReadyEvent("OnTaskReady_UserStorageLoad");
const dsEVENT_INDEX gWriteProfileEvent("notifyUserWriteProfileSettings");

// The save folder: made when missing for a save, only looked up for a load.
bool SaveFolder(bool create, char (&folder)[osMAX_PATH])
{
    // A load leaves the disk as it is when no folder exists.
    if (!create)
        return osLocateSaveFolder(folder, sizeof folder, false);
    // A folder removed since the cached lookup is made again.
    return osGetSaveFolder(folder, sizeof folder) && osCreateDirectoryPath(folder);
}

}   // namespace

sysUSER_STORAGE_TASK::sysUSER_STORAGE_TASK(const sysUSER::REF& user, int32_t operation, int32_t fileKind,
                                           bool callerFlag)
    : m_user(user), m_operation(operation), m_fileKind(fileKind), m_callerFlag(callerFlag)
{
    // Open from construction, so the payload can be filled before Start runs.
    m_payload.OpenWrite(kReservedPayload, fioFLAG_READ | fioFLAG_WRITE);
}

sysUSER_STORAGE_TASK::~sysUSER_STORAGE_TASK() { m_payload.Close(); }

int32_t sysUSER_STORAGE_TASK_PC::GetReadyEvent()
{
    if (GetOperation() == OPERATION_SAVE)
        return gSaveReadyEvent.Get();
    if (GetOperation() == OPERATION_LOAD)
        return gLoadReadyEvent.Get();
    return gts::TASK::GetReadyEvent();
}

void sysUSER_STORAGE_TASK_PC::Cancel()
{
    // Marking the task done makes a later Start return at once, with the cancelled result kept. A
    // file already written is not undone.
    m_result = sysUSER_STORAGE_CANCELLED;
    m_done = true;
}

void sysUSER_STORAGE_TASK_PC::Start()
{
    if (m_done)
        return;
    m_done = true;
    const bool save = GetOperation() == OPERATION_SAVE;
    // Any other operation ends here, done, with m_result unchanged.
    if (!save && GetOperation() != OPERATION_LOAD)
        return;
    char folder[osMAX_PATH];
    const char* name = sysUserStorageFileName(GetFileKind());
    // The name is null for an unknown file kind and must be ruled out before it is appended to the
    // folder.
    if (!SaveFolder(save, folder) || !name)
        m_result = sysUSER_STORAGE_FAILED;
    else
        m_result = save ? Save(dsSTRING(folder) + name) : Load(dsSTRING(folder) + name);
    // Unpacking already empties the payload for a damaged file; this also covers a missing folder,
    // an unknown kind and an unreadable file, which never get that far.
    if (!save && m_result != sysUSER_STORAGE_OK)
        GetPayload().OpenWrite(0, fioFLAG_READ | fioFLAG_WRITE);
}

int32_t sysUSER_STORAGE_TASK_PC::Save(const dsSTRING& path)
{
    if (GetFileKind() == FILE_USER) {
        // Without an event manager the index becomes -1 and nothing is fired. The event goes out
        // before packing, so the bytes written are those the payload holds once FireEvent has
        // returned.
        if (const int32_t event = dsEVENT_MGR::IsCreated() ? gWriteProfileEvent.Get() : -1; event >= 0)
            dsEVENT_MGR::FireEvent(event);
    } else if (GetFileKind() == FILE_SAVES && dsEVENT_MGR::IsCreated()) {
        gtsNoteUserDataSaved();
    }
    // The replacement takes the permissions of the file it replaces: a
    // read-only file (by its attribute, which binds even where the process
    // could write it) is made writable first, so the new one is too.
    const uint32_t attributes = osGetFileAttributes(path.CStr());
    // The invalid answer is excluded first, so its bits are not mistaken for a read-only
    // attribute.
    if (attributes != osATTR_INVALID && (attributes & osATTR_READONLY))
        osSetFileAttributes(path.CStr(), osATTR_NORMAL);
    fioFILE_MEM& payload = GetPayload();
    dsVECTOR<uint8_t> bytes;
    if (!sysPackUserStorage(payload.GetBuffer(), payload.GetSize(), bytes))
        return sysUSER_STORAGE_FAILED;
    return osWriteWholeFile(path.CStr(), bytes.Data(), bytes.Count()) ? sysUSER_STORAGE_OK : sysUSER_STORAGE_FAILED;
}

int32_t sysUSER_STORAGE_TASK_PC::Load(const dsSTRING& path)
{
    int32_t size = 0;
    char* bytes = osReadWholeFileBytes(path.CStr(), &size);
    // A null buffer is reported as unreadable, which keeps a failed read apart from a file that
    // was read but is damaged.
    if (!bytes)
        return sysUSER_STORAGE_UNREADABLE;
    const int32_t result = sysUnpackUserStorage(bytes, size, GetPayload());
    // The raw bytes belong to this method; the payload holds its own decompressed copy, so they
    // can go now.
    dsFree(bytes);
    return result;
}

const char* sysUserStorageFileName(int32_t fileKind)
{
    // The range check covers negative kinds too, and callers must handle the null it gives.
    return fileKind >= 0 && fileKind < int32_t(std::size(kFileNames)) ? kFileNames[fileKind] : nullptr;
}

dsREF_PTR<sysUSER_STORAGE_TASK> sysCreateUserStorageTask(const sysUSER::REF& user, int32_t operation, int32_t fileKind,
                                                         bool callerFlag)
{
    return dsREF_PTR<sysUSER_STORAGE_TASK>(new sysUSER_STORAGE_TASK_PC(user, operation, fileKind, callerFlag));
}
