// uitool movie and uitool events.
#include "apps/uitool/uitool_movie.h"
#include "apps/uitool/uitool_session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/ia_manager.h"
#include "engine/ds/ds_event.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_types.h"
#include "engine/scripts/ssl_init.h"
#include "engine/scripts/ssl_ps_loader.h"
#include "engine/ssl/ds_pipe.h"
#include "engine/ui/ui_gfx_alloc.h"
#include "engine/ui/ui_gfx_event_sys.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_gfx_manager.h"
#include "engine/ui/ui_manager.h"

namespace {

// Files by the name as given, read as every tool reads its input: only a
// regular file below 2 GB. Remembers why the last file it could not read was
// refused when something is there (a folder, a device, a FIFO, a huge file).
class SHARED_READER final : public pltUI_FILE_OPENER {
public:
    // Only a missing or unreadable file comes back as missing; one read but longer than maxBytes
    // is reported as too large and leaves no refusal, so the loader's own text explains it.
    pltUI_OPEN_RESULT Read(const std::string& name, size_t maxBytes, std::vector<uint8_t>& bytes) override
    {
        int32_t size = 0;
        int error = 0;
        // The bytes come from the engine's heap, so the pointer frees them with dsFree on each way
        // out.
        const std::unique_ptr<char, void (*)(void*)> data(osReadWholeFileBytes(name.c_str(), &size, &error), dsFree);
        if (!data) {
            // A name that does not exist is not a refusal: RunMovie then finds no reason and
            // prints the loader's error instead.
            if (error != ENOENT) {
                m_refused = name;
                m_reason = error;
            }
            return pltUI_OPEN_MISSING;
        }
        if (size_t(size) > maxBytes)
            return pltUI_OPEN_TOO_LARGE;
        bytes.assign(data.get(), data.get() + size);
        return pltUI_OPEN_OK;
    }
    // The reason name was refused, null when it was not.
    const char* Refusal(const std::string& name) const { return m_refused == name ? osErrorText(m_reason) : nullptr; }

private:
    // The last refused name only. A later successful read does not clear it, so Refusal must be
    // asked with the name it is about.
    std::string m_refused;
    int m_reason = 0;
};

// A text in quotes.
std::string Quoted(const char* text)
{
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

// Strings get quotes so that the text "7" and the number 7 print differently.
std::string ValueText(const dsDATA& v)
{
    // An empty value is answered first; the lines below ask the value for its type.
    if (v.IsEmpty())
        return "null";
    int type = v.GetType()->GetTypeId();
    if (type == dsTYPE_ID_STRING || type == dsTYPE_ID_STRID)
        return Quoted(v.AsString().CStr());
    if (type == dsTYPE_ID_FLOAT)
        return pltUiNumberToText(double(v.AsFloat()));
    return v.AsString().CStr();
}

// The fire tap RunEvents installs: an event "open" with slot 2 and on true prints as event: open
// {slot: 2, on: true}, and one without parameters as event: open {}.
void PrintFired(const char* name, const dsPARAM_LIST_VIEW& params)
{
    std::printf("event: %s {", name);
    bool first = true;
    for (const dsPARAM& p : params) {
        std::printf("%s%s: %s", first ? "" : ", ", p.name.GetStr(), ValueText(p.value).c_str());
        first = false;
    }
    std::printf("}\n");
}

// The same quoting as ValueText, for the values the UI kit returns to -get.
std::string KitText(const pltUI_VALUE& v)
{
    return v.IsString() || v.IsWString() ? Quoted(v.ToText().c_str()) : v.ToText();
}

// "7" an int, "0.5" a float, "true" and "false" a bool, anything else a
// string.
dsDATA ArgumentValue(const std::string& text)
{
    // Only these exact lower-case words are bools; "True" ends up as a string.
    if (text == "true" || text == "false")
        return dsDATA::FromBool(text == "true");
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // The integer is tried before the float, as strtod would accept "7" too. An empty text would
    // leave end at its terminator and pass for 0, so it is excluded here and below and becomes an
    // empty string. A number outside the int range, such as 3000000000, fails this test and
    // becomes a float.
    if (!text.empty() && *end == '\0' && n >= INT32_MIN && n <= INT32_MAX)
        return dsDATA(int(n));
    double d = std::strtod(text.c_str(), &end);
    // This takes all that strtod reads to the end, so "1e3" is the float 1000 as well as "0.5"
    // being a half.
    if (!text.empty() && *end == '\0')
        return dsDATA::FromFloat(float(d));
    return dsDATA::FromString(dsSTRING(text.c_str()));
}

// KEY=VALUE into the list; false when there is no '='.
bool AddArgument(const std::string& pair, dsVECTOR_PARAM_LIST& list)
{
    // The first '=' splits the pair: "a=b=c" is the key "a" with the text "b=c". A pair with
    // nothing before the '=' is refused too.
    size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    list.Add(dsSTRID(pair.substr(0, eq).c_str()), ArgumentValue(pair.substr(eq + 1)));
    return true;
}

// One -call or one event of -fire: the name with its typed arguments.
struct CALL {
    std::string name;
    dsVECTOR_PARAM_LIST params;
};

// Ends the word list of the option before it. Only these four words count, so an argument such as
// "-5" does not end a list.
bool IsOption(const char* word)
{
    return std::strcmp(word, "-call") == 0 || std::strcmp(word, "-fire") == 0 || std::strcmp(word, "-get") == 0 ||
           std::strcmp(word, "-frames") == 0;
}

}   // namespace

// Needs the UI kit alone, so it starts only that and none of the engine parts the events verb
// uses.
int RunMovie(const char* file)
{
    pltUiSystemStart(ui_new::QuarnSysAllocPaged::Instance());
    int status = 0;
    {
        // The inner block ends the loader and its opener before the kit stops. The opener is
        // declared first because the loader points to it and must go before it.
        SHARED_READER files;
        pltUI_LOADER loader;
        loader.SetFileOpener(&files);
        std::string error;
        pltUI_MOVIE_DEF* def = loader.CreateMovie(file, nullptr, &error);
        if (!def) {
            // Read reports a refused file as missing, so the system's reason is looked up here and
            // preferred to the loader's text.
            if (const char* reason = files.Refusal(file))
                std::fprintf(stderr, "uitool: %s: cannot read: %s\n", file, reason);
            else
                std::fprintf(stderr, "uitool: %s\n", error.c_str());
            status = 1;
        } else {
            for (const std::string& path : def->GetClipPaths())
                std::printf("clip %s\n", path.c_str());
            def->Release();
        }
    }
    pltUiSystemStop();
    // Buffered output can fail as late as the flush, so the error flag is tested after it.
    std::fflush(stdout);
    return std::ferror(stdout) ? 1 : status;
}

// The whole command line is read before anything starts, so that a usage error can return 2 with
// nothing to shut down.
int RunEvents(const char* dir, int argc, char** argv)
{
    if (argc < 1)
        return 2;
    const char* frameName = argv[0];
    std::vector<CALL> calls;
    std::vector<CALL> fires;
    std::vector<std::string> gets;
    int frames = 0;
    for (int i = 1; i < argc;) {
        const char* option = argv[i++];
        if (std::strcmp(option, "-call") == 0 && i < argc) {
            CALL call{argv[i++], {}};
            while (i < argc && !IsOption(argv[i]))
                if (!AddArgument(argv[i++], call.params)) {
                    std::fprintf(stderr, "uitool: %s: not KEY=VALUE\n", argv[i - 1]);
                    return 2;
                }
            calls.push_back(std::move(call));
        } else if (std::strcmp(option, "-fire") == 0 && i < argc) {
            while (i < argc && !IsOption(argv[i])) {
                std::string word = argv[i++];
                // For "open:slot=2,on=true" the colon is at 4 and the comma at 11: the name is
                // "open", the first pair is the 6 characters from 5, "slot=2", and the second runs
                // to the end. Without a colon the whole word is the name and the loop does not
                // run.
                size_t colon = word.find(':');
                CALL fire{word.substr(0, colon), {}};
                // The "<=" lets a colon or comma at the very end produce an empty pair, which
                // AddArgument refuses as a usage error.
                for (size_t at = colon; at != std::string::npos && at + 1 <= word.size();) {
                    size_t comma = word.find(',', at + 1);
                    if (!AddArgument(word.substr(at + 1, comma - at - 1), fire.params)) {
                        std::fprintf(stderr, "uitool: %s: not EVENT[:KEY=VALUE,...]\n", word.c_str());
                        return 2;
                    }
                    at = comma;
                }
                if (fire.name.empty()) {
                    std::fprintf(stderr, "uitool: %s: no event name\n", word.c_str());
                    return 2;
                }
                fires.push_back(std::move(fire));
            }
        } else if (std::strcmp(option, "-get") == 0 && i < argc) {
            while (i < argc && !IsOption(argv[i]))
                gets.push_back(argv[i++]);
        } else if (std::strcmp(option, "-frames") == 0 && i < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[i++], &end, 10);
            if (*end != '\0' || n < 0 || n > 100000) {
                std::fprintf(stderr, "uitool: %s: not a frame count (0 to 100000)\n", argv[i - 1]);
                return 2;
            }
            frames = int(n);
        } else {
            std::fprintf(stderr, "uitool: %s: not an option or without its arguments\n", option);
            return 2;
        }
    }
    // On false nothing was started, so this return needs no UitoolEnd.
    if (!UitoolStartInFolder(dir))
        return 1;
    dsPipeMgrCreate();
    dsGetPipeMgr()->CreatePipe(dsSTRID("hud"));
    ui_new::UI_GfxStartup();
    // Not unset at the end: the opener lives until after UitoolEnd in the return statement has
    // shut the UI down.
    UITOOL_FOLDER_MOVIES movies(dir);
    ui_new::GFX_GetManager()->SetFileOpener(&movies);
    // Installed before the frame is made, so that events fired while it loads and activates are
    // printed as well.
    ui_new::GFX_SetFireTap(&PrintFired);

