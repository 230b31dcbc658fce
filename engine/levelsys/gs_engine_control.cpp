// The engine-control object: its class description in the brand "system",
// the table of its 47 script functions, its creation, messages and
// per-frame callback. What the functions do is in the sibling files
// gs_engine_control_level.cpp, gs_engine_control_vars.cpp,
// gs_engine_control_players.cpp and gs_engine_control_debug.cpp.
#include "engine/levelsys/gs_engine_control.h"

#include <cstddef>
#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/levelsys/gs_engine_control_events.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gs_video.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"

namespace {
constexpr int32_t kEngineControlPriority = 70;
constexpr const char* kEngineControlClass = "engine_control";
// Sizes both the slot array and the function table. A table with more entries does not compile,
// but one with fewer still compiles and ends in null entries, so change this number together with
// the table.
constexpr int kFunctionCount = 47;

// Stays null until creation has fully succeeded, so code that runs while the object is being built
// or started gets null from gsGetEngineControl. It does not own the object; the actor manager does
// once the object has started.
gsENGINE_CONTROL* gControl = nullptr;

// One slot per script function, in table order: the member index the
// registration gave it, -1 after a failed registration.
struct ENGINE_CONTROL_SLOTS {
    // Starts as zeros, so a 0 read before registration has run looks the same as a real member
    // index 0.
    int slots[kFunctionCount] = {};
};
ENGINE_CONTROL_SLOTS gSlots;

using CONTROL = gsENGINE_CONTROL;
using FUNC = dsFUNC_PTR_BASE::REF;

// Runs the member on the engine-control object behind the script object;
// too few arguments call nothing and leave the result unset.
template <class R, class... A, class MEMBER>
void Run(const sslOBJ_REF& self, int count, dsDATA* arguments, dsDATA* result, MEMBER&& member)
{
    // R and A are spelled out at each use because they cannot be deduced from the lambda. They
    // have to agree with the lambda's parameters and with the signature text in kFunctions, and
    // the compiler does not compare them with that text. The cast forwards the lambda as
    // std::forward would.
    sslCallOwner<CONTROL, R, A...>(self, count, arguments, result, static_cast<MEMBER&&>(member));
}

// Gives each native the shape of sslCB_FUNC_EX, so its address fits the table. A script call goes
// from the native through Run and sslCallOwner to the lambda, which calls the method on the
// object. The last parameter has no name because no native reads it.
#define TVX_EC_NATIVE(NAME) void NAME(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)

TVX_EC_NATIVE(InitEngine)
{
    Run<void>(self, count, arguments, result, [](CONTROL& c) { c.InitEngine(); });
}
// Only queues the load, so GetLevelName called straight afterwards still answers the level that
// was current before.
TVX_EC_NATIVE(LoadLevel)
{
    Run<void, dsSTRING>(self, count, arguments, result, [](CONTROL& c, dsSTRING level) { c.LoadLevel(level); });
}
TVX_EC_NATIVE(ShowLoadingScreen)
{
    Run<void, dsSTRING>(self, count, arguments, result, [](CONTROL& c, dsSTRING name) { c.ShowLoadingScreen(name); });
}
TVX_EC_NATIVE(HideLoadingScreen)
{
    Run<void>(self, count, arguments, result, [](CONTROL& c) { c.HideLoadingScreen(); });
}
TVX_EC_NATIVE(CreatePlayer)
{
    Run<void, dsSTRING, dsSTRING>(self, count, arguments, result,
                                  [](CONTROL& c, dsSTRING cls, dsSTRING name) { c.CreatePlayer(cls, name); });
}
TVX_EC_NATIVE(DestroyPlayer)
{
    Run<void, dsSTRING>(self, count, arguments, result, [](CONTROL& c, dsSTRING name) { c.DestroyPlayer(name); });
}
TVX_EC_NATIVE(IsMenuLevel)
{
    Run<bool>(self, count, arguments, result, [](CONTROL& c) { return c.IsMenuLevel(); });
}
TVX_EC_NATIVE(IsSplitScreen)
{
    Run<bool>(self, count, arguments, result, [](CONTROL& c) { return c.IsSplitScreen(); });
}
TVX_EC_NATIVE(GetLevelName)
{
    Run<dsSTRING>(self, count, arguments, result, [](CONTROL& c) { return c.GetLevelName(); });
}
TVX_EC_NATIVE(GetDefaultLevelName)
{
    Run<dsSTRING>(self, count, arguments, result, [](CONTROL& c) { return c.GetDefaultLevelName(); });
}
TVX_EC_NATIVE(GetBuildInfo)
{
    Run<dsSTRING>(self, count, arguments, result, [](CONTROL& c) { return c.GetBuildInfo(); });
}
TVX_EC_NATIVE(SetCameraToStartPos)
{
    Run<void, int>(self, count, arguments, result, [](CONTROL& c, int index) { c.SetCameraToStartPos(index); });
}
TVX_EC_NATIVE(SetSplitScreen)
{
    Run<void, bool>(self, count, arguments, result, [](CONTROL& c, bool on) { c.SetSplitScreen(on); });
}
TVX_EC_NATIVE(SetSmtSharedScreen)
{
    Run<void, bool>(self, count, arguments, result, [](CONTROL& c, bool on) { c.SetSmtSharedScreen(on); });
}
// The value's type is known only at run time, from the type text, so the result is a dsDATA; the
// signature shows it as "*".
TVX_EC_NATIVE(GetVariable)
{
    Run<dsDATA, dsSTRING, dsSTRING, dsSTRING>(
        self, count, arguments, result,
        [](CONTROL& c, dsSTRING section, dsSTRING key, dsSTRING type) { return c.GetVariable(section, key, type); });
}
TVX_EC_NATIVE(SetVariable)
{
    // The value is taken as a dsDATA reference and handed on unconverted; the method gets the type
    // text beside it to interpret the value.
    Run<void, dsSTRING, dsSTRING, dsSTRING, const dsDATA&>(
        self, count, arguments, result,
        [](CONTROL& c, dsSTRING section, dsSTRING key, dsSTRING type, const dsDATA& value) {
            c.SetVariable(section, key, type, value);
        });
}
TVX_EC_NATIVE(GetGlobalVar)
{
    Run<dsDATA, dsSTRING>(self, count, arguments, result, [](CONTROL& c, dsSTRING key) { return c.GetGlobalVar(key); });
}
TVX_EC_NATIVE(SetGlobalVar)
{
    Run<void, dsSTRING, const dsDATA&>(
        self, count, arguments, result,
        [](CONTROL& c, dsSTRING key, const dsDATA& value) { c.SetGlobalVar(key, value); });
}
TVX_EC_NATIVE(GetUserVar)
{
    Run<dsDATA, int, dsSTRING>(self, count, arguments, result,
                               [](CONTROL& c, int user, dsSTRING key) { return c.GetUserVar(user, key); });
}
TVX_EC_NATIVE(SetUserVar)
{
    Run<void, int, dsSTRING, const dsDATA&>(
        self, count, arguments, result,
        [](CONTROL& c, int user, dsSTRING key, const dsDATA& value) { c.SetUserVar(user, key, value); });
}
TVX_EC_NATIVE(IsUserSignedIn)
{
    Run<bool, int>(self, count, arguments, result, [](CONTROL& c, int user) { return c.IsUserSignedIn(user); });
}
TVX_EC_NATIVE(IsReadyToCheckSignIn)
{
    Run<bool>(self, count, arguments, result, [](CONTROL& c) { return c.IsReadyToCheckSignIn(); });
}
TVX_EC_NATIVE(ReloadBrands)
{
    Run<void, dsSTRING, dsSTRING, dsSTRING>(
        self, count, arguments, result,
        [](CONTROL& c, dsSTRING prefix, dsSTRING postfix, dsSTRING macro) { c.ReloadBrands(prefix, postfix, macro); });
}
TVX_EC_NATIVE(GetActualMapList)
{
    Run<dsREF_VECTOR::REF>(self, count, arguments, result, [](CONTROL& c) { return c.GetActualMapList(); });
}
TVX_EC_NATIVE(GetPlatformName)
{
    Run<dsSTRING>(self, count, arguments, result, [](CONTROL& c) { return c.GetPlatformName(); });
}
TVX_EC_NATIVE(SetSavegameOverwrite)
{
    Run<void, int, bool>(self, count, arguments, result,
                         [](CONTROL& c, int user, bool allow) { c.SetSavegameOverwrite(user, allow); });
}
TVX_EC_NATIVE(UnloadUITextures)
{
    // Textures of the user interface stay loaded; the frame name is not used.
    Run<void, dsSTRING>(self, count, arguments, result, [](CONTROL&, dsSTRING) {});
}
TVX_EC_NATIVE(UnloadFromFioCache)
{
    Run<void, dsSTRING>(self, count, arguments, result, [](CONTROL& c, dsSTRING path) { c.UnloadFromFioCache(path); });
}
TVX_EC_NATIVE(GetGameRegion)
{
    Run<dsSTRING>(self, count, arguments, result, [](CONTROL& c) { return c.GetGameRegion(); });
}
// The short form is optional (false when not given).
TVX_EC_NATIVE(GetLocaleName)
{
    // Run calls nothing when an argument is missing, so a call that arrives without one needs its
    // own branch or its result would stay unset. With count 0 the else branch asks for no
    // arguments and passes false, the long form.
    if (count >= 1 && arguments)
        Run<dsSTRING, bool>(self, count, arguments, result,
                            [](CONTROL& c, bool shortForm) { return c.GetLocaleName(shortForm); });
    else
        Run<dsSTRING>(self, 0, nullptr, result, [](CONTROL& c) { return c.GetLocaleName(false); });
}
TVX_EC_NATIVE(GetRegionLocaleShort)
{
    Run<dsSTRING>(self, count, arguments, result, [](CONTROL& c) { return c.GetRegionLocaleShort(); });
}
TVX_EC_NATIVE(GotoWebLink)
{
    // Both arguments are required: a call with the link alone reaches nothing and opens no page.
    Run<void, dsSTRING, bool>(self, count, arguments, result,
                              [](CONTROL& c, dsSTRING link, bool closeGame) { c.GotoWebLink(link, closeGame); });
}
TVX_EC_NATIVE(ShowCameraPosition)
{
    Run<void, bool>(self, count, arguments, result, [](CONTROL& c, bool show) { c.ShowCameraPosition(show); });
}
TVX_EC_NATIVE(IsShowCameraPosition)
{
    Run<bool>(self, count, arguments, result, [](CONTROL& c) { return c.IsShowCameraPosition(); });
}
TVX_EC_NATIVE(ShowSoundsDbgInfo)
{
    Run<void, bool>(self, count, arguments, result, [](CONTROL& c, bool show) { c.ShowSoundsDbgInfo(show); });
}
TVX_EC_NATIVE(IsShowSoundsDbgInfo)
{
    Run<bool>(self, count, arguments, result, [](CONTROL& c) { return c.IsShowSoundsDbgInfo(); });
}
TVX_EC_NATIVE(ShowMPDbgInfo)
{
    Run<void, bool>(self, count, arguments, result, [](CONTROL& c, bool show) { c.ShowMPDbgInfo(show); });
}
TVX_EC_NATIVE(IsShowMPDbgInfo)
{
    Run<bool>(self, count, arguments, result, [](CONTROL& c) { return c.IsShowMPDbgInfo(); });
}
TVX_EC_NATIVE(UpdateMPDbgInfo)
{
    Run<void, dsSTRING>(self, count, arguments, result, [](CONTROL& c, dsSTRING info) { c.UpdateMPDbgInfo(info); });
}
TVX_EC_NATIVE(OnManagedHostChanged)
{
    Run<void, dsSTRING>(self, count, arguments, result,
                        [](CONTROL& c, dsSTRING name) { c.OnManagedHostChanged(name); });
}
TVX_EC_NATIVE(SetOnPreLevelLoad)
{
    // The script's function reference arrives as a plain dsDATA; dsDataToFuncPtr turns it into the
    // reference that the object keeps for later loads.
    Run<void, const dsDATA&>(self, count, arguments, result,
                             [](CONTROL& c, const dsDATA& f) { c.SetOnPreLevelLoad(dsDataToFuncPtr(f)); });
}
TVX_EC_NATIVE(CheckNetType)
{
    // The callback runs before this native returns, so a script must have whatever the callback
    // uses ready before it makes the call.
    Run<void, dsSTRING, const dsDATA&>(
        self, count, arguments, result,
        [](CONTROL& c, dsSTRING netType, const dsDATA& cb) { c.CheckNetType(netType, dsDataToFuncPtr(cb)); });
}
TVX_EC_NATIVE(SetFatalErrorTimer)
{
    Run<void>(self, count, arguments, result, [](CONTROL& c) { c.SetFatalErrorTimer(); });
}
TVX_EC_NATIVE(GetNetTypeError)
{
    Run<dsSTRING>(self, count, arguments, result, [](CONTROL& c) { return c.GetNetTypeError(); });
}
TVX_EC_NATIVE(VerifyLogin)
{
    // The check depends on the text alone and the object is ignored. Going through Run still gives
    // it the same argument count check and result handling as the other natives.
    Run<bool, dsSTRING>(self, count, arguments, result, [](CONTROL&, dsSTRING v) { return gsVerifyLoginText(v); });
}
TVX_EC_NATIVE(VerifyEmail)
{
    Run<bool, dsSTRING>(self, count, arguments, result, [](CONTROL&, dsSTRING v) { return gsVerifyEmailText(v); });
}

#undef TVX_EC_NATIVE

struct FUNCTION_REC {
    // The declaration as scripts see it: name, parameters and result. The name need not match the
    // C++ function; the two login entries of the table share VerifyLogin.
    const char* signature;
    sslCB_FUNC_EX native;
};

// The script functions of "sslEngineCtrl", in registration order.
constexpr FUNCTION_REC kFunctions[kFunctionCount] = {
    {"InitEngine()", &InitEngine},
    {"LoadLevel(level : string)", &LoadLevel},
    {"ShowLoadingScreen(name : string)", &ShowLoadingScreen},
    {"HideLoadingScreen()", &HideLoadingScreen},
    {"CreatePlayer(class : string, name : string)", &CreatePlayer},
    {"DestroyPlayer(name : string)", &DestroyPlayer},
    {"IsMenuLevel() : bool", &IsMenuLevel},
    {"IsSplitScreen() : bool", &IsSplitScreen},
    {"GetLevelName() : string", &GetLevelName},
    {"GetDefaultLevelName() : string", &GetDefaultLevelName},
    {"GetBuildInfo() : string", &GetBuildInfo},
    {"SetCameraToStartPos(idxStartPos : int)", &SetCameraToStartPos},
    {"SetSplitScreen(isOn: bool)", &SetSplitScreen},
    {"SetSmtSharedScreen(isOn: bool)", &SetSmtSharedScreen},
    {"GetVariable(sect : string, key : string, type : string) : *", &GetVariable},
    {"SetVariable(sect : string, key : string, type : string, val : *)", &SetVariable},
    {"GetGlobalVar(key : string) : *", &GetGlobalVar},
    {"SetGlobalVar(key : string, val : *)", &SetGlobalVar},
    {"GetUserVar(userID : int, key : string) : *", &GetUserVar},
    {"SetUserVar(userID : int, key : string, val : *)", &SetUserVar},
    {"IsUserSignedIn(userID: int): bool", &IsUserSignedIn},
    {"IsReadyToCheckSignIn(): bool", &IsReadyToCheckSignIn},
    {"ReloadBrands(prefix : string, postfix : string, macro : string)", &ReloadBrands},
    {"GetActualMapList(): vector", &GetActualMapList},
    {"GetPlatformName(): string", &GetPlatformName},
    {"SetSavegameOverwrite(userID: int, allow: bool)", &SetSavegameOverwrite},
    {"UnloadUITextures(frame: string)", &UnloadUITextures},
    {"UnloadFromFioCache(path: string)", &UnloadFromFioCache},
    {"GetGameRegion(): string", &GetGameRegion},
    {"GetLocaleName(short: bool = false): string", &GetLocaleName},
    {"GetRegionLocaleShort(): string", &GetRegionLocaleShort},
    {"GotoWebLink(link: string, closeGame: bool)", &GotoWebLink},
    {"ShowCameraPosition(show: bool)", &ShowCameraPosition},
    {"IsShowCameraPosition() : bool", &IsShowCameraPosition},
    {"ShowSoundsDbgInfo(show: bool)", &ShowSoundsDbgInfo},
    {"IsShowSoundsDbgInfo() : bool", &IsShowSoundsDbgInfo},
    {"ShowMPDbgInfo(show: bool)", &ShowMPDbgInfo},
    {"IsShowMPDbgInfo() : bool", &IsShowMPDbgInfo},
    {"UpdateMPDbgInfo(info: string)", &UpdateMPDbgInfo},
    {"OnManagedHostChanged(name: string)", &OnManagedHostChanged},
    {"SetOnPreLevelLoad(funcName: refFUNC_PTR)", &SetOnPreLevelLoad},
    {"CheckNetType(netType: string, cb: refFUNC_PTR)", &CheckNetType},
    {"SetFatalErrorTimer()", &SetFatalErrorTimer},
    {"GetNetTypeError(): string", &GetNetTypeError},
    {"GameSpyVerifyLoginFC(v: string): bool", &VerifyLogin},
    {"GameSpyVerifyLogin(v: string): bool", &VerifyLogin},
    {"GameSpyVerifyEmail(v: string): bool", &VerifyEmail},
};

// Ties entry i of the table to the i-th int of ENGINE_CONTROL_SLOTS, given as a byte offset. With
// 4-byte ints, entry 2 (ShowLoadingScreen) has offset 0 + 2 * 4 = 8. Moving an entry therefore
// also changes which function an index passed to gsEngineControlSlot stands for.
void FillEngineControlNatives(sslNATIVE_LIST& list)
{
    for (int i = 0; i < kFunctionCount; ++i)
        sslAddNative(list, kFunctions[i].native, kFunctions[i].native,
                     offsetof(ENGINE_CONTROL_SLOTS, slots) + size_t(i) * sizeof(int), kFunctions[i].signature);
}

// constinit makes the compiler reject any run-time initialisation here, so the list is ready
// whatever order the static objects of other files are constructed in.
constinit sslNATIVE_LIST gEngineControlNatives{&FillEngineControlNatives};

// The brand of the engine control's class description.
class SYSTEM_BRAND : public BRAND_KIND {
public:
    // The name must stay the same as the one FindSystemBrand looks up; otherwise creation would
    // take its own new brand for an unlisted one and fail.
    SYSTEM_BRAND() : BRAND_KIND("system", false) {}
    dsSTRING GetExtension() const override { return dsSTRING(".sys"); }
};

// Answers null when there is no brand list yet, when the name is unknown, and when a brand of that
// name has another class. The dynamic_cast thus also keeps DropBrand from deleting a brand that
// was not made here.
SYSTEM_BRAND* FindSystemBrand()
{
    BRAND_LIST* brands = BRAND_LIST::Existing();
    return brands ? dynamic_cast<SYSTEM_BRAND*>(brands->FindBrand("system")) : nullptr;
}

// The description "engine_control": it keeps the section it was declared
// from and registers the natives once on the class it builds; a derived
// description copies all of it (the brand's copy operation).
class ENGINE_CONTROL_DESC : public sslDESC {
public:
    // The base class reads the section first; the natives are registered last, on the
    // description's own class.
    void DeclareFields(const psSECTION& section, const char* context) override
    {
        sslDESC::DeclareFields(section, context);
        m_section = section;
        RegisterNatives(GetClass());
    }
    // Registers nothing and succeeds once the natives are registered.
    int RegisterNatives(const sslCLASS_REF& cls) override
    {
        (void)cls;
        if (m_registered)
            return 1;
        // Raised before the work, so a nested call during BuildClass or the registration returns
        // at once instead of registering the functions twice. It also means that registration is
        // attempted once per description.
        m_registered = true;
        BuildClass(false, true);
        return sslRegisterNativeList(gEngineControlNatives, gSlots, GetClass(), true);
    }

private:
    psSECTION m_section;
    bool m_registered = false;
};

// The object failed or went before it started: nothing of it stays.
void DropBrand() { delete FindSystemBrand(); }
}   // namespace

