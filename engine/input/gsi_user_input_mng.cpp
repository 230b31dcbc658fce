/*
 * Shares the input devices out among the local users and stores the resulting contexts in the
 * users' data lists, where later calls find them again. The three Set...Input functions follow one
 * path: drop the old contexts, choose device bindings, let CreateUserContexts build over them,
 * then fire the change event. Configuration events take a second path, which re-reads a section
 * and gives it to the contexts already stored, leaving their bindings alone. The manager object
 * holds just the script class, the script object and the event receiver; the input functions are
 * static and work on the global input system and user manager. Both must exist before Create, or
 * its initial global input equips nobody.
 */
#include "engine/input/gsi_user_input_mng.h"

#include <cstring>

#include "engine/input/gsi_input_system.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_input.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_system.h"
#include "engine/user/gs_user_mng.h"

namespace {

constexpr char kClassName[] = "sslUserInputMng";
// This section is required: a user whose configuration lacks it gets no contexts and no layout
// changes. The two split-screen sections only replace it where a split key is chosen.
constexpr char kInputKey[] = "Controls.input";
constexpr char kSplitPrimaryKey[] = "Controls.split_screen_primary_input";
constexpr char kSplitSecondaryKey[] = "Controls.split_screen_secondary_input";

constexpr char kMouseClass[] = "inp_device_mouse";
constexpr char kKeyboardClass[] = "inp_device_keyboard";
constexpr char kXenonClass[] = "inp_device_gamepad_xenon";
constexpr char kPs3Class[] = "inp_device_gamepad_ps3";

// The five contexts of a user in the order of creation, with their keys in
// the user's data list.
constexpr int kContextCount = 5;
constexpr const char* kContextNames[kContextCount] = {"game", "ui", "cinematic", "debug", "fly_camera"};
// Runs parallel to kContextNames: one index picks both the context's name and its key, so the two
// arrays must be reordered together.
constexpr const char* kContextKeys[kContextCount] = {"input_ctx_game", "input_ctx_ui", "input_ctx_cinematic",
                                                     "input_ctx_debug", "input_ctx_fly_camera"};
// Position of "debug" in the two arrays above; it has to follow when their order changes.
constexpr int kDebugContext = 3;

sslUserInputMng* gManager = nullptr;
const dsEVENT_INDEX gInputChangedEvent("OnUserInputChanged");

// The context set through SetDbgContext, empty while none is set. Being a local static it is built
// on first use, so the order of static initialization across files does not matter.
gsiCONTEXT::REF& DbgOverride()
{
    static gsiCONTEXT::REF context;
    return context;
}

bool GlobalBool(const char* name)
{
    // Without an event manager the index stays -1 and the answer is false, so callers need no
    // check of their own.
    const int32_t var = dsEVENT_MGR::IsCreated() ? dsEVENT_MGR::RegisterVarByText(name, true) : -1;
    return var >= 0 && dsEVENT_MGR::GetVar(var).AsBool();
}

// The configuration's value under the dotted key as a section (typed read,
// then explicit); false when missing or no section.
bool ReadSection(const apCONFIG* config, const char* key, psSECTION& out)
{
    // Callers pass the result of GetUserConfig straight in, so a null configuration counts as a
    // missing section.
    if (!config)
        return false;
    const dsDATA value = config->Get(key);
    if (value.IsEmpty())
        return false;
    if (psDataToSection(value, out))
        return true;
    // Each mode works on a fresh copy, because ConvertTo changes its object in place and the
    // second try must not start from what the first one left.
    for (const int mode : {1, 2}) {
        dsDATA converted = value;
        if (converted.ConvertTo(&psGetSectionType(), mode) && psDataToSection(converted, out))
            return true;
    }
    return false;
}

dsDATA ContextValue(const gsiCONTEXT::REF& context)
{
    // Wraps an empty handle as well, so a script receives a value of the context type even when
    // there is no context. ContextOf is the way back.
    dsDATA value;
    value.AssignTyped(&gsiGetRefContextType(), &context);
    return value;
}

// The context a value of the user's data list holds; empty for any other
// value.
gsiCONTEXT::REF ContextOf(const dsDATA& value)
{
    // The cast below is valid only for this exact type, hence the comparison of type descriptors
    // before the raw data is read.
    if (value.GetType() != &gsiGetRefContextType())
        return gsiCONTEXT::REF();
    return *static_cast<const gsiCONTEXT::REF*>(value.GetConstData());
}

// A binding of the class bound to the first device whose type is the
// class's driver type; null when the class is unknown or no device has
// that type.
gsiBINDING_REF BindClass(const gsiINPUT_SYSTEM& system, const char* className)
{
    // The search stops at the first matching device, so with two mice connected only the first is
    // bound. SetSplitScreenInput needs particular devices and uses BindDevice instead.
    const inpINPUT* input = system.GetInput();
    gsiBINDING_REF binding = system.CreateDeviceBindingByName(dsSTRID(className));
    if (!binding || !binding->description || !input)
        return gsiBINDING_REF();
    const dsSTRID driver = binding->description->nameDriver;
    for (int i = 0; i < input->GetDeviceCount(); ++i) {
        inpDEVICE* device = input->GetDevice(i);
        // The test for an empty driver keeps a class without a driver name from matching a device
        // whose kind is empty too.
        if (device && device->GetKindId() == driver && !driver.IsEmpty()) {
            binding->device = device;
            return binding;
        }
    }
    return gsiBINDING_REF();
}

// A binding for the device: the class its type serves, bound to it; null
// when the class makes none.
gsiBINDING_REF BindDevice(const gsiINPUT_SYSTEM& system, inpDEVICE* device)
{
    // The device is dereferenced at once and must not be null. Taking the device itself lets the
    // caller bind the second keyboard, mouse or pad.
    const dsSTRID kind = device->GetKindId();
    const char* className = kind.EqualsText("mouse")           ? kMouseClass
                            : kind.EqualsText("keyboard")      ? kKeyboardClass
                            : kind.EqualsText("gamepad_xenon") ? kXenonClass
                            : kind.EqualsText("gamepad_ps3")   ? kPs3Class
                                                               : nullptr;
    gsiBINDING_REF binding = className ? system.CreateDeviceBindingByName(dsSTRID(className)) : gsiBINDING_REF();
    if (binding)
        binding->device = device;
    return binding;
}

// Global and single input: the pad bindings and the mouse-and-keyboard
// pair (both or neither), the pair first when `pairFirst`.
dsVECTOR<gsiBINDING_REF> BindAll(const gsiINPUT_SYSTEM& system, bool pairFirst)
{
    // With a mouse, a keyboard and one pad of each kind, `pairFirst` gives mouse, keyboard, xenon,
    // ps3; otherwise the order is xenon, ps3, mouse, keyboard. With a mouse but no keyboard only
    // the pads remain.
    dsVECTOR<gsiBINDING_REF> pads;
    for (const char* className : {kXenonClass, kPs3Class})
        if (gsiBINDING_REF pad = BindClass(system, className))
            pads.Push(pad);
    dsVECTOR<gsiBINDING_REF> pair;
    gsiBINDING_REF mouse = BindClass(system, kMouseClass);
    gsiBINDING_REF keyboard = BindClass(system, kKeyboardClass);
    if (mouse && keyboard) {
        pair.Push(mouse);
        pair.Push(keyboard);
    }
    const dsVECTOR<gsiBINDING_REF>& first = pairFirst ? pair : pads;
    const dsVECTOR<gsiBINDING_REF>& second = pairFirst ? pads : pair;
    dsVECTOR<gsiBINDING_REF> list;
    for (const gsiBINDING_REF& binding : first)
        list.Push(binding);
    for (const gsiBINDING_REF& binding : second)
        list.Push(binding);
    return list;
}

// --- the script class ------------------------------------------------------------

void SetGlobalInputNative(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) { sslUserInputMng::SetGlobalInput(); }
void SetSingleInputNative(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) { sslUserInputMng::SetSingleInput(); }
void SetSplitScreenInputNative(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    sslUserInputMng::SetSplitScreenInput();
}

void GetDbgContextNative(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    if (result)
        *result = ContextValue(sslUserInputMng::GetDbgContext());
}

// A user's context by its key ("input_ctx_game" ...): an empty handle for
// an index outside the users or a key the user has no context under.
void GetUserContextNative(int count, dsDATA* args, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    if (!result)
        return;
    int user = -1;
    dsSTRING key;
    // Missing or unreadable arguments still produce a result, an empty context handle, so the
    // script never sees `result` left as it was.
    if (count < 2 || !args || !args[0].GetInt(user, 1) || !args[1].GetString(key, 1)) {
        *result = ContextValue(gsiCONTEXT::REF());
        return;
    }
    *result = ContextValue(sslUserInputMng::GetUserContext(user, dsSTRID(key.CStr())));
}

void GetGlobalFocusDeviceNative(int, dsDATA*, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    const gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    const dsSTRID kind = system ? system->GetFocusDeviceKind() : dsSTRID();
    if (result)
        *result = dsDATA::FromString(dsSTRING(kind.GetStr()));
}

struct SCRIPT_FUNCTION {
    const char* signature;
    sslCB_FUNC_EX callback;
};

// Init registers every row, so a further script function needs a native callback and a row here.
// The signature text must agree with the arguments the callback reads.
constexpr SCRIPT_FUNCTION kScriptFunctions[] = {
    {"SetGlobalInput()", &SetGlobalInputNative},
    {"SetSingleInput()", &SetSingleInputNative},
    {"SetSplitScreenInput()", &SetSplitScreenInputNative},
    {"GetDbgContext(): refGSI_CONTEXT", &GetDbgContextNative},
    {"GetUserContext(userIdx : int, key : string): refGSI_CONTEXT", &GetUserContextNative},
    {"GetGlobalFocusDevice(): string", &GetGlobalFocusDeviceNative},
};

}   // namespace

