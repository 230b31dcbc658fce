/*
 * Runs one movie as a UI frame: it gets a view from the manager, advances and draws it, feeds it
 * input, and passes on calls from scripts and pipes. Without m_loadingScreen the work is done at
 * once; with it, loading, calls, input and advances go as copies into m_commands, and
 * FlushCommands runs them in order. Drawing is not queued and takes the kit's lock directly.
 * m_commandLock guards the queue and m_pipeLock the pipe requests; where the kit's lock and
 * m_commandLock are both needed, the kit's comes first. m_view is null while no movie is loaded.
 */
#include "engine/ui/ui_gfx_frame.h"

#include <cmath>
#include <cstring>

#include "engine/ds/ds_ref_vector.h"
#include "engine/os/os_clock.h"
#include "engine/scripts/ssl_member_natives.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ssl/ssl_native_list.h"
#include "engine/ui/ui_gfx_manager.h"
#include "engine/ui/ui_gfx_values.h"
#include "engine/ui/ui_text_input.h"
#include "engine/user/gs_user_mng.h"

namespace ui_new {

namespace {

// Multiplying before dividing keeps the fraction of a second: 15,000,000 ticks at 10,000,000 a
// second give 1500, not 1000.
uint32_t SystemMilliseconds() { return uint32_t(osGetTicks() * 1000 / uint64_t(osGetTickFrequency())); }

UI_GFX_FRAME::CLOCK gClock = &SystemMilliseconds;
GFX_KEY_TAP gKeyTap = nullptr;

// Script member indices, filled in by RegisterNatives; -1 means not registered yet.
int gGfxMembers[UI_GFX_MEMBER_COUNT] = {-1, -1, -1, -1};

const dsSTRID& Key(const char* name)
{
    // The few keys the frame reads, interned once.
    static const dsSTRID kKeys[] = {dsSTRID("userID"), dsSTRID("isDown"),  dsSTRID("keyCode"), dsSTRID("wcharCode"),
                                    dsSTRID("type"),   dsSTRID("x"),       dsSTRID("y"),       dsSTRID("idx"),
                                    dsSTRID("Down"),   dsSTRID("frameId"), dsSTRID("state")};
    for (const dsSTRID& k : kKeys)
        if (k.EqualsText(name))
            return k;
    // A name outside the table shares one slot per thread, so the reference lasts only until the
    // next such name on that thread. Two of them in one expression would both read as the later
    // one.
    static thread_local dsSTRID other;
    other = dsSTRID(name);
    return other;
}

int32_t IntOf(const dsPARAM_LIST_VIEW& params, const char* key, int32_t fallback = 0)
{
    const dsPARAM* p = params.FindEntry(Key(key));
    // An entry that is there but empty counts as missing.
    return p && !p->value.IsEmpty() ? p->value.AsInt() : fallback;
}

void SetActiveUser(int32_t user)
{
    // The variable is registered on the first call only; a negative index means it could not be,
    // and the user is then not published.
    static const int32_t kVar = dsEVENT_MGR::RegisterVarByText("uiActiveUserID", false);
    if (kVar >= 0)
        dsEVENT_MGR::SetVar(kVar, dsDATA(user));
}

void ASCallNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    // With too few arguments nothing is called and result is not written.
    if (count < 2)
        return;
    sslCallOwner<UI_GFX_FRAME, bool, dsSTRING, dsVECTOR_PARAM_LIST::REF>(
        self, count, arguments, result, [](UI_GFX_FRAME& frame, const dsSTRING& name, dsVECTOR_PARAM_LIST::REF params) {
            return frame.CallMovieFromScript(name.CStr(), params.Get());
        });
}

void GotoAndPlayNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (count < 2)
        return;
    // The pointer is read as a UI_FRAME and then cast down, and static_cast checks neither step,
    // so these natives belong only on classes whose objects are UI_GFX_FRAME.
    if (auto* frame = static_cast<UI_GFX_FRAME*>(static_cast<UI_FRAME*>(self.GetNative())))
        frame->GotoFrame(arguments[0].AsString().CStr(), arguments[1]);
}

void SetInputModeNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (count < 2)
        return;
    if (auto* frame = static_cast<UI_GFX_FRAME*>(static_cast<UI_FRAME*>(self.GetNative())))
        frame->SetInputMode(arguments[0].AsStrId(), arguments[1].AsInt());
}

void EnableWMKeyHandlingNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (count < 1)
        return;
    if (auto* frame = static_cast<UI_GFX_FRAME*>(static_cast<UI_FRAME*>(self.GetNative())))
        frame->EnableWMKeyHandling(arguments[0].AsBool());
}

// The byte offset of a member's slot in gGfxMembers: member 2 is at 8 with a four-byte int.
constexpr size_t GfxOffset(int member) { return static_cast<size_t>(member) * sizeof(int); }

void FillGfxMembers(sslNATIVE_LIST& list)
{
    sslAddNative(list, &ASCallNative, &ASCallNative, GfxOffset(UI_GFX_AS_CALL),
                 "ASCall(name: string, params: params): bool");
    sslAddNative(list, &GotoAndPlayNative, &GotoAndPlayNative, GfxOffset(UI_GFX_GOTO_AND_PLAY),
                 "GotoAndPlay(obj: string, frame: *)");
    sslAddNative(list, &SetInputModeNative, &SetInputModeNative, GfxOffset(UI_GFX_SET_INPUT_MODE),
                 "SetInputMode(mode: string, userIdx: int = 0)");
    sslAddNative(list, &EnableWMKeyHandlingNative, &EnableWMKeyHandlingNative, GfxOffset(UI_GFX_ENABLE_WM_KEY_HANDLING),
                 "EnableWMKeyHandling(enable: bool = true)");
}

// constinit has the list ready before any dynamic initialiser runs, so registration does not
// depend on the order of static objects.
constinit sslNATIVE_LIST gGfxNatives{&FillGfxMembers};

// A copy of a value whose lists and vectors are new copies.
dsDATA DeepCopyValue(const dsDATA& value, int depth)
{
    // At the depth limit the value is copied plainly and may share its inner list. The limit also
    // ends the recursion for a list that contains itself.
    if (value.IsEmpty() || depth >= GFX_VALUE_MAX_DEPTH)
        return value;
    int type = value.GetType()->GetTypeId();
    // Both kinds of list come back as a dsVECTOR_PARAM_LIST::REF, so a copy can have another type
    // id than its source. A null list becomes an empty one.
    if (type == dsTYPE_ID_PARAM_LIST || type == dsTYPE_ID_REF_PARAM_LIST) {
        dsVECTOR_PARAM_LIST::REF inner = dsDataToParams(value);
        dsVECTOR_PARAM_LIST::REF copy = dsVECTOR_PARAM_LIST::REF::Create();
        if (inner.Get())
            for (const dsPARAM& p : *inner.Get())
                copy->Add(p.name, DeepCopyValue(p.value, depth + 1));
        return ds_data::dsDATA_TYPE_IMPL<dsVECTOR_PARAM_LIST::REF>::MakeValue(copy);
    }
    if (type == dsTYPE_ID_REF_VECTOR) {
        const dsREF_VECTOR* inner = ds_data::dsDATA_TYPE_IMPL<dsREF_VECTOR::REF>::ObjectOf(value);
        dsREF_VECTOR::REF copy = dsREF_VECTOR::REF::Create();
        if (inner)
            for (int32_t i = 0; i < inner->GetCount(); ++i)
                copy->Push(DeepCopyValue(*inner->GetItem(i), depth + 1));
        return ds_data::dsDATA_TYPE_IMPL<dsREF_VECTOR::REF>::MakeValue(copy);
    }
    return value;
}

// The movie's path id: the file name of `movie` without its extension,
// then ".gfx".
dsSTRID MoviePathId(const dsSTRING& movie)
{
    const char* text = movie.CStr();
    const char* slash = std::strrchr(text, '/');
    const char* backslash = std::strrchr(text, '\\');
    // The later of the two separators wins: "ui/menus\hud.v2.swf" gives "hud.v2.swf", then
    // "hud.v2" and finally "hud.v2.gfx".
    const char* base = slash && (!backslash || slash > backslash) ? slash + 1 : backslash ? backslash + 1 : nullptr;
    // A colon counts only when there is no separator, as in "C:hud".
    if (!base) {
        const char* colon = std::strrchr(text, ':');
        base = colon ? colon + 1 : text;
    }
    dsSTRING name(base);
    const char* dot = std::strrchr(name.CStr(), '.');
    if (dot)
        name = dsSTRING(name.CStr(), int(dot - name.CStr()));
    name += ".gfx";
    return dsSTRID(name);
}

}   // namespace

