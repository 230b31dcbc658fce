/*
 * Runs input from the messages of one actor: an update polls the devices, evaluates the contexts
 * and then answers a key capture, while subscribed events set the flags that those steps read.
 * Start-up goes from device classes to device layer to contexts, because the contexts are built
 * from the other two. Tear-down makes the contexts let go of their devices before the layer and
 * the registry are deleted. Two pieces of state live outside the object: the pointer to the
 * current system, and a playback that waits here until the next Init moves it in.
 */
#include "engine/input/gsi_input_system.h"

#include <string>
#include <utility>

#include "engine/actor/ia_manager.h"
#include "engine/appstate/lvl_timer.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fio/fio_system.h"
#include "engine/fio/gts_task.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_input.h"
#include "engine/input/inp_input_pc.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_file.h"
#include "engine/ps/ap_config.h"
#include "platform/plt_input.h"
#include "platform/plt_input_fake.h"
#include "platform/plt_input_playback.h"

namespace {

// Set through gsiSetInputSystem, not by the constructor, and cleared by gsiDestroyInputSystem.
gsiINPUT_SYSTEM* gSystem = nullptr;

// The playback the next Init takes over, and its name.
std::unique_ptr<pltINPUT_PLAYBACK> gPendingPlayback;
std::string gPendingPlaybackName;

// Bytes of the key name sent with "uiInputKeyReceive", the terminator
// included.
constexpr int kKeyNameUtf8Max = 4096;

constexpr const char* kKeyRequestEvent = "uiInputKeyRequest";
constexpr const char* kUIShowedEvent = "sysUIShowed";
constexpr const char* kUIHiddenEvent = "sysUIHidden";
constexpr const char* kFocusChangeEvent = "uiFocusDeviceChange";
constexpr const char* kKeyReceiveEvent = "uiInputKeyReceive";
// The events that are received; the other two names are only fired. Subscribe and the destructor
// both walk this list, so a name added here is subscribed and unsubscribed alike.
constexpr const char* kEvents[] = {kKeyRequestEvent, kUIShowedEvent, kUIHiddenEvent};
// Suspend-mask bits under which the vibration pauses.
constexpr uint32_t kVibrationPauseModes = 0x02 | 0x04 | 0x08 | 0x20;

// The index of the event, registered on first use; -1 without the manager.
int32_t EventIndex(const char* name) { return dsEVENT_MGR::IsCreated() ? dsEVENT_MGR::RegisterEventByText(name) : -1; }

// Without an event manager the index is -1 and the event is dropped silently.
void Fire(const char* name, const dsPARAM_LIST_VIEW& params)
{
    const int32_t index = EventIndex(name);
    if (index >= 0)
        dsEVENT_MGR::FireEvent(index, &params);
}

}   // namespace

gsiINPUT_SYSTEM::gsiINPUT_SYSTEM() : iaOBJECT(gsiINPUT_SYSTEM_PRIORITY) {}

// Works after ShutDown as well as without it: by then the input and the registry are null, so
// SetInput returns at once and the delete does nothing.
gsiINPUT_SYSTEM::~gsiINPUT_SYSTEM()
{
    for (const char* name : kEvents) {
        const int32_t index = EventIndex(name);
        if (index >= 0)
            dsEVENT_MGR::Unsubscribe(index, &m_events, 0);
    }
    ReleaseContextDevices();
    SetInput(nullptr);
    // The global registry pointer is cleared only while it still names this system's registry, so
    // one set by somebody else stays.
    if (gsiGetDeviceClasses() == m_classes)
        gsiSetDeviceClasses(nullptr);
    delete m_classes;
}

// --- start-up and shut-down ------------------------------------------------------

bool gsiINPUT_SYSTEM::Init(pltWINDOW* window, const char* deviceFile)
{
    if (!gPendingPlayback)
        return InitWith(new inpINPUT_PC(pltCreateSdlInputBackend()), window, deviceFile);
    // As on a desktop, a keyboard and a mouse are there from the start; the
    // pad is plugged in by the playback.
    pltINPUT_FAKE* devices = new pltINPUT_FAKE;
    devices->AddKeyboard();
    devices->AddMouse();
    InitWith(new inpINPUT_PC(devices), window, deviceFile);
    // Must follow InitWith: its SetInput call resets m_playbackDevices to null, which would leave
    // the playback with nothing to drive.
    m_playback = std::move(gPendingPlayback);
    m_playbackDevices = devices;
    if (osDebugOutputOn()) {
        const std::vector<pltPLAYBACK_EVENT>& events = m_playback->GetEvents();
        // The empty case is split off because front() and back() need at least one event.
        const dsSTRING span = events.empty() ? dsSTRING("no events")
                                             : dsStrFormat("%zu events over frames %d-%d", events.size(),
                                                           int(events.front().frame), int(events.back().frame));
        osDebugPrint(
            dsStrFormat("input: playing %s (%s) on fake devices\n", gPendingPlaybackName.c_str(), span.CStr()).CStr());
    }
    gPendingPlaybackName.clear();
    return true;
}

