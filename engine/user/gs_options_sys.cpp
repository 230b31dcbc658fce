/*
 * Gives scripts a set of plain functions over configuration values, display modes, key bindings
 * and audio device names. A script call enters one of the native callbacks, which unpacks its
 * arguments and hands them to the static method of the same purpose. Those methods keep no state
 * of their own: they read and write the configurations, the video driver, the input system and the
 * audio layer on each call. The only state held here is the script class and object, which
 * gsOptionsSysCreate fills and gsOptionsSysDestroy releases. Key bindings travel as text in two
 * forms, the stored chord text and the "device.CODE" text that scripts see, and the control-key
 * methods convert between them.
 */
#include "engine/user/gs_options_sys.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/ds/ds_native.h"
#include "engine/ds/ds_types_string.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_device_desc.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_input.h"
#include "engine/os/os_file.h"
#include "engine/ps/ap_config.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/cfg_user_vars.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/sys_user_options.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_settings.h"
#include "platform/audio/plt_audio.h"

namespace {

constexpr char kObjectName[] = "sslOptionsSys";
// These two words serve as part of the stored binding path, as the device id given to the input
// context and as the prefix of a control-key text. Changing one would orphan bindings already
// saved under the old path.
constexpr char kKeyboard[] = "keyboard";
constexpr char kMouse[] = "mouse";

// Both handles are kept so that the object can be removed later. A non-null gObject is also the
// mark that creation has been done.
sslCLASS_REF gClass;
sslOBJ_REF gObject;

// The text without the characters of code 32 and below at either end.
dsSTRING Trim(const char* text)
{
    if (!text)
        return dsSTRING();
    const char* start = text;
    // The cast matters where char is signed: a UTF-8 byte of 128 or more would turn negative, pass
    // the test "<= 32" and be cut off. Inner blanks stay, so " a b " becomes "a b", and a text of
    // blanks only ends with start equal to end and gives an empty string.
    while (*start && static_cast<unsigned char>(*start) <= 32)
        ++start;
    const char* end = start + std::strlen(start);
    while (end > start && static_cast<unsigned char>(end[-1]) <= 32)
        --end;
    return dsSTRING(start, static_cast<int>(end - start));
}

// The key under which the game context's binding of the action on a
// device is stored.
dsSTRING BindingKey(const char* device, const char* action)
{
    // For the device "mouse" and the action "FIRE" the result is
    // "Controls.input.inp_device_mouse.contexts.game.layout.FIRE". GetControlKey and SetControlKey
    // both build their paths here, which keeps reading and writing on the same key.
    dsSTRING key("Controls.input.inp_device_");
    key += device;
    key += ".contexts.game.layout.";
    key += action;
    return key;
}

dsSTRING ControlKeyText(const char* device, int code)
{
    // The code is printed in decimal, the form LeadingInt reads back: a stored 0x1C on the
    // keyboard comes out as "keyboard.28".
    char text[48];
    std::snprintf(text, sizeof text, "%s.%d", device, code);
    return dsSTRING(text);
}

// The decimal number at the start of the text; 0 without digits.
int LeadingInt(const char* text)
{
    int64_t value = 0;
    // The loop stops as soon as the value passes INT32_MAX, so the 64-bit product cannot overflow
    // however many digits follow. "2147483648" is read in full and then clamped to 2147483647;
    // "28x" gives 28, and "-5" gives 0 because a sign is not a digit.
    for (const char* c = text; *c >= '0' && *c <= '9' && value <= INT32_MAX; ++c)
        value = value * 10 + (*c - '0');
    return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

// A GUID-shaped text, "{XXXXXXXX-XXXX-xxxx-XXXX-XXXXXXXXXXXX}", made from
// two 64-bit FNV-1a hashes of the name.
dsSTRING DeviceId(const std::string& name)
{
    // The second hash starts from the same constant with its halves swapped and adds 1 at each
    // step, so that the two halves of the id differ. The result depends on the name alone: it is
    // the same in each run, and two devices with equal names get equal ids.
    uint64_t a = 0xCBF29CE484222325ull;
    uint64_t b = 0x84222325CBF29CE4ull;
    for (const unsigned char c : name) {
        a = (a ^ c) * 0x100000001B3ull;
        b = (b ^ c) * 0x100000001B3ull + 1;
    }
    // The text takes 32 hex digits, four hyphens and two braces, 38 characters, so 40 bytes hold
    // it with its terminator. The third group is printed in lower case, unlike the others; a
    // change of case would change the ids for anyone comparing them as text.
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(a >> 32), static_cast<unsigned>((a >> 16) & 0xFFFF),
                  static_cast<unsigned>(a & 0xFFFF), static_cast<unsigned>(b >> 56),
                  static_cast<unsigned>((b >> 48) & 0xFF), static_cast<unsigned>((b >> 40) & 0xFF),
                  static_cast<unsigned>((b >> 32) & 0xFF), static_cast<unsigned>((b >> 24) & 0xFF),
                  static_cast<unsigned>((b >> 16) & 0xFF), static_cast<unsigned>((b >> 8) & 0xFF),
                  static_cast<unsigned>(b & 0xFF));
    return dsSTRING(text);
}

// Builds one parameter list per device and pushes it as a typed value. A fresh list is made inside
// the loop because the records are held by reference; one shared list would make the entries show
// the same device.
dsREF_VECTOR::REF DeviceRecords(bool capture)
{
    dsREF_VECTOR::REF records = dsREF_VECTOR::REF::Create();
    for (const std::string& name : pltAudioDeviceNames(capture)) {
        dsVECTOR_PARAM_LIST::REF record = dsVECTOR_PARAM_LIST::REF::Create();
        record->SetValue(dsSTRID("DeviceName"), dsDATA::FromString(dsSTRING(name.c_str())));
        record->SetValue(dsSTRID("id"), dsDATA::FromString(DeviceId(name)));
        dsDATA value;
        value.AssignTyped(&dsGetRefParamListType(), &record);
        records->Push(value);
    }
    return records;
}

// --- the script functions ---------------------------------------------------------

template <class R, class... A, class F>
void Call(int count, dsDATA* arguments, dsDATA* result, F f)
{
    // R and A are spelled out by each caller and F is deduced from the lambda. The list A decides
    // how the script values are converted, so it has to agree with the lambda's parameters and
    // with the signature text in kScriptFunctions.
    ds_data_call::CALL<R, A...>::Run(f, arguments, count, result);
}

void SetVariableNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    // The value is taken as dsDATA, without conversion to a fixed type, so a script can store a
    // number, a bool or a text through the same function.
    Call<void, int, dsSTRING, const dsDATA&>(count, arguments, result,
                                             [](int userID, const dsSTRING& key, const dsDATA& value) {
                                                 sslOptionsSys::SetVariable(userID, key.CStr(), value);
                                             });
}

void GetVariableNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<dsDATA, int, dsSTRING>(count, arguments, result, [](int userID, const dsSTRING& key) {
        return sslOptionsSys::GetVariable(userID, key.CStr());
    });
}

void InvalidateConfigNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<void, int>(count, arguments, result, [](int userID) { sslOptionsSys::InvalidateConfig(userID); });
}

void SaveConfigNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<void, int>(count, arguments, result, [](int userID) { sslOptionsSys::SaveConfig(userID); });
}

void AutoDetectVideoCfgNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    // The parameter list is wrapped by hand into a dsDATA with its type descriptor, the same way
    // DeviceRecords wraps its records.
    Call<dsDATA>(count, arguments, result, [] {
        dsVECTOR_PARAM_LIST::REF list = sslOptionsSys::AutoDetectVideoCfg();
        dsDATA value;
        value.AssignTyped(&dsGetRefParamListType(), &list);
        return value;
    });
}

void GetScreenResListNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<dsREF_VECTOR::REF>(count, arguments, result, [] { return sslOptionsSys::GetScreenResList(); });
}

void GetScreenResIDNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<int>(count, arguments, result, [] { return sslOptionsSys::GetScreenResID(); });
}

void SetScreenResByIDNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<void, int>(count, arguments, result, [](int id) { sslOptionsSys::SetScreenResByID(id); });
}

void GetControlKeyNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<dsSTRING, int, dsSTRING>(count, arguments, result, [](int userID, const dsSTRING& action) {
        return sslOptionsSys::GetControlKey(userID, action.CStr());
    });
}

void SetControlKeyNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<void, int, dsSTRING, dsSTRING>(count, arguments, result,
                                        [](int userID, const dsSTRING& action, const dsSTRING& value) {
                                            sslOptionsSys::SetControlKey(userID, action.CStr(), value.CStr());
                                        });
}

void GetControlKeyNameNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<dsSTRING, dsSTRING>(count, arguments, result,
                             [](const dsSTRING& value) { return sslOptionsSys::GetControlKeyName(value.CStr()); });
}

void VoiceGetInputDevicesNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<dsREF_VECTOR::REF>(count, arguments, result, [] { return sslOptionsSys::VoiceGetInputDevices(); });
}

void VoiceGetOutputDevicesNative(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    Call<dsREF_VECTOR::REF>(count, arguments, result, [] { return sslOptionsSys::VoiceGetOutputDevices(); });
}

// Pairs the declaration that scripts see with the native that answers it.
struct SCRIPT_FUNCTION {
    const char* signature;
    sslCB_FUNC_EX callback;
};

// The signature text and the template arguments inside the native are not checked against each
// other by the compiler. When a parameter is added or retyped, both places must change together:
// "SetVariable(userID: int, key: string, value: *)" goes with <void, int, dsSTRING, const
// dsDATA&>.
constexpr SCRIPT_FUNCTION kScriptFunctions[] = {
    {"SetVariable(userID: int, key: string, value: *)", &SetVariableNative},
    {"GetVariable(userID: int, key: string): *", &GetVariableNative},
    {"InvalidateConfig(userID: int)", &InvalidateConfigNative},
    {"SaveConfig(userID: int)", &SaveConfigNative},
    {"AutoDetectVideoCfg(): params", &AutoDetectVideoCfgNative},
    {"GetScreenResList(): vector", &GetScreenResListNative},
    {"GetScreenResID(): int", &GetScreenResIDNative},
    {"SetScreenResByID(id: int)", &SetScreenResByIDNative},
    {"GetControlKey(userID: int, action: string): string", &GetControlKeyNative},
    {"SetControlKey(userID: int, action: string, value: string)", &SetControlKeyNative},
    {"GetControlKeyName(value: string): string", &GetControlKeyNameNative},
    {"VoiceGetInputDevices(): vector", &VoiceGetInputDevicesNative},
    {"VoiceGetOutputDevices(): vector", &VoiceGetOutputDevicesNative},
};

}   // namespace

void sslOptionsSys::SetVariable(int userID, const char* key, const dsDATA& value) { cfgSetVar(userID, key, value); }

dsDATA sslOptionsSys::GetVariable(int userID, const char* key) { return cfgGetVar(userID, key); }

// The two branches differ in kind: -1 writes the application configuration at once and drops the
// result, while a user id only announces the change. Writing a user's configuration takes
// SaveConfig.
void sslOptionsSys::InvalidateConfig(int userID)
{
    if (userID == -1)
        apConfigSaveGlobal();
    else
        sslUserMng::FireUserConfigChanged(userID);
}

bool sslOptionsSys::SaveConfig(int userID)
{
    return userID == -1 ? apConfigSaveGlobal() : UserConfigMng::SaveUserConfig(userID);
}

dsVECTOR_PARAM_LIST::REF sslOptionsSys::AutoDetectVideoCfg()
{
    apCONFIG* options = sysUSER_OPTIONS::GetForActiveUser();
    const vidDRIVER* driver = vidGetDriver();
    vidSETTINGS settings;
    // The order sets the precedence: defaults first, stored values over them, and the adapter's
    // quality class last, so that it can override what was read. Without a driver the last step is
    // skipped, and the list still has its ten entries, taken from the defaults and the stored
    // values.
    settings.SetDefaults();
    settings.Read(options, apConfigGetGlobal());
    if (driver)
        settings.ApplyQualityClass(driver->GetCaps().gpuClass, *driver);
    const struct {
        const char* key;
        int32_t value;
    } entries[] = {
        {"Video.VIDEO_RenderGrass", settings.renderGrass},
        {"Video.VIDEO_AF_Qual", settings.anisotropyLevel},
        {"Video.VIDEO_ShadowMapQual", settings.shadowMapQuality},
        {"Video.VIDEO_ShadowMapRes", settings.shadowMapResolution},
        {"Video.VIDEO_SmoothShadow", settings.smoothShadows},
        {"Video.VIDEO_ParallaxMappingQual", settings.parallaxQuality},
        {"Video.VIDEO_UseParallaxShadows", settings.parallaxShadows},
        {"Video.VIDEO_UseSSAO", settings.ssao},
        {"Video.VIDEO_TextureQuality", settings.textureQuality},
        {"Video.VIDEO_UseEdgeAA", settings.edgeAA},
    };
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    for (const auto& entry : entries)
        list->AddInt(dsSTRID(entry.key), entry.value);
    return list;
}

