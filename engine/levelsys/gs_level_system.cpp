/*
 * Splits level work between two managed objects: the level control accepts requests and the level
 * object carries them out. A load by name is copied into a global request and sent to the
 * control's own 1003 handler, which moves it into a second global and queues that for the level
 * object; there it is moved once more, into a local, before the loader runs. Ending a level
 * broadcasts the stop of play first and unloads directly only if play is still active afterwards.
 * Each destructor clears the global pointer that names its object.
 */
#include "engine/levelsys/gs_level_system.h"

#include "engine/actor/ia_manager.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/level/gs_level.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"
#include "engine/video/vid_driver.h"

#include <cstring>
#include <utility>

namespace {
// The control's 106 puts its update after the level object's 10 in the same frame.
constexpr int32_t kLevelPriority = 10;
constexpr int32_t kLevelControlPriority = 106;
// Frame mode bits the level control reads or clears.
constexpr uint32_t kModePaused = 0x2;
constexpr uint32_t kModeLoadingScreen = 0x4;
// Play is active, and bit 31 that is cleared with it.
constexpr uint32_t kPlayBits = APP_PLAY_ACTIVE | 0x80000000u;

// The request the level control posts to the level object: it lives until
// the next frame delivers it, whatever happens to the sender meanwhile.
gsLEVEL_REQUEST gPostedRequest;
// The load by name's own request, kept from one load to the next.
gsLEVEL_REQUEST gNameRequest;

void CopyDataPath(char (&field)[gsLEVEL_DATA_PATH_MAX + 1], const char* key, const char* path)
{
    if (!path)
        path = "";
    // Looks at one character more than fits, so that a cut can be told from an exact fit: 259
    // characters give length 259 and stay whole, 260 or more give 260, which is cut to 259 and
    // logged.
    const size_t length = strnlen(path, gsLEVEL_DATA_PATH_MAX + 1);
    const size_t kept = length > gsLEVEL_DATA_PATH_MAX ? gsLEVEL_DATA_PATH_MAX : length;
    if (kept < length)
        osLogOutput("level: \"%s\" longer than %d characters, cut\n", key, gsLEVEL_DATA_PATH_MAX);
    std::memcpy(field, path, kept);
    field[kept] = '\0';
}

// The request of a 1003 record, or null when the record is not one.
gsLEVEL_REQUEST* RequestOf(intptr_t data)
{
    // The tag and size are checked before the request pointer is read, so a record of another kind
    // or a shorter one gives null. The pointer in a valid record may be null too, and the callers
    // treat both alike.
    const auto* msg = reinterpret_cast<const gsLEVEL_REQUEST_MSG*>(data);
    if (!msg || msg->header.tag != iaMSG_DATA_TAG || msg->header.size < sizeof(gsLEVEL_REQUEST_MSG))
        return nullptr;
    return msg->request;
}
}   // namespace

gsLEVEL::gsLEVEL() : iaOBJECT(kLevelPriority) { m_anchorMatrix.SetIdentity(); }

gsLEVEL::~gsLEVEL()
{
    if (gsGetLevel() == this)
        gsSetLevel(nullptr);
    DropStaticWorld();
}

int gsLEVEL::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_UPDATE: CheckScreenshotKey(); return iaREPLY_DONE;
    case gsMSG_LEVEL_LOAD: {
        gsLEVEL_REQUEST* incoming = RequestOf(data);
        if (!incoming)
            return iaREPLY_DONE;
        // Moved out so that the filter is deleted on every exit of the load.
        gsLEVEL_REQUEST request(std::move(*incoming));
        LoadLevel(request);
        return iaREPLY_DONE;
    }
    case iaMSG_PLAY_ACTIVE: gsFRAME_STATE::SetGameTime(0.0f); return iaREPLY_DONE;
    case gsMSG_LEVEL_OBJECTS_PENDING: apSetState(APP_LEVEL_END); return iaREPLY_DONE;
    case iaMSG_LEVEL_STARTED: OnLevelStarted(); return iaREPLY_DONE;
    case iaMSG_LEVEL_ENDED: OnLevelEnded(); return iaREPLY_DONE;
    case iaMSG_LEVEL_LOADING: OnObjectsCreated(); return iaREPLY_DONE;
    default: return iaOBJECT::DefaultMessage(id, data, sender);
    }
}

void gsLEVEL::SetPathScn(const char* path) { CopyDataPath(m_pathScn, "pathScn", path); }

void gsLEVEL::SetPathDB(const char* path) { CopyDataPath(m_pathDB, "pathDB", path); }