int gsEngineControlSlot(int index) { return index >= 0 && index < kFunctionCount ? gSlots.slots[index] : -1; }

void gsEngineControlFire(const dsEVENT_INDEX& event, const dsPARAM_LIST_VIEW* params)
{
    // A negative index means the event has no registration; the call is then dropped silently, so
    // callers can fire without checking first.
    if (const int32_t index = event.Get(); index >= 0)
        dsEVENT_MGR::FireEvent(index, params);
}

// Leaves the object without a script object and not yet started; gsCreateEngineControl does both
// afterwards, in that order.
gsENGINE_CONTROL::gsENGINE_CONTROL() : iaOBJECT(kEngineControlPriority)
{
    m_creationMatrix.SetIdentity();
    // Must be set before Subscribe, since the handler reaches this object through owner without
    // testing it for null.
    m_netTypeHandler.owner = this;
    // Without an event manager the object still works; m_netTypeEvent keeps its -1 and the
    // destructor has nothing to undo.
    if (dsEVENT_MGR::IsCreated()) {
        m_netTypeEvent = dsEVENT_MGR::RegisterEventByText("sysNetTypeVerified");
        // A failed subscription puts the index back to -1, so a value of 0 or more means that a
        // subscription is really held. The destructor relies on that.
        if (m_netTypeEvent >= 0 && !dsEVENT_MGR::Subscribe(m_netTypeEvent, &m_netTypeHandler, 0))
            m_netTypeEvent = -1;
    }
}

