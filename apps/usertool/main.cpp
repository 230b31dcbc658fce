// usertool: the local user, the user storage files of the save folder, the
// saves with their checkpoints and the trophies, as the game sees them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
#include "engine/session/gs_session.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_notify_sys.h"
#include "engine/user/gs_options_sys.h"
#include "engine/user/gs_rich_presence.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/gs_user_saves_mng.h"
#include "engine/user/gs_user_stat.h"
#include "engine/user/stat_trophy.h"
#include "engine/user/stat_trophy_sys.h"
#include "engine/user/sys_user_presence.h"
#include "engine/user/sys_user_startup.h"
#include "engine/user/sys_user_storage_task.h"
#include "platform/plt_store.h"
#include "platform/plt_store_leaderboard.h"
#include "platform/plt_store_presence.h"

namespace {

// Printed to the output with exit code 0 when help is asked for, and to the error stream with 2 by
// Run, Presence and Stats when the words do not fit.
const char kUsage[] = "usage: usertool user | usertool pack KIND FILE | usertool unpack KIND OUT\n"
                      "       usertool checkpoint DIR LEVEL CHECKPOINT | usertool saves DIR\n"
                      "       usertool config get KEY | usertool config set KEY VALUE\n"
                      "       usertool trophies FILE.ps [EVENT[:KEY=VALUE,...]...] [-read HEX]\n"
                      "       usertool stats DIR [-online] -mode NAME EVENT... | usertool notify DIR EVENT...\n"
                      "       usertool presence DIR [-set VARIABLE=VALUE...] [-mode USER MODE]\n"
                      "  user               the local users: name, id, signed in, online, primary\n"
                      "  pack KIND FILE     saves FILE's bytes as the storage file KIND\n"
                      "  unpack KIND OUT    loads the storage file KIND and writes its bytes to OUT\n"
                      "  KIND               user.dat, saves.dat or trophy.bin, in the save folder\n"
                      "  checkpoint DIR LEVEL CHECKPOINT  opens the checkpoint of DIR's \"maps\" for user 0 and saves\n"
                      "  saves DIR          user 0's continue record in saves.dat, over DIR's \"maps\"\n"
                      "  config get KEY     user 0's value of the dotted KEY (its user.dat over the defaults)\n"
                      "  config set KEY VALUE  sets it (VALUE read as a parameter-script value, else as\n"
                      "                     text) and saves user.dat\n"
                      "  trophies FILE.ps ...  user 0's trophies of FILE.ps (the saved data HEX read first),\n"
                      "                     every one enabled, the events fired in order; prints the unlocks,\n"
                      "                     the milestones and the data then saved\n"
                      "  stats DIR ...      a session of DIR's user_stat.ps with the events, written to the\n"
                      "                     scoreboard NAME (upper-cased), whose rows are printed\n"
                      "  presence DIR ...   DIR's rich_presence.ps: variables set, modes chosen, each publish\n"
                      "  notify DIR EVENT[:KEY=VALUE,...]  each event relayed by DIR's notify_sys.cls\n";

// The file kind of a storage file's name; -1 for any other text.
int32_t KindOf(const char* name)
{
    // The storage names end at the first kind that has none, so a new kind is found here without a
    // change.
    for (int32_t kind = 0; sysUserStorageFileName(kind); ++kind)
        if (std::strcmp(name, sysUserStorageFileName(kind)) == 0)
            return kind;
    return -1;
}

// Only for results that are not a success; the callers test that first. Codes without a name of
// their own read "failed", and the callers print the number beside the text.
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
    // The returned reference keeps the task alive after the list is done with it, so the caller
    // can still read its result and payload.
    dsREF_PTR<sysUSER_STORAGE_TASK> task = sysCreateUserStorageTask(sysUSER::REF::Create(), operation, kind, true);
    // A load passes no bytes, and an empty input file leaves the payload empty as well.
    if (size > 0)
        task->GetPayload().Write(bytes, size);
    gtsGetTaskList().Add(task.Get(), true);
    gtsGetTaskList().Update();
    return task;
}

