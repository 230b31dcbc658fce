/*
 * Drives the game's UI: one root frame, a table of in-world frames addressed by slot index, and
 * the script object "ui" whose natives call back into the manager. The update message leads to
 * Update, which moves the frames on and then flushes their queued commands; while a loading screen
 * is shown it only watches for the skip input. In-world frames leave in two steps: a removal
 * unloads the frame and marks its slot, and a later purge deletes the frame once it is ready. The
 * slot table is shared state, used under m_slotLock. UI_Init must run before the frames are used,
 * and UI_Shutdown joins the loading thread before it deletes what that thread draws.
 */
#include "engine/ui/ui_manager.h"

#include <cstddef>
#include <initializer_list>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_native.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/props/ui_draw_text.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ssl/ssl_system.h"
#include "engine/ui/ui_frame_desc.h"
#include "engine/ui/ui_frame_mgr.h"
#include "engine/ui/ui_gfx_draw_text.h"
#include "engine/ui/ui_gfx_manager.h"
#include "engine/ui/ui_glyph_tables.h"
#include "engine/ui/ui_loading_image.h"
#include "engine/ui/ui_loading_screen.h"
#include "engine/ui/ui_loading_thread.h"
#include "engine/ui/ui_mouse_context.h"
#include "engine/ui/ui_split_mgr.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/sys_ui.h"
#include "engine/user/sys_user.h"
#include "engine/video/vid_caps.h"
#include "engine/video/vid_driver.h"

namespace ui_new {

namespace {

// Set by UI_Init and cleared by UI_Shutdown; UI_Init takes a non-null value as already done.
UI_MANAGER* gManager = nullptr;

// --- the script object "ui" -----------------------------------------------------------

struct UI_SCRIPT_INDICES {
    // FillScriptFunctions names these fields by their offset in the struct, so a new native needs
    // a field here and an entry there. The value stays -1 until the list is registered.
    int showLoadingScreen = -1;
    int hideLoadingScreen = -1;
    int startSystemUI = -1;
    int hasSystemUI = -1;
    int getIngameFrameByTag = -1;
    int enableScreenSaver = -1;
};
UI_SCRIPT_INDICES gScriptIndices;

void ShowLoadingScreenNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_MANAGER, void, bool>(self, count, arguments, result, [](UI_MANAGER& manager, bool immediately) {
        manager.ShowLoadingScreen(immediately);
    });
}

void HideLoadingScreenNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_MANAGER, void>(self, count, arguments, result,
                                   [](UI_MANAGER& manager) { manager.SwitchLoadingScreen(false); });
}

void StartSystemUINative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // The template types must agree with the signature text in FillScriptFunctions: the result
    // first (bool), then int, string and params in argument order.
    sslCallOwner<UI_MANAGER, bool, int, dsSTRID, dsVECTOR_PARAM_LIST::REF>(
        self, count, arguments, result,
        [](UI_MANAGER&, int userIdx, dsSTRID feature, const dsVECTOR_PARAM_LIST::REF& params) {
            return UI_StartSystemUI(userIdx, feature, params);
        });
}

void HasSystemUINative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_MANAGER, bool, dsSTRID>(self, count, arguments, result, [](UI_MANAGER&, dsSTRID feature) {
        // Without a system UI service the script gets false, not an error.
        const sysUI* service = sysGetUI();
        return service != nullptr && service->HasSystemUI(feature);
    });
}

void GetIngameFrameByTagNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_MANAGER, sslOBJ_REF, dsSTRID>(self, count, arguments, result, [](UI_MANAGER& manager, dsSTRID tag) {
        return manager.GetIngameFrameByTag(tag);
    });
}

void EnableScreenSaverNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_MANAGER, void, bool>(self, count, arguments, result, [](UI_MANAGER&, bool) {});
}