bool gsiINPUT_SYSTEM::InitWith(inpINPUT* input, pltWINDOW* window, const char* deviceFile)
{
    // Classes load once per registry: a second call before ShutDown keeps those already read and
    // ignores its `deviceFile`.
    if (!m_classes) {
        // The device files are read from the folder when they are there,
        // before any package that holds them.
        fioSetLoadFromDiskOverride(true);
        m_classes = new gsiDEVICE_CLASSES();
        gsiSetDeviceClasses(m_classes);
        m_classes->RegisterRootClass();
        // Without the file there are no classes: the contexts get no entries.
        m_classes->LoadClassList(deviceFile ? deviceFile : gsiDEVICE_FILE);
        m_classes->ParseAll();
        fioSetLoadFromDiskOverride(false);
    }
    // Comes before the contexts are created, since CreateSystemContext hands them m_input as it is
    // at that moment.
    SetInput(input);
    // A layer that made only some devices, or none, is used as it is.
    if (m_input)
        m_input->Init();
    // The flag keeps a repeated call from starting the actor twice; the two tests below likewise
    // keep contexts that already exist.
    if (!(GetFlags() & iaFLAG_STARTED))
        iaMANAGER::Get().StartObject(this, 0);
    if (!m_common.Get())
        m_common = CreateSystemContext(dsSTRID("common"));
    if (!m_general.Get()) {
        m_general = CreateSystemContext(dsSTRID("general"));
        m_general->Activate(true);
    }
    if (m_input)
        m_input->SetWindow(window, true);
    dsSTRID focus;
    // A missing setting leaves the current kind alone. Only if the kind is then empty, on a first
    // start or after an empty setting, does "keyboard" step in.
    if (gsiGetFocusDeviceSetting(focus))
        m_focusDeviceKind = focus;
    if (m_focusDeviceKind.IsEmpty())
        m_focusDeviceKind = dsSTRID("keyboard");
    return true;
}

bool gsiINPUT_SYSTEM::ShutDown()
{
    // Read before RemoveObject, which may change the flags; the answer decides at the end who
    // deletes the object. Members are still used after the removal, so this relies on the manager
    // deleting the object later and not within the call.
    const bool managed = (GetFlags() & iaFLAG_STARTED) != 0;
    if (managed && !(GetFlags() & iaFLAG_DEAD))
        iaMANAGER::Get().RemoveObject(this, nullptr);
    // Contexts are deactivated while their device entries still exist; only then are the entries
    // released and the devices deleted.
    for (const gsiCONTEXT::REF& context : m_contexts)
        context->Activate(false);
    if (m_common.Get())
        m_common->Activate(false);
    // The contexts may outlive the system: none keeps a binding to a device
    // that goes now.
    ReleaseContextDevices();
    SetInput(nullptr);
    if (gsiGetDeviceClasses() == m_classes)
        gsiSetDeviceClasses(nullptr);
    delete m_classes;
    m_classes = nullptr;
    if (apConfigGetGlobal()) {
        gsiSetFocusDeviceSetting(m_focusDeviceKind, false);
        // The focus device reaches the next run; a pending user-data save
        // takes one more step.
        apConfigSaveGlobal();
    }
    gtsGetTaskList().Update();
    return managed;
}

void gsiINPUT_SYSTEM::ReleaseContextDevices()
{
    for (const gsiCONTEXT::REF& context : m_contexts) {
        context->ClearDevices();
        context->GetVibration().ClearDevices();
    }
    // Handled apart from the list, because RemoveContext can take "common" out of it while
    // m_common still holds the context.
    if (m_common.Get()) {
        m_common->ClearDevices();
        m_common->GetVibration().ClearDevices();
    }
}

void gsiINPUT_SYSTEM::SetInput(inpINPUT* input)
{
    // Without this test, passing the current layer again would delete it and then store the
    // dangling pointer.
    if (input == m_input)
        return;
    // The fake devices belong to the layer deleted below, so the pointer to them goes first.
    // InitWith's caller sets it again for a playback.
    m_playbackDevices = nullptr;
    if (m_input) {
        m_input->ShutDown();
        delete m_input;
    }
    m_input = input;
}

// --- contexts ------------------------------------------------------------------------

gsiCONTEXT::REF gsiINPUT_SYSTEM::CreateSystemContext(dsSTRID name)
{
    gsiCONTEXT::REF context = gsiCONTEXT::REF::Create();
    context->BuildFromDeviceClasses(name, m_classes, m_input);
    gsiInsertContext(m_contexts, context);
    return context;
}

