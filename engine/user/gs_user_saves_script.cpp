// The script object "sslUserSavesMng" of the saves manager
// (gs_user_saves_mng.h): its events, its natives and its script part.
#include <cstdio>

#include "engine/ps/ps_loader.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/gs_user_saves_mng.h"

namespace {

using SAVES = sslUserSavesMng;

constexpr char kSavesObjectName[] = "sslUserSavesMng";
constexpr char kScriptRecord[] = "user_saves_mng.ssl";

// These are declared on the class before the script part is parsed, because that part holds the
// handlers for them.
constexpr const char* kEvents[] = {
    "OnCreateCheckpointRec(userID: int, level_id: string, rec: params)",
    "OnLoadCheckpointRec(userID: int, rec: params)",
    "OnPreloadCheckpointRec(userID: int, rec: params)",
    "OnSaveContinueRec(userID: int, rec: params)",
    "OnLoadContinueRec(userID: int, rec: params)",
};

// Turns a script vector of content names into mask bits. A zero mask makes LoadContent do nothing
// and SaveContent answer false, while SetPendingContent hands it on as it is.
int Mask(const dsDATA& names) { return SAVES::MaskFromNames(dsDataToRefVector(names).Get()); }

// Every native goes through here to reach the manager behind the script object. R and A are
// spelled out by the native and are the result and argument types of the script call; F is deduced
// from the lambda. The lambda takes the manager first, then the arguments in the order of A.
template <class R, class... A, class F>
void Call(const sslOBJ_REF& self, int count, dsDATA* arguments, dsDATA* result, F&& f)
{
    sslCallOwner<SAVES, R, A...>(self, count, arguments, result, static_cast<F&&>(f));
}

// Gives each native the one parameter list that sslCB_FUNC_EX callbacks share here. The last
// object reference has no name because no native in this table uses it.
#define TVX_SAVES_NATIVE(NAME) void NAME(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)

TVX_SAVES_NATIVE(IsLoadedNative)
{
    Call<bool, int, dsSTRID>(self, count, arguments, result,
                             [](SAVES& saves, int user, dsSTRID content) { return saves.IsLoaded(user, content); });
}

TVX_SAVES_NATIVE(GetNative)
{
    Call<dsDATA, int>(self, count, arguments, result,
                      [](SAVES& saves, int user) { return dsDataFromSection(saves.GetSaveData(user)); });
}

TVX_SAVES_NATIVE(GetContinueRecNative)
{
    Call<dsDATA, int>(self, count, arguments, result,
                      [](SAVES& saves, int user) { return dsDataFromSection(saves.GetContinueRec(user)); });
}

// Asks for every kind of content at once: the mask is 7, the bits 1, 2 and 4 together. LoadContent
// is the variant that lets the script choose.
TVX_SAVES_NATIVE(LoadNative)
{
    Call<void, int>(self, count, arguments, result,
                    [](SAVES& saves, int user) { saves.Load(user, gsSAVES_CONTENT_ALL); });
}

TVX_SAVES_NATIVE(LoadContentNative)
{
    Call<void, int, const dsDATA&>(self, count, arguments, result, [](SAVES& saves, int user, const dsDATA& names) {
        if (const int mask = Mask(names))
            saves.Load(user, mask);
    });
}

TVX_SAVES_NATIVE(SetPendingContentNative)
{
    // The user index is part of the script signature but is not used: the pending content is set
    // on the manager without naming a user.
    Call<void, int, const dsDATA&>(self, count, arguments, result, [](SAVES& saves, int, const dsDATA& names) {
        saves.SetPendingContent(Mask(names));
    });
}

TVX_SAVES_NATIVE(SaveNative)
{
    Call<bool, int>(self, count, arguments, result,
                    [](SAVES& saves, int user) { return saves.Save(user, gsSAVES_CONTENT_ALL); });
}

TVX_SAVES_NATIVE(SaveContentNative)
{
    Call<bool, int, const dsDATA&>(self, count, arguments, result, [](SAVES& saves, int user, const dsDATA& names) {
        const int mask = Mask(names);
        // The zero test comes first, so Save is not called at all for an empty mask and the script
        // gets false.
        return mask != 0 && saves.Save(user, mask);
    });
}

TVX_SAVES_NATIVE(EnabledNative)
{
    // IsEnabled is static, so the manager passed in goes unused, but the call still takes the same
    // route as the other natives.
    Call<bool>(self, count, arguments, result, [](SAVES&) { return SAVES::IsEnabled(); });
}

TVX_SAVES_NATIVE(OpenCheckpointNative)
{
    Call<void, int, dsSTRING, dsSTRING, bool>(
        self, count, arguments, result,
        [](SAVES& saves, int user, const dsSTRING& level, const dsSTRING& checkpoint, bool update) {
            saves.OpenCheckpoint(user, level, checkpoint, update);
        });
}

// A native of (userIdx, level, checkpoint).
template <class R, R (SAVES::*MEMBER)(int, const dsSTRING&, const dsSTRING&)>
TVX_SAVES_NATIVE(CheckpointNative)
{
    // The member function is a template argument rather than a captured value, so each instance is
    // a plain function whose address fits the table below. The `return` also compiles when R is
    // void, as it is for LoadCheckpointRec and PreloadCheckpointRec.
    Call<R, int, dsSTRING, dsSTRING>(self, count, arguments, result,
                                     [](SAVES& saves, int user, const dsSTRING& level, const dsSTRING& checkpoint) {
                                         return (saves.*MEMBER)(user, level, checkpoint);
                                     });
}

TVX_SAVES_NATIVE(SetCampaignModeNative)
{
    Call<void, int, bool>(self, count, arguments, result,
                          [](SAVES& saves, int user, bool on) { saves.SetCampaignMode(user, on); });
}

TVX_SAVES_NATIVE(IsCampaignModeNative)
{
    Call<bool, int>(self, count, arguments, result, [](SAVES& saves, int user) { return saves.IsCampaignMode(user); });
}

TVX_SAVES_NATIVE(RemoveContinueRecNative)
{
    Call<bool, int>(self, count, arguments, result,
                    [](SAVES& saves, int user) { return saves.RemoveContinueRec(user); });
}

TVX_SAVES_NATIVE(ClearUserDataNative)
{
    Call<void, int>(self, count, arguments, result, [](SAVES& saves, int user) { saves.ClearUserData(user); });
}

TVX_SAVES_NATIVE(DisableUserSavingNative)
{
    Call<void, int>(self, count, arguments, result, [](SAVES& saves, int user) { saves.DisableUserSaving(user); });
}

TVX_SAVES_NATIVE(SetWpnInfoNative)
{
    // The user index is dropped here as well; only the vector of classes reaches the manager.
    Call<void, int, const dsDATA&>(self, count, arguments, result, [](SAVES& saves, int, const dsDATA& classes) {
        saves.SetWpnInfo(dsDataToRefVector(classes).Get());
    });
}

#undef TVX_SAVES_NATIVE

// One row ties the signature text the script compiler sees to the function that serves it.
struct SAVES_SCRIPT_FUNCTION {
    const char* signature;
    sslCB_FUNC_EX callback;
};

// The compiler does not compare a signature with its native, so both must be changed together.
// OpenCheckpoint, for instance, lists int, string, string, bool here and int, dsSTRING, dsSTRING,
// bool in its Call. A default such as "savedata" for IsLoaded exists only in this text.
constexpr SAVES_SCRIPT_FUNCTION kSavesScriptFunctions[] = {
    {"IsLoaded(userIdx: int, cnt: string = \"savedata\"): bool", &IsLoadedNative},
    {"Get(userIdx: int): psSECTION", &GetNative},
    {"GetContinueRec(userIdx: int): psSECTION", &GetContinueRecNative},
    {"Load(userIdx: int)", &LoadNative},
    {"LoadContent(userIdx: int, cntMask: vector)", &LoadContentNative},
    {"SetPendingContent(userIdx: int, cntMask: vector)", &SetPendingContentNative},
    {"Save(userIdx: int): bool", &SaveNative},
    {"SaveContent(userIdx: int, cntMask: vector): bool", &SaveContentNative},
    {"Enabled(): bool", &EnabledNative},
    {"OpenCheckpoint(userIdx: int, level: string, checkpoint: string, updateContPnt: bool)", &OpenCheckpointNative},
    {"IsCheckpointOpened(userIdx: int, level: string, checkpoint: string): bool",
     &CheckpointNative<bool, &SAVES::IsCheckpointOpened>},
    {"LoadCheckpointRec(userIdx: int, level: string, checkpoint: string)",
     &CheckpointNative<void, &SAVES::LoadCheckpointRec>},
    {"PreloadCheckpointRec(userIdx: int, level: string, checkpoint: string)",
     &CheckpointNative<void, &SAVES::PreloadCheckpointRec>},
    {"SetCampaignMode(userIdx: int, value: bool)", &SetCampaignModeNative},
    {"IsCampaignMode(userIdx: int): bool", &IsCampaignModeNative},
    {"RemoveContinueRec(userIdx: int): bool", &RemoveContinueRecNative},
    {"ClearUserData(userID: int)", &ClearUserDataNative},
    {"DisableUserSaving(userID: int)", &DisableUserSavingNative},
    {"SetWpnInfo(userID: int, v: vector)", &SetWpnInfoNative},
};

}   // namespace