gsENGINE_CONTROL::~gsENGINE_CONTROL()
{
    // The handler is a member of this object, so its subscription has to end before the memory
    // goes. The event manager may have been destroyed earlier, hence the second test.
    if (m_netTypeEvent >= 0 && dsEVENT_MGR::IsCreated())
        dsEVENT_MGR::Unsubscribe(m_netTypeEvent, &m_netTypeHandler, 0);
    // The script object was created with this object as its owner; left in the run time, it would
    // keep pointing at a destroyed owner.
    if (!m_script.IsNull())
        if (sslSystem* system = m_script.GetClass().GetSystem())
            system->RemoveObject(m_script);
    // False for an object deleted halfway through a failed creation: it was never published, so it
    // must not disturb the global state.
    if (gControl == this) {
        gControl = nullptr;
        gsVideoSetCameraLayout(nullptr);
    }
}

gsENGINE_CONTROL* gsGetEngineControl() { return gControl; }

bool gsENGINE_CONTROL::CreateScriptObject(const sslCLASS_REF& cls)
{
    sslSystem* system = cls.GetSystem();
    // Refusing a second call keeps the first script object from being overwritten in m_script,
    // after which the destructor could no longer remove it.
    if (cls.IsNull() || !system || !m_script.IsNull())
        return false;
    // Passing this object as the owner is what lets the natives get from the script object back to
    // the C++ object.
    m_script = system->CreateObject(cls, "sslEngineCtrl", this);
    m_splitScreen = false;
    m_sharedScreen = false;
    m_creationMatrix.SetIdentity();
    return !m_script.IsNull();
}