gsiCONTEXT::REF gsiINPUT_SYSTEM::CreateUserContext(dsSTRID name, const psSECTION& section,
                                                   const dsVECTOR<gsiBINDING_REF>& bindings)
{
    // Unlike a system context, this one gets its devices from the caller's bindings, not from the
    // registry and the device layer.
    gsiCONTEXT::REF context = gsiCONTEXT::REF::Create();
    context->BuildFromSection(name, section, bindings);
    gsiInsertContext(m_contexts, context);
    return context;
}

void gsiINPUT_SYSTEM::RemoveContext(const gsiCONTEXT::REF& context)
{
    // Held for the call: the list's reference may be the last but this one.
    const gsiCONTEXT::REF held = context;
    if (!held.Get())
        return;
    held->Activate(false);
    // The index is negative for a context that is not in the list; it has still been deactivated
    // above.
    const int32_t at = gsiFindContext(m_contexts, held.Get());
    if (at >= 0)
        m_contexts.Erase(at);
}

gsiBINDING_REF gsiINPUT_SYSTEM::CreateDeviceBindingByName(dsSTRID className) const
{
    return m_classes ? m_classes->CreateDeviceBinding(className.GetStr()) : gsiBINDING_REF();
}

// --- the frame ---------------------------------------------------------------------------

void gsiINPUT_SYSTEM::PlayInput(int32_t frame)
{
    // Once another layer has replaced the fake devices, the second pointer is null and the
    // playback falls silent, although it is still held.
    if (m_playback && m_playbackDevices)
        m_playback->PlayUpTo(frame, *m_playbackDevices);
}

// The poll comes first, so that the contexts and the key capture both work on this frame's key
// states.
void gsiINPUT_SYSTEM::Update()
{
    if (m_input)
        m_input->Update();
    UpdateContexts();
    CaptureKey();
}

void gsiINPUT_SYSTEM::UpdateContexts()
{
    const float levelTime = lvlTIMER::GetTime();
    // Done for every context, active or not, and even while the UI is shown; the return below then
    // skips the passes and EndFrame.
    for (const gsiCONTEXT::REF& context : m_contexts)
        context->BeginFrame(m_uiShown);
    if (m_uiShown)
        return;
    // Larger chords go first across all contexts: with 0x1D and 0x1C held, { 0x1D 0x1C } is
    // evaluated in the pass for size 2, before { 0x1C } gets its turn in the pass for size 1.
    for (int32_t size = gsiCHORD_MAX_KEYS; size >= 1; --size) {
        // By index, and each context held: a receiver of the event may
        // change the list.
        for (int32_t i = 0; i < m_contexts.Count(); ++i) {
            const gsiCONTEXT::REF context = m_contexts[i];
            if (!context->IsActive())
                continue;
            // Compared around this one pass, so a change is noticed per context and up to once per
            // pass. The context that changed last decides the system's kind.
            const dsSTRID before = context->GetFocusDeviceKind();
            context->EvaluatePass(size, levelTime);
            const dsSTRID after = context->GetFocusDeviceKind();
            if (after == before)
                continue;
            // Stored before the event is fired, so a receiver that asks for the focus device
            // already gets the new one.
            m_focusDeviceKind = after;
            dsFIXED_PARAM_LIST<1> params;
            dsDATA value;
            value.AssignStrId(after);
            params.Add(dsSTRID("focusDevice"), value);
            Fire(kFocusChangeEvent, params);
            gsiSetFocusDeviceSetting(after, true);
        }
    }
    // A loop of its own, because every pass over every context must be finished first. A context
    // that a receiver deactivated meanwhile is left out.
    for (const gsiCONTEXT::REF& context : m_contexts)
        if (context->IsActive())
            context->EndFrame();
}

void gsiINPUT_SYSTEM::CaptureKey()
{
    // A request stays pending over as many frames as it takes until a key is released.
    if (!m_keyCapturePending || !m_input)
        return;
    const inpKEY_REF key = m_input->FindJustReleasedKey();
    if (!key.device)
        return;
    // Cleared before the event is fired, so a receiver can request the next capture from within
    // its handler without the request being wiped afterwards.
    m_keyCapturePending = false;
    char16_t name[inpKEY_NAME_MAX];
    name[0] = 0;
    int keyId = key.key;
    // A key without a name is reported as keyId -1; the event is still fired and carries the
    // device's kind.
    if (!key.device->GetKeyName(key.key, name))
        keyId = -1;
    char text[kKeyNameUtf8Max];
    // A name that cannot be converted is sent as an empty string, so `text` is terminated in
    // either case.
    if (!osWideToUtf8(name, text, kKeyNameUtf8Max))
        text[0] = 0;
    dsFIXED_PARAM_LIST<3> params;
    dsDATA device;
    device.AssignStrId(key.device->GetKindId());
    dsDATA id;
    id.AssignInt(keyId);
    params.Add(dsSTRID("device"), device);
    params.Add(dsSTRID("keyId"), id);
    params.Add(dsSTRID("keyName"), dsDATA::FromString(dsSTRING(text)));
    Fire(kKeyReceiveEvent, params);
}