// Builds the class in full, with events, natives and then the script part, before the object is
// made from it.
void sslUserSavesMng::CreateScriptObject()
{
    sslSystem* system = sslGetSystem();
    // Without a script system or its global object nothing is created, and both members stay as
    // they were.
    if (!system || system->GetGlobalObject().IsNull())
        return;
    m_class = system->CreateClass(sslCLASS_REF());
    for (const char* event : kEvents)
        m_class.AddEvent(event, "", nullptr);
    for (const SAVES_SCRIPT_FUNCTION& function : kSavesScriptFunctions)
        m_class.AddCbFuncEx(function.signature, function.callback, "", nullptr);
    // The game's own handlers of the events; a record that does not load
    // or compile leaves the natives alone.
    psLOADER* loader = psLOADER::Get();
    // An empty section stands in when there is no loader, so the test of the text below serves
    // both cases.
    const psSECTION record = loader ? loader->LoadPakRecord(kScriptRecord, nullptr, nullptr) : psSECTION();
    dsSTRING text;
    if (record.GetString("ssl", text) && !text.IsEmpty()) {
        const sslRESULT compiled = m_class.ParseScript(text.CStr(), kScriptRecord);
        // A compile error is only reported. The object is still created below, so scripts can go
        // on calling the natives.
        if (!compiled.IsOk())
            std::fprintf(stderr, "%s: the script part does not compile\n", kScriptRecord);
    }
    // Passing `this` makes the manager the object's owner, which is what sslCallOwner hands to the
    // lambdas. The manager must therefore outlive the object or remove it first.
    m_object = system->CreateObject(m_class, kSavesObjectName, this);
}

// The system is reached through the object's own class rather than through sslGetSystem, so the
// object is taken out of the system it belongs to. Both references are released even when no
// object was ever made.
void sslUserSavesMng::RemoveScriptObject()
{
    if (!m_object.IsNull())
        if (sslSystem* system = m_object.GetClass().GetSystem())
            system->RemoveObject(m_object);
    m_object.Release();
    m_class.Release();
}