    int status = 0;
    ui_new::UI_GFX_FRAME* movie = UitoolMakeMovieFrame(frameName);
    if (!movie) {
        status = 1;
    } else {
        if (!movie->GetView())
            status = 1;   // the kit has said why
        // The order is fixed whatever the order on the command line: all calls, all fires, the
        // frames, then the gets. A frame without a view still goes through it, with the exit code
        // already 1.
        for (const CALL& call : calls)
            movie->Invoke(call.name.c_str(), call.params);
        for (const CALL& fire : fires)
            dsEVENT_MGR::FireEvent(dsEVENT_MGR::RegisterEventByText(fire.name.c_str()), &fire.params);
        // With a count of 0 neither the movie's update nor the event queue runs here, and the gets
        // read the state the calls and fires left.
        for (int f = 0; f < frames; ++f) {
            movie->Update();
            dsEVENT_MGR::ProcessEvents();
        }
        for (const std::string& path : gets) {
            pltUI_VALUE value;
            // Held while the variable is read and its value turned into text, and released after
            // each path.
            ui_new::GFX_KIT_LOCK hold;
            if (movie->GetView() && movie->GetView()->GetVariable(path, value))
                std::printf("get %s = %s\n", path.c_str(), KitText(value).c_str());
            else
                std::printf("get %s: none\n", path.c_str());
        }
    }
    // The tap goes first, so deleting the frame prints no events; the frame must be deleted before
    // UitoolEnd shuts the UI down.
    ui_new::GFX_SetFireTap(nullptr);
    delete movie;
    return UitoolEnd(status);
}