// Queued commands run after the caller has returned, so they must not share lists the caller may
// go on changing.
dsVECTOR_PARAM_LIST GFX_DeepCopyParams(const dsPARAM_LIST_VIEW& params)
{
    dsVECTOR_PARAM_LIST copy;
    for (const dsPARAM& p : params)
        copy.Add(p.name, DeepCopyValue(p.value, 0));
    return copy;
}

int UI_GetGfxFrameMemberIndex(int member)
{
    // A member out of range and one not registered yet both give -1.
    return member >= 0 && member < UI_GFX_MEMBER_COUNT ? gGfxMembers[member] : -1;
}

UI_GFX_FRAME_DESC::~UI_GFX_FRAME_DESC() = default;

bool UI_GFX_FRAME_DESC::RegisterNatives(const char* className)
{
    if (!UI_FRAME_DESC::RegisterNatives(className))
        return false;
    // The base class's registration runs on each call, this class's own part only once.
    if (m_gfxNativesRegistered)
        return true;
    m_gfxNativesRegistered = 1;
    BuildClass(false, false);
    return sslRegisterNativeList(gGfxNatives, gGfxMembers, sizeof gGfxMembers, GetClass(), true) != 0;
}

// --- the frame ---------------------------------------------------------------------------

void UI_GFX_FRAME::SetClock(CLOCK clock) { gClock = clock ? clock : &SystemMilliseconds; }

UI_GFX_FRAME::UI_GFX_FRAME() { m_wmKeys.owner = nullptr; }

UI_GFX_FRAME::~UI_GFX_FRAME()
{
    {
        // Commands still waiting are freed without being run, so a queued LOAD never happens.
        dsLOCK_GUARD hold(&m_commandLock);
        for (GFX_FRAME_CMD* c : m_commands)
            delete c;
        m_commands.Clear();
    }
    // Called directly even for a loading screen, since a queued UNLOAD would have no frame left to
    // run it.
    UnloadMovie();
    static const int32_t kWmKey = dsEVENT_MGR::RegisterEventByText("onWMKey");
    // The owner is cleared before the unsubscribe, so an event that arrives in between finds no
    // frame and is ignored.
    m_wmKeys.owner = nullptr;
    if (kWmKey >= 0)
        dsEVENT_MGR::Unsubscribe(kWmKey, &m_wmKeys, 0);
}

void UI_GFX_FRAME::Init(const psSECTION& section)
{
    dsSTRING movie = section.GetStringDef("gfx_movie", dsSTRING());
    if (movie.IsEmpty())
        movie = GetDescriptionName().GetStr();
    m_moviePath = MoviePathId(movie);
    // Without a view_id, LoadMovie uses the frame's instance name.
    m_viewId = section.GetStrIdDef("view_id", dsSTRID());
    m_catchUp = section.GetIntDef("catch_up", 0);
    m_loadingScreen = section.GetBoolDef("loading_screen", 0) != 0;
    m_arenaId = section.GetIntDef("mem_arena_id", 0);
    m_arenaSize = section.GetIntDef("mem_arena_size", 0);
}

void UI_GFX_FRAME::Load()
{
    if (m_loadingScreen)
        Queue(GFX_FRAME_CMD::LOAD);
    else
        LoadMovie();
}

void UI_GFX_FRAME::Unload()
{
    if (m_loadingScreen)
        Queue(GFX_FRAME_CMD::UNLOAD);
    else
        UnloadMovie();
}