dsREF_VECTOR::REF sslOptionsSys::GetScreenResList()
{
    // The vector is flat, two numbers per mode: mode i has its width at 2*i and its height at
    // 2*i+1, so mode 2 is found at elements 4 and 5. Half the element count is the number of valid
    // ids for SetScreenResByID.
    dsREF_VECTOR::REF sizes = dsREF_VECTOR::REF::Create();
    if (const vidDRIVER* driver = vidGetDriver()) {
        for (const vidMODE_INFO& mode : driver->GetCaps().modes) {
            sizes->Push(dsDATA(mode.width));
            sizes->Push(dsDATA(mode.height));
        }
    }
    return sizes;
}

int sslOptionsSys::GetScreenResID()
{
    const vidDRIVER* driver = vidGetDriver();
    const apCONFIG* config = apConfigGetGlobal();
    int width = 0;
    int height = 0;
    if (!driver || !config || !config->GetInt("Video.VIDEO_SizeX", width) ||
        !config->GetInt("Video.VIDEO_SizeY", height))
        return -1;
    const std::vector<vidMODE_INFO>& modes = driver->GetCaps().modes;
    // Only width and height are compared, so modes of equal size all resolve to the first of them.
    // A script that sets id 5 may therefore read back a smaller id if an earlier mode has the same
    // size.
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == width && modes[i].height == height)
            return static_cast<int>(i);
    return -1;
}

void sslOptionsSys::SetScreenResByID(int id)
{
    const vidDRIVER* driver = vidGetDriver();
    if (!driver || id < 0 || id >= static_cast<int>(driver->GetCaps().modes.size()))
        return;
    // The mode is copied rather than referenced, because SetVariable fires an event between the
    // two uses, and the height must not depend on the driver's list staying unchanged meanwhile.
    // Between the two calls the configuration holds the new width with the old height.
    const vidMODE_INFO mode = driver->GetCaps().modes[static_cast<size_t>(id)];
    SetVariable(-1, "Video.VIDEO_SizeX", dsDATA(mode.width));
    SetVariable(-1, "Video.VIDEO_SizeY", dsDATA(mode.height));
}

dsSTRING sslOptionsSys::GetControlKey(int userID, const char* actionText)
{
    dsSTRING action = Trim(actionText);
    bool mouseFirst = false;
    // Only the word "mouse" before the dot changes the search order. "mouse.FIRE" looks up "FIRE"
    // on the mouse first, while "keyboard.FIRE" and plain "FIRE" both start with the keyboard.
    if (const char* dot = std::strchr(action.CStr(), '.')) {
        mouseFirst = dsSTRING(action.CStr(), static_cast<int>(dot - action.CStr())) == kMouse;
        action = dsSTRING(dot + 1);
    }
    const char* const devices[2] = {mouseFirst ? kMouse : kKeyboard, mouseFirst ? kKeyboard : kMouse};
    bool configured = false;
    for (const char* device : devices) {
        dsSTRING text;
        const dsDATA value = GetVariable(userID, BindingKey(device, action.CStr()).CStr());
        if (value.GetType() != &dsGetStringType() || !value.GetString(text, dsCONV_TYPED_READ) || text.IsEmpty())
            continue;
        // A non-empty stored text counts as configured even when it holds no key. That is how "{}"
        // works: an action cleared on both devices gives an empty answer below instead of falling
        // back to the game context's binding.
        configured = true;
        dsVECTOR<gsiKEY_CHORD> chords;
        // Only the first key of the first chord is reported; further chords or keys of a
        // combination are left out of the answer.
        if (gsiKEY_CHORD::ParseText(text.CStr(), chords) && chords.Count() > 0 && chords[0].count > 0)
            return ControlKeyText(device, chords[0].keys[0]);
    }
    if (configured)
        return dsSTRING();
    const gsiCONTEXT::REF context = sslUserInputMng::GetUserContext(userID, dsSTRID("input_ctx_game"));
    if (!context.Get())
        return dsSTRING();
    // Reached only when neither device has a stored text, so what the context offers is used. The
    // devices are tried in the same order as above.
    for (const char* device : devices) {
        gsiKEY_CHORD chord;
        dsVECTOR<dsWSTRING> names;
        inpDEVICE* found = nullptr;
        if (context->FindCmdKeys(dsSTRID(device), action.CStr(), chord, names, found) && chord.count > 0)
            return ControlKeyText(device, chord.keys[0]);
    }
    return dsSTRING();
}

