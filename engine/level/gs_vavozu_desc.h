// The cinematic description: the records read from a cinematic actor's
// parameter section, and the readers that fill them.
//
// A description names its length in frames, a tree of items (folders,
// actors and their anim, script and sound tracks), owned actors, delimiters
// and inline script texts. gsVavozuParseItems flattens the item tree into
// actor items in read order; each track belongs to the actor item appended
// last before it. Script texts are kept as text here; the cinematics system
// compiles them when a cinematic starts.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/level/gs_vavozu_host.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

// Playback runs at this many frames per second.
inline constexpr int gsVAVOZU_FPS = 30;

struct gsVAVOZU_ANIM_EVENT {
    enum TIMING : int { TIMING_DIRECT = 0, TIMING_SCALED = 1 };

    dsSTRING animName;
    int start = 0;
    int end = 0;   // the event covers start <= frame < end
    // A placement matrix, rows x axis, y axis, z axis, position; none when
    // the description has none.
    std::optional<std::array<float, 16>> clipMatrix;
    int timing = TIMING_SCALED;
    int animOfs = 0;          // direct timing: frame offset into the animation
    float animScale = 0.0f;   // scaled timing: passes over the event's span
    bool animLoop = false;    // direct timing: wrap instead of holding
};

struct gsVAVOZU_SCRIPT_EVENT {
    dsSTRING scriptText;
    int start = 0;
    // The text compiled when the cinematic starts (hint "cinematec"); null
    // before, or when no script run time exists.
    std::shared_ptr<sslSTANDALONE_FUNC> code;
};

struct gsVAVOZU_SOUND_EVENT {
    dsSTRID soundId;
    dsSTRING object;
    int start = 0;
    bool isStop = false;
    bool isVoiceOver = false;
};

using gsVAVOZU_ANIM_TRACK = std::vector<gsVAVOZU_ANIM_EVENT>;

// One anim track's playback state: its current event (-1: none), the layer
// handle of that event's animation, and the frames [keptFrom, keptUntil)
// over which the track's walk keeps the event `keptEvent` current without
// asking for any animation (gsVavozuKeepChoice): a frame there needs no
// walk while that event stays current.
struct gsVAVOZU_TRACK_STATE {
    int current = -1;
    gsVAVOZU_LAYER_HANDLE handle;
    int keptEvent = -1;   // -1: none
    int keptFrom = 0;
    int keptUntil = 0;   // exclusive
    bool Keeps(int frame) const { return current == keptEvent && frame >= keptFrom && frame < keptUntil; }
};

struct gsVAVOZU_ITEM {
    dsSTRING name;
    std::vector<gsVAVOZU_ANIM_TRACK> animTracks;
    std::vector<gsVAVOZU_SCRIPT_EVENT> scriptEvents;
    std::vector<gsVAVOZU_SOUND_EVENT> soundEvents;
    int ownedActorIndex = -1;
    int constraintItemIndex = -1;
    // Playback state, from the start to the stop: the bound entity, the
    // scene model's node of the item, and each anim track's state.
    void* entity = nullptr;
    void* node = nullptr;
    std::vector<gsVAVOZU_TRACK_STATE> trackStates;
};

struct gsVAVOZU_DELIMITER {
    int pos = 0;
    int width = 0;
};

struct gsVAVOZU_OWNED_ACTOR {
    // At most this many characters of the name reach the created entity.
    static constexpr int MAX_NAME = 127;

    dsSTRING name;
    dsSTRING className;
    dsSTRING tplName;
    psSECTION ps;
    bool isFarmableByAnim = false;
};

// Appends the actor items of the item tree `items` (the array "items" of a
// description) to `out`, recursively through "childs". A track read before
// any actor item has nothing to belong to: it is skipped with a log line.
void gsVavozuParseItems(const psARRAY& items, std::vector<gsVAVOZU_ITEM>& out);

// The anim name an event with a "skelName" key plays: "iga_" + skelName +
// "|" + the part of animName after its last backslash.
dsSTRING gsVavozuSkeletonAnimName(const char* animName, const char* skelName);

// Reads one sound event's text into `event`: trimmed of characters up to
// code 32 at both ends; a leading "-" makes a stop event; a name beginning
// with "vo_" is a voice-over.
void gsVavozuSetSoundText(const char* text, gsVAVOZU_SOUND_EVENT& event);

// Sorts every event array of every item by start frame, ascending.
void gsVavozuSortEvents(std::vector<gsVAVOZU_ITEM>& items);

// The delimiters of the array "delimiters": a plain int is a pos of width 0,
// a section gives "pos" and "width"; kept in read order when 0 <= pos <=
// frames.
std::vector<gsVAVOZU_DELIMITER> gsVavozuReadDelimiters(const psARRAY& delimiters, int frames);

// The owned actors of the array "owned_actors".
std::vector<gsVAVOZU_OWNED_ACTOR> gsVavozuReadOwnedActors(const psARRAY& ownedActors);

// The owned actor's name as the created entity receives it: cut to
// MAX_NAME characters.
dsSTRING gsVavozuOwnedEntityName(const gsVAVOZU_OWNED_ACTOR& actor);