void UI_GFX_FRAME::LoadMovie()
{
    GFX_MANAGER* manager = GFX_GetManager();
    if (!manager)
        return;
    // Held up to the first advance, so no other holder of the kit's lock sees a view that is only
    // partly connected.
    GFX_KIT_LOCK hold;
    // The arena has to exist before the view that is created with its id; an id of 0 or less means
    // no arena.
    if (m_arenaId > 0)
        manager->CreateArena(m_arenaId, m_arenaSize);
    if (!m_viewId.IsValid())
        m_viewId = GetInstanceName();
    pltUI_VIEW* view = manager->GetOrCreateView(m_viewId, m_moviePath, m_arenaId > 0 ? m_arenaId : 0);
    // The old view is released only after the new one has been got, so a reload that is given the
    // same view still holds it throughout.
    if (m_view)
        m_view->Release();
    m_view = view;
    // The base frame is loaded even when no view came; the other methods then find m_view null and
    // do nothing with the movie.
    UI_FRAME::Load();
    if (!m_view)
        return;
    GFX_CALLBACK_REGISTRY* registry = manager->FindRegistry(m_viewId);
    delete m_eventSys;
    // The registry and the view both get a plain pointer to the bridge, which the frame owns;
    // UnloadMovie takes both back before deleting it.
    m_eventSys = new GFX_EVENT_SYS(GetDescriptionName(), GetPlayerId(), m_view, registry, this);
    if (registry)
        registry->SetEventSys(m_eventSys);
    m_view->SetExternalInterface(m_eventSys);
    // A viewport set before the load had no view to go to, so it is applied again. ApplyViewport
    // takes the kit's lock while it is held here, so that lock has to allow nesting.
    if (IsViewportSet())
        SetViewport(GetViewportSize(), GetViewportRect(), GetViewportMode());
    // 0 stands for no earlier advance, so the time spent loading is not played: the next Advance
    // passes 0 seconds.
    m_lastAdvance = 0;
    m_view->Advance(0.0f, 0);
}

void UI_GFX_FRAME::UnloadMovie()
{
    GFX_MANAGER* manager = GFX_GetManager();
    GFX_KIT_LOCK hold;
    if (!m_view)
        return;
    // The view may have been given another interface since, and that one must stay; the registry
    // below is treated the same way.
    if (m_view->GetExternalInterface() == m_eventSys)
        m_view->SetExternalInterface(nullptr);
    if (m_eventSys) {
        if (GFX_CALLBACK_REGISTRY* registry = m_eventSys->GetRegistry())
            if (registry->GetEventSys() == m_eventSys)
                registry->SetEventSys(nullptr);
        m_eventSys->UnsubscribeAll();
    }
    // The bridge detaches the pipe as it goes.
    delete m_eventSys;
    m_eventSys = nullptr;
    // Covers a frame that has a pipe but no bridge; after the bridge has detached it, this does
    // nothing.
    DetachPipe();
    pltUI_VIEW* view = m_view;
    // Cleared before the releases, so the frame no longer offers a view that is going away.
    m_view = nullptr;
    // The manager lets go of the view first, then the frame drops its own reference, and the movie
    // definition goes last because the view plays it.
    if (manager)
        manager->ReleaseView(m_viewId);
    view->Release();
    if (manager)
        manager->ReleaseMovieDef(m_moviePath);
}

void UI_GFX_FRAME::Advance()
{
    if (!m_view)
        return;
    uint32_t now = gClock();
    // An unsigned difference: a clock that wrapped still gives a small time.
    m_lastDt = m_lastAdvance == 0 ? 0.0f : float(uint32_t(now - m_lastAdvance)) * 0.001f;
    // A clock reading of 0 is stored as 1, because 0 means no earlier advance. With the last time
    // at 0xFFFFFFF0 and now at 0x10, the step above is 32 ms, or 0.032 seconds.
    m_lastAdvance = now == 0 ? 1 : now;
    // Events raised while the movie advances wait until the kit's lock is released, so their
    // handlers do not run under it. Only a hold this call obtained is resumed.
    bool held = dsEVENT_MGR::HoldDispatch();
    {
        GFX_KIT_LOCK hold;
        // Tested again because the first test was made without the lock.
        if (m_view) {
            m_view->Advance(m_lastDt, m_catchUp);
            if (m_eventSys && m_eventSys->GetRegistry())
                m_eventSys->GetRegistry()->ApplyPending();
        }
    }
    if (held)
        dsEVENT_MGR::ResumeDispatch();
}

void UI_GFX_FRAME::SetViewport(const UI_SIZE& size, const UI_RECT& rect, int32_t mode)
{
    UI_FRAME::SetViewport(size, rect, mode);
    ApplyViewport();
}