// --- the manager -----------------------------------------------------------------

bool sslUserInputMng::Create()
{
    // A repeated call does not run Init again, so the devices stay with the users who have them.
    if (gManager)
        return true;
    // The pointer is set before Init runs, because Init can fire "OnUserInputChanged" and a
    // listener calling Get should find the manager.
    gManager = new sslUserInputMng;
    gManager->Init();
    return true;
}

// May be called without a manager, since deleting null does nothing. The users' contexts are not
// released here; they stay in their data lists.
void sslUserInputMng::Destroy()
{
    delete gManager;
    gManager = nullptr;
}

sslUserInputMng* sslUserInputMng::Get() { return gManager; }

// Without a script system the class and object are left out, but input assignment and events are
// still set up.
void sslUserInputMng::Init()
{
    if (sslSystem* system = sslGetSystem(); system && !system->GetGlobalObject().IsNull()) {
        m_class = system->CreateClass(sslCLASS_REF());
        system->NameClass(dsSTRID(kClassName), m_class);
        for (const SCRIPT_FUNCTION& function : kScriptFunctions)
            m_class.AddCbFuncEx(function.signature, function.callback, "", nullptr);
        m_object = system->CreateObject(m_class, kClassName, this);
    }
    // Runs before the subscription below, so configuration events raised while the first contexts
    // are built do not reach this manager.
    SetGlobalInput();
    m_events.owner = this;
    if (dsEVENT_MGR::IsCreated())
        for (const EVENT_ENTRY& entry : EventTable())
            if (const int32_t index = entry.eventIndex.Get(); index >= 0)
                dsEVENT_MGR::Subscribe(index, &m_events, 0);
}

