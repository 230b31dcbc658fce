// The script class "sync_script": its description, which registers the
// natives of the script sync object, and its declaration in "gscls".
#include <cstddef>

#include "engine/mpactor/mp_sync_script.h"

#include "engine/mp/mp_record_type.h"
#include "engine/mp/mp_world_sync.h"
#include "engine/ps/ps_section.h"
#include "engine/scripts/ssl_gscls.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// The member indices of the natives, filled at registration.
struct SYNC_SCRIPT_NATIVE_INDICES {
    // Holds -1 until the native list is registered. SyncScriptFillNatives names each slot by its
    // offsetof in this struct, so a new native needs a field here as well as an entry there.
    int issueEvent = -1;
    int sendToHost = -1;
    int sendMessage = -1;
    int sendMessageAll = -1;
    int getLocalClientId = -1;
    int isManagedHost = -1;
    int isClientJoined = -1;
    int getClientMask = -1;
    int getNextJoinedClient = -1;
};
// The single set of slots, handed to sslRegisterNativeList together with gSyncScriptNatives; the
// offsets in that list only make sense against this object.
SYNC_SCRIPT_NATIVE_INDICES gSyncScriptIndices;

// Runs `member` on the sync object that owns `self`; nothing for an owner
// of another class.
template <class R, class... A, class MEMBER>
void SyncScriptCall(const sslOBJ_REF& self, int count, dsDATA* arguments, dsDATA* result, MEMBER&& member)
{
    // R is the native's script result and A its argument types in script order. The owner is asked
    // for as the base instance and narrowed inside the lambda, so the class check happens here
    // once for every native.
    sslCallOwner<sslBASE_INSTANCE, R, A...>(self, count, arguments, result,
                                            [&member](sslBASE_INSTANCE& owner, auto&&... values) -> R {
                                                // A dynamic_cast, because the owner is only known as
                                                // an sslBASE_INSTANCE; an object of another class
                                                // gives null and the native answers R(), which is 0
                                                // for int, false for bool and nothing for void.
                                                auto* object = dynamic_cast<mpSYNC_SCRIPT*>(&owner);
                                                if (!object)
                                                    return R();
                                                // The cast forwards each value with its own
                                                // reference kind, as std::forward would, so a dsDATA
                                                // taken by const reference reaches the member
                                                // without a copy.
                                                return member(*object, static_cast<decltype(values)&&>(values)...);
                                            });
}

// The data argument may be of any script type, so it stays a dsDATA; its address is passed on
// because the object's method takes a pointer, and it is never null on this path.
void SyncScriptIssueEvent(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    SyncScriptCall<void, dsSTRID, const dsDATA&>(
        self, count, arguments, result,
        [](mpSYNC_SCRIPT& object, dsSTRID id, const dsDATA& data) { object.IssueEvent(id, &data); });
}

void SyncScriptSendToHost(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    SyncScriptCall<void, dsSTRID, const dsDATA&>(
        self, count, arguments, result,
        [](mpSYNC_SCRIPT& object, dsSTRID id, const dsDATA& data) { object.SendToHost(id, &data); });
}

// The type list must follow the script signature: client, then id, then data. Swapping two of them
// here without the text in SyncScriptFillNatives would read arguments under the wrong type.
void SyncScriptSendMessage(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    SyncScriptCall<void, int, dsSTRID, const dsDATA&>(
        self, count, arguments, result, [](mpSYNC_SCRIPT& object, int client, dsSTRID id, const dsDATA& data) {
            object.SendMessage(client, id, &data);
        });
}

void SyncScriptSendMessageAll(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    SyncScriptCall<void, dsSTRID, const dsDATA&>(
        self, count, arguments, result,
        [](mpSYNC_SCRIPT& object, dsSTRID id, const dsDATA& data) { object.SendMessageAll(id, &data); });
}

// With no types after the result type, the call reads no script arguments, and the lambda's return
// value becomes the script's result.
void SyncScriptGetLocalClientId(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    SyncScriptCall<int>(self, count, arguments, result,
                        [](mpSYNC_SCRIPT& object) { return object.GetLocalClientId(); });
}

void SyncScriptIsManagedHost(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    SyncScriptCall<bool>(self, count, arguments, result, [](mpSYNC_SCRIPT& object) { return object.IsManagedHost(); });
}

void SyncScriptIsClientJoined(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    SyncScriptCall<bool, int>(self, count, arguments, result,
                              [](mpSYNC_SCRIPT& object, int client) { return object.IsClientJoined(client); });
}

void SyncScriptGetClientMask(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    SyncScriptCall<int>(self, count, arguments, result, [](mpSYNC_SCRIPT& object) { return object.GetClientMask(); });
}

void SyncScriptGetNextJoinedClient(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    SyncScriptCall<int, int>(self, count, arguments, result,
                             [](mpSYNC_SCRIPT& object, int client) { return object.GetNextJoinedClient(client); });
}