gsLEVEL_CONTROL::gsLEVEL_CONTROL() : iaOBJECT(kLevelControlPriority) {}

gsLEVEL_CONTROL::~gsLEVEL_CONTROL()
{
    if (gsGetLevelControl() == this)
        gsSetLevelControl(nullptr);
}

int gsLEVEL_CONTROL::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case gsMSG_LEVEL_LOAD_BY_NAME: LoadByName(data); return iaREPLY_DONE;
    case gsMSG_LEVEL_LOAD: {
        gsLEVEL_REQUEST* incoming = RequestOf(data);
        if (!incoming)
            return iaREPLY_DONE;
        gPostedRequest = std::move(*incoming);
        const gsLEVEL_REQUEST_MSG posted{.request = &gPostedRequest};
        iaMANAGER::Get().QueueMessageData(gsGetLevel(), gsMSG_LEVEL_LOAD, &posted, this);
        return iaREPLY_DONE;
    }
    case gsMSG_LEVEL_END: EndLevel(); return iaREPLY_DONE;
    default: return iaOBJECT::DefaultMessage(id, data, sender);
    }
}

// The record's path is read up to its terminator or the record's end,
// whichever comes first, and cut to gsLEVEL_REQUEST_PATH_MAX characters.
void gsLEVEL_CONTROL::LoadByName(intptr_t data)
{
    const auto* header = reinterpret_cast<const iaMSG_DATA_HEADER*>(data);
    // The size must exceed the bare header, so at least one byte of path follows. A refused record
    // changes nothing: the pause and play bits are cleared only after this check.
    if (!header || header->tag != iaMSG_DATA_TAG || header->size <= sizeof(iaMSG_DATA_HEADER))
        return;
    gsFRAME_STATE::ClearPendingMode(kModePaused);
    apClearState(kPlayBits);

    const char* path = reinterpret_cast<const char*>(header + 1);
    const size_t room = header->size - sizeof(iaMSG_DATA_HEADER);
    char bounded[gsLEVEL_REQUEST_PATH_MAX + 1];
    // The scan stops at the smaller of the bytes left in the record and the room in the buffer. A
    // record of the header plus 5 bytes holding "farm" and its zero gives length 4; 5 letters
    // without a zero give 5, and the terminator is added below.
    const size_t length = strnlen(path, room < sizeof bounded - 1 ? room : sizeof bounded - 1);
    std::memcpy(bounded, path, length);
    bounded[length] = '\0';

    // The 1003 handler moved this global's contents away on the previous load, so path, flags and
    // filter are set afresh each time.
    gNameRequest.SetLevelPath(bounded);
    gNameRequest.filterActive = false;
    gNameRequest.notifyAfterStart = true;
    gNameRequest.SetEntityFilter(nullptr);
    const gsLEVEL_REQUEST_MSG msg{.request = &gNameRequest};
    // Addressed to this same object: its 1003 case takes the request and queues it, so the load
    // does not run inside this call.
    iaSendMessageIfLive(this, gsMSG_LEVEL_LOAD, reinterpret_cast<intptr_t>(&msg), this);
}

void gsLEVEL_CONTROL::EndLevel()
{
    if (apTestState(APP_PLAY_ACTIVE)) {
        gsFRAME_STATE::ClearPendingMode(kModePaused);
        iaMANAGER& manager = iaMANAGER::Get();
        if (manager.GetObjectCount() > 0) {
            manager.Broadcast(iaMSG_PLAY_STOPPED, 0);
            manager.Broadcast(iaMSG_PLAY_ENDED, 0);
        }
        // Tested again because a listener of the two broadcasts may have ended play itself. The
        // unload destroys ended actors, so it waits until both broadcasts have returned.
        if (apTestState(APP_PLAY_ACTIVE))
            if (gsLEVEL* level = gsGetLevel()) {
                gsLEVEL_REQUEST none;
                level->UnloadLevel(&none);
            }
        apClearState(APP_PLAY_ACTIVE);
    }
    apClearState(APP_LEVEL_ENDING);
}

void gsLEVEL_CONTROL::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    iaOBJECT::ChangeSuspendMask(previousMode, newMode);
    // Only the change from on to off counts: mode 0x6 to 0x2 resumes the driver, 0x2 to 0x2 does
    // not.
    const bool loadingScreenHidden = (previousMode & kModeLoadingScreen) && !(newMode & kModeLoadingScreen);
    if (!loadingScreenHidden || !apTestState2(APP_VIDEO_SUSPENDED))
        return;
    if (vidDRIVER* driver = vidGetDriver())
        driver->Resume();
    apClearState2(APP_VIDEO_SUSPENDED);
}
