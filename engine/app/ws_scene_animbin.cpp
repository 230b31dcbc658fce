/*
 * Walks a counted list of names in a stream and, at each "fsm_" name, hands the stream to the
 * callback, which must consume exactly the data behind it. The count and each length are checked
 * against the bytes left before use.
 */
#include "engine/app/ws_scene_animbin.h"

#include <strings.h>

#include "engine/ds/ds_string.h"
#include "engine/fio/fio_file.h"

namespace {

bool ReadU32(fioFILE& stream, uint32_t& value) { return stream.Read(&value, 4, 4) == 4; }

}   // namespace

bool wsReadSceneAnimbin(fioFILE& stream, wsANIMBIN_FSM_READER readFsm, void* context, int32_t* entriesRead)
{
    int32_t read = 0;
    if (entriesRead)
        *entriesRead = 0;
    uint32_t count = 0;
    // Dividing avoids the overflow count * 4 could have: with 10 bytes left, at most 2 entries
    // pass.
    if (!ReadU32(stream, count) || count > uint32_t(stream.GetBytesLeft()) / 4)
        return false;
    dsSTRING name;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!ReadU32(stream, length) || length > uint32_t(stream.GetBytesLeft()))
            return false;
        name.Clear();
        if (length > 0 &&
            stream.Read(name.AllocBuffer(int32_t(length), int32_t(length)), int32_t(length)) != int32_t(length))
            return false;
        if (strncasecmp(name.CStr(), "fsm_", 4) == 0) {
            if (!readFsm)
                break;
            if (!readFsm(name.CStr(), stream, context)) {
                stream.Seek(stream.GetBytesLeft(), 0);
                break;
            }
        }
        // Any other entry goes to the animation preloading marks, which
        // keep nothing of it.
        ++read;
        // Stored per entry, so a failure in the third still reports 2.
        if (entriesRead)
            *entriesRead = read;
    }
    return true;
}
