/*
 * Keeps a list of named frames, a stack of those being shown and a queue of commands that change
 * the stack. Script calls and the frames' start and finish requests reach the queue through
 * QueueCommand; ProcessCommands works it off by passing each command to RunCommand, which loads,
 * activates, deactivates or pops entries. An unloaded frame moves from its entry to a pending
 * list, where Update keeps running it until it is ready and then deletes it. ProcessCommands must
 * run with the stack lock held, and the queue and pending locks are taken after that one. Entries
 * are added only in Init, so the ENTRY pointers and references held across script calls stay valid
 * afterwards.
 */
#include "engine/ui/ui_frame_mgr.h"

#include <cstring>

#include "engine/ds/ds_native.h"
#include "engine/ds/ds_types_string.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ssl_native_list.h"

namespace ui_new {

namespace {

// --- the manager's script members --------------------------------------------------------

int gMgrMembers[UI_MGR_MEMBER_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Passes on the raw pointer of the script's list. When that pointer is null, QueueCommand leaves
// the parameters already kept for the frame untouched.
void QueueWithParams(UI_FRAME_MGR& manager, int32_t operation, dsSTRID name, const dsVECTOR_PARAM_LIST::REF& params)
{
    manager.QueueCommand(operation, name, params.Get());
}

void ShowNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, void, dsSTRID, dsVECTOR_PARAM_LIST::REF>(
        self, count, arguments, result, [](UI_FRAME_MGR& manager, dsSTRID name, const dsVECTOR_PARAM_LIST::REF& p) {
            QueueWithParams(manager, UI_FRAME_MGR::CMD_SHOW, name, p);
        });
}

void ShowOverNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, void, dsSTRID, dsVECTOR_PARAM_LIST::REF>(
        self, count, arguments, result, [](UI_FRAME_MGR& manager, dsSTRID name, const dsVECTOR_PARAM_LIST::REF& p) {
            QueueWithParams(manager, UI_FRAME_MGR::CMD_SHOW_OVER, name, p);
        });
}

void HideNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, void, dsSTRID>(self, count, arguments, result, [](UI_FRAME_MGR& manager, dsSTRID name) {
        manager.QueueCommand(UI_FRAME_MGR::CMD_HIDE, name);
    });
}

// Hands the script a fresh list filled from the kept parameters, so changing the result does not
// change what the frame has. A name that is not listed gives an empty list.
void GetFrameParamsNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, dsDATA, dsSTRID>(
        self, count, arguments, result, [](UI_FRAME_MGR& manager, dsSTRID name) {
            dsVECTOR_PARAM_LIST::REF copy = dsVECTOR_PARAM_LIST::REF::Create();
            if (const dsVECTOR_PARAM_LIST* kept = manager.GetFrameParams(name, -1))
                *copy = *kept;
            dsDATA value;
            value.AssignTyped(&dsGetRefParamListType(), &copy);
            return value;
        });
}

void ResetNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, void>(self, count, arguments, result, [](UI_FRAME_MGR& manager) {
        manager.QueueCommand(UI_FRAME_MGR::CMD_RESET, dsSTRID());
    });
}

// Runs Update at once, even from a script that is itself running inside a processing pass. In that
// case ProcessCommands returns immediately and only the rest of Update does its work.
void ForceUpdateNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, void>(self, count, arguments, result, [](UI_FRAME_MGR& manager) { manager.Update(); });
}

void DisableActiveNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, void>(self, count, arguments, result,
                                     [](UI_FRAME_MGR& manager) { manager.DisableActive(); });
}

void EnableActiveNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, void>(self, count, arguments, result,
                                     [](UI_FRAME_MGR& manager) { manager.EnableActive(); });
}

void GetStackTopNameNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, dsSTRING>(self, count, arguments, result, [](UI_FRAME_MGR& manager) {
        return dsSTRING(manager.GetStackTopName().GetStr());
    });
}

void IsFrameOnStackNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, bool, dsSTRID>(self, count, arguments, result, [](UI_FRAME_MGR& manager, dsSTRID name) {
        return manager.IsFrameOnStack(name);
    });
}

void SetLoadModeNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    sslCallOwner<UI_FRAME_MGR, void, dsSTRID, dsSTRING, dsSTRING>(
        self, count, arguments, result,
        [](UI_FRAME_MGR& manager, dsSTRID name, const dsSTRING& whenLoad, const dsSTRING& whenUnload) {
            manager.SetLoadMode(name, whenLoad.CStr(), whenUnload.CStr());
        });
}

// Byte offset of a member's slot in gMgrMembers: with a four-byte int, UI_MGR_HIDE (3) gives 12.
// The array's initializer must keep one -1 per member, because a slot left out would start as 0
// and look like a real index.
constexpr size_t MgrOffset(int member) { return static_cast<size_t>(member) * sizeof(int); }

void FillMgrMembers(sslNATIVE_LIST& list)
{
    // An event has no native function behind it; its index is what ExitTop needs to raise it.
    sslAddNative(list, nullptr, nullptr, MgrOffset(UI_MGR_ON_CHILD_EXIT), "OnChildExit(name: string)");
    sslAddNative(list, &ShowNative, &ShowNative, MgrOffset(UI_MGR_SHOW),
                 "Show(name: string, frameParams: params = null)");
    sslAddNative(list, &ShowOverNative, &ShowOverNative, MgrOffset(UI_MGR_SHOW_OVER),
                 "ShowOver(name: string, frameParams: params = null)");
    sslAddNative(list, &HideNative, &HideNative, MgrOffset(UI_MGR_HIDE), "Hide(name: string)");
    sslAddNative(list, &GetFrameParamsNative, &GetFrameParamsNative, MgrOffset(UI_MGR_GET_FRAME_PARAMS),
                 "GetFrameParams(name: string): params");
    sslAddNative(list, &ResetNative, &ResetNative, MgrOffset(UI_MGR_RESET), "Reset()");
    sslAddNative(list, &ForceUpdateNative, &ForceUpdateNative, MgrOffset(UI_MGR_FORCE_UPDATE), "ForceUpdate()");
    sslAddNative(list, &DisableActiveNative, &DisableActiveNative, MgrOffset(UI_MGR_DISABLE_ACTIVE), "DisableActive()");
    sslAddNative(list, &EnableActiveNative, &EnableActiveNative, MgrOffset(UI_MGR_ENABLE_ACTIVE), "EnableActive()");
    sslAddNative(list, &GetStackTopNameNative, &GetStackTopNameNative, MgrOffset(UI_MGR_GET_STACK_TOP_NAME),
                 "GetStackTopName(): string");
    sslAddNative(list, &IsFrameOnStackNative, &IsFrameOnStackNative, MgrOffset(UI_MGR_IS_FRAME_ON_STACK),
                 "IsFrameOnStack(name : string): bool");
    sslAddNative(list, &SetLoadModeNative, &SetLoadModeNative, MgrOffset(UI_MGR_SET_LOAD_MODE),
                 "SetLoadMode(name: string, whenLoad: string, whenUnload: string)");
}

// constinit makes the list ready at compile time, so it does not depend on the order in which
// static objects of other files are constructed.
constinit sslNATIVE_LIST gMgrNatives{&FillMgrMembers};

// The name that stands for "no start frame". Being a local static, the id is made on the first
// call rather than during static initialization.
const dsSTRID& NullFrameName()
{
    static const dsSTRID name("NULL");
    return name;
}

}   // namespace

// The match is case-sensitive, and all five names are accepted for a load mode and for an unload
// mode alike. A value that no check looks for on that side simply has no trigger: a load mode of
// ON_HIDE, for example, behaves like ON_SHOW, and the frame is made when a command first needs it.
int32_t UI_ParseLoadMode(const char* text, int32_t fallback)
{
    struct NAMED {
        const char* name;
        int32_t mode;
    };
    static const NAMED kModes[] = {{"ON_SHOW", UI_LOAD_ON_SHOW},
                                   {"ON_HIDE", UI_LOAD_ON_HIDE},
                                   {"ON_INIT", UI_LOAD_ON_INIT},
                                   {"ON_TERM", UI_LOAD_ON_TERM},
                                   {"ON_RESET", UI_LOAD_ON_RESET}};
    if (!text)
        return fallback;
    for (const NAMED& named : kModes)
        if (std::strcmp(text, named.name) == 0)
            return named.mode;
    return fallback;
}