void FillScriptFunctions(sslNATIVE_LIST& list)
{
    sslAddNative(list, &ShowLoadingScreenNative, &ShowLoadingScreenNative,
                 offsetof(UI_SCRIPT_INDICES, showLoadingScreen), "ShowLoadingScreen(isImmediately: bool = false)");
    sslAddNative(list, &HideLoadingScreenNative, &HideLoadingScreenNative,
                 offsetof(UI_SCRIPT_INDICES, hideLoadingScreen), "HideLoadingScreen()");
    sslAddNative(list, &StartSystemUINative, &StartSystemUINative, offsetof(UI_SCRIPT_INDICES, startSystemUI),
                 "StartSystemUI(userIdx: int, feature: string, p: params): bool");
    sslAddNative(list, &HasSystemUINative, &HasSystemUINative, offsetof(UI_SCRIPT_INDICES, hasSystemUI),
                 "HasSystemUI(feature: string): bool");
    sslAddNative(list, &GetIngameFrameByTagNative, &GetIngameFrameByTagNative,
                 offsetof(UI_SCRIPT_INDICES, getIngameFrameByTag), "GetIngameFrameByTag(tag: string): object");
    sslAddNative(list, &EnableScreenSaverNative, &EnableScreenSaverNative,
                 offsetof(UI_SCRIPT_INDICES, enableScreenSaver), "EnableScreenSaver(enable: bool)");
}

// Constant initialization puts the fill function in place before any constructor of a static
// object runs, so registering the list does not depend on the order of static objects.
constinit sslNATIVE_LIST gScriptFunctions{&FillScriptFunctions};

// True when the context exists, is active and just let go of the command.
bool JustOff(const gsiCONTEXT::REF& context, dsSTRID command)
{
    return context.Get() && context->IsActive() && context->IsCmdJustOff(command);
}

// Registers the event on first use and keeps its index in the caller's variable; a negative index
// counts as not registered yet, so later calls skip the lookup by name.
int32_t CachedEvent(int32_t& index, const char* name)
{
    if (index < 0)
        index = dsEVENT_MGR::RegisterEventByText(name);
    return index;
}

}   // namespace

// --- the manager -------------------------------------------------------------------------

bool UI_StartSystemUI(int32_t userIdx, dsSTRID feature, const dsVECTOR_PARAM_LIST::REF& params)
{
    sysUI* service = sysGetUI();
    const sslUserMng* users = sslUserMng::Get();
    if (service == nullptr || users == nullptr || !service->HasSystemUI(feature))
        return false;
    // The user entry below goes into a list made here, so the caller's parameter list does not
    // gain it.
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    if (params.Get() != nullptr)
        *list = *params;
    // An index outside the known users, such as -1, or 2 with two users, still starts the feature,
    // only without a "user" entry.
    if (userIdx >= 0 && userIdx < users->GetUserCount()) {
        static const dsSTRID userKey("user");
        list->Add(userKey, sslUserMng::GetUserData(userIdx, sysUserRefKey()));
    }
    return service->StartSystemUI(feature, list, true);
}

// Creating the script object uses the script system at once, so that system must exist before a
// manager is made.
UI_MANAGER::UI_MANAGER() : iaOBJECT(UI_MANAGER_PRIORITY), m_cursor(new UI_MOUSE_CONTEXT()) { CreateScriptObject(); }

UI_MANAGER::~UI_MANAGER()
{
    // After UI_Shutdown this is the second run of DeleteFrames; the pointers were nulled and the
    // slots emptied by the first, so no frame is deleted twice.
    DeleteFrames();
    delete m_cursor;
}

void UI_MANAGER::DeleteFrames()
{
    // Withdrawn first, so that nobody reaches this manager through the screens interface while its
    // frames go. Another object registered there meanwhile is left alone.
    if (uiGetScreens() == this)
        uiSetScreens(nullptr);
    {
        dsLOCK_GUARD slots(&m_slotLock);
        // The slots are moved to a local vector before any frame is deleted, so code reached from
        // a frame's destructor does not walk entries that are half gone.
        dsVECTOR<SLOT> doomed(static_cast<dsVECTOR<SLOT>&&>(m_slots));
        for (SLOT& slot : doomed)
            delete slot.frame;
    }
    UI_FRAME* root = m_rootFrame;
    m_rootFrame = nullptr;
    delete root;
    // Only once the thread is gone (TerminateFrames) or never started.
    if (!UI_LoadingThreadRunning()) {
        delete m_loadingFrame;
        m_loadingFrame = nullptr;
    }
    // The system needs the reference to remove the object, so the removal comes before the
    // release.
    if (!m_scriptObject.IsNull())
        sslGetSystem()->RemoveObject(m_scriptObject);
    m_scriptObject.Release();
}