void UI_GFX_FRAME::ApplyViewport()
{
    pltUI_VIEWPORT v;
    const UI_SIZE& size = GetViewportSize();
    const UI_RECT& rect = GetViewportRect();
    v.bufferWidth = int(size.width);
    v.bufferHeight = int(size.height);
    v.left = int(rect.left);
    v.top = int(rect.top);
    // The rectangle holds edges and the kit wants a size: left 100 and right 740 give a width of
    // 640.
    v.width = int(rect.right - rect.left);
    v.height = int(rect.bottom - rect.top);
    v.flags = GetViewportMode();
    if (m_loadingScreen) {
        {
            // The kit's lock before the command lock, as a load that applies
            // the viewport again takes them.
            GFX_KIT_LOCK kit;
            dsLOCK_GUARD hold(&m_commandLock);
            // Set directly only when nothing is waiting, so that a viewport does not overtake a
            // queued LOAD or an earlier VIEWPORT.
            if (m_view && m_commands.IsEmpty() && IsStarted()) {
                m_view->SetViewport(v);
                return;
            }
        }
        // Both locks have ended with their block by now; Queue takes m_commandLock itself.
        Queue(GFX_FRAME_CMD::VIEWPORT, dsSTRID(), nullptr, &v);
    } else if (m_view) {
        GFX_KIT_LOCK kit;
        m_view->SetViewport(v);
    }
}

void UI_GFX_FRAME::Draw()
{
    if (!m_view)
        return;
    GFX_KIT_LOCK hold;
    m_view->Display();
}

void UI_GFX_FRAME::HandleMouseEvent(const dsPARAM_LIST_VIEW& params)
{
    // An event without a userID reads as -1, which AcceptsUser lets through.
    if (!IsInputEnabled() || !m_view || !AcceptsUser(IntOf(params, "userID", -1)))
        return;
    if (m_loadingScreen)
        Queue(GFX_FRAME_CMD::MOUSE, dsSTRID(), &params);
    else
        MouseEvent(params);
}

bool UI_GFX_FRAME::AcceptsUser(int32_t user) const
{
    // The frame is open to everyone unless its host parameters name a user; only an event from a
    // different, known user is refused.
    if (user == -1 || !GetHost())
        return true;
    const dsVECTOR_PARAM_LIST* list = GetHost()->GetFrameParams(GetDescriptionName(), GetPlayerId());
    if (!list)
        return true;
    const dsPARAM* entry = list->FindEntry(Key("userID"));
    return !entry || entry->value.AsInt() == user;
}

void UI_GFX_FRAME::MouseEvent(const dsPARAM_LIST_VIEW& params)
{
    if (!m_view)
        return;
    const dsDATA* type = params.Find(Key("type"));
    dsSTRID kind = type->AsStrId();
    pltUI_EVENT e;
    // The movie counts from its viewport's corner: x 500 with the viewport's left at 100 becomes
    // 400.
    e.x = params.Find(Key("x"))->AsFloat() - float(m_view->GetViewport().left);
    e.y = params.Find(Key("y"))->AsFloat() - float(m_view->GetViewport().top);
    e.mouseIndex = IntOf(params, "idx");
    if (kind.EqualsText("move")) {
        e.type = pltUI_EVENT_MOUSE_MOVE;
    } else if (kind.EqualsText("button")) {
        e.type = params.Find(Key("Down"))->AsBool() ? pltUI_EVENT_MOUSE_DOWN : pltUI_EVENT_MOUSE_UP;
        // Button events, down and up, make their user the active one; mere movement does not.
        SetActiveUser(IntOf(params, "userID"));
    } else {
        return;
    }
    GFX_KIT_LOCK hold;
    m_view->HandleEvent(e);
}