int UI_GetFrameMgrMemberIndex(int member)
{
    return member >= 0 && member < UI_MGR_MEMBER_COUNT ? gMgrMembers[member] : -1;
}

// --- UI_FRAME_MGR_DESC -------------------------------------------------------------------

UI_FRAME_MGR_DESC::~UI_FRAME_MGR_DESC() = default;

bool UI_FRAME_MGR_DESC::RegisterNatives(const char* className)
{
    // The base class goes first, so the manager's own members are added after the frame members.
    // The flag then keeps a repeated call on the same description from registering the list a
    // second time.
    if (!UI_FRAME_DESC::RegisterNatives(className))
        return false;
    if (m_mgrNativesRegistered)
        return true;
    m_mgrNativesRegistered = 1;
    BuildClass(false, false);
    return sslRegisterNativeList(gMgrNatives, gMgrMembers, sizeof gMgrMembers, GetClass(), true) != 0;
}

// --- the manager -----------------------------------------------------------------------

UI_FRAME_MGR::UI_FRAME_MGR() : m_startFrame(NullFrameName()) {}

UI_FRAME_MGR::~UI_FRAME_MGR()
{
    // Its own script ends while the manager is whole: the handlers of
    // "OnTerm()" may still call its members.
    if (IsStarted()) {
        SslTerm();
        SetStarted(false);
    }
    dsLOCK_GUARD stack(&m_stackLock);
    for (ENTRY& entry : m_frames) {
        UI_FRAME* frame = entry.frame;
        // The entry is emptied before the delete, so a lookup made while the frame is being
        // destroyed finds no frame instead of a dying one.
        entry.frame = nullptr;
        delete frame;
    }
    m_frames.Clear();
    dsLOCK_GUARD pending(&m_pendingLock);
    // The pending list is moved into a local vector first, leaving m_pending empty while the
    // frames are deleted. It can hold null slots left by Update, for which delete does nothing.
    dsVECTOR<UI_FRAME*> doomed(static_cast<dsVECTOR<UI_FRAME*>&&>(m_pending));
    for (UI_FRAME* frame : doomed)
        delete frame;
}

void UI_FRAME_MGR::Init(const psSECTION& section)
{
    dsVECTOR<dsSTRING> names;
    section.ReadStrings("frames", names);
    for (const dsSTRING& name : names) {
        const dsSTRID id(name);
        // A repeated name is listed once: "A", "A", "B" gives two entries. FindEntry returns the
        // first match, so a second entry of the same name could never be reached.
        if (id.IsValid() && !FindEntry(id))
            m_frames.PushDefault().name = id;
    }
    m_startFrame = section.GetStrIdDef("startFrame", NullFrameName());
    if (!m_startFrame.IsValid())
        m_startFrame = NullFrameName();
    for (ENTRY& entry : m_frames) {
        const psSECTION settings = section.GetSectionDef(entry.name.GetStr(), PS_FIND_OWN_ONLY);
        if (settings.IsNull())
            continue;
        entry.loadMode = UI_ParseLoadMode(settings.GetStringDef("load", dsSTRING()).CStr(), UI_LOAD_ON_INIT);
        entry.unloadMode = UI_ParseLoadMode(settings.GetStringDef("unload", dsSTRING()).CStr(), UI_LOAD_ON_TERM);
    }
}

void UI_FRAME_MGR::Load()
{
    UI_FRAME::Load();
    // Frames with other load modes are left unmade here; RunCommand makes them when a Show, a
    // ShowOver or a Hide that uncovers them comes up.
    for (ENTRY& entry : m_frames)
        if (entry.loadMode == UI_LOAD_ON_INIT || entry.loadMode == UI_LOAD_ON_RESET)
            EnsureLoaded(entry);
    if (m_startFrame != NullFrameName()) {
        // The start frame takes the same path as a scripted Show. If it is not ready yet, the
        // command stays in the queue and a later Update tries it again.
        QueueCommand(CMD_SHOW, m_startFrame);
        dsLOCK_GUARD stack(&m_stackLock);
        ProcessCommands();
    }
}