void UI_MANAGER::CreateScriptObject()
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF cls = system->CreateClass(sslCLASS_REF());
    sslRegisterNativeList(gScriptFunctions, gScriptIndices, cls, true);
    // Passing this makes the manager the owner that sslCallOwner hands to the natives above.
    m_scriptObject = system->CreateObject(cls, "ui", this);
}

int UI_MANAGER::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_UPDATE: Update(); break;
    case UI_MSG_SHOW_LOADING_SCREEN: SwitchLoadingScreen(true); break;
    case UI_MSG_HIDE_LOADING_SCREEN: SwitchLoadingScreen(false); break;
    // The mode change is the one message passed to the base class and answered as done; the
    // others, unknown ones included, are answered with continue.
    case iaMSG_MODE_CHANGE: iaOBJECT::DefaultMessage(id, data, sender); return iaREPLY_DONE;
    default: break;
    }
    return iaREPLY_CONTINUE;
}

void UI_MANAGER::Update()
{
    if (!m_enabled)
        return;
    static const dsSTRID kGameContext("input_ctx_game");
    static const dsSTRID kUiContext("input_ctx_ui");
    static const dsSTRID kGameUi("game_ui");
    static const dsSTRID kUiStart("ui_start");
    sslUserMng* users = sslUserMng::Get();
    if (!uiIsLoadingScreenActive()) {
        const int count = users ? users->GetUserCount() : 0;
        // One event per update at most: the lowest user index that let go of the command wins. If
        // users 1 and 3 release it in the same update, the event carries userID 1.
        for (int user = 0; user < count; ++user) {
            if (JustOff(sslUserInputMng::GetUserContext(user, kGameContext), kGameUi)) {
                dsFIXED_PARAM_LIST<1> params;
                params.Add(dsSTRID("userID"), dsDATA(user));
                dsEVENT_MGR::FireEvent(CachedEvent(m_switchUiEvent, "switchUI"), &params);
                break;
            }
        }
        // The cursor is brought up to date before the frame handles input, so that input meets the
        // current position. Without a root frame the in-world frames are neither updated nor
        // purged.
        if (m_rootFrame) {
            m_cursor->Update(m_rootFrame);
            m_rootFrame->HandleInput();
            m_rootFrame->Update();
            PurgeIngameFrames();
        }
        // Comes after the updates, so commands they queued run in the same turn.
        FlushFrameCommands();
        return;
    }
    if (!users)
        return;
    // Only the primary user can skip a loading screen, either from the game context or from the UI
    // context.
    const int primary = users->GetPrimaryUserIdx();
    if (JustOff(sslUserInputMng::GetUserContext(primary, kGameContext), kGameUi) ||
        JustOff(sslUserInputMng::GetUserContext(primary, kUiContext), kUiStart))
        dsEVENT_MGR::FireEvent(CachedEvent(m_skipLoadingScreenEvent, "uiSkipLoadingScreen"));
}

void UI_MANAGER::FlushFrameCommands()
{
    if (!m_enabled || !m_rootFrame)
        return;
    m_rootFrame->FlushCommands();
    // Slots marked as removed are flushed too, since an unloading frame may still have commands to
    // work off. The count is read again at each step because a command may change the table.
    dsLOCK_GUARD slots(&m_slotLock);
    for (int32_t i = 0; i < m_slots.Count(); ++i)
        if (UI_FRAME* frame = m_slots[i].frame)
            frame->FlushCommands();
}

// Deletes the removed frames that are ready and updates the rest. Slots are never shifted, because
// callers hold their indices: with A, B, C in slots 0 to 2, purging B leaves slot 1 empty and C
// still at 2. The table shrinks only when no slot holds a frame.
void UI_MANAGER::PurgeIngameFrames()
{
    dsLOCK_GUARD slots(&m_slotLock);
    bool inUse = false;
    for (int32_t i = 0; i < m_slots.Count(); ++i) {
        UI_FRAME* frame = m_slots[i].frame;
        if (!frame)
            continue;
        if (m_slots[i].removed && frame->IsReady()) {
            // Emptied before the delete, so a lookup made from the frame's destructor does not
            // return it.
            m_slots[i].frame = nullptr;
            delete frame;
            continue;
        }
        // A removed frame that is not ready yet counts as in use: it keeps its slot and, if
        // started, goes on being updated until it can be purged.
        inUse = true;
        if (frame->IsStarted())
            frame->Update();
    }
    if (!inUse)
        m_slots.Clear();
}