sslUserInputMng::~sslUserInputMng()
{
    // Cleared first, so that an event arriving during the teardown is dropped by HandleEvent.
    m_events.owner = nullptr;
    // The system is taken from the object's own class, which leads to the one that created it. A
    // null object means Init registered nothing, so there is no name to remove.
    if (!m_object.IsNull())
        if (sslSystem* system = m_object.GetClass().GetSystem()) {
            system->RemoveObject(m_object);
            system->UnnameClass(dsSTRID(kClassName));
        }
    // The handles are let go only after the system has removed the object and the class name,
    // which still need them.
    m_object.Release();
    m_class.Release();
    if (dsEVENT_MGR::IsCreated())
        for (const EVENT_ENTRY& entry : EventTable())
            if (const int32_t index = entry.eventIndex.Get(); index >= 0)
                dsEVENT_MGR::Unsubscribe(index, &m_events, 0);
}

std::span<const sslUserInputMng::EVENT_ENTRY> sslUserInputMng::EventTable()
{
    // The handlers are static functions, so a row needs no manager pointer. Init, the destructor
    // and HandleEvent all read this table, which keeps subscribing, unsubscribing and dispatch in
    // step.
    static const EVENT_ENTRY table[] = {
        {dsEVENT_INDEX("gsUserConfigChanged"), &HandleUserConfigChanged},
        {dsEVENT_INDEX("gsCfgVarChanged"), &HandleCfgVarChanged},
    };
    return table;
}