// Unload-all is queued behind whatever already waits, so a Show that stops the pass delays it too.
// Even when it runs at once, the frames are only moved to the pending list; Update has to go on
// being called until IsReady returns true.
void UI_FRAME_MGR::Unload()
{
    QueueCommand(CMD_UNLOAD_ALL, dsSTRID());
    dsLOCK_GUARD stack(&m_stackLock);
    ProcessCommands();
}

void UI_FRAME_MGR::SetViewport(const UI_SIZE& size, const UI_RECT& rect, int32_t mode)
{
    // The base call stores the viewport, from which EnsureLoaded later sets up frames that are not
    // made yet.
    UI_FRAME::SetViewport(size, rect, mode);
    for (ENTRY& entry : m_frames)
        if (entry.frame)
            entry.frame->SetViewport(size, rect, mode);
}

void UI_FRAME_MGR::Draw()
{
    dsLOCK_GUARD stack(&m_stackLock);
    // Bottom first, so frames higher on the stack are drawn over those below. A frame covered by a
    // ShowOver is still started and is drawn; one covered by a Show has been deactivated and is
    // passed over.
    for (dsSTRID name : m_stack) {
        ENTRY* entry = FindEntry(name);
        if (entry && entry->frame && entry->frame->IsStarted())
            entry->frame->Draw();
    }
}

void UI_FRAME_MGR::HandleInput()
{
    if (!IsInputEnabled())
        return;
    {
        // The inner block releases the queue lock before the stack lock is taken. Holding both
        // here would take them in the opposite order to ProcessCommands, and two threads could
        // deadlock.
        dsLOCK_GUARD queue(&m_queueLock);
        // Only the commands that change the top by name hold input back; a waiting Reset or
        // unload-all does not.
        for (const COMMAND& command : m_queue)
            if (!command.done &&
                (command.operation == CMD_SHOW || command.operation == CMD_SHOW_OVER || command.operation == CMD_HIDE))
                return;
    }
    dsLOCK_GUARD stack(&m_stackLock);
    ENTRY* top = TopEntry();
    if (top && top->frame && top->frame->IsStarted())
        top->frame->HandleInput();
}

void UI_FRAME_MGR::HandleMouseEvent(const dsPARAM_LIST_VIEW& params)
{
    if (!IsInputEnabled())
        return;
    static const dsSTRID kType("type");
    static const dsSTRID kMove("move");
    // The position is kept even when there is no top frame to receive the event, so that
    // SendCursor can give it to the next frame that takes the top.
    if (params.Find(kType)->AsStrId() == kMove) {
        m_cursorX = params.Find(dsSTRID("x"))->AsFloat();
        m_cursorY = params.Find(dsSTRID("y"))->AsFloat();
    }
    ENTRY* top = TopEntry();
    if (top && top->frame && top->frame->IsStarted())
        top->frame->HandleMouseEvent(params);
}

void UI_FRAME_MGR::Invoke(const char* name, const dsPARAM_LIST_VIEW& args)
{
    dsLOCK_GUARD stack(&m_stackLock);
    for (dsSTRID shown : m_stack) {
        ENTRY* entry = FindEntry(shown);
        if (entry && entry->frame && entry->frame->IsStarted())
            entry->frame->Invoke(name, args);
    }
}