void UI_GFX_FRAME::KeyEvent(const dsPARAM_LIST_VIEW& params)
{
    if (!m_view)
        return;
    bool down = params.Find(Key("isDown"))->AsBool();
    pltUI_EVENT e;
    // An entry named keyCode makes this a key event, even with code 0, which is dropped; only
    // without the entry is wcharCode looked at.
    if (const dsPARAM* key = params.FindEntry(Key("keyCode"))) {
        e.keyCode = key->value.AsInt();
        if (e.keyCode == 0)
            return;
        e.type = down ? pltUI_EVENT_KEY_DOWN : pltUI_EVENT_KEY_UP;
    } else {
        e.charCode = uint32_t(IntOf(params, "wcharCode"));
        if (e.charCode == 0)
            return;
        e.type = pltUI_EVENT_CHAR;
    }
    // Reached only by events that will be delivered, so a dropped one does not change the active
    // user.
    SetActiveUser(IntOf(params, "userID"));
    // The tap sees the event before the movie does and outside the kit's lock.
    if (gKeyTap)
        gKeyTap(e);
    GFX_KIT_LOCK hold;
    m_view->HandleEvent(e);
}

void GFX_SetKeyTap(GFX_KEY_TAP tap) { gKeyTap = tap; }

void UI_GFX_FRAME::Invoke(const char* name, const dsPARAM_LIST_VIEW& args)
{
    if (name)
        CallMovie(name, args);
}

void UI_GFX_FRAME::CallMovie(const char* name, const dsPARAM_LIST_VIEW& params)
{
    // The name is interned and the parameters are deep-copied, so the caller may free both on
    // return.
    if (m_loadingScreen) {
        Queue(GFX_FRAME_CMD::CALL, dsSTRID(name), &params);
        return;
    }
    if (m_view && m_eventSys)
        m_eventSys->Dispatch(name, params);
}

bool UI_GFX_FRAME::CallMovieFromScript(const char* name, const dsPARAM_LIST_VIEW* params)
{
    // True means only that the call was passed on; it may still be waiting in the queue, or find
    // no movie.
    if (!name || !*name || !params)
        return false;
    CallMovie(name, *params);
    return true;
}

void UI_GFX_FRAME::GotoFrame(const char* path, const dsDATA& frame)
{
    if (m_loadingScreen) {
        // A command carries parameters but no single value, so the frame travels as a one-entry
        // list that FlushCommands unpacks by the same key.
        dsVECTOR_PARAM_LIST list;
        list.Add(Key("frameId"), frame);
        Queue(GFX_FRAME_CMD::GOTO, dsSTRID(path), &list);
    } else {
        GotoFrameNow(path, frame);
    }
}

void UI_GFX_FRAME::GotoFrameNow(const char* path, const dsDATA& frame)
{
    if (!m_view || !path)
        return;
    GFX_KIT_LOCK hold;
    pltUI_VALUE object;
    // A path that names nothing, or a plain value instead of an object, is ignored.
    if (!m_view->GetVariable(path, object) || !object.IsManaged())
        return;
    pltUI_VALUE target;
    if (frame.IsEmpty())
        return;
    int type = frame.GetType()->GetTypeId();
    // gotoAndPlay takes a frame number or a label: numeric types go as a whole number, the rest as
    // label text.
    if (type == dsTYPE_ID_INT || type == dsTYPE_ID_FLOAT || type == dsTYPE_ID_DOUBLE)
        target = pltUI_VALUE(double(frame.AsInt()));
    else
        target = pltUI_VALUE(frame.AsString().CStr());
    object.Invoke("gotoAndPlay", &target, 1);
}

void UI_GFX_FRAME::SetInputMode(dsSTRID mode, int32_t user)
{
    // Only a frame that belongs to no single player may change the mode. An unknown mode name
    // changes nothing, and the user is kept only for "exclusive".
    if (GetPlayerId() != -1)
        return;
    if (mode.EqualsText("any"))
        m_inputMode = 0;
    else if (mode.EqualsText("lobby"))
        m_inputMode = 1;
    else if (mode.EqualsText("exclusive")) {
        m_inputMode = 2;
        m_exclusiveUser = user;
    }
}

void UI_GFX_FRAME::EnableWMKeyHandling(bool enable)
{
    uiSetTextInputActive(enable);
    // Disabling leaves the subscription in place; the handler ignores events while it has no
    // owner, and the destructor unsubscribes.
    if (!enable) {
        m_wmKeys.owner = nullptr;
        return;
    }
    m_wmKeys.owner = this;
    static const int32_t kWmKey = dsEVENT_MGR::RegisterEventByText("onWMKey");
    if (kWmKey >= 0)
        dsEVENT_MGR::Subscribe(kWmKey, &m_wmKeys, 0);
}