// Takes ownership of the frame; the old root is deleted in every case, and null just leaves the
// manager without one.
void UI_MANAGER::SetRootFrame(UI_FRAME* frame)
{
    UI_FRAME* old = m_rootFrame;
    m_rootFrame = nullptr;
    delete old;
    if (!m_enabled) {
        // Not taken: a disabled manager holds no root frame.
        delete frame;
        return;
    }
    m_rootFrame = frame;
    // With no size known yet the frame gets its viewport later, from ApplyScreenSize.
    if (frame && m_screenSizeKnown) {
        const UI_SIZE size = GetScreenSize();
        frame->SetViewport(size, UI_RECT{0.0f, 0.0f, size.width, size.height}, 0);
        m_cursor->SetScreenSize(size);
        m_cursor->Update(frame);
    }
}

// Takes the size from the current video mode and passes it to the root frame and the cursor. If no
// driver or mode is available, the last known size stays in force.
void UI_MANAGER::ApplyScreenSize()
{
    if (vidDRIVER* driver = vidGetDriver()) {
        if (const vidMODE_INFO* mode = driver->GetCurrentModeInfo()) {
            float convergence = 0.0f;
            float separation = 0.0f;
            float third = 0.0f;
            const bool stereo = driver->GetStereoParameters(convergence, separation, third);
            m_screenWidth = static_cast<float>(mode->width);
            // In stereo each eye gets half of the mode's height: a mode of 1920 by 2160 gives a UI
            // of 1920 by 1080.
            m_screenHeight = static_cast<float>(stereo ? mode->height / 2 : mode->height);
            m_screenSizeKnown = true;
        }
    }
    if (m_screenSizeKnown && m_rootFrame) {
        const UI_SIZE size = GetScreenSize();
        m_rootFrame->SetViewport(size, UI_RECT{0.0f, 0.0f, size.width, size.height}, 0);
        m_cursor->SetScreenSize(size);
    }
}

void UI_MANAGER::RenderUI()
{
    if (!m_enabled)
        return;
    vidDRIVER* driver = vidGetDriver();
    // The root frame is drawn over the whole render target, whose size may differ from the mode's;
    // the viewport goes back to the mode's size afterwards.
    if (driver)
        driver->SetViewport(0, 0, driver->GetTargetWidth(), driver->GetTargetHeight(), 0.0f, 1.0f);
    if (m_rootFrame)
        m_rootFrame->Draw();
    if (driver)
        if (const vidMODE_INFO* mode = driver->GetCurrentModeInfo())
            driver->SetViewport(0, 0, mode->width, mode->height, 0.0f, 1.0f);
    // Free text over the movies, in the current mode's viewport.
    if (UI_DRAW_TEXT* drawText = uiGetDrawTextInterface()) {
        drawText->BeginFrame();
        drawText->EndFrame();
    }
}

void UI_MANAGER::UnloadRootAndWait()
{
    if (!m_rootFrame)
        return;
    m_rootFrame->Unload();
    // Bounded to ten passes, so a frame that never gets ready cannot hang the caller; it may
    // therefore still be unloading on return. The root is tested again on each pass because the
    // work in the loop may replace or clear it.
    for (int pass = 0; pass < 10 && m_rootFrame && !m_rootFrame->IsReady(); ++pass) {
        FlushFrameCommands();
        m_rootFrame->Update();
    }
}

void UI_MANAGER::TerminateFrames()
{
    // Joined on every path: no thread outlives the manager it draws for.
    QuitLoadingThread();
    if (m_rootFrame) {
        m_rootFrame->Deactivate();
        m_rootFrame->Unload();
    }
    {
        dsLOCK_GUARD slots(&m_slotLock);
        for (int32_t i = 0; i < m_slots.Count(); ++i) {
            SLOT& slot = m_slots[i];
            // Slots already marked were unloaded by RemoveIngameFrame and are not unloaded again.
            if (!slot.frame || slot.removed)
                continue;
            slot.frame->Deactivate();
            slot.frame->Unload();
            slot.removed = 1;
        }
    }
    // With no loading screen shown, the first update flushes the commands queued by the unloads
    // and the second can purge frames that became ready through them. Whatever is left falls to
    // DeleteFrames.
    Update();
    Update();
}