// Each start runs only when the one before it succeeded, while the teardown below is the same for
// both outcomes and goes in reverse order.
int Users(std::FILE* out, std::FILE* err)
{
    psLoaderCreate();
    // The true opens the configuration for reading only.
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
        // Listing the users counts as success even when there are none.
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
    // Freed as soon as the task has run and before its result is looked at, so neither return
    // below has to.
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
    // A load takes no input: the bytes read are found in the task's payload afterwards.
    const dsREF_PTR<sysUSER_STORAGE_TASK> task = RunTask(sysUSER_STORAGE_TASK::OPERATION_LOAD, kind, nullptr, 0);
    if (!task->IsSucceeded()) {
        std::fprintf(err, "usertool: %s: %s (result %d)\n", kindName, ResultText(task->GetResult()), task->GetResult());
        return 1;
    }
    fioFILE_MEM& payload = task->GetPayload();
    if (!osWriteWholeFile(output, payload.GetBuffer(), payload.GetSize())) {
        // errno is read right after the failed write, before another call can change it.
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
    // An update finishes the tasks and the events then tell the manager, which lowers its count;
    // both are needed in each turn. The limit of 8 turns keeps a task that never finishes from
    // hanging the tool.
    for (int turn = 0; turn < 8 && saves.GetPendingCount() > 0; ++turn) {
        gtsGetTaskList().Update();
        dsEVENT_MGR::ProcessEvents();
    }
}

// The errors the configuration reports on its pipe, one line each.
class ERROR_LINES final : public dsPIPE_READER {
public:
    // The stream is borrowed and must outlive the reader.
    explicit ERROR_LINES(std::FILE* err) : m_err(err) {}
    bool IsAlive() const override { return true; }
    bool Deliver(dsSTRID, const dsPARAM_LIST_VIEW& parameters, bool) override
    {
        // An error without "errName" still gets its line, with an empty name.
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
    // The text becomes the value of a one-line script: "0.5" is parsed as "v = 0.5" and the number
    // read back from "v".
    const dsSTRING line = dsSTRING("v = ") + text;
    psSECTION section;
    section.Create();
    psPARSER parser;
    parser.SetDataOnly(true);
    // The parser works on pointers into line, which therefore has to live through the call.
    const dsDATA value =
        parser.Parse(line.CStr(), line.CStr() + line.Length(), section) ? section.GetValue("v") : dsDATA();
    // A failed parse and a parse that leaves "v" empty both end as the plain text, so a bare word
    // needs no quotes on the command line.
    return value.IsEmpty() ? dsDATA::FromString(dsSTRING(text)) : value;
}

// Runs the task list until the configuration's storage tasks are done.
void Settle()
{
    // The manager is null when the configuration did not start, so it is tested before its count.
    // The 16 turns bound the wait as in FinishSaves.
    for (int i = 0; i < 16 && UserConfigMng::Get() && UserConfigMng::Get()->GetPendingCount() > 0; ++i) {
        gtsGetTaskList().Update();
        dsEVENT_MGR::ProcessEvents();
    }
}

// The parameter loader over `dataDir`, the configuration, the user layer,
// the UI events and the script system with the script user manager, as the
// game starts them; false when one does not start.
bool StartUserLayer(const char* dataDir)
{
    psLoaderCreate();
    // The folder must be searchable before anything asks the loader for a record, such as the
    // saves manager's "maps".
    psGetIncludePreprocessor().AddSearchDirectory(dataDir, true);
    // The event manager may exist already. StopUserLayer leaves it alone.
    if (!dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Create();
    sslSystem* scripts = sslGetSystem();
    // The chain stops at the first part that fails, and the script user manager comes last, after
    // the script types are registered. The callers run the matching stop on false too, as earlier
    // parts may be up.
    return apConfigCreateGlobal("game.cfg", true) && sysInitEvents() && sysInitUserManager() && sysInitUI() &&
           scripts->Init() && scripts->RegisterType(dsSTRID("params"), &dsGetRefParamListType()) &&
           scripts->RegisterType(dsSTRID("vector"), &dsGetRefVectorType()) && sslUserMng::Create();
}

// What StartUserLayer started, stopped in reverse.
void StopUserLayer()
{
    // The script user manager goes first, as it was started last on top of the others; the loader,
    // started first, goes last.
    sslUserMng::Destroy();
    sslGetSystem()->Term();
    sysDestroyUI();
    sysDestroyUserManager();
    sysDestroyEvents();
    apConfigDestroyGlobal();
    psLoaderDestroy();
}

// The user layer, the script run time with its parameter-script loader
// over `dataDir`, the script user manager and the saves manager as the
// game starts them, with user 0's saves loaded; null (the reason on
// `err`) when the saves manager finds no "maps" there.
sslUserSavesMng* StartSaves(const char* dataDir, std::FILE* err)
{
    // The script loader and the saves manager are created only over a complete user layer.
    const bool started = StartUserLayer(dataDir) && sslCreatePSLoader() && sslUserSavesMng::Create();
    sslUserSavesMng* saves = sslUserSavesMng::Get();
    // The manager can exist without having found its maps, so its own state is tested besides the
    // creation. After a null result the caller must still run StopSaves.
    if (!started || !saves || !saves->IsInitialized()) {
        std::fprintf(err, "usertool: %s: no \"maps\" to read (%s)\n", dataDir, psLOADER::Get()->GetError().CStr());
        return nullptr;
    }
    // The load is only queued here; FinishSaves carries it out, so the manager returned already
    // holds user 0's saves.
    saves->Load(0, gsSAVES_CONTENT_ALL);
    FinishSaves(*saves);
    return saves;
}

// The saves manager and the script loader go before the user layer they were built on. The task
// list is shut down once nobody is left to add to it.
void StopSaves()
{
    sslUserSavesMng::Destroy();
    sslDestroyPSLoader();
    StopUserLayer();
    gtsGetTaskList().Shutdown();
}

// `config get KEY` and `config set KEY VALUE` for user 0, as the game
// reaches the options (sslOptionsSys).
int Config(const char* key, const char* valueText, std::FILE* out, std::FILE* err)
{
    // A null valueText makes this the get form; the set form does the same and stores the value in
    // between.
    psLoaderCreate();
    if (!dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Create();
    dsPipeMgrCreate();
    // The pipe manager only borrows this reader, so it is a local that lives past dsPipeMgrDestroy
    // below.
    ERROR_LINES errors(err);
    dsGetPipeMgr()->CreatePipe(dsSTRID("saveloaderror"));
    // Registered before the user configuration is created, so that errors from its first load are
    // printed too.
    dsGetPipeMgr()->RegisterReader(dsSTRID("saveloaderror"), dsPIPE_READER_REF::Wrap(&errors, dsREF_BORROWED));
    const bool started = apConfigCreateGlobal("game.cfg", true) && sysInitEvents() && sysInitUserManager() &&
                         sysInitUI() && sslUserMng::Create() && UserConfigMng::Create("user.cfg");
    int code = 1;
    if (!started) {
        std::fprintf(err, "usertool: the user configuration did not start\n");
    } else {
        // The load of user.dat has to finish first: the value read below is meant to be the user's
        // own over the defaults, and a set should not meet a load still waiting.
        Settle();
        bool saved = true;
        if (valueText) {
            sslOptionsSys::SetVariable(0, key, ValueOf(valueText));
            saved = sslOptionsSys::SaveConfig(0);
            // Runs the save just queued before the value is read back and the systems are stopped.
            Settle();
        }
        // Read back from the options after a set as well, so the line shows the value they hold
        // and not the word typed.
        const dsDATA value = sslOptionsSys::GetVariable(0, key);
        // For a set this means that the options took no value under this key.
        if (value.IsEmpty()) {
            std::fprintf(err, "usertool: user 0: %s: no such key\n", key);
        } else {
            std::fprintf(out, "usertool: user 0: %s = %s%s\n", key, psValueToText(1, value).CStr(),
                         !valueText ? ""
                         : saved    ? " (saved)"
                                    : " (not saved)");
            // A value that was set but not saved is printed all the same, yet the exit code is 1.
            code = saved ? 0 : 1;
        }
    }
    // The user configurations go first, while the task list and the managers they use still exist.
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

// Opens the checkpoint for user 0 and then judges by the manager's pending count whether that led
// to a save.
int Checkpoint(const char* dataDir, const char* level, const char* checkpoint, std::FILE* out, std::FILE* err)
{
    sslUserSavesMng* saves = StartSaves(dataDir, err);
    int code = 1;
    if (saves) {
        saves->OpenCheckpoint(0, level, checkpoint, true);
        // A checkpoint that was the continue point already is saved anew.
        if (saves->GetPendingCount() == 0 && saves->IsCheckpointOpened(0, level, checkpoint))
            saves->Save(0, gsSAVES_CONTENT_ALL);
        // Noted before FinishSaves brings the count down to 0. Nothing queued means the checkpoint
        // was not opened, as one already open was queued again above.
        const bool queued = saves->GetPendingCount() > 0;
        FinishSaves(*saves);
        if (!queued)
            std::fprintf(err, "usertool: %s/%s: not a checkpoint of %s's maps\n", level, checkpoint, dataDir);
        else if (saves->GetLastSaveResult() != sysUSER_STORAGE_OK)
            std::fprintf(err, "usertool: saves.dat: %s (result %d)\n", ResultText(saves->GetLastSaveResult()),
                         saves->GetLastSaveResult());
        else
            code = 0;
        // Printed only once the save task itself has reported success.
        if (code == 0)
            std::fprintf(out, "usertool: %s/%s opened, saves.dat saved\n", level, checkpoint);
    }
    StopSaves();
    return code;
}

// Only reads: a damaged file is an error here, while having no continue record is a normal answer
// with exit code 0.
int Saves(const char* dataDir, std::FILE* out, std::FILE* err)
{
    sslUserSavesMng* saves = StartSaves(dataDir, err);
    int code = 1;
    // Tested before the record, since the manager then holds defaults and would otherwise seem to
    // have no saved game.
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

// Prints "unlocked: ID" and "milestone: ID" as the trophies fire them.
std::FILE* gTrophyOut = nullptr;

// A plain function is subscribed, so the stream reaches it through gTrophyOut, which is set only
// while Trophies runs. Events without a readable "id" are passed over.
void PrintTrophyEvent(const dsEVENT* event)
{
    const dsDATA* id = event->FindParam(dsSTRID("id"));
    dsSTRING text;
    if (!gTrophyOut || !id || !id->GetString(text, 2))
        return;
    // Both trophy events come here; whichever is not the unlock is printed as a milestone.
    const bool unlocked = dsEVENT_MGR::GetEventName(event->eventIndex) == dsSTRID("OnTrophyUnlocked");
    std::fprintf(gTrophyOut, "%s: %s\n", unlocked ? "unlocked" : "milestone", text.CStr());
}

// The bytes of a hexadecimal text; false for an odd length or another
// character.
bool FromHex(const char* text, std::vector<unsigned char>& out)
{
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    const size_t length = std::strlen(text);
    // Two digits make a byte, so an odd length is refused before a pair could reach past the text.
    if (length % 2 != 0)
        return false;
    for (size_t i = 0; i < length; i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "1f" gives 1 * 16 + 15 = 31. When a later pair is bad, the bytes before it stay in out,
        // so the caller must not use them after a false.
        out.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

// Why the trophy system refuses the saved data; empty when it takes it.
dsSTRING DataRefusal(const std::vector<unsigned char>& bytes, int version)
{
    // Reads four bytes with the lowest first: 01 02 00 00 is 1 + 2 * 256 = 513. The shifts are
    // done unsigned because a high top byte would not fit a signed int.
    const auto word = [&bytes](size_t at) {
        return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                       uint32_t(bytes[at + 3]) << 24);
    };
    // Comes first because the words below read bytes 0 to 7. Exactly 12 bytes are refused too.
    if (bytes.size() <= 12)
        return dsStrFormat("%zu bytes, not more than 12", bytes.size());
    if (word(0) != statTROPHY_SYS::DATA_FORMAT)
        return dsStrFormat("format %d, not %d", word(0), statTROPHY_SYS::DATA_FORMAT);
    // The version must equal the one of the loaded trophy file, so data saved under another
    // version is not read.
    if (word(4) != version)
        return dsStrFormat("version %d, not the file's %d", word(4), version);
    return dsSTRING();
}

// An "EVENT[:KEY=VALUE,...]" argument fired, and what it queued delivered.
void FireEventArgument(const char* argument)
{
    // For "kill:type=boss,n=3" the pairs start at 5; the first ends at the comma at 14 and the
    // second starts at 15 and runs to the end. This fires "kill" with the text "boss" and the
    // number 3.
    const std::string whole = argument;
    const size_t colon = whole.find(':');
    dsVECTOR_PARAM_LIST params;
    size_t at = colon == std::string::npos ? whole.size() : colon + 1;
    while (at < whole.size()) {
        size_t end = whole.find(',', at);
        // The last pair has no comma after it; the end of the text closes it and ends the loop.
        if (end == std::string::npos)
            end = whole.size();
        const std::string pair = whole.substr(at, end - at);
        const size_t equals = pair.find('=');
        // A piece without '=' adds no parameter, and the event is fired with the others.
        if (equals != std::string::npos)
            params.SetValue(dsSTRID(pair.substr(0, equals).c_str()), ValueOf(pair.substr(equals + 1).c_str()));
        at = end + 1;
    }
    // Without a colon substr takes the whole argument as the name.
    dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(whole.substr(0, colon).c_str()), &params);
    // Processed at once, so the effects of one argument are complete and printed before the next
    // is fired.
    dsEVENT_MGR::ProcessEvents();
}

// The order matters: the definitions are loaded, the saved data is read over them, the load is
// finished, the trophies are enabled, and only then are events fired and the new data written.
int TrophiesWith(statTROPHY_SYS& system, const char* file, const psSECTION& section, int argc, const char* const* argv,
                 std::FILE* out, std::FILE* err)
{
    if (!system.Load(section)) {
        std::fprintf(err, "usertool: %s: %s\n", file, system.GetError().CStr());
        return 1;
    }
    const char* hex = nullptr;
    std::vector<const char*> events;
    for (int i = 0; i < argc; ++i) {
        // Collected before use, so the saved data is read ahead of all events wherever -read
        // stands among them. The last of several counts.
        if (std::strcmp(argv[i], "-read") == 0 && i + 1 < argc)
            hex = argv[++i];
        else
            events.push_back(argv[i]);
    }
    if (hex) {
        std::vector<unsigned char> bytes;
        if (!FromHex(hex, bytes)) {
            std::fprintf(err, "usertool: trophy data: not hexadecimal\n");
            return 1;
        }
        // ReadData only says yes or no, so the header is checked here first to have a reason to
        // print.
        const dsSTRING refusal = DataRefusal(bytes, system.GetVersion());
        fioFILE_MEM data;
        // The file in memory is opened over bytes, which must stay alive until ReadData is done.
        // Each step runs only when the one before it passed.
        if (!refusal.IsEmpty() || !data.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ) ||
            !system.ReadData(data)) {
            std::fprintf(err, "usertool: trophy data: %s\n", refusal.IsEmpty() ? "refused" : refusal.CStr());
            return 1;
        }
    }
    system.FinishLoad();
    for (int i = 0; i < system.GetTrophyCount(); ++i)
        system.GetTrophy(i)->Enable();
    // Delivers what loading and enabling queued, so it is printed ahead of the results of the
    // first event.
    dsEVENT_MGR::ProcessEvents();
    for (const char* event : events)
        FireEventArgument(event);
    fioFILE_MEM data;
    if (!data.OpenWrite(64, fioFLAG_WRITE) || !system.WriteData(data)) {
        std::fprintf(err, "usertool: trophy data: not written\n");
        return 1;
    }
    std::fputs("data: ", out);
    // Two lower-case digits a byte, the form FromHex accepts, so the line can be passed to -read
    // in a later run.
    for (int32_t i = 0; i < data.GetSize(); ++i)
        std::fprintf(out, "%02x", data.GetBuffer()[i]);
    std::fputs("\n", out);
    return 0;
}

// `trophies FILE.ps [EVENT...] [-read HEX]`: user 0's trophy system of the
// file, with the script run time (its "ssl" compiled).
int Trophies(const char* file, int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    // The file is read and parsed before the event and script systems start, so a bad file has
    // little to undo.
    int32_t size = 0;
    int error = 0;
    char* bytes = osReadWholeFileBytes(file, &size, &error);
    if (!bytes) {
        std::fprintf(err, "usertool: %s: cannot read: %s\n", file, osErrorText(error));
        return 1;
    }
    psLoaderCreate();
    psSECTION section;
    psPARSER parser;
    const bool parsed = parser.Parse(bytes, bytes + size, section);
    // Freed here once for both outcomes of the parse.
    dsFree(bytes);
    if (!parsed) {
        std::fprintf(err, "usertool: %s: %d: %s\n", file, parser.GetLine(), parser.GetError().CStr());
        psLoaderDestroy();
        return 1;
    }
    if (!dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Create();
    sslSystem* scripts = sslGetSystem();
    scripts->Init();
    scripts->RegisterType(dsSTRID("params"), &dsGetRefParamListType());
    scripts->RegisterType(dsSTRID("vector"), &dsGetRefVectorType());
    // Set before the subscriptions, since the handler prints nothing without it.
    gTrophyOut = out;
    const int32_t unlocked = dsEVENT_MGR::RegisterEventByText("OnTrophyUnlocked");
    const int32_t milestone = dsEVENT_MGR::RegisterEventByText("OnTrophyMilestoneReached");
    dsEVENT_MGR::SubscribeFunction(unlocked, &PrintTrophyEvent, 0);
    dsEVENT_MGR::SubscribeFunction(milestone, &PrintTrophyEvent, 0);
    int code = 1;
    {
        // The block destroys the trophy system while the script system is still running and before
        // the handlers are unsubscribed.
        statTROPHY_SYS system(0);
        code = TrophiesWith(system, file, section, argc, argv, out, err);
    }
    dsEVENT_MGR::Unsubscribe(unlocked, &PrintTrophyEvent, 0);
    dsEVENT_MGR::Unsubscribe(milestone, &PrintTrophyEvent, 0);
    gTrophyOut = nullptr;
    // Emptied by hand because it would otherwise outlive the script system and the loader, which
    // are ended next, and it can hold scripts compiled from the file.
    section = psSECTION();
    scripts->Term();
    psLoaderDestroy();
    return code;
}

// The user layer and the script user manager over `dataDir`, as the game
// starts them; false (the reason on `err`) when they do not start.
bool StartUsers(const char* dataDir, std::FILE* err)
{
    // Callers run StopUsers whatever this returns.
    const bool started = StartUserLayer(dataDir);
    if (!started)
        std::fprintf(err, "usertool: the user manager did not start\n");
    return started;
}

// Besides the user layer this ends the platform store and removes the test user that Stats may
// have set, so no signed-in state is left over.
void StopUsers()
{
    StopUserLayer();
    pltStoreShutdown();
    pltStoreClearTestUser();
}

// The parameter-script record of DIR, or a null section with the reason on
// `err`.
psSECTION LoadRecord(const char* name, std::FILE* err)
{
    // Searches the folder given to StartUserLayer, so the loader must have been started by it.
    const psSECTION record = psLOADER::Get()->LoadPakRecord(name, nullptr, nullptr);
    if (record.IsNull()) {
        const dsSTRING reason = psLOADER::Get()->GetError();
        // The loader can fail without a text; the line then still gives a general reason.
        std::fprintf(err, "usertool: %s: %s\n", name, reason.IsEmpty() ? "cannot be read" : reason.CStr());
    }
    return record;
}

// The engine's string can have a null pointer for its text, from which a std::string must not be
// made; it becomes an empty text.
std::string TextOf(const dsDATA& value)
{
    const dsSTRING text = value.AsString();
    return text.CStr() ? text.CStr() : "";
}

// Prints every relayed event: "event: NAME {KEY: VALUE, ...}".
std::FILE* gEventOut = nullptr;

// An event "show" with id 3 and text hi prints as event: show {id: 3, text: hi}. Notify sets
// gEventOut before it subscribes this.
void PrintEvent(const dsEVENT* event)
{
    std::string line = std::string("event: ") + dsEVENT_MGR::GetEventName(event->eventIndex).GetStr() + " {";
    for (int32_t i = 0; i < event->paramCount; ++i)
        line += std::string(i ? ", " : "") + event->params[i].name.GetStr() + ": " + TextOf(event->params[i].value);
    std::fprintf(gEventOut, "%s}\n", line.c_str());
}

// Prints what the notify system fires in answer to the arguments.
int Notify(const char* dataDir, int count, const char* const* events, std::FILE* out, std::FILE* err)
{
    int code = 1;
    // The record loaded here is dropped again; the load is a check that prints its reason before
    // the notify system is created. The user layer has to be up for both.
    if (StartUsers(dataDir, err) && !LoadRecord("notify_sys.cls", err).IsNull() && ntfNotifySysCreate()) {
        gEventOut = out;
        // The target events named by the description's subscriptions. They are kept so that
        // exactly the same ones are unsubscribed below.
        std::vector<int32_t> targets;
        if (const ntfNOTIFY_DESC* desc = ntfGetNotifySys()->GetDesc())
            for (const auto& subscription : desc->GetSubscriptions())
                targets.push_back(dsEVENT_MGR::RegisterEvent(dsSTRID(subscription->targetEvent)));
        for (const int32_t target : targets)
            dsEVENT_MGR::SubscribeFunction(target, &PrintEvent, 0);
        // Each event is processed before the next, so the relayed lines follow the order of the
        // arguments.
        for (int i = 0; i < count; ++i)
            FireEventArgument(events[i]);
        // The printing ends before the notify system is destroyed.
        for (const int32_t target : targets)
            dsEVENT_MGR::Unsubscribe(target, &PrintEvent, 0);
        code = 0;
    }
    ntfNotifySysDestroy();
    StopUsers();
    return code;
}

// "presence user U: mode "MODE" PROPERTY="VALUE" ..." for each user whose
// presence was published since `published`.
void PrintPresence(int& published, std::FILE* out)
{
    // The count covers all users together and does not tell whose presence changed: once it moves,
    // each user with a presence and "presence_sys" data gets a line. The caller's number is
    // brought up to date, so the same publish is not printed twice.
    if (pltPresencePublishCount() == published)
        return;
    published = pltPresencePublishCount();
    const sslUserMng* users = sslUserMng::Get();
    for (int user = 0; user < users->GetUserCount(); ++user) {
        const sysUSER::REF sysUser = users->GetUser(user);
        // An index without a user gives an empty id, and the lookup decides whether there is
        // anything to print.
        const dsSTRING id = sysUser.Get() ? sysUser->GetId() : dsSTRING();
        const pltPRESENCE* presence = pltPresenceGet(id.CStr() ? id.CStr() : "");
        if (!presence || !users->HasData(user, dsSTRID("presence_sys")))
            continue;
        std::string line = "presence user " + std::to_string(user) + ": mode \"" + presence->mode + "\"";
        for (const auto& [property, value] : presence->properties)
            line += " " + property + "=\"" + value + "\"";
        std::fprintf(out, "%s\n", line.c_str());
    }
}

// Applies the words from left to right and looks for a new publish after each, so every line
// printed belongs to the change before it.
int Presence(const char* dataDir, int count, const char* const* args, std::FILE* out, std::FILE* err)
{
    int code = 1;
    // The published presences are process-wide state; they are reset before the run and again at
    // its end.
    pltPresenceReset();
    psSECTION file;
    // The record is loaded inside the condition because the loader exists only once StartUsers has
    // succeeded.
    if (StartUsers(dataDir, err) && !(file = LoadRecord("rich_presence.ps", err)).IsNull()) {
        int published = 0;
        gsRICH_PRESENCE::CreateFrom(file);
        // Shows what creating the presence system published by itself, before a variable or mode
        // is set.
        PrintPresence(published, out);
        code = 0;
        for (int i = 0; i < count && code == 0; ++i) {
            if (std::strcmp(args[i], "-set") == 0 && i + 1 < count && std::strchr(args[i + 1], '=')) {
                const std::string pair = args[++i];
                const size_t equals = pair.find('=');
                // "level=3" sets the variable "level" to the number 3; only the first '=' splits.
                const int32_t var = dsEVENT_MGR::RegisterVarByText(pair.substr(0, equals).c_str(), true);
                dsEVENT_MGR::SetVar(var, ValueOf(pair.substr(equals + 1).c_str()));
                // Delivers the change of the variable, so that a publish it causes is there for
                // PrintPresence below.
                dsEVENT_MGR::ProcessEvents();
            } else if (std::strcmp(args[i], "-mode") == 0 && i + 2 < count) {
                gsRICH_PRESENCE::Get()->SetMode(std::atoi(args[i + 1]), dsSTRID(args[i + 2]));
                // Skips the user and the mode; the loop's own step skips the option.
                i += 2;
            } else {
                std::fputs(kUsage, err);
                // Ends the loop but not the function, so the systems already started are still
                // taken down.
                code = 2;
            }
            PrintPresence(published, out);
        }
    }
    gsRICH_PRESENCE::Destroy();
    StopUsers();
    pltPresenceReset();
    return code;
}

// Plays one session from start to finish: count the events, turn the items into a final table,
// send it to the scoreboard of the mode and read the rows back.
int Stats(const char* dataDir, int count, const char* const* args, std::FILE* out, std::FILE* err)
{
    bool online = false;
    const char* mode = nullptr;
    std::vector<const char*> events;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(args[i], "-online") == 0)
            online = true;
        else if (std::strcmp(args[i], "-mode") == 0 && i + 1 < count)
            mode = args[++i];
        else
            events.push_back(args[i]);
    }
    // Checked before anything is started, so this return needs no teardown.
    if (!mode) {
        std::fputs(kUsage, err);
        return 2;
    }
    // Set before StartUsers, so that the user manager already finds the user online when it
    // starts. Without -online the scoreboard's rows are refused further down.
    if (online)
        pltStoreSetTestUser(pltStoreGetPersonaName().c_str(), 1, pltPERSONA_ONLINE);
    pltLeaderboardReset();
    int code = 1;
    psSECTION file;
    if (StartUsers(dataDir, err) && !(file = LoadRecord("user_stat.ps", err)).IsNull()) {
        sslUserStat::CreateFrom(file);
        sslUserStat& stats = *sslUserStat::Get();
        // The statistics take their current mode from this variable, so it is set before the mode
        // is compared with the scoreboard names.
        dsEVENT_MGR::SetVar(dsEVENT_MGR::RegisterVarByText("CurrentMode", false), dsDATA::FromString(dsSTRING(mode)));
        // One turn of the game's loop in small: the store's answers arrive, the statistics pick
        // them up, and the events this queued are delivered. Each request to the store below is
        // followed by one.
        const auto frame = [] {
            pltStoreRunCallbacks();
            sslUserStat::Poll();
            dsEVENT_MGR::ProcessEvents();
        };
        stats.RequestOwnStat();
        frame();
        statSCOREBOARD* board = nullptr;
        for (const statSCOREBOARD::REF& held : stats.GetScoreboards())
            if (held->GetName().EqualsString(stats.GetCurrentMode()))
                board = held.Get();
        // The items count the session's events; its final statistics are one
        // list of each item's value by id.
        const gsSESSION_REF session = gsSESSION_REF::Create();
        // The items count only while a session is set, so it is set just around the events.
        stats.SetSession(session.Get());
        for (const char* text : events)
            FireEventArgument(text);
        // Detached before the totals are read, so that nothing more is counted into them.
        stats.SetSession(nullptr);
        dsVECTOR_PARAM_LIST::REF values = stats.GetItems().GetValues();
        dsDATA entry;
        // The list is wrapped as a typed value because the table holds plain data entries; the
        // whole session becomes one entry.
        entry.AssignTyped(&dsGetRefParamListType(), &values);
        stats.GetFinalStatTable()->Append(entry);
        stats.UpdateActiveUser();
        // Lets the update just made reach the store before the rows are asked for.
        frame();
        if (!board) {
            // The name printed is the mode as the statistics hold it, which can differ in case
            // from the word given.
            std::fprintf(err, "usertool: scoreboard %s: not in user_stat.ps\n", stats.GetCurrentMode().CStr());
        } else if (!board->PrepareRows(1, 100)) {
            std::fprintf(err, "usertool: scoreboard %s: user 0 is offline\n", board->GetName().GetStr());
        } else {
            // PrepareRows only asks for rows 1 to 100; they are there to be counted after this
            // turn.
            frame();
            for (int row = 0; row < board->GetRowNum(); ++row) {
                const dsVECTOR_PARAM_LIST::REF values = board->GetRow(row);
                const dsPARAM* name = values->FindEntry(dsSTRID("name"));
                std::string line = std::string("scoreboard ") + board->GetName().GetStr() + ": row " +
                                   std::to_string(row + 1) + ": \"" + (name ? TextOf(name->value) : "") + "\"";
                for (int column = 0; column < board->GetColNum(); ++column) {
                    // A column the row has no value for prints as its name and '=' with nothing
                    // after it, so the columns stay in line from row to row.
                    const dsPARAM* value = values->FindEntry(board->GetColName(column));
                    line += std::string(" ") + board->GetColName(column).GetStr() + "=" +
                            (value ? TextOf(value->value) : "");
                }
                std::fprintf(out, "%s\n", line.c_str());
            }
            // A scoreboard that was read but has no rows is still a success.
            code = 0;
        }
    }
    // Reached on failure too, and before the user layer the statistics were created on is stopped.
    sslUserStat::Destroy();
    StopUsers();
    pltLeaderboardReset();
    return code;
}

// Picks the verb by its name and its number of words, and returns the exit code. For "usertool
// trophies a.ps kill" argc is 4: the file is argv[2], and the remaining 4 - 3 = 1 word is the
// event.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc >= 3 && std::strcmp(argv[1], "trophies") == 0)
        return Trophies(argv[2], argc - 3, argv + 3, out, err);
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
    if (argc >= 3 && std::strcmp(argv[1], "stats") == 0)
        return Stats(argv[2], argc - 3, argv + 3, out, err);
    if (argc >= 3 && std::strcmp(argv[1], "presence") == 0)
        return Presence(argv[2], argc - 3, argv + 3, out, err);
    if (argc >= 3 && std::strcmp(argv[1], "notify") == 0)
        return Notify(argv[2], argc - 3, argv + 3, out, err);
    // The null value is what makes Config read without setting.
    if (argc == 4 && std::strcmp(argv[1], "config") == 0 && std::strcmp(argv[2], "get") == 0)
        return Config(argv[3], nullptr, out, err);
    if (argc == 5 && std::strcmp(argv[1], "config") == 0 && std::strcmp(argv[2], "set") == 0)
        return Config(argv[3], argv[4], out, err);
    if (argc == 4 && (std::strcmp(argv[1], "pack") == 0 || std::strcmp(argv[1], "unpack") == 0)) {
        // Tested before the event manager is created, so a wrong name has nothing to clean up.
        const int32_t kind = KindOf(argv[2]);
        if (kind < 0) {
            std::fprintf(err, "usertool: %s: not a storage file (user.dat, saves.dat, trophy.bin)\n", argv[2]);
            return 2;
        }
        if (!dsEVENT_MGR::IsCreated())
            dsEVENT_MGR::Create();
        // The first letter is enough, as only "pack" and "unpack" get here.
        const int code =
            argv[1][0] == 'p' ? Pack(argv[2], kind, argv[3], out, err) : Unpack(argv[2], kind, argv[3], out, err);
        // The verb's task has run and been reported by now; the list is shut down after both
        // outcomes.
        gtsGetTaskList().Shutdown();
        return code;
    }
    std::fputs(kUsage, err);
    return 2;
}

}   // namespace

// Run gets its two streams from dsRunTool, which is why the verbs write to out and err and not to
// stdout and stderr.
int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