void sslOptionsSys::SetControlKey(int userID, const char* actionText, const char* valueText)
{
    const dsSTRING action = Trim(actionText);
    apCONFIG* config = sslUserMng::GetUserConfig(userID);
    if (!config)
        return;
    // Both devices are cleared before the value is looked at, so an empty value, or one naming
    // another device, leaves the action unbound. "{}" is stored rather than nothing so that
    // GetControlKey treats the action as configured.
    config->SetString(BindingKey(kKeyboard, action.CStr()).CStr(), "{}", false);
    config->SetString(BindingKey(kMouse, action.CStr()).CStr(), "{}", false);
    const dsSTRING value = Trim(valueText);
    const char* dot = std::strchr(value.CStr(), '.');
    if (!dot)
        return;
    const dsSTRING device(value.CStr(), static_cast<int>(dot - value.CStr()));
    if (!(device == kKeyboard) && !(device == kMouse))
        return;
    gsiKEY_CHORD chord;
    // For "mouse.2" the chord gets the single code 2 and its text goes to the mouse path, while
    // the keyboard path keeps "{}". GetControlKey then finds no chord on the keyboard, goes on to
    // the mouse and returns "mouse.2".
    chord.keys[0] = LeadingInt(dot + 1);
    chord.count = 1;
    dsSTRING text;
    chord.Format(text);
    SetVariable(userID, BindingKey(device.CStr(), action.CStr()).CStr(), dsDATA::FromString(text));
}

dsSTRING sslOptionsSys::GetControlKeyName(const char* valueText)
{
    const dsSTRING value = Trim(valueText);
    const char* dot = std::strchr(value.CStr(), '.');
    // A text that ends at the dot, such as "keyboard.", is refused here; LeadingInt would
    // otherwise turn the missing number into code 0.
    if (!dot || !dot[1])
        return dsSTRING();
    const dsSTRID kind(dsSTRING(value.CStr(), static_cast<int>(dot - value.CStr())), true);
    const inpINPUT* input = gsiGetInputDevices();
    // A missing input system, an invalid kind and an unknown device all end as index -1, then as a
    // null device, so one test below covers them all.
    const int index = input && kind.IsValid() ? input->FindDeviceByKind(kind) : -1;
    const inpDEVICE* device = index >= 0 ? input->GetDevice(index) : nullptr;
    char16_t name[inpKEY_NAME_MAX] = {};
    if (!device || !device->GetKeyName(LeadingInt(dot + 1), name))
        return dsSTRING();
    char narrow[128];
    return osWideToUtf8(name, narrow, sizeof narrow) ? dsSTRING(narrow) : dsSTRING();
}

dsREF_VECTOR::REF sslOptionsSys::VoiceGetInputDevices() { return DeviceRecords(true); }

dsREF_VECTOR::REF sslOptionsSys::VoiceGetOutputDevices() { return DeviceRecords(false); }

bool gsOptionsSysCreate()
{
    sslSystem* system = sslGetSystem();
    // A second call changes nothing while the object exists. A missing script system or global
    // object also counts as success, so start-up goes on without the script functions.
    if (!gObject.IsNull() || !system || system->GetGlobalObject().IsNull())
        return true;
    gClass = system->CreateClass(sslCLASS_REF());
    for (const SCRIPT_FUNCTION& function : kScriptFunctions)
        gClass.AddCbFuncEx(function.signature, function.callback, "", nullptr);
    gObject = system->CreateObject(gClass, kObjectName, nullptr);
    return true;
}

void gsOptionsSysDestroy()
{
    // The object is removed through the system that its own class belongs to, before the handles
    // are let go, since the removal needs both. Releasing gObject also lets a later
    // gsOptionsSysCreate build the object again.
    if (!gObject.IsNull())
        if (sslSystem* system = gObject.GetClass().GetSystem())
            system->RemoveObject(gObject);
    gObject.Release();
    gClass.Release();
}
