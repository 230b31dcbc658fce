// The engine control's configuration and user variables, the sign-in
// queries, the platform, region, language and build queries, web links and
// the file-cache removal.
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/app/ap_application.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/fio/fio_system.h"
#include "engine/levelsys/gs_engine_control.h"
#include "engine/levelsys/gs_engine_control_events.h"
#include "engine/ps/ap_config.h"
#include "engine/user/cfg_user_vars.h"

// Configuration values are reached by a joined section and key, with a type word choosing how they
// are read or stored; global and user variables go to the cfg functions instead, told apart by the
// user number. The language queries may write a default into the configuration while reading. A
// web link is checked first and then handed to a replaceable opener, whose default starts a
// separate desktop process and does not wait for it on the calling thread.
extern char** environ;

namespace {
const dsEVENT_INDEX gExitGameEvent("ExitGame");

enum class VAR_TYPE { INT, BOOL, STRING, FLOAT, UNKNOWN };

// Type names compare case-sensitively.
VAR_TYPE TypeOf(const dsSTRING& type)
{
    if (type == "int")
        return VAR_TYPE::INT;
    if (type == "bool")
        return VAR_TYPE::BOOL;
    if (type == "string")
        return VAR_TYPE::STRING;
    if (type == "float")
        return VAR_TYPE::FLOAT;
    // With this result GetVariable returns a default-made dsDATA and SetVariable stores nothing.
    return VAR_TYPE::UNKNOWN;
}

// "Language" and "LangShort" give "Language.LangShort". The dot is added even when the section is
// empty.
dsSTRING Joined(const dsSTRING& section, const dsSTRING& key)
{
    dsSTRING name(section);
    name += ".";
    name += key;
    return name;
}

// The configured language, stored with its default when missing.
dsSTRING ConfiguredLanguage(const char* key, const char* fallback)
{
    apCONFIG* config = apConfigGetGlobal();
    // With no configuration there is nowhere to store the default, so it is only returned.
    if (!config)
        return dsSTRING(fallback);
    dsSTRING value;
    if (config->GetString("Language", key, value))
        return value;
    config->SetString(Joined(dsSTRING("Language"), dsSTRING(key)).CStr(), fallback, false);
    return dsSTRING(fallback);
}

// A link the opener takes: http or https, no control characters.
bool IsWebLink(const dsSTRING& link)
{
    const char* text = link.CStr();
    if (strncasecmp(text, "http://", 7) != 0 && strncasecmp(text, "https://", 8) != 0)
        return false;
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F)
            return false;
    return true;
}