void sslUserInputMng::EVENTS::HandleEvent(const dsEVENT* event)
{
    if (!owner || !event)
        return;
    for (const EVENT_ENTRY& entry : EventTable())
        if (entry.eventIndex.Get() == event->eventIndex) {
            entry.handler(*event);
            return;
        }
}

// --- contexts --------------------------------------------------------------------

gsiCONTEXT::REF sslUserInputMng::GetUserContext(int userIdx, dsSTRID key)
{
    const dsDATA value = sslUserMng::GetUserData(userIdx, key);
    if (value.IsEmpty())
        return gsiCONTEXT::REF();
    if (value.GetType() == &gsiGetRefContextType())
        return ContextOf(value);
    // ConvertTo works in place, so a copy is converted and the value in the user's data list keeps
    // its type.
    dsDATA converted = value;
    return converted.ConvertTo(&gsiGetRefContextType(), 2) ? ContextOf(converted) : gsiCONTEXT::REF();
}

gsiCONTEXT::REF sslUserInputMng::GetDbgContext()
{
    // The override comes first and works even when there is no input system.
    if (!DbgOverride().IsEmpty())
        return DbgOverride();
    const gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    return system ? system->GetCommonContext() : gsiCONTEXT::REF();
}

void sslUserInputMng::SetDbgContext(const gsiCONTEXT::REF& context) { DbgOverride() = context; }

// Removes just the entries under the five context keys; other data of the user is untouched. A
// user without a data list is skipped.
void sslUserInputMng::ReleaseUserContexts(int userIdx)
{
    const sslUserMng* users = sslUserMng::Get();
    const dsVECTOR_PARAM_LIST::REF data = users ? users->GetUserDataList(userIdx) : dsVECTOR_PARAM_LIST::REF();
    if (!data.Get())
        return;
    gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    for (const char* keyText : kContextKeys) {
        const dsSTRID key(keyText);
        const dsDATA* value = data->Find(key);
        if (!value)
            continue;
        // The local handle keeps the context referenced while it is cleared, switched off and
        // taken out of the input system. `value` points into the data list, so it has to be read
        // before the Erase below.
        if (const gsiCONTEXT::REF context = ContextOf(*value); context.Get()) {
            context->ClearInput();
            context->Activate(false);
            if (system)
                system->RemoveContext(context);
        }
        // Erased even if the value held no context, so that nothing stale remains under the key.
        data->Erase(key);
    }
}

void sslUserInputMng::ReleaseAllUserContexts()
{
    // Walks the whole user list rather than the primary and secondary users, so somebody who no
    // longer holds either role loses the old contexts too.
    const sslUserMng* users = sslUserMng::Get();
    for (int i = 0; users && i < users->GetUserCount(); ++i)
        ReleaseUserContexts(i);
}

