// usertool: the local user and the user storage files of the save folder,
// as the game sees them.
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
#include "engine/ssl/ds_pipe.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_options_sys.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/sys_user_startup.h"
#include "engine/user/sys_user_storage_task.h"

namespace {

const char kUsage[] = "usage: usertool user | usertool pack KIND FILE | usertool unpack KIND OUT\n"
                      "       usertool config get KEY | usertool config set KEY VALUE\n"
                      "  user               the local users: name, id, signed in, online, primary\n"
                      "  pack KIND FILE     saves FILE's bytes as the storage file KIND\n"
                      "  unpack KIND OUT    loads the storage file KIND and writes its bytes to OUT\n"
                      "  KIND               user.dat, saves.dat or trophy.bin, in the save folder\n"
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

int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "user") == 0)
        return Users(out, err);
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