void gsiINPUT_SYSTEM::OnLevelStarted()
{
    // Every description that names commands is read by now: those of the
    // start-up and of the level's class databases.
    if (m_classes)
        m_classes->ReportUnreadCommands();
    if (m_input)
        m_input->Reset();
    for (const gsiCONTEXT::REF& context : m_contexts)
        context->ClearInput();
    PauseVibration(false);
}

void gsiINPUT_SYSTEM::PauseVibration(bool paused)
{
    for (const gsiCONTEXT::REF& context : m_contexts)
        context->GetVibration().Pause(paused);
}

// --- messages and events ------------------------------------------------------------

void gsiINPUT_SYSTEM::Subscribe()
{
    for (const char* name : kEvents) {
        const int32_t index = EventIndex(name);
        if (index >= 0)
            dsEVENT_MGR::Subscribe(index, &m_events, 0);
    }
}

int gsiINPUT_SYSTEM::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_INIT:
        // The owner is set before subscribing, since HandleEvent drops whatever arrives without
        // one.
        m_events.owner = this;
        Subscribe();
        return iaREPLY_CONTINUE;
    // The subscriptions themselves last until the destructor; with no owner, events arriving in
    // between are ignored.
    case iaMSG_TERM: m_events.owner = nullptr; return iaREPLY_CONTINUE;
    case iaMSG_UPDATE: Update(); return iaREPLY_CONTINUE;
    case iaMSG_LEVEL_STARTED: OnLevelStarted(); return iaREPLY_CONTINUE;
    case iaMSG_MODE_CHANGE:
        // The pause bits add up to 0x2E: a new mask of 0x05 shares 0x04 with them and pauses,
        // while 0x01 shares none and resumes. Without data the vibration is left as it is.
        if (const auto* change = reinterpret_cast<const iaMODE_CHANGE_DATA*>(data))
            PauseVibration((change->newMode & kVibrationPauseModes) != 0);
        return iaOBJECT::DefaultMessage(id, data, sender);
    default: return iaOBJECT::DefaultMessage(id, data, sender);
    }
}

void gsiINPUT_SYSTEM::EVENTS::HandleEvent(const dsEVENT* event)
{
    if (!owner || !event)
        return;
    const dsSTRID name = dsEVENT_MGR::GetEventName(event->eventIndex);
    if (name.EqualsText(kKeyRequestEvent)) {
        owner->m_keyCapturePending = true;
    } else if (name.EqualsText(kUIShowedEvent)) {
        owner->m_uiShown = true;
        // Contexts and devices are both cleared, so that a key held while the UI opens does not
        // linger in either. Hiding the UI only drops the flag, and evaluation resumes with the
        // next update.
        for (const gsiCONTEXT::REF& context : owner->m_contexts)
            context->ClearInput();
        if (inpINPUT* input = owner->m_input)
            for (int i = 0; i < input->GetDeviceCount(); ++i)
                input->GetDevice(i)->Clear();
    } else if (name.EqualsText(kUIHiddenEvent)) {
        owner->m_uiShown = false;
    }
}

// --- the global ----------------------------------------------------------------------

gsiINPUT_SYSTEM* gsiGetInputSystem() { return gSystem; }
// Only swaps the pointer; a system set earlier is not deleted.
void gsiSetInputSystem(gsiINPUT_SYSTEM* system) { gSystem = system; }

inpINPUT* gsiGetInputDevices() { return gSystem ? gSystem->GetInput() : nullptr; }

void gsiSetInputPlayback(std::unique_ptr<pltINPUT_PLAYBACK> playback, const char* name)
{
    // A second call before Init replaces the waiting playback, and null withdraws it.
    gPendingPlayback = std::move(playback);
    gPendingPlaybackName = name ? name : "";
}

void gsiPlayInput(int32_t frame)
{
    if (gSystem)
        gSystem->PlayInput(frame);
}

void gsiDestroyInputSystem()
{
    gsiINPUT_SYSTEM* system = gSystem;
    if (!system)
        return;
    // Runs while the global still points to the system, so whatever ShutDown calls can still reach
    // it through gsiGetInputSystem.
    const bool managed = system->ShutDown();
    gSystem = nullptr;
    // An object the manager took over is the manager's to delete; deleting it here too would free
    // it twice.
    if (!managed)
        delete system;
}
