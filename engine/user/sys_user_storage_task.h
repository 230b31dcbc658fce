// The user storage task: saves or loads one user storage file of the save
// folder (the container of sys_user_storage.h) as a task of the task list
// (engine/fio/gts_task.h), all in one step.
//
// A caller makes the task for a user, an operation (save or load) and a
// file kind ("user.dat", "saves.dat", "trophy.bin"), writes the payload
// before a save, adds the task to gtsGetTaskList and reads the result and,
// after a load, the payload once the ready event has come:
// "OnTaskReady_UserStorageSave" or "OnTaskReady_UserStorageLoad" (any other
// operation: the task list's unnamed one), fired whatever the result.
//
// Results (sysUSER_STORAGE_...): OK; CANCELLED (Cancel before the run);
// DAMAGED (a load of a file the container refuses); UNREADABLE (a load of
// a file that is missing or cannot be read); FAILED (a load without the
// save folder, a save whose folder cannot be made, a file kind outside the
// three, a payload the container refuses, a write that failed). An
// operation other than save and load does nothing and succeeds.
//
// A save of "user.dat" fires "notifyUserWriteProfileSettings"; a save of
// "saves.dat" stamps the saving indicator ("SavingUserData",
// gtsNoteUserDataSaved). A save makes a missing save folder, lets a
// read-only file be written, and replaces the file whole: a failed write
// leaves the old file as it was. After a load that does not succeed the
// payload is empty.
//
// Main thread only (the task list's).
#pragma once

#include "engine/fio/fio_file_mem.h"
#include "engine/fio/gts_task.h"
#include "engine/user/sys_user.h"
#include "engine/user/sys_user_storage.h"

class sysUSER_STORAGE_TASK : public gts::TASK {
public:
    enum : int32_t { OPERATION_SAVE = 0, OPERATION_LOAD = 1 };
    enum : int32_t { FILE_USER = 0, FILE_SAVES = 1, FILE_TROPHY = 2 };

    // The payload starts open for reading and writing, empty, with 1,024
    // bytes reserved. `callerFlag` is kept for the caller; the task never
    // reads it.
    sysUSER_STORAGE_TASK(const sysUSER::REF& user, int32_t operation, int32_t fileKind, bool callerFlag);
    ~sysUSER_STORAGE_TASK() override;

    virtual bool IsSucceeded() = 0;
    virtual int32_t GetResult() = 0;

    fioFILE_MEM& GetPayload() { return m_payload; }
    const sysUSER::REF& GetUser() const { return m_user; }
    int32_t GetOperation() const { return m_operation; }
    int32_t GetFileKind() const { return m_fileKind; }
    bool GetCallerFlag() const { return m_callerFlag; }

private:
    sysUSER::REF m_user;
    int32_t m_operation;
    int32_t m_fileKind;
    fioFILE_MEM m_payload;
    bool m_callerFlag;
};

class sysUSER_STORAGE_TASK_PC final : public sysUSER_STORAGE_TASK {
public:
    using sysUSER_STORAGE_TASK::sysUSER_STORAGE_TASK;

    int32_t GetReadyEvent() override;
    bool IsDone() override { return m_done; }
    bool IsSucceeded() override { return m_done && m_result == sysUSER_STORAGE_OK; }
    int32_t GetResult() override { return m_result; }
    // The whole save or load; nothing once the task is done (cancelled).
    void Start() override;
    // Result CANCELLED and done.
    void Cancel() override;
    void Process() override {}

private:
    int32_t Save(const dsSTRING& path);
    int32_t Load(const dsSTRING& path);

    int32_t m_result = sysUSER_STORAGE_OK;
    bool m_done = false;
};

// The file name of a file kind ("user.dat", "saves.dat", "trophy.bin");
// null for any other.
const char* sysUserStorageFileName(int32_t fileKind);
// A new task (the caller holds the reference).
dsREF_PTR<sysUSER_STORAGE_TASK> sysCreateUserStorageTask(const sysUSER::REF& user, int32_t operation, int32_t fileKind,
                                                         bool callerFlag);
