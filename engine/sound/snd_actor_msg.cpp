// The actor sound messages' hooks and the co-op decision (snd_actor_msg.h).
#include "engine/sound/snd_actor_msg.h"

#include "engine/ds/ds_event.h"

namespace {

sndACTOR_SEND gSend = nullptr;
sndSUBTITLE_HOOKS gSubtitles;

// Looked up each time: an event manager made again numbers anew.
const dsDATA* Var(const char* name)
{
    // A negative slot becomes null, which callers must check for.
    const int32_t slot = dsEVENT_MGR::RegisterVarByText(name, false);
    return slot >= 0 ? &dsEVENT_MGR::GetVar(slot) : nullptr;
}

}   // namespace

void sndSetActorSend(sndACTOR_SEND send) { gSend = send; }
sndACTOR_SEND sndGetActorSend() { return gSend; }

bool iaSoundNeedsSync()
{
    if (!dsIsVarTrue("IsCoop") || dsIsVarTrue("IsSplitScreen") || !dsIsVarTrue("IsHost"))
        return false;
    // A missing variable falls back to an empty string, so it counts like the host's context; any
    // text other than "host" gives false.
    const dsDATA* value = Var("SyncContext");
    const dsSTRING text = value ? value->AsString() : dsSTRING();
    return text.IsEmpty() || text == "host";
}

void sndSetSubtitleHooks(const sndSUBTITLE_HOOKS& hooks) { gSubtitles = hooks; }

void SubtitleListener(const snd::NOTIFICATION* notification, void*)
{
    if (!notification || !notification->sound)
        return;
    // The id is read from the sound itself, hence the check above. Either hook may be null on its
    // own, and kinds other than 0 and 1 do nothing.
    const dsSTRID id = notification->sound->GetId();
    if (notification->kind == 0 && gSubtitles.show)
        gSubtitles.show(id);
    else if (notification->kind == 1 && gSubtitles.hide)
        gSubtitles.hide(id);
}