// The user's old contexts must be released first, as the callers do: storing a new value under a
// key does not take the former context off the input system.
void sslUserInputMng::CreateUserContexts(const char* splitKey, int userIdx, const dsVECTOR<gsiBINDING_REF>& bindings)
{
    const sslUserMng* users = sslUserMng::Get();
    gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    const dsVECTOR_PARAM_LIST::REF data = users ? users->GetUserDataList(userIdx) : dsVECTOR_PARAM_LIST::REF();
    if (!data.Get() || !system)
        return;
    const apCONFIG* config = sslUserMng::GetUserConfig(userIdx);
    psSECTION input;
    if (!ReadSection(config, kInputKey, input))
        return;
    // The split section is read into its own variable, so a failed read leaves "game" on the
    // general section.
    psSECTION game = input;
    psSECTION split;
    if (splitKey && ReadSection(config, splitKey, split))
        game = split;
    // Index 0 is "game". With the key "Controls.split_screen_primary_input" it is built from that
    // section while the other four use "Controls.input"; all five share the same bindings.
    for (int i = 0; i < kContextCount; ++i) {
        const gsiCONTEXT::REF context =
            system->CreateUserContext(dsSTRID(kContextNames[i]), i == 0 ? game : input, bindings);
        data->SetValue(dsSTRID(kContextKeys[i]), ContextValue(context));
        // The variable is read at creation only; a later change of it does not switch this context
        // by itself.
        if (i == kDebugContext && GlobalBool("IsDebugMode"))
            context->Activate(true);
    }
}

void sslUserInputMng::FireInputChanged()
{
    const int32_t event = gInputChangedEvent.Get();
    // A negative index means the event is unknown, and nothing is fired.
    if (event >= 0)
        dsEVENT_MGR::FireEvent(event);
}

void sslUserInputMng::SetGlobalInput()
{
    // Comes before the checks, so the users lose their contexts even when the function then
    // returns early.
    ReleaseAllUserContexts();
    const gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    const sslUserMng* users = sslUserMng::Get();
    if (!system || !users)
        return;
    // An empty binding list is passed on as well, and the event follows in either case.
    // SetSingleInput stops instead when there are no bindings.
    CreateUserContexts(nullptr, users->GetPrimaryUserIdx(), BindAll(*system, false));
    FireInputChanged();
}

void sslUserInputMng::SetSingleInput()
{
    ReleaseAllUserContexts();
    const gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    const sslUserMng* users = sslUserMng::Get();
    if (!system || !users)
        return;
    const dsVECTOR<gsiBINDING_REF> bindings = BindAll(*system, true);
    // With nothing to bind, the users are left without contexts and no event is fired.
    if (bindings.Count() == 0)
        return;
    CreateUserContexts(nullptr, users->GetPrimaryUserIdx(), bindings);
    FireInputChanged();
}

