// The input system: the one game-side actor that owns all input.
//
// It owns the device layer (inpINPUT), the registry of device classes read
// from "inp_devices.ps" (gsi_device_classes.h) and the list of registered
// input contexts in ascending priority, "common" (inactive until a script
// activates it) and "general" (active) among them. It is created with the
// other singletons before start-up and reached through gsiGetInputSystem;
// Init (start-up) loads the classes, makes the device layer over the
// platform's input, starts the actor (update priority 15, right after the
// level timer's 10) and builds the two system contexts.
//
// Each update polls the devices, evaluates the active contexts in three
// passes (every three-key chord of every context, then two-key, then
// one-key; within a pass contexts in list order, each blocking the keys it
// used for those after it), follows the device the player used last (the
// focus device: event "uiFocusDeviceChange", setting "Input.FocusDevice")
// and answers a pending key capture ("uiInputKeyRequest" arms it; the next
// key released fires "uiInputKeyReceive" with the device's kind, the key's
// index and its name). Frames in which no actor is updated (mode 0x04)
// run the same three steps through SuspendedFrameUpdate. Between
// "sysUIShowed" and "sysUIHidden" no context is evaluated; a level start
// (message 1012) reports the device classes' commands that no part of the
// game reads (gsiDEVICE_CLASSES::ReportUnreadCommands), resets the devices,
// clears every context and resumes its vibration. A suspend-mask change (message 5) pauses every context's
// vibration while the new mask has any of the bits 0x2E, else resumes it.
//
// With a playback set before Init (the game's "-play-input FILE",
// gsiSetInputPlayback), the device layer runs on the platform's fake
// backend instead of the desktop's devices: a keyboard and a mouse attached
// from the start, the pad when the playback plugs it in, all driven by the
// playback's events, which the main loop hands over frame by frame
// (gsiPlayInput).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_event.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_device_classes.h"

struct pltWINDOW;
class inpINPUT;
class pltINPUT_FAKE;
class pltINPUT_PLAYBACK;

inline constexpr int32_t gsiINPUT_SYSTEM_PRIORITY = 15;

class gsiINPUT_SYSTEM : public iaOBJECT {
public:
    // Update priority 15, no input, no contexts, focus kind null.
    gsiINPUT_SYSTEM();
    gsiINPUT_SYSTEM(const gsiINPUT_SYSTEM&) = delete;
    gsiINPUT_SYSTEM& operator=(const gsiINPUT_SYSTEM&) = delete;
    // ShutDown's work on what is left: the devices and the registry go, the
    // contexts let go of their entries first.
    ~gsiINPUT_SYSTEM() override;

    // Start-up: the device classes (from `deviceFile`, gsiDEVICE_FILE unless
    // given; read with the disk tried before the packages), the device layer over the platform's input bound to the
    // window (exclusive), the actor's start, the contexts "common" and
    // "general", and the focus device from the setting ("keyboard" when it
    // is missing or empty). A missing or malformed device file leaves the
    // contexts without entries and is reported; a layer that made only some
    // devices is used as it is. A pending playback (gsiSetInputPlayback) is
    // taken over: the layer runs on fake devices it drives, and the
    // diagnostic output says "input: playing NAME (N events over frames
    // A-B) on fake devices". True.
    bool Init(pltWINDOW* window, const char* deviceFile = nullptr);
    // Init with a device layer made by the caller (tests, tools); the
    // system takes it over. Init calls it with the PC's layer.
    bool InitWith(inpINPUT* input, pltWINDOW* window, const char* deviceFile = nullptr);
    // Shut-down: the actor leaves the manager (which then owns and deletes
    // it), every context is cleared, deactivated and lets go of its device
    // entries and vibration devices, the device layer and the registry are
    // deleted, the focus device is written to the setting and the
    // configuration saved, and the pending user-data saves take one step.
    // Whether the manager took the object over (else its owner deletes it).
    bool ShutDown();

    // The device layer, or null.
    inpINPUT* GetInput() const { return m_input; }
    // Takes ownership of a device layer, shutting down and deleting the
    // previous one.
    void SetInput(inpINPUT* input);

    // Hands the playback's events of frames up to `frame` not handed yet to
    // its devices; nothing without a playback.
    void PlayInput(int32_t frame);

    // The three steps of every update: device poll, contexts, key capture.
    void Update();
    // The update of a frame in which no actor is updated: the same steps.
    void SuspendedFrameUpdate() { Update(); }

    // A new context built from the device classes, in the list.
    gsiCONTEXT::REF CreateSystemContext(dsSTRID name);
    // A new user context built from the user's input section over the
    // bindings, in the list.
    gsiCONTEXT::REF CreateUserContext(dsSTRID name, const psSECTION& section, const dsVECTOR<gsiBINDING_REF>& bindings);
    // Clears and deactivates the context and takes it out of the list.
    void RemoveContext(const gsiCONTEXT::REF& context);
    gsiCONTEXT::REF GetCommonContext() const { return m_common; }
    gsiCONTEXT::REF GetGeneralContext() const { return m_general; }
    const gsiCONTEXT_LIST& GetContexts() const { return m_contexts; }
    // A binding of the named class (see gsiDEVICE_CLASSES), or null.
    gsiBINDING_REF CreateDeviceBindingByName(dsSTRID className) const;

    dsSTRID GetFocusDeviceKind() const { return m_focusDeviceKind; }
    bool IsUIShown() const { return m_uiShown; }
    bool IsKeyCapturePending() const { return m_keyCapturePending; }

    // Init, terminate, suspend-mask change, update and level start.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;

private:
    // The receiver of the three events; ignores them while it has no owner.
    class EVENTS final : public dsEVENT_HANDLER {
    public:
        void HandleEvent(const dsEVENT* event) override;
        gsiINPUT_SYSTEM* owner = nullptr;
    };

    void UpdateContexts();
    void CaptureKey();
    void OnLevelStarted();
    // Pause of every context's vibration.
    void PauseVibration(bool paused);
    void Subscribe();
    // Every context lets go of its devices (before the devices go).
    void ReleaseContextDevices();

    EVENTS m_events;
    inpINPUT* m_input = nullptr;
    std::unique_ptr<pltINPUT_PLAYBACK> m_playback;
    // The fake backend the playback drives, owned by m_input; null once
    // another layer took its place.
    pltINPUT_FAKE* m_playbackDevices = nullptr;
    gsiDEVICE_CLASSES* m_classes = nullptr;
    gsiCONTEXT_LIST m_contexts;
    gsiCONTEXT::REF m_common;
    gsiCONTEXT::REF m_general;
    bool m_keyCapturePending = false;
    bool m_uiShown = false;
    dsSTRID m_focusDeviceKind;
};

// The input system; null before it is created and after it is released.
gsiINPUT_SYSTEM* gsiGetInputSystem();
void gsiSetInputSystem(gsiINPUT_SYSTEM* system);
// The device layer of the input system, or null when either is missing.
inpINPUT* gsiGetInputDevices();
// The shut-down row: ShutDown, the pointer cleared, and the object deleted
// unless the actor manager took it over.
void gsiDestroyInputSystem();

// Input played back in place of the desktop's devices: the next Init takes
// the playback over (null: none pending). `name` is what the diagnostic
// line calls it (the file's path).
void gsiSetInputPlayback(std::unique_ptr<pltINPUT_PLAYBACK> playback, const char* name);
// The frame step of the playback (gsiINPUT_SYSTEM::PlayInput of the input
// system); nothing without one. The main loop calls it before each turn
// with the number of the frame of the running level that turn may run.
void gsiPlayInput(int32_t frame);