// Each entry ties a function to its slot and to its script signature. The signature's argument and
// result types have to agree with the template arguments of the matching SyncScriptCall.
void SyncScriptFillNatives(sslNATIVE_LIST& list)
{
    using I = SYNC_SCRIPT_NATIVE_INDICES;
    sslAddNative(list, &SyncScriptIssueEvent, &SyncScriptIssueEvent, offsetof(I, issueEvent),
                 "IssueEvent(id : string, data : *)");
    sslAddNative(list, &SyncScriptSendToHost, &SyncScriptSendToHost, offsetof(I, sendToHost),
                 "SendToHost(id : string, data : *)");
    sslAddNative(list, &SyncScriptSendMessage, &SyncScriptSendMessage, offsetof(I, sendMessage),
                 "SendMessage(clientId : int, id : string, data : *)");
    sslAddNative(list, &SyncScriptSendMessageAll, &SyncScriptSendMessageAll, offsetof(I, sendMessageAll),
                 "SendMessageAll(id : string, data : *)");
    sslAddNative(list, &SyncScriptGetLocalClientId, &SyncScriptGetLocalClientId, offsetof(I, getLocalClientId),
                 "GetLocalClientId() : int");
    sslAddNative(list, &SyncScriptIsManagedHost, &SyncScriptIsManagedHost, offsetof(I, isManagedHost),
                 "IsManagedHost() : bool");
    sslAddNative(list, &SyncScriptIsClientJoined, &SyncScriptIsClientJoined, offsetof(I, isClientJoined),
                 "IsClientJoined(clientId : int) : bool");
    sslAddNative(list, &SyncScriptGetClientMask, &SyncScriptGetClientMask, offsetof(I, getClientMask),
                 "GetClientMask() : int");
    sslAddNative(list, &SyncScriptGetNextJoinedClient, &SyncScriptGetNextJoinedClient, offsetof(I, getNextJoinedClient),
                 "GetNextJoinedClient(id : int) : int");
}

// Constant-initialised with just the fill function, so the list is valid before any dynamic
// initialiser runs, whatever the order of the source files.
constinit sslNATIVE_LIST gSyncScriptNatives{&SyncScriptFillNatives};

// "sync_script": the natives of "ssl_obj", then its own.
class SYNC_SCRIPT_DESC final : public sslOBJ_DESC {
public:
    using sslOBJ_DESC::RegisterNatives;
    // The parent's natives go in first, and a failure there returns before the flag is set, so a
    // later call can still add this class's own.
    bool RegisterNatives(const char* className) override
    {
        if (!sslOBJ_DESC::RegisterNatives(className))
            return false;
        // A repeated call still runs the parent's registration above, but adds this class's
        // natives no second time.
        if (m_syncNativesRegistered)
            return true;
        // Set before BuildClass and the registration, so a call that came back into this method
        // during either would stop at the check above.
        m_syncNativesRegistered = true;
        BuildClass(false, false);
        // Runs after BuildClass because the list is registered on the class that GetClass returns.
        return sslRegisterNativeList(gSyncScriptNatives, gSyncScriptIndices, GetClass(), true) != 0;
    }

private:
    // Kept per description object, not per process: another SYNC_SCRIPT_DESC starts with its own
    // flag.
    bool m_syncNativesRegistered = false;
};

// Makes the object behind a script instance of this class; it is an mpSYNC_SCRIPT, which is what
// the cast in SyncScriptCall looks for. The caller receives a raw pointer from new.
sslBASE_INSTANCE* SyncScriptNewInstance() { return new mpSYNC_SCRIPT(); }

}   // namespace

bool mpSYNC_SCRIPT::RegisterClass()
{
    // The "params" record is numbered here, at a fixed step of every
    // process's start-up, before any script can send one: the world's
    // interfaces register later, when the level first needs them.
    mpRecordType<mpSYNC_SCRIPT_PARAMS>();
    // Without a registry the result is false, yet the record type above has already been numbered,
    // so the numbering does not depend on this step.
    sslGSCLS_BRAND* registry = sslGetGsclsBrand();
    if (!registry)
        return false;
    BRAND_ENTRY* created = registry->CreateEntry();
    // The create and copy functions must name the same description class, or a copied description
    // would lose the natives that SYNC_SCRIPT_DESC registers.
    created->createFunc = &BrandCreateDesc<SYNC_SCRIPT_DESC>;
    created->copyFunc = &BrandCopyDesc<SYNC_SCRIPT_DESC>;
    psSECTION section;
    registry->LoadDescFile("sync_script", section);
    // The parent name "ssl_obj" matches the base class of SYNC_SCRIPT_DESC. The cast gives null
    // both when no description was added and when it is not an sslGSCLS_ENTRY, and the factory is
    // then left unset.
    auto* entry = dynamic_cast<sslGSCLS_ENTRY*>(registry->AddDesc(created, "sync_script", "ssl_obj", section));
    if (!entry)
        return false;
    entry->instanceFactory = &SyncScriptNewInstance;
    return true;
}