// --- in-world frames ------------------------------------------------------------------------

UI_MANAGER::SLOT* UI_MANAGER::SlotAt(int32_t index)
{
    // The pointer leads into the vector's storage: use it only under m_slotLock, and look it up
    // again after anything that may push or clear slots.
    return index >= 0 && index < m_slots.Count() ? &m_slots[index] : nullptr;
}

// Takes the first empty slot or appends one, and returns its index. With slots 0 and 2 in use, a
// frame "door" gets slot 1 and the instance name "door_1".
int32_t UI_MANAGER::AddIngameFrame(const char* descriptionName, dsSTRID tag)
{
    dsLOCK_GUARD slots(&m_slotLock);
    int32_t index = 0;
    while (index < m_slots.Count() && m_slots[index].frame)
        ++index;
    if (index == m_slots.Count())
        m_slots.Push(SLOT{nullptr, tag, 0});
    const dsSTRING instanceName = dsStrFormat("%s_%d", descriptionName ? descriptionName : "", index);
    UI_FRAME* frame = CreateFrame(descriptionName, instanceName.CStr(), nullptr, -1);
    // The slot stays empty on failure and is taken by a later call.
    if (!frame)
        return -1;
    frame->Load();
    frame->Activate();
    m_slots[index] = SLOT{frame, tag, 0};
    return index;
}

void UI_MANAGER::RemoveIngameFrame(int32_t index)
{
    dsLOCK_GUARD slots(&m_slotLock);
    SLOT* slot = SlotAt(index);
    if (!slot || !slot->frame)
        return;
    // Nothing is deleted here: the frame has to finish unloading, and PurgeIngameFrames frees it
    // later.
    UI_FRAME* frame = slot->frame;
    frame->Deactivate();
    frame->Unload();
    // The frame's script may have added or removed slots meanwhile.
    if ((slot = SlotAt(index)) != nullptr && slot->frame == frame)
        slot->removed = 1;
}

void UI_MANAGER::DrawIngameFrame(int32_t index)
{
    dsLOCK_GUARD slots(&m_slotLock);
    const SLOT* slot = SlotAt(index);
    if (slot && slot->frame && !slot->removed)
        slot->frame->Draw();
}

void UI_MANAGER::SetIngameFrameViewport(const UI_SIZE& size, int32_t index)
{
    dsLOCK_GUARD slots(&m_slotLock);
    const SLOT* slot = SlotAt(index);
    if (slot && slot->frame && !slot->removed)
        slot->frame->SetViewport(size, UI_RECT{0.0f, 0.0f, size.width, size.height}, 0);
}

sslOBJ_REF UI_MANAGER::GetIngameFrameByTag(dsSTRID tag)
{
    dsLOCK_GUARD slots(&m_slotLock);
    // Where several live frames share a tag, the one with the lowest index is returned.
    for (const SLOT& slot : m_slots)
        if (slot.frame && !slot.removed && slot.tag == tag)
            return slot.frame->GetScriptObject();
    return sslOBJ_REF();
}

int32_t UI_MANAGER::GetIngameSlotCount()
{
    dsLOCK_GUARD slots(&m_slotLock);
    // Counts empty and removed slots as well, so this is the bound for indices and not the number
    // of live frames.
    return m_slots.Count();
}

UI_FRAME* UI_MANAGER::GetIngameFrame(int32_t index)
{
    dsLOCK_GUARD slots(&m_slotLock);
    const SLOT* slot = SlotAt(index);
    // Unlike GetFrame, this also returns a frame marked as removed. The lock ends with the call,
    // so the pointer holds only until the frame is purged or deleted.
    return slot ? slot->frame : nullptr;
}

bool UI_MANAGER::IsIngameFrameRemoved(int32_t index)
{
    dsLOCK_GUARD slots(&m_slotLock);
    const SLOT* slot = SlotAt(index);
    // Stays true after the purge has deleted the frame, until the slot is reused or the table is
    // cleared.
    return slot && slot->removed != 0;
}

// The result is the slot index that Close, Invoke and GetFrame take. A failed open gives -1, which
// SlotAt rejects, so passing it on does nothing.
int32_t UI_MANAGER::Open(const char* name, const char* tag) { return AddIngameFrame(name, dsSTRID(tag ? tag : "")); }