void UI_GFX_FRAME::WM_KEY_HANDLER::HandleEvent(const dsEVENT* event)
{
    if (!owner)
        return;
    // The event is rebuilt without a keyCode, so KeyEvent takes it as a character. A missing
    // wcharCode becomes 0, which KeyEvent drops.
    const dsDATA* down = event->FindParam(Key("isDown"));
    const dsDATA* character = event->FindParam(Key("wcharCode"));
    dsVECTOR_PARAM_LIST list;
    sslUserMng* users = sslUserMng::Get();
    list.AddInt(Key("userID"), users ? users->GetPrimaryUserIdx() : 0);
    list.AddBool(Key("isDown"), down && down->AsBool());
    list.AddInt(Key("wcharCode"), character ? character->AsInt() : 0);
    if (owner->m_loadingScreen)
        owner->Queue(GFX_FRAME_CMD::KEY, dsSTRID(), &list);
    else
        owner->KeyEvent(list);
}

void UI_GFX_FRAME::Update()
{
    if (!m_loadingScreen)
        UI_FRAME::Update();
    // Until the frame has started, pipe requests stay in their list and no time passes for the
    // movie.
    if (!IsStarted())
        return;
    // Pipes are attached before the advance, so calls they bring in are queued ahead of it.
    DeliverPipeRequests();
    if (m_loadingScreen)
        Queue(GFX_FRAME_CMD::ADVANCE);
    else
        Advance();
}

void UI_GFX_FRAME::Queue(GFX_FRAME_CMD::KIND kind, dsSTRID name, const dsPARAM_LIST_VIEW* params,
                         const pltUI_VIEWPORT* viewport)
{
    auto* cmd = new GFX_FRAME_CMD();
    cmd->kind = kind;
    cmd->name = name;
    if (params)
        cmd->params = GFX_DeepCopyParams(*params);
    if (viewport)
        cmd->viewport = *viewport;
    // The copies are made before the lock is taken, so a large parameter list does not hold up the
    // thread that flushes.
    dsLOCK_GUARD hold(&m_commandLock);
    m_commands.Push(cmd);
}

int32_t UI_GFX_FRAME::GetQueuedCommandCount() const
{
    dsLOCK_GUARD hold(&m_commandLock);
    return m_commands.Count();
}

void UI_GFX_FRAME::FlushCommands()
{
    if (!m_loadingScreen)
        return;
    while (true) {
        // The command is copied and the lock released before it runs, because a command may queue
        // another or take the kit's lock, which must come before this one. The loop also runs
        // commands added meanwhile.
        GFX_FRAME_CMD cmd;
        {
            dsLOCK_GUARD hold(&m_commandLock);
            if (m_commands.IsEmpty())
                return;
            cmd = *m_commands[0];
        }
        switch (cmd.kind) {
        case GFX_FRAME_CMD::LOAD: LoadMovie(); break;
        case GFX_FRAME_CMD::UNLOAD: UnloadMovie(); break;
        case GFX_FRAME_CMD::CALL:
            if (m_view && m_eventSys)
                m_eventSys->Dispatch(cmd.name.GetStr(), cmd.params);
            break;
        case GFX_FRAME_CMD::VIEWPORT:
            if (m_view) {
                GFX_KIT_LOCK kit;
                m_view->SetViewport(cmd.viewport);
            }
            break;
        case GFX_FRAME_CMD::ADVANCE: Advance(); break;
        case GFX_FRAME_CMD::KEY: KeyEvent(cmd.params); break;
        case GFX_FRAME_CMD::MOUSE: MouseEvent(cmd.params); break;
        case GFX_FRAME_CMD::GOTO: GotoFrameNow(cmd.name.GetStr(), *cmd.params.Find(Key("frameId"))); break;
        case GFX_FRAME_CMD::NONE: break;
        }
        // The command is removed only after it has run, so IsReady and ApplyViewport still count
        // it as pending. New ones go to the end, so index 0 is still this one as long as a single
        // thread flushes.
        dsLOCK_GUARD hold(&m_commandLock);
        delete m_commands[0];
        m_commands.Erase(0);
    }
}