// The base class sees only the mode change; the other messages are answered here, so a new message
// that needs the base behaviour must get its own case.
int gsENGINE_CONTROL::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_MODE_CHANGE: return iaOBJECT::DefaultMessage(id, data, sender);
    case iaMSG_UPDATE: UpdateHUDDebugInfo(); return iaREPLY_CONTINUE;
    case gsMSG_ENGINE_LEVEL_LOAD: {
        const auto* record = reinterpret_cast<const gsENGINE_LEVEL_LOAD_MSG*>(data);
        // The message data is an address carried in an integer, so it is tested for null, then for
        // a valid header, then for size, and only then read. The size must be at least 4 + 260 =
        // 264 bytes, or the copy below would run past the end of a shorter record.
        if (record && iaValidMessageData(record) && record->header.size >= sizeof(gsENGINE_LEVEL_LOAD_MSG)) {
            char level[sizeof(record->level)];
            // The copy gives OnLevelLoadMessage a name that does not depend on how long the
            // message record lives.
            for (size_t i = 0; i < sizeof(level); ++i)
                level[i] = record->level[i];
            // Forces an end even when the sender filled all 260 bytes: index 259 becomes zero and
            // the name is cut to 259 characters.
            level[sizeof(level) - 1] = 0;
            OnLevelLoadMessage(level);
        }
        // A rejected record gets the same reply as an accepted one, so the sender cannot tell from
        // it whether a load took place.
        return iaREPLY_CONTINUE;
    }
    default: return iaREPLY_CONTINUE;
    }
}