// Raises the manager's own update event, works off the queue, updates the shown frames and finally
// the unloaded ones. The queue comes before the frames, so a frame pushed in this call is also
// updated in it.
void UI_FRAME_MGR::Update()
{
    if (IsStarted())
        RaiseEvent(UI_GetFrameMemberIndex(UI_FRAME_ON_UPDATE));
    {
        dsLOCK_GUARD stack(&m_stackLock);
        ProcessCommands();
        // The loop goes by index and reads the count anew each time, because a frame's script can
        // call ForceUpdate and so change the stack during the loop.
        for (int32_t i = 0; i < m_stack.Count(); ++i) {
            ENTRY* entry = FindEntry(m_stack[i]);
            if (entry && entry->frame && entry->frame->IsStarted())
                entry->frame->Update();
        }
    }
    dsLOCK_GUARD pending(&m_pendingLock);
    if (m_pending.IsEmpty())
        return;
    bool allReady = true;
    for (int32_t i = 0; i < m_pending.Count(); ++i) {
        UI_FRAME* frame = m_pending[i];
        if (!frame)
            continue;
        frame->Update();
        if (frame->IsReady()) {
            // A finished frame leaves a null slot, and the list is cleared only once every slot is
            // done, so indices stay valid if frames are added meanwhile. With three frames pending
            // and two of them ready, the count remains 3, and IsReady false, until the third is
            // ready as well.
            m_pending[i] = nullptr;
            delete frame;
        } else {
            allReady = false;
        }
    }
    if (allReady)
        m_pending.Clear();
}

// Reaches every frame that exists, whether or not it is on the stack, including unloaded ones
// still waiting to be deleted.
void UI_FRAME_MGR::FlushCommands()
{
    for (ENTRY& entry : m_frames)
        if (entry.frame)
            entry.frame->FlushCommands();
    dsLOCK_GUARD pending(&m_pendingLock);
    for (UI_FRAME* frame : m_pending)
        if (frame)
            frame->FlushCommands();
}

void UI_FRAME_MGR::Notify(int32_t a, int32_t b)
{
    for (dsSTRID name : m_stack) {
        ENTRY* entry = FindEntry(name);
        if (entry && entry->frame && entry->frame->IsStarted())
            entry->frame->Notify(a, b);
    }
}

// False while commands wait or unloaded frames are still finishing, which also makes an owner wait
// for the end of Unload.
bool UI_FRAME_MGR::IsReady() { return m_queue.IsEmpty() && m_pending.IsEmpty(); }

// While the manager is not started, ActivateTop makes frames but does not activate them.
// EnableActive catches up here for the top frame, and it runs after SslInit so that the manager's
// script is already in place.
void UI_FRAME_MGR::Activate()
{
    if (IsStarted())
        return;
    SslInit();
    SetStarted(true);
    EnableActive();
}

void UI_FRAME_MGR::Deactivate()
{
    if (!IsStarted())
        return;
    DisableActive();
    // Checked again because the top frame's Deactivate may run code that has already stopped the
    // manager; SslTerm must not run twice.
    if (IsStarted()) {
        SslTerm();
        SetStarted(false);
    }
}

void UI_FRAME_MGR::LockToPrimary(bool lock)
{
    UI_FRAME::LockToPrimary(lock);
    for (ENTRY& entry : m_frames)
        if (entry.frame)
            entry.frame->LockToPrimary(lock);
}

void UI_FRAME_MGR::SetFocus(bool focused)
{
    ENTRY* top = TopEntry();
    if (!top || !top->frame)
        return;
    // The cursor event goes first, so the frame knows where the cursor is before it gains focus.
    if (focused)
        SendCursor(*top);
    top->frame->SetFocus(focused);
}

void UI_FRAME_MGR::StartFrame(dsSTRID descriptionName, int32_t user)
{
    (void)user;
    QueueCommand(CMD_SHOW, descriptionName);
}

void UI_FRAME_MGR::FinishFrame(dsSTRID descriptionName, int32_t user)
{
    (void)user;
    QueueCommand(CMD_HIDE, descriptionName);
}

const dsVECTOR_PARAM_LIST* UI_FRAME_MGR::GetFrameParams(dsSTRID descriptionName, int32_t user)
{
    (void)user;
    const ENTRY* entry = FindEntry(descriptionName);
    return entry ? &entry->params : nullptr;
}