bool UI_GFX_FRAME::IsReady()
{
    if (!m_loadingScreen)
        return true;
    dsLOCK_GUARD hold(&m_commandLock);
    // Update queues an ADVANCE each time, so a lone one does not mean that work is outstanding.
    return m_commands.IsEmpty() || (m_commands.Count() == 1 && m_commands[0]->kind == GFX_FRAME_CMD::ADVANCE);
}

void UI_GFX_FRAME::Activate()
{
    dsVECTOR_PARAM_LIST none;
    CallMovie("Activate", none);
    // Time spent inactive is not played: the next advance starts with a step of 0.
    m_lastAdvance = 0;
    UI_FRAME::Activate();
}

void UI_GFX_FRAME::Deactivate()
{
    // The reverse of Activate: the base frame goes first and the movie is told last.
    UI_FRAME::Deactivate();
    dsVECTOR_PARAM_LIST none;
    CallMovie("Deactivate", none);
}

void UI_GFX_FRAME::SetFocus(bool focused)
{
    dsVECTOR_PARAM_LIST state;
    state.AddBool(Key("state"), focused);
    CallMovie("ScreenFocus", state);
}

void UI_GFX_FRAME::AttachToPipe(const char* pipeName)
{
    if (m_loadingScreen) {
        // Only noted here; the next Update of a started frame carries out attaches and detaches in
        // the order they were asked for.
        dsLOCK_GUARD hold(&m_pipeLock);
        m_pipeRequests.Push({true, dsSTRID(pipeName)});
    } else {
        AttachPipe(dsSTRID(pipeName));
    }
}

void UI_GFX_FRAME::DetachFromPipe()
{
    if (m_loadingScreen) {
        dsLOCK_GUARD hold(&m_pipeLock);
        m_pipeRequests.Push({false, dsSTRID()});
    } else {
        DetachPipe();
    }
}

void UI_GFX_FRAME::DeliverPipeRequests()
{
    if (!m_loadingScreen)
        return;
    dsVECTOR<PIPE_REQUEST> requests;
    {
        dsLOCK_GUARD hold(&m_pipeLock);
        // Taken over and cleared under the lock but carried out after it, so the pipe manager is
        // not called with m_pipeLock held.
        requests = m_pipeRequests;
        m_pipeRequests.Clear();
    }
    for (const PIPE_REQUEST& r : requests) {
        if (r.attach)
            AttachPipe(r.pipe);
        else
            DetachPipe();
    }
}

bool UI_GFX_FRAME::AttachPipe(dsSTRID pipe)
{
    dsPIPE_MGR* pipes = dsGetPipeMgr();
    // An unknown pipe is refused before anything changes, so the present attachment stays.
    if (!pipes || !pipes->FindPipe(pipe))
        return false;
    if (m_attachedPipe.IsValid() && m_attachedPipe != pipe)
        DetachPipe();
    // The reader already on the pipe goes first, so attaching to the same pipe twice replaces it.
    pipes->UnregisterReader(pipe);
    auto* reader = new dsPIPE_CLASS_FUNC_CB<UI_GFX_FRAME>(this, &UI_GFX_FRAME::OnPipeEvent);
    // Wrapped as owned, the reader belongs to the reference, so the failing path has nothing to
    // delete.
    if (!pipes->RegisterReader(pipe, dsPIPE_READER_REF::Wrap(reader, dsREF_OWNED)))
        return false;
    m_attachedPipe = pipe;
    return true;
}

void UI_GFX_FRAME::DetachPipe()
{
    if (!m_attachedPipe.IsValid())
        return;
    if (dsPIPE_MGR* pipes = dsGetPipeMgr())
        pipes->UnregisterReader(m_attachedPipe);
    // Cleared so that a second detach returns early and does not remove a reader someone else has
    // since put on the pipe.
    m_attachedPipe = dsSTRID();
}

bool UI_GFX_FRAME::OnPipeEvent(dsSTRID event, const dsPARAM_LIST_VIEW& parameters, bool)
{
    // The event's name is the movie function to call; through Invoke it is queued for a loading
    // screen like any other call.
    Invoke(event.GetStr(), parameters);
    return true;
}

void UI_RegisterGfxFrameClass()
{
    UI_AddClass<UI_GFX_FRAME_DESC, UI_GFX_FRAME>(UI_GetClassBrand(), "ui_gfx_frame", "ui_iface");
}

}   // namespace ui_new