// Builds in steps: brand, description, object, script object, start. Each needs the one before it,
// and a failure deletes what was made so far. The global pointer and the frame callback come last,
// so no failure path has to take them back.
bool gsCreateEngineControl()
{
    if (gControl)
        return true;
    // Without a script run time there is no "sslEngineCtrl"; the engine
    // runs without it.
    sslSystem* system = sslGetSystem();
    // A run time whose global object is null counts as no run time at all, and that is reported as
    // success, so callers must still expect null from gsGetEngineControl after a true result.
    if (!system || system->GetGlobalObject().IsNull())
        return true;
    SYSTEM_BRAND* brand = FindSystemBrand();
    if (!brand) {
        brand = new (std::nothrow) SYSTEM_BRAND;
        if (!brand)
            return false;
        // Another brand of that name keeps the name: this one is not listed.
        if (FindSystemBrand() != brand) {
            // DropBrand would not find this brand, because it looks brands up by name and this one
            // is not listed; it has to be deleted through the pointer.
            delete brand;
            return false;
        }
        // Static, so the mask outlives this call; later creations pass the same one.
        static dsCLASS_MASK mask;
        // Registered only on a brand made just now; one that was already there is expected to hold
        // the class, and the lookup below fails if it does not.
        RegisterKindClass<ENGINE_CONTROL_DESC, gsENGINE_CONTROL>(kEngineControlClass, "null", brand, mask, nullptr);
    }
    auto* entry = dynamic_cast<BRAND_KIND_ENTRY*>(brand->FindDesc(kEngineControlClass));
    if (!entry || !entry->objectCreateFunc) {
        DropBrand();
        return false;
    }
    // Has to come before the prototype is read, since the script object is built from that
    // prototype's class.
    brand->ParseDescTree(entry);
    const auto* desc = dynamic_cast<const ENGINE_CONTROL_DESC*>(entry->prototype.Get());
    // The static_cast holds because the class was registered with gsENGINE_CONTROL as its object
    // type. A prototype of another type gives a null desc, and then no object is made.
    auto* control = desc ? static_cast<gsENGINE_CONTROL*>(entry->objectCreateFunc()) : nullptr;
    // The order of the tests matters: the script object must exist before the actor manager starts
    // the object, and the first failure skips the rest. Control may be null here, and deleting
    // null does nothing.
    if (!control || !control->CreateScriptObject(desc->GetClass()) || !iaMANAGER::Get().StartObject(control, 0)) {
        delete control;
        DropBrand();
        return false;
    }
    // Published only after the start succeeded, so a failed attempt leaves null behind and the
    // next call tries again from the beginning.
    gControl = control;
    // Added once per object, because the early return at the top keeps a second call from getting
    // here.
    gsFRAME_STATE::AddFrameCallback(&gsEngineControlFrameCallback);
    return true;
}

void gsDestroyEngineControl()
{
    DropBrand();
    gsFRAME_STATE::RemoveFrameCallback(&gsEngineControlFrameCallback);
    if (gsENGINE_CONTROL* control = gControl) {
        // Cleared before the removal, so anything that runs while the object is being destroyed
        // gets null from gsGetEngineControl instead of a half-destroyed object.
        gControl = nullptr;
        iaMANAGER::Get().RemoveObject(control, nullptr);
    }
}

// A free function without a context argument, so it finds the object through gControl and does
// nothing while there is none.
void gsEngineControlFrameCallback()
{
    if (gControl)
        gControl->CheckFatalErrorTimer();
}
