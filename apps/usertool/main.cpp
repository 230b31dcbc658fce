// usertool: the local user, the user storage files of the save folder and
// the saves with their checkpoints, as the game sees them.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/fio/gts_task.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ps/ps_text_writer.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_options_sys.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/gs_user_saves_mng.h"
#include "engine/user/sys_user_startup.h"
#include "engine/user/sys_user_storage_task.h"

namespace {

const char kUsage[] = "usage: usertool user | usertool pack KIND FILE | usertool unpack KIND OUT\n"
                      "       usertool checkpoint DIR LEVEL CHECKPOINT | usertool saves DIR\n"
                      "       usertool config get KEY | usertool config set KEY VALUE\n"
                      "  user               the local users: name, id, signed in, online, primary\n"
                      "  pack KIND FILE     saves FILE's bytes as the storage file KIND\n"
                      "  unpack KIND OUT    loads the storage file KIND and writes its bytes to OUT\n"
                      "  KIND               user.dat, saves.dat or trophy.bin, in the save folder\n"
                      "  checkpoint DIR LEVEL CHECKPOINT  opens the checkpoint of DIR's \"maps\" for user 0 and saves\n"
                      "  saves DIR          user 0's continue record in saves.dat, over DIR's \"maps\"\n"
                      "  config get KEY     user 0's value of the dotted KEY (its user.dat over the defaults)\n"
                      "  config set KEY VALUE  sets it (VALUE read as a parameter-script value, else as\n"
                      "                     text) and saves user.dat\n";

// The file kind of a storage file's name; -1 for any other text.
int32_t KindOf(const char* name)
{
    for (int32_t kind = 0; sysUserStorageFileName(kind); ++kind)
        if (std::strcmp(name, sysUserStorageFileName(kind)) == 0)
            return kind;
    return -1;
}

const char* ResultText(int32_t result)
{
    switch (result) {
    case sysUSER_STORAGE_DAMAGED: return "damaged";
    case sysUSER_STORAGE_UNREADABLE: return "unreadable";
    case sysUSER_STORAGE_CANCELLED: return "cancelled";
    default: return "failed";
    }
}

// The task run through the task list as the game runs it.
dsREF_PTR<sysUSER_STORAGE_TASK> RunTask(int32_t operation, int32_t kind, const char* bytes, int32_t size)
{
    dsREF_PTR<sysUSER_STORAGE_TASK> task = sysCreateUserStorageTask(sysUSER::REF::Create(), operation, kind, true);
    if (size > 0)
        task->GetPayload().Write(bytes, size);
    gtsGetTaskList().Add(task.Get(), true);
    gtsGetTaskList().Update();
    return task;
}

int Users(std::FILE* out, std::FILE* err)
{
    psLoaderCreate();
    const bool started =
        apConfigCreateGlobal("game.cfg", true) && sysInitEvents() && sysInitUserManager() && sysInitUI();
    int code = 1;
    if (started && sslUserMng::Create()) {
        const sslUserMng* users = sslUserMng::Get();
        for (int i = 0; i < users->GetUserCount(); ++i) {
            const sysUSER::REF user = users->GetUser(i);
            std::fprintf(out, "user %d: \"%s\", id %s, %s, %s%s\n", i, user->GetName().CStr(), user->GetId().CStr(),
                         user->IsSignedIn() ? "signed in" : "signed out", user->IsOnline() ? "online" : "offline",
                         i == users->GetPrimaryUserIdx() ? ", primary" : "");
        }
        code = 0;
    } else {
        std::fprintf(err, "usertool: the user manager did not start\n");
    }
    sslUserMng::Destroy();
    sysDestroyUI();
    sysDestroyUserManager();
    sysDestroyEvents();
    apConfigDestroyGlobal();
    psLoaderDestroy();
    return code;
}

int Pack(const char* kindName, int32_t kind, const char* input, std::FILE* out, std::FILE* err)
{
    int32_t size = 0;
    int error = 0;
    char* bytes = osReadWholeFileBytes(input, &size, &error);
    if (!bytes) {
        std::fprintf(err, "usertool: %s: cannot read: %s\n", input, osErrorText(error));
        return 1;
    }
    const dsREF_PTR<sysUSER_STORAGE_TASK> task = RunTask(sysUSER_STORAGE_TASK::OPERATION_SAVE, kind, bytes, size);
    dsFree(bytes);
    if (!task->IsSucceeded()) {
        std::fprintf(err, "usertool: %s: %s (result %d)\n", kindName, ResultText(task->GetResult()), task->GetResult());
        return 1;
    }
    std::fprintf(out, "usertool: %s: saved %d bytes (result 0)\n", kindName, size);
    return 0;
}

int Unpack(const char* kindName, int32_t kind, const char* output, std::FILE* out, std::FILE* err)
{
    const dsREF_PTR<sysUSER_STORAGE_TASK> task = RunTask(sysUSER_STORAGE_TASK::OPERATION_LOAD, kind, nullptr, 0);
    if (!task->IsSucceeded()) {
        std::fprintf(err, "usertool: %s: %s (result %d)\n", kindName, ResultText(task->GetResult()), task->GetResult());
        return 1;
    }
    fioFILE_MEM& payload = task->GetPayload();
    if (!osWriteWholeFile(output, payload.GetBuffer(), payload.GetSize())) {
        std::fprintf(err, "usertool: %s: cannot write: %s\n", output, osErrorText(errno));
        return 1;
    }
    std::fprintf(out, "usertool: %s: loaded %d bytes (result 0)\n", kindName, payload.GetSize());
    return 0;
}

// Runs the storage tasks and their ready events until the saves manager
// waits for none (each task is done in one update).
void FinishSaves(sslUserSavesMng& saves)
{
    for (int turn = 0; turn < 8 && saves.GetPendingCount() > 0; ++turn) {
        gtsGetTaskList().Update();
        dsEVENT_MGR::ProcessEvents();
    }
}

// The errors the configuration reports on its pipe, one line each.
class ERROR_LINES final : public dsPIPE_READER {
public:
    explicit ERROR_LINES(std::FILE* err) : m_err(err) {}
    bool IsAlive() const override { return true; }
    bool Deliver(dsSTRID, const dsPARAM_LIST_VIEW& parameters, bool) override
    {
        dsSTRING name;
        if (const dsDATA* value = parameters.Find(dsSTRID("errName")))
            value->GetString(name, dsCONV_TYPED_READ);
        std::fprintf(m_err, "usertool: user.dat: %s\n", name.CStr());
        return true;
    }

private:
    std::FILE* m_err;
};

// The value of a command-line text: a parameter-script value ("0.5",
// "Yes", "\"text\"") when it reads as one, else the text itself.
dsDATA ValueOf(const char* text)
{
    const dsSTRING line = dsSTRING("v = ") + text;
    psSECTION section;
    section.Create();
    psPARSER parser;
    parser.SetDataOnly(true);
    const dsDATA value =
        parser.Parse(line.CStr(), line.CStr() + line.Length(), section) ? section.GetValue("v") : dsDATA();
    return value.IsEmpty() ? dsDATA::FromString(dsSTRING(text)) : value;
}

// Runs the task list until the configuration's storage tasks are done.
void Settle()
{
    for (int i = 0; i < 16 && UserConfigMng::Get() && UserConfigMng::Get()->GetPendingCount() > 0; ++i) {
        gtsGetTaskList().Update();
        dsEVENT_MGR::ProcessEvents();
    }
}

// The user layer, the script run time with its parameter-script loader
// over `dataDir`, the script user manager and the saves manager as the
// game starts them, with user 0's saves loaded; null (the reason on
// `err`) when the saves manager finds no "maps" there.
sslUserSavesMng* StartSaves(const char* dataDir, std::FILE* err)
{
    psLoaderCreate();
    psGetIncludePreprocessor().AddSearchDirectory(dataDir, true);
    if (!dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Create();
    sslSystem* scripts = sslGetSystem();
    const bool started = apConfigCreateGlobal("game.cfg", true) && sysInitEvents() && sysInitUserManager() &&
                         sysInitUI() && scripts->Init() &&
                         scripts->RegisterType(dsSTRID("params"), &dsGetRefParamListType()) &&
                         scripts->RegisterType(dsSTRID("vector"), &dsGetRefVectorType()) && sslCreatePSLoader() &&
                         sslUserMng::Create() && sslUserSavesMng::Create();
    sslUserSavesMng* saves = sslUserSavesMng::Get();
    if (!started || !saves || !saves->IsInitialized()) {
        std::fprintf(err, "usertool: %s: no \"maps\" to read (%s)\n", dataDir, psLOADER::Get()->GetError().CStr());
        return nullptr;
    }
    saves->Load(0, gsSAVES_CONTENT_ALL);
    FinishSaves(*saves);
    return saves;
}

void StopSaves()
{
    sslUserSavesMng::Destroy();
    sslUserMng::Destroy();
    sslDestroyPSLoader();
    sslGetSystem()->Term();
    sysDestroyUI();
    sysDestroyUserManager();
    sysDestroyEvents();
    apConfigDestroyGlobal();
    psLoaderDestroy();
    gtsGetTaskList().Shutdown();
}

// `config get KEY` and `config set KEY VALUE` for user 0, as the game
// reaches the options (sslOptionsSys).
int Config(const char* key, const char* valueText, std::FILE* out, std::FILE* err)
{
    psLoaderCreate();
    if (!dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Create();
    dsPipeMgrCreate();
    ERROR_LINES errors(err);
    dsGetPipeMgr()->CreatePipe(dsSTRID("saveloaderror"));
    dsGetPipeMgr()->RegisterReader(dsSTRID("saveloaderror"), dsPIPE_READER_REF::Wrap(&errors, dsREF_BORROWED));
    const bool started = apConfigCreateGlobal("game.cfg", true) && sysInitEvents() && sysInitUserManager() &&
                         sysInitUI() && sslUserMng::Create() && UserConfigMng::Create("user.cfg");
    int code = 1;
    if (!started) {
        std::fprintf(err, "usertool: the user configuration did not start\n");
    } else {
        Settle();
        bool saved = true;
        if (valueText) {
            sslOptionsSys::SetVariable(0, key, ValueOf(valueText));
            saved = sslOptionsSys::SaveConfig(0);
            Settle();
        }
        const dsDATA value = sslOptionsSys::GetVariable(0, key);
        if (value.IsEmpty()) {
            std::fprintf(err, "usertool: user 0: %s: no such key\n", key);
        } else {
            std::fprintf(out, "usertool: user 0: %s = %s%s\n", key, psValueToText(1, value).CStr(),
                         !valueText ? ""
                         : saved    ? " (saved)"
                                    : " (not saved)");
            code = saved ? 0 : 1;
        }
    }
    cfgResetUserConfigs();
    gtsGetTaskList().Shutdown();
    sslUserMng::Destroy();
    sysDestroyUI();
    sysDestroyUserManager();
    sysDestroyEvents();
    apConfigDestroyGlobal();
    dsPipeMgrDestroy();
    psLoaderDestroy();
    return code;
}

int Checkpoint(const char* dataDir, const char* level, const char* checkpoint, std::FILE* out, std::FILE* err)
{
    sslUserSavesMng* saves = StartSaves(dataDir, err);
    int code = 1;
    if (saves) {
        saves->OpenCheckpoint(0, level, checkpoint, true);
        // A checkpoint that was the continue point already is saved anew.
        if (saves->GetPendingCount() == 0 && saves->IsCheckpointOpened(0, level, checkpoint))
            saves->Save(0, gsSAVES_CONTENT_ALL);
        const bool queued = saves->GetPendingCount() > 0;
        FinishSaves(*saves);
        if (!queued)
            std::fprintf(err, "usertool: %s/%s: not a checkpoint of %s's maps\n", level, checkpoint, dataDir);
        else if (saves->GetLastSaveResult() != sysUSER_STORAGE_OK)
            std::fprintf(err, "usertool: saves.dat: %s (result %d)\n", ResultText(saves->GetLastSaveResult()),
                         saves->GetLastSaveResult());
        else
            code = 0;
        if (code == 0)
            std::fprintf(out, "usertool: %s/%s opened, saves.dat saved\n", level, checkpoint);
    }
    StopSaves();
    return code;
}

int Saves(const char* dataDir, std::FILE* out, std::FILE* err)
{
    sslUserSavesMng* saves = StartSaves(dataDir, err);
    int code = 1;
    if (saves && saves->IsSavesFileDamaged()) {
        std::fprintf(err, "usertool: saves.dat: damaged, defaults used\n");
    } else if (saves) {
        const psSECTION rec = saves->GetContinueRec(0);
        if (rec.IsEmpty())
            std::fprintf(out, "continue: none\n");
        else
            std::fprintf(out, "continue: %s %s\n", rec.GetStringDef("level_id", dsSTRING()).CStr(),
                         rec.GetStringDef("checkpoint_id", dsSTRING()).CStr());
        code = 0;
    }
    StopSaves();
    return code;
}

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "user") == 0)
        return Users(out, err);
    if (argc == 5 && std::strcmp(argv[1], "checkpoint") == 0)
        return Checkpoint(argv[2], argv[3], argv[4], out, err);
    if (argc == 3 && std::strcmp(argv[1], "saves") == 0)
        return Saves(argv[2], out, err);
    if (argc == 4 && std::strcmp(argv[1], "config") == 0 && std::strcmp(argv[2], "get") == 0)
        return Config(argv[3], nullptr, out, err);
    if (argc == 5 && std::strcmp(argv[1], "config") == 0 && std::strcmp(argv[2], "set") == 0)
        return Config(argv[3], argv[4], out, err);
    if (argc == 4 && (std::strcmp(argv[1], "pack") == 0 || std::strcmp(argv[1], "unpack") == 0)) {
        const int32_t kind = KindOf(argv[2]);
        if (kind < 0) {
            std::fprintf(err, "usertool: %s: not a storage file (user.dat, saves.dat, trophy.bin)\n", argv[2]);
            return 2;
        }
        if (!dsEVENT_MGR::IsCreated())
            dsEVENT_MGR::Create();
        const int code =
            argv[1][0] == 'p' ? Pack(argv[2], kind, argv[3], out, err) : Unpack(argv[2], kind, argv[3], out, err);
        gtsGetTaskList().Shutdown();
        return code;
    }
    std::fputs(kUsage, err);
    return 2;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