void UI_MANAGER::Close(int32_t screen) { RemoveIngameFrame(screen); }

void UI_MANAGER::Invoke(int32_t screen, const char* function, const dsPARAM_LIST_VIEW& params)
{
    dsLOCK_GUARD slots(&m_slotLock);
    const SLOT* slot = SlotAt(screen);
    if (slot && slot->frame && !slot->removed)
        slot->frame->Invoke(function, params);
}

uiSCREEN_FRAME* UI_MANAGER::GetFrame(int32_t screen)
{
    dsLOCK_GUARD slots(&m_slotLock);
    const SLOT* slot = SlotAt(screen);
    return slot && !slot->removed ? slot->frame : nullptr;
}

// --- start-up and shut-down ---------------------------------------------------------------------

UI_CLASS_BRAND* UI_RegisterClasses()
{
    if (UI_CLASS_BRAND* registry = UI_GetClassBrand())
        return registry;
    auto* registry = new UI_CLASS_BRAND();
    UI_SetClassBrand(registry);
    // "ui_iface" goes first because the classes after it name it as their parent.
    UI_AddClass<UI_FRAME_DESC, UI_FRAME>(registry, "ui_iface", "null");
    UI_AddClass<UI_FRAME_MGR_DESC, UI_FRAME_MGR>(registry, "ui_frame_mgr", "ui_iface");
    UI_AddClass<UI_FRAME_DESC, UI_LOADING_SCREEN>(registry, "ui_loading_screen", "ui_iface");
    UI_RegisterSplitMgrClass();
    return registry;
}

bool UI_Init()
{
    if (gManager)
        return true;
    UI_RegisterClasses();
    UI_GfxStartup();
    uiSetDrawTextInterface(new UI_GFX_DRAW_TEXT());
    uiRegisterGlyphTables();

    gManager = new UI_MANAGER();
    iaMANAGER::Get().StartObject(gManager, 0);
    // Must come before SetRootFrame, since a disabled manager deletes the frame it is given.
    gManager->SetEnabled(true);
    uiSetScreens(gManager);

    // The pipes before the root frame: its frames attach to them as they
    // start.
    if (dsPIPE_MGR* pipes = dsGetPipeMgr()) {
        for (const char* name : {"hud", "matchResults"}) {
            const dsSTRID id(name);
            pipes->CreatePipe(id);
            if (dsPIPE* pipe = pipes->FindPipe(id))
                pipe->SetQueueLimit(UI_PIPE_QUEUE_LIMIT);
        }
    }

    UI_FRAME* root = CreateFrame("root", "root", nullptr, -1);
    // A root that cannot be created does not fail the start-up: the manager then runs with none.
    if (root) {
        root->Load();
        root->Activate();
    }
    gManager->SetRootFrame(root);

    return true;
}

bool ApplyScreenSize()
{
    if (gManager)
        gManager->ApplyScreenSize();
    return true;
}

void UI_Shutdown()
{
    if (UI_MANAGER* manager = gManager) {
        // This joins the loading thread, which lets DeleteFrames free the loading frame. The
        // manager is disabled only after both, because Update and FlushFrameCommands return at
        // once when it is disabled.
        manager->TerminateFrames();
        manager->DeleteFrames();
        manager->SetEnabled(false);
        // The thread quit with the flag up (nothing renders while the UI
        // goes); with the UI gone no loading screen is shown.
        uiSetLoadingScreenActive(false);
        gManager = nullptr;
        // A started manager is handed back to the object manager it was registered with; only one
        // that never started is deleted directly, so there is one owner in either case.
        if (manager->GetFlags() & iaFLAG_STARTED)
            iaMANAGER::Get().RemoveObject(manager, nullptr);
        else
            delete manager;
    }
    UI_CLASS_BRAND* registry = UI_GetClassBrand();
    // The global is cleared before the delete, here and for the text interface below, so no lookup
    // returns an object that is being destroyed.
    UI_SetClassBrand(nullptr);
    delete registry;
    UI_DRAW_TEXT* drawText = uiGetDrawTextInterface();
    uiSetDrawTextInterface(nullptr);
    delete drawText;
    UI_GfxShutdown();
}

UI_MANAGER* UI_GetManager() { return gManager; }

}   // namespace ui_new