bool HasDisplay()
{
    // The dummy SDL driver means a run without a window, so it counts as no display even if
    // DISPLAY is inherited from the session. Below, a variable that is set but empty counts as
    // unset.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "dummy") == 0)
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Starts "xdg-open <link>" (no shell); a helper thread reaps it.
void OpenWithDesktop(const char* link)
{
    if (!HasDisplay())
        return;
    char program[] = "xdg-open";
    dsSTRING argument(link);
    // The spawn call wants an array of non-const pointers ended by null, hence the writable
    // program name and the cast; it does not change the strings.
    char* argv[] = {program, const_cast<char*>(argument.CStr()), nullptr};
    pid_t pid = 0;
    // The call returns an error number, not -1, so any nonzero result means no child was started
    // and there is nothing to reap.
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return;
    // Without a wait the finished child would stay a zombie while the game runs, and waiting here
    // would block the caller. The pid is captured by value because this function has returned by
    // the time the thread uses it.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

// Not null at any time: gsSetLinkOpener turns null into the default, so GotoWebLink calls it
// untested.
gsLINK_OPENER gLinkOpener = &OpenWithDesktop;

// Region codes by language index.
constexpr const char* kRegions[] = {"en_us", "fr_fr", "es_es", "it_it", "de_de",
                                    "ch_ch", "ja_jp", "ko_ko", "pt_pt", "es_mx"};
}   // namespace

void gsSetLinkOpener(gsLINK_OPENER opener) { gLinkOpener = opener ? opener : &OpenWithDesktop; }

dsDATA gsENGINE_CONTROL::GetVariable(const dsSTRING& section, const dsSTRING& key, const dsSTRING& type) const
{
    // Without a configuration the known types still answer, with 0, an empty string or 0.0.
    const VAR_TYPE kind = TypeOf(type);
    const apCONFIG* config = apConfigGetGlobal();
    const dsSTRING name = Joined(section, key);
    switch (kind) {
    case VAR_TYPE::INT:
    case VAR_TYPE::BOOL: {
        // "bool" reads as an int.
        int value = 0;
        if (config)
            config->GetInt(name.CStr(), value);
        return dsDATA(value);
    }
    case VAR_TYPE::STRING: {
        dsSTRING value;
        if (config)
            config->GetString(name.CStr(), value);
        return dsDATA::FromString(value);
    }
    case VAR_TYPE::FLOAT: {
        float value = 0.0f;
        if (config)
            config->GetFloat(name.CStr(), value);
        return dsDATA::FromFloat(value);
    }
    case VAR_TYPE::UNKNOWN: break;
    }
    return dsDATA();
}

void gsENGINE_CONTROL::SetVariable(const dsSTRING& section, const dsSTRING& key, const dsSTRING& type,
                                   const dsDATA& value)
{
    apCONFIG* config = apConfigGetGlobal();
    if (!config)
        return;
    dsDATA stored;
    // The value is converted to the named type before it is stored, so the type word decides what
    // is kept, not the type the caller passed in.
    switch (TypeOf(type)) {
    case VAR_TYPE::INT: stored = dsDATA(value.AsInt()); break;
    case VAR_TYPE::BOOL: stored = dsDATA::FromBool(value.AsBool()); break;
    case VAR_TYPE::STRING: stored = dsDATA::FromString(value.AsString()); break;
    case VAR_TYPE::FLOAT: stored = dsDATA::FromFloat(value.AsFloat()); break;
    case VAR_TYPE::UNKNOWN: return;
    }
    const dsSTRING name = Joined(section, key);
    if (!config->Set(name.CStr(), stored, true))
        config->Set(name.CStr(), stored, false);
}

// User number -1 stands for the global variables; the user versions below pass the caller's number
// to the same functions.
dsDATA gsENGINE_CONTROL::GetGlobalVar(const dsSTRING& key) const { return cfgGetVar(-1, key.CStr()); }

void gsENGINE_CONTROL::SetGlobalVar(const dsSTRING& key, const dsDATA& value) { cfgSetVar(-1, key.CStr(), value); }

dsDATA gsENGINE_CONTROL::GetUserVar(int userID, const dsSTRING& key) const { return cfgGetVar(userID, key.CStr()); }

void gsENGINE_CONTROL::SetUserVar(int userID, const dsSTRING& key, const dsDATA& value)
{
    cfgSetVar(userID, key.CStr(), value);
}

bool gsENGINE_CONTROL::IsUserSignedIn(int userID) const { return cfgIsUserSignedIn(userID); }

void gsENGINE_CONTROL::SetSavegameOverwrite(int userID, bool allow)
{
    // Saves are never overwritten behind the user's back on this platform:
    // the switch has no effect for any user.
    (void)userID;
    (void)allow;
}

dsREF_VECTOR::REF gsENGINE_CONTROL::GetActualMapList() const { return dsREF_VECTOR::REF::Create(); }

dsSTRING gsENGINE_CONTROL::GetLocaleName(bool shortForm)
{
    // The short and long names are separate entries with separate defaults, so setting one does
    // not change the other.
    return shortForm ? ConfiguredLanguage("LangShort", "en") : ConfiguredLanguage("Language", "english");
}

dsSTRING gsENGINE_CONTROL::GetRegionLocaleShort()
{
    // The order must match the first five entries of kRegions, as the index found here is used
    // there: "de" is at 4 and gives "de_de". A language not listed keeps index 0 and gives
    // "en_us".
    static constexpr const char* kShortForms[] = {"en", "fr", "es", "it", "de"};
    const dsSTRING language = ConfiguredLanguage("LangShort", "en");
    int index = 0;
    for (int i = 0; i < int(std::size(kShortForms)); ++i)
        if (language == kShortForms[i])
            index = i;
    return dsSTRING(index < int(std::size(kRegions)) ? kRegions[index] : "unknown");
}

dsSTRING gsENGINE_CONTROL::GetDefaultLevelName() const
{
    dsSTRING value;
    if (const apCONFIG* config = apConfigGetGlobal())
        config->GetString("Level", "File", value);
    return value;
}

dsSTRING gsENGINE_CONTROL::GetBuildInfo() const
{
    dsSTRING info("Ver. ");
    // Without an application or a version text the result is just the "Ver. " prefix.
    if (apAPPLICATION* application = apGetApplication())
        if (const char* version = application->GetVersionText())
            info += version;
    return info;
}

void gsENGINE_CONTROL::GotoWebLink(const dsSTRING& link, bool closeGame)
{
    if (IsWebLink(link))
        gLinkOpener(link.CStr());
    // Does not depend on the link: a refused one still ends in the exit event when closeGame is
    // set. The opener has already returned by then.
    if (closeGame)
        gsEngineControlFire(gExitGameEvent);
}

void gsENGINE_CONTROL::UnloadFromFioCache(const dsSTRING& path) { fioSYSTEM::Get().RemoveSource(path.CStr()); }