// A keyboard goes to the primary user before any pad does. Two keyboards give one to each user; a
// keyboard and a pad give the pad to the secondary user; a lone keyboard is shared; two pads
// without a keyboard give one each.
void sslUserInputMng::SetSplitScreenInput()
{
    ReleaseAllUserContexts();
    const gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    const sslUserMng* users = sslUserMng::Get();
    const inpINPUT* input = system ? system->GetInput() : nullptr;
    if (!input || !users)
        return;
    // The first and second device of each kind.
    inpDEVICE* mice[2] = {};
    inpDEVICE* keyboards[2] = {};
    // Both pad kinds share these slots, so one xenon and one ps3 pad count as first and second, in
    // device order.
    inpDEVICE* pads[2] = {};
    // Fills the first free slot; a third device of the kind is ignored.
    auto note = [](inpDEVICE*(&slots)[2], inpDEVICE* device) {
        if (!slots[0])
            slots[0] = device;
        else if (!slots[1])
            slots[1] = device;
    };
    for (int i = 0; i < input->GetDeviceCount(); ++i) {
        inpDEVICE* device = input->GetDevice(i);
        // A null device gets an empty kind, which matches none of the names below and is thus
        // skipped.
        const dsSTRID kind = device ? device->GetKindId() : dsSTRID();
        if (kind.EqualsText("mouse"))
            note(mice, device);
        else if (kind.EqualsText("keyboard"))
            note(keyboards, device);
        else if (kind.EqualsText("gamepad_ps3") || kind.EqualsText("gamepad_xenon"))
            note(pads, device);
    }
    const bool shared = keyboards[0] && !keyboards[1] && !pads[0];
    // When a keyboard serves the primary user, the first pad is still free for the secondary one;
    // otherwise the primary user takes it and the second pad is needed.
    inpDEVICE* secondPad = keyboards[0] ? pads[0] : pads[1];

    // Appends a binding for the device; false when its class makes none.
    dsVECTOR<gsiBINDING_REF> list;
    auto add = [&](inpDEVICE* device) {
        gsiBINDING_REF binding = BindDevice(*system, device);
        if (binding)
            list.Push(binding);
        return binding.Get() != nullptr;
    };

    if (keyboards[0]) {
        // A missing mouse is accepted, but a mouse that is present and cannot be bound ends the
        // assignment.
        if (!add(keyboards[0]) || (mice[0] && !add(mice[0])))
            return;
    } else if (pads[0]) {
        if (!add(pads[0]))
            return;
    } else {
        return;
    }
    // Happens before the secondary user's devices are checked. With a single pad and no keyboard,
    // the primary user is equipped, then the function returns without firing the event.
    CreateUserContexts(shared ? kSplitPrimaryKey : nullptr, users->GetPrimaryUserIdx(), list);
    // The list is reused, and without this the secondary user would also get the primary user's
    // bindings.
    list.Clear();

    if (shared || keyboards[1]) {
        // A shared keyboard gets a second binding object here, so the two users have separate
        // bindings to one device. The first mouse stays with the primary user.
        if (!add(shared ? keyboards[0] : keyboards[1]) || (mice[1] && !add(mice[1])))
            return;
    } else if (secondPad) {
        if (!add(secondPad))
            return;
    } else {
        return;
    }
    CreateUserContexts(shared ? kSplitSecondaryKey : nullptr, users->GetSecondaryUserIdx(), list);
    FireInputChanged();
}

// --- layout changes --------------------------------------------------------------

void sslUserInputMng::HandleUserConfigChanged(const dsEVENT& event)
{
    const dsDATA* userParam = event.FindParam(dsSTRID("userID"));
    int userIdx = 0;
    if (!userParam || !userParam->GetInt(userIdx, 1))
        return;
    const apCONFIG* config = sslUserMng::GetUserConfig(userIdx);
    psSECTION section;
    if (!ReadSection(config, kInputKey, section))
        return;
    const sslUserMng* users = sslUserMng::Get();
    if (!users)
        return;
    // Only the primary and secondary users have a split section; others keep "Controls.input". If
    // the split section cannot be read, the layouts stay as they are.
    if (GlobalBool("IsSplitScreen")) {
        const char* splitKey = userIdx == users->GetPrimaryUserIdx()     ? kSplitPrimaryKey
                               : userIdx == users->GetSecondaryUserIdx() ? kSplitSecondaryKey
                                                                         : nullptr;
        if (splitKey && !ReadSection(config, splitKey, section))
            return;
    }
    const dsVECTOR_PARAM_LIST::REF data = users->GetUserDataList(userIdx);
    if (!data.Get())
        return;
    // The contexts first: setting layouts touches no data list, but a copy
    // keeps the walk independent of the list.
    dsVECTOR<gsiCONTEXT::REF> contexts;
    // Entries are picked by value type and not by the five keys, so a context stored under another
    // key is updated too.
    for (const dsPARAM& entry : *data)
        if (gsiCONTEXT::REF context = ContextOf(entry.value); context.Get())
            contexts.Push(context);
    for (const gsiCONTEXT::REF& context : contexts)
        context->SetLayouts(section);
}

void sslUserInputMng::HandleCfgVarChanged(const dsEVENT& event)
{
    const dsDATA* sectionParam = event.FindParam(dsSTRID("section"));
    dsSTRING section;
    // The comparison is exact and case-sensitive. The same event is handed on, so it must also
    // carry "userID", or the handler returns without doing anything.
    if (sectionParam && sectionParam->GetString(section, 1) && std::strcmp(section.CStr(), "Controls") == 0)
        HandleUserConfigChanged(event);
}