// Parameters are stored when the command is queued, not when it runs. Two queued Shows of one
// frame with different lists therefore both run with the second list. A name that is not listed is
// still queued, and RunCommand drops it later.
void UI_FRAME_MGR::QueueCommand(int32_t operation, dsSTRID name, const dsVECTOR_PARAM_LIST* params)
{
    dsLOCK_GUARD queue(&m_queueLock);
    if (params)
        if (ENTRY* entry = FindEntry(name))
            entry->params = *params;
    m_queue.Push(COMMAND{operation, name, false});
}

void UI_FRAME_MGR::DisableActive()
{
    ENTRY* top = TopEntry();
    if (top && top->frame)
        top->frame->Deactivate();
}

void UI_FRAME_MGR::EnableActive()
{
    ENTRY* top = TopEntry();
    if (top && top->frame) {
        SendCursor(*top);
        top->frame->Activate();
    }
}

dsSTRID UI_FRAME_MGR::GetStackTopName() const { return m_stack.IsEmpty() ? dsSTRID() : m_stack.Last(); }

bool UI_FRAME_MGR::IsFrameOnStack(dsSTRID name) const
{
    for (dsSTRID shown : m_stack)
        if (shown == name)
            return true;
    return false;
}

void UI_FRAME_MGR::SetLoadMode(dsSTRID name, const char* whenLoad, const char* whenUnload)
{
    ENTRY* entry = FindEntry(name);
    if (!entry)
        return;
    // Each current mode serves as its own fallback, so a script can change one mode and keep the
    // other by passing text that names no mode.
    entry->loadMode = UI_ParseLoadMode(whenLoad, entry->loadMode);
    entry->unloadMode = UI_ParseLoadMode(whenUnload, entry->unloadMode);
    if (entry->loadMode == UI_LOAD_ON_INIT || entry->loadMode == UI_LOAD_ON_RESET)
        EnsureLoaded(*entry);
    // A frame that is on the stack is left alone here; the new mode takes effect when HideTop next
    // handles it.
    if (!IsFrameOnStack(name) && entry->unloadMode == UI_LOAD_ON_HIDE)
        UnloadEntry(*entry);
}

UI_FRAME* UI_FRAME_MGR::FindFrame(dsSTRID name) const
{
    const ENTRY* entry = FindEntry(name);
    return entry ? entry->frame : nullptr;
}

int32_t UI_FRAME_MGR::GetLoadMode(dsSTRID name) const
{
    const ENTRY* entry = FindEntry(name);
    return entry ? entry->loadMode : -1;
}

int32_t UI_FRAME_MGR::GetUnloadMode(dsSTRID name) const
{
    const ENTRY* entry = FindEntry(name);
    return entry ? entry->unloadMode : -1;
}

// --- entries ---------------------------------------------------------------------------

