// sndSUBTITLES_MGR: which voice lines show subtitles, and the messages to
// the user interface.
//
// "subtitles.ps" lists exact sound ids ("subtitles"), id prefixes
// ("categories") and a "default" entry, each {"id", "isHuman",
// "showSubtitles"}; the first entry of an id wins. ShowText sends "ShowText"
// {"text": the id, "duration" 0.0, "player_id": 1 in split screen, else 0}
// into the pipe "hud" while the active user's "GameOpt.Subtitles" is on;
// HideText fires the event "HideText" {"text"}, HideAll "HideAll". The
// option is read again on "gsUserConfigChanged" and "gsCfgVarChanged"
// ("fullName" "GameOpt.Subtitles") of the active user and on
// "gsUserPrimaryChanged"; turning it off fires "HideAll".
//
// One manager, an object of the actor manager, made by sndSubtitlesStart
// (start-up row 102) and removed by sndSubtitlesStop. Main thread only.
#pragma once

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

class sndSUBTITLES_MGR : public iaOBJECT {
public:
    struct ENTRY {
        dsSTRID id;
        bool isHuman = false;
        bool showSubtitles = false;
    };

    sndSUBTITLES_MGR();
    ~sndSUBTITLES_MGR() override;

    // The tables of a "subtitles.ps" record (null: empty tables).
    void Load(const psSECTION& root);
    // The entry of an exact id, else of the first category the id begins
    // with, else the default one.
    const ENTRY& Find(dsSTRID id) const;
    void ShowText(dsSTRID id);
    void HideText(dsSTRID id);
    void HideAll();
    void ReadOption();
    bool SubtitlesOn() const { return m_on; }

private:
    struct EVENTS : dsEVENT_HANDLER {
        sndSUBTITLES_MGR* owner = nullptr;
        void HandleEvent(const dsEVENT* event) override;
    };
    void OptionChanged();

    EVENTS m_events;
    bool m_on = false;
    bool m_nonHumanOn = false;
    dsVECTOR<ENTRY> m_subtitles;   // by id
    dsVECTOR<ENTRY> m_categories;
    ENTRY m_default;
};

// Makes the manager (when none), starts it in the actor manager, reads the
// option and "subtitles.ps"; true.
bool sndSubtitlesStart();
void sndSubtitlesStop();
// The manager; null when none.
sndSUBTITLES_MGR* sndGetSubtitlesMgr();