UI_FRAME_MGR::ENTRY* UI_FRAME_MGR::FindEntry(dsSTRID name)
{
    for (ENTRY& entry : m_frames)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

const UI_FRAME_MGR::ENTRY* UI_FRAME_MGR::FindEntry(dsSTRID name) const
{
    for (const ENTRY& entry : m_frames)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Null for an empty stack, and also when the top name is not listed, which can happen because a
// Reset pushes the start frame without looking it up first.
UI_FRAME_MGR::ENTRY* UI_FRAME_MGR::TopEntry() { return m_stack.IsEmpty() ? nullptr : FindEntry(m_stack.Last()); }

// Makes the frame if the entry has none and returns false only when it cannot be made. True means
// that the frame exists, not that it has finished loading; EntryReady answers that.
bool UI_FRAME_MGR::EnsureLoaded(ENTRY& entry)
{
    if (!entry.frame) {
        UI_FRAME* frame = CreateFrame(entry.name.GetStr(), entry.name.GetStr(), this, GetPlayerId(), true);
        if (!frame)
            return false;
        // The viewport is set before Load, so the frame already has its size while it loads.
        if (IsViewportSet())
            frame->SetViewport(GetViewportSize(), GetViewportRect(), GetViewportMode());
        frame->Load();
        entry.frame = frame;
    }
    return true;
}

bool UI_FRAME_MGR::EntryReady(ENTRY& entry)
{
    if (!EnsureLoaded(entry))
        return false;
    // A frame waiting to be shown is not on the stack yet, so Update's loop does not reach it.
    // This call is what moves its loading forward on every attempt.
    entry.frame->Update();
    // The pointer is tested again because the update may run a script that unloads this very frame
    // through SetLoadMode.
    return entry.frame && entry.frame->IsReady();
}

// Deactivates the frame and, with ON_HIDE, unloads it, but leaves the stack alone: Show keeps the
// name there so that a later Hide can return to it, while ExitTop pops it.
void UI_FRAME_MGR::HideTop(ENTRY& entry)
{
    if (!entry.frame)
        return;
    entry.frame->Deactivate();
    if (entry.unloadMode == UI_LOAD_ON_HIDE)
        UnloadEntry(entry);
}

void UI_FRAME_MGR::UnloadEntry(ENTRY& entry)
{
    UI_FRAME* frame = entry.frame;
    if (!frame)
        return;
    // From here on the entry counts as not made. A later Show creates a new frame even while the
    // old one is still finishing in the pending list.
    entry.frame = nullptr;
    frame->Unload();
    dsLOCK_GUARD pending(&m_pendingLock);
    m_pending.Push(frame);
}

void UI_FRAME_MGR::ActivateTop(ENTRY& entry)
{
    // Needed although the callers have usually loaded the frame already. If A is on top with
    // ON_HIDE and Show A runs, HideTop has just unloaded it, so it has to be made again here.
    EnsureLoaded(entry);
    if (!entry.frame || !IsStarted())
        return;
    SendCursor(entry);
    // The cursor event can run script code that unloads the frame, hence the second test.
    if (!entry.frame)
        return;
    // A frame that is still started was covered by a ShowOver and only lost its focus, so it gets
    // that back; any other needs a full Activate.
    if (entry.frame->IsStarted())
        entry.frame->SetFocus(true);
    else
        entry.frame->Activate();
}

void UI_FRAME_MGR::SendCursor(ENTRY& entry)
{
    if (!entry.frame)
        return;
    dsDATA type;
    type.AssignStrId(dsSTRID("move"));
    // The capacity of 5 matches the five Add calls below; another parameter needs a larger list.
    dsFIXED_PARAM_LIST<5> move;
    move.Add(dsSTRID("userID"), dsDATA(-1));
    move.Add(dsSTRID("type"), type);
    move.Add(dsSTRID("x"), dsDATA::FromFloat(m_cursorX));
    move.Add(dsSTRID("y"), dsDATA::FromFloat(m_cursorY));
    move.Add(dsSTRID("idx"), dsDATA(0));
    entry.frame->HandleMouseEvent(move);
}

void UI_FRAME_MGR::ExitTop()
{
    if (m_stack.IsEmpty())
        return;
    const dsSTRID name = m_stack.Last();
    if (ENTRY* entry = FindEntry(name))
        HideTop(*entry);
    dsDATA argument(dsSTRING(name.GetStr()));
    // Raised before the pop, so a handler of OnChildExit still sees the leaving frame as the top,
    // and IsFrameOnStack is still true for it.
    RaiseEvent(UI_GetFrameMgrMemberIndex(UI_MGR_ON_CHILD_EXIT), &argument, 1);
    m_stack.Pop();
}

void UI_FRAME_MGR::ExitAll()
{
    // Pops from the top down without activating the frames in between, which would otherwise start
    // only to be stopped again.
    while (!m_stack.IsEmpty())
        ExitTop();
}

// --- the processing pass ------------------------------------------------------------------

void UI_FRAME_MGR::ProcessCommands()
{
    // A nested call comes from a script that runs inside the current pass. Returning leaves its
    // commands to the outer loop, which reads the queue's count anew on each step and so reaches
    // them.
    if (m_processing)
        return;
    m_processing = true;
    // Held for the whole pass. The lock is recursive, so scripts on this thread can still queue
    // commands, while other threads wait in QueueCommand until the pass ends.
    dsLOCK_GUARD queue(&m_queueLock);
    bool stopped = false;
    // Commands the frames' scripts queue during the pass join it.
    for (int32_t i = 0; i < m_queue.Count() && !stopped; ++i) {
        if (m_queue[i].done)
            continue;
        // Copied, and later marked by index, because commands queued while it runs can make the
        // vector move its storage.
        const COMMAND command = m_queue[i];
        switch (RunCommand(command.operation, command.name)) {
        case RUN_DONE: m_queue[i].done = true; break;
        case RUN_SKIPPED: break;
        case RUN_STOP: stopped = true; break;
        }
    }
    if (stopped) {
        // After a stop only finished commands are removed, from the back so that the remaining
        // indices stay valid. Take a queue of Hide X (skipped), Show A (done), Show B (not ready):
        // Hide X and Show B remain and are tried again in that order. A pass that reaches the end
        // clears everything, so a skipped Hide is dropped there.
        for (int32_t i = m_queue.Count() - 1; i >= 0; --i)
            if (m_queue[i].done)
                m_queue.Erase(i);
    } else {
        m_queue.Clear();
    }
    m_processing = false;
}

UI_FRAME_MGR::RUN UI_FRAME_MGR::RunCommand(int32_t operation, dsSTRID name)
{
    switch (operation) {
    case CMD_SHOW:
    case CMD_SHOW_OVER: {
        ENTRY* entry = FindEntry(name);
        if (!entry) {
            // Neither a frame that is not listed nor one that cannot be
            // made would ever be ready: dropped, so that the commands behind
            // it run (CreateFrame has said why a frame cannot be made).
            osErrorOutput("frame manager %s: Show of \"%s\": not one of its frames\n", GetDescriptionName().GetStr(),
                          name.GetStr());
            return RUN_DONE;
        }
        // Tested apart from EntryReady, which returns false both for a frame that cannot be made
        // and for one that is still loading. The first must be dropped, the second must wait.
        if (!EnsureLoaded(*entry))
            return RUN_DONE;
        if (!EntryReady(*entry))
            return RUN_STOP;
        // The old top is touched only now that the new frame is ready, so it stays active during
        // the wait.
        if (ENTRY* top = TopEntry()) {
            if (operation == CMD_SHOW)
                HideTop(*top);
            else if (top->frame)
                top->frame->SetFocus(false);
        }
        m_stack.Push(name);
        ActivateTop(*entry);
        return RUN_DONE;
    }
    case CMD_HIDE: {
        if (m_stack.IsEmpty() || m_stack.Last() != name)
            return RUN_SKIPPED;
        // The frame below is made ready before the top goes, so there is no gap between them. With
        // the stack [A, B], Hide B looks at index 0 and waits, with B still shown, until A is
        // ready; A may need making again if it was unloaded when B covered it.
        if (m_stack.Count() >= 2) {
            ENTRY* below = FindEntry(m_stack[m_stack.Count() - 2]);
            if (below && !EntryReady(*below))
                return RUN_STOP;
        }
        ExitTop();
        if (ENTRY* top = TopEntry())
            ActivateTop(*top);
        return RUN_DONE;
    }
    case CMD_RESET:
        ExitAll();
        for (ENTRY& entry : m_frames) {
            // The load mode is tested first, so an entry with ON_RESET for both modes is made, or
            // kept, and not unloaded.
            if (entry.loadMode == UI_LOAD_ON_RESET)
                EnsureLoaded(entry);
            else if (entry.unloadMode == UI_LOAD_ON_RESET)
                UnloadEntry(entry);
        }
        if (m_startFrame != NullFrameName()) {
            // Pushed directly, without waiting for readiness as a Show would; ActivateTop makes
            // the frame if necessary.
            m_stack.Push(m_startFrame);
            if (ENTRY* entry = FindEntry(m_startFrame))
                ActivateTop(*entry);
        }
        return RUN_DONE;
    case CMD_UNLOAD_ALL:
        // The stack is emptied first, so each shown frame is deactivated and reported through
        // OnChildExit before it is unloaded.
        ExitAll();
        for (ENTRY& entry : m_frames)
            UnloadEntry(entry);
        return RUN_DONE;
    default: return RUN_DONE;
    }
}

}   // namespace ui_new
