// uitool input and uitool cursor.
#include "apps/uitool/uitool_input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/uitool/uitool_session.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_device_desc.h"
#include "engine/input/inp_device.h"
#include "engine/ps/ps_loader.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_gfx_manager.h"
#include "engine/ui/ui_mouse_context.h"
#include "engine/user/gs_user_mng.h"
#include "engine/user/sys_user_mng.h"

namespace {

// Turns command-line words into commands or mouse moves, puts them into user 0's UI input context
// and prints the key or mouse events that result. Both entry points parse all their words before
// starting anything, so a bad word returns 2 early. Each then opens a TOOL_SESSION, whose context
// is the state shared between the loops that write commands and the movie frame or cursor run
// after each write. Events come back through PrintKey or CURSOR_PRINTER, and the session's block
// closes before UitoolEnd is called.
class TOOL_USER final : public sysUSER {
public:
    bool IsActive() const override { return true; }
};

// The platform's users: one active user.
class TOOL_USERS final : public sysUSER_MNG {
public:
    bool Init() override { return true; }
    int GetCount() const override { return 1; }
    // Any index but 0 gives an empty reference, in step with GetCount.
    sysUSER::REF GetUser(int index) const override { return index == 0 ? m_user : sysUSER::REF(); }
    void HandleEvent(int32_t, const dsPARAM_LIST_VIEW*) override {}

private:
    sysUSER::REF m_user = sysUSER::REF::Wrap(new TOOL_USER(), dsREF_OWNED);
};

// The mouse the cursor's context listens to; it gives no keys.
class TOOL_MOUSE final : public inpDEVICE {
public:
    TOOL_MOUSE() { SetKindId(dsSTRID("mouse")); }
};

// User 0 with `context` as its UI input context, for the session.
class TOOL_SESSION {
public:
    TOOL_SESSION()
    {
        // The platform's users are set before sslUserMng is created and cleared after it is
        // destroyed, so it has them for its whole life.
        sysSetUserManager(&m_users);
        sslUserMng::Create();
        context = gsiCONTEXT::REF::Create();
    }
    ~TOOL_SESSION()
    {
        // Undoes the constructor in reverse order. This body runs before m_users is destroyed, so
        // the global pointer is cleared while its object still exists.
        context = gsiCONTEXT::REF();
        sslUserMng::Destroy();
        sysSetUserManager(nullptr);
    }
    // Stores the context as user 0's "input_ctx_ui", active.
    void Install()
    {
        // The context may still be empty here: RunInput installs it first and adds commands step
        // by step, while RunCursor builds it beforehand.
        context->Activate(true);
        dsDATA value;
        value.AssignTyped(&gsiGetRefContextType(), &context);
        sslUserMng::Get()->GetUserDataList(0)->SetValue(dsSTRID("input_ctx_ui"), value);
    }

    gsiCONTEXT::REF context;

private:
    TOOL_USERS m_users;
};

// The next update's states: a press sets on and just-on, a release
// just-off; a command held keeps on.
void NextUpdate(gsiCONTEXT& context)
{
    for (int32_t i = 0; i < context.CmdCount(); ++i) {
        gsiCOMMAND& command = *context.GetCmdAt(i);
        // Masking drops the just-on and just-off bits: on with just-on becomes on with value 1,
        // and just-off alone becomes 0 with value 0. A held command's @VALUE therefore lasts for
        // the update of its press, then gives way to 1.
        command.state &= gsiCMD_ON;
        command.value = command.state ? 1.0f : 0.0f;
    }
}

void Press(gsiCONTEXT& context, const std::string& name, bool down, bool hasValue, float value)
{
    gsiCOMMAND* command = context.AddCmd(dsSTRID(name.c_str()));
    // The state is replaced whole, so a release also clears the on bit. Call this after
    // NextUpdate, which would otherwise strip the just-on or just-off bit set here.
    command->state = down ? gsiCMD_ON | gsiCMD_JUST_ON : gsiCMD_JUST_OFF;
    command->value = hasValue ? value : (down ? 1.0f : 0.0f);
}

// One parsed word; name has neither sign nor value, and value counts only when hasValue is set.
struct STEP {
    std::string name;
    int kind;   // 0 press and release, 1 press, 2 release
    bool hasValue;
    float value;
};

// NAME, NAME+ or NAME-, then @VALUE; false for another word.
bool ParseStep(const char* word, STEP& out)
{
    std::string text = word;
    out = STEP{"", 0, false, 0.0f};
    const size_t at = text.find('@');
    // The value is cut off before the sign is looked for, so "ok+@0.5" gives name "ok", kind 1,
    // value 0.5, while in "ok@-1" the minus belongs to the number.
    if (at != std::string::npos) {
        char* end = nullptr;
        const std::string number = text.substr(at + 1);
        out.value = std::strtof(number.c_str(), &end);
        // An empty number needs its own test, since strtof would stop at its terminator as after a
        // good one. strtof also accepts "inf" and "nan", which isfinite refuses.
        if (number.empty() || *end != '\0' || !std::isfinite(out.value))
            return false;
        out.hasValue = true;
        text.resize(at);
    }
    if (!text.empty() && (text.back() == '+' || text.back() == '-')) {
        out.kind = text.back() == '+' ? 1 : 2;
        text.pop_back();
    }
    out.name = text;
    // Words such as "+" or "@1" leave no name and are refused.
    return !text.empty();
}

void PrintKey(const pltUI_EVENT& event)
{
    if (event.type == pltUI_EVENT_KEY_DOWN || event.type == pltUI_EVENT_KEY_UP)
        std::printf("key %s %d\n", event.type == pltUI_EVENT_KEY_DOWN ? "down" : "up", event.keyCode);
}

// Prints the cursor's events.
class CURSOR_PRINTER final : public ui_new::UI_FRAME {
public:
    void HandleMouseEvent(const dsPARAM_LIST_VIEW& params) override
    {
        const std::string type = params.Find(dsSTRID("type"))->AsString().CStr();
        const float x = params.Find(dsSTRID("x"))->AsFloat();
        const float y = params.Find(dsSTRID("y"))->AsFloat();
        const int user = params.Find(dsSTRID("userID"))->AsInt();
        // "Down" may be absent; a button event without it prints as "button up".
        const dsPARAM* down = params.FindEntry(dsSTRID("Down"));
        const std::string what =
            type == "button" ? std::string("button ") + (down && down->value.AsBool() ? "down" : "up") : type;
        std::printf("%s %s %s user %d\n", what.c_str(), pltUiNumberToText(double(x)).c_str(),
                    pltUiNumberToText(double(y)).c_str(), user);
    }
};

}   // namespace

// Returns 2 for a bad command line and 1 when the folder cannot be started; otherwise UitoolEnd
// turns the status into the result. A frame without steps is accepted.
int RunInput(const char* dir, int argc, char** argv)
{
    if (argc < 1)
        return 2;
    const char* frameName = argv[0];
    std::vector<STEP> steps;
    for (int i = 1; i < argc; ++i) {
        STEP step;
        if (!ParseStep(argv[i], step)) {
            std::fprintf(stderr, "uitool: %s: not NAME, NAME+ or NAME- with @VALUE\n", argv[i]);
            return 2;
        }
        steps.push_back(step);
    }
    if (!UitoolStartInFolder(dir))
        return 1;
    int status = 0;
    {
        TOOL_SESSION session;
        session.Install();
        ui_new::UI_GfxStartup();
        UITOOL_FOLDER_MOVIES movies(dir);
        // Set before the frame is made, so its loading can already go through this opener.
        ui_new::GFX_GetManager()->SetFileOpener(&movies);
        ui_new::UI_GFX_FRAME* movie = UitoolMakeMovieFrame(frameName);
        if (!movie) {
            status = 1;
        } else {
            movie->SetInputMode(dsSTRID("any"), 0);
            if (!movie->GetView())
                status = 1;
            // The tap is in place just for the steps, so keys sent while the input mode is set are
            // not printed.
            ui_new::GFX_SetKeyTap(&PrintKey);
            gsiCONTEXT& context = *session.context.Get();
            for (const STEP& step : steps) {
                NextUpdate(context);
                Press(context, step.name, step.kind != 2, step.hasValue, step.value);
                movie->HandleInput();
                // A plain "ok" takes two updates, just-on then just-off; "ok+" takes one and stays
                // on through later steps until "ok-".
                if (step.kind == 0) {
                    NextUpdate(context);
                    Press(context, step.name, false, step.hasValue, step.value);
                    movie->HandleInput();
                }
            }
            ui_new::GFX_SetKeyTap(nullptr);
        }
        // Deleted inside the block, while the session and the opener still exist; a null frame is
        // harmless here.
        delete movie;
    }
    return UitoolEnd(status);
}

int RunCursor(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[0], "-size") != 0)
        return 2;
    char* end = nullptr;
    const long width = std::strtol(argv[1], &end, 10);
    // Kept now because the next strtol overwrites end. Numbers too big for long come back as its
    // limits and fail the range test.
    const bool widthOk = *end == '\0';
    const long height = std::strtol(argv[2], &end, 10);
    if (!widthOk || *end != '\0' || width <= 0 || height <= 0 || width > 65536 || height > 65536) {
        std::fprintf(stderr, "uitool: %s %s: not a screen size (1 to 65536)\n", argv[1], argv[2]);
        return 2;
    }
    struct MOVE {
        float dx, dy;
        int button;   // 0 none, 1 down, 2 up
    };
    std::vector<MOVE> moves;
    for (int i = 3; i < argc; ++i) {
        MOVE move{0.0f, 0.0f, 0};
        if (std::strcmp(argv[i], "down") == 0 || std::strcmp(argv[i], "up") == 0) {
            move.button = argv[i][0] == 'd' ? 1 : 2;
        } else {
            char* comma = nullptr;
            move.dx = std::strtof(argv[i], &comma);
            char* rest = nullptr;
            // DY is parsed inside the condition, once DX and its comma are known to be there:
            // "3,-2" gives 3 and -2, while "3," fails because no second number is read.
            if (comma == argv[i] || *comma != ',' || (move.dy = std::strtof(comma + 1, &rest), rest == comma + 1) ||
                *rest != '\0' || !std::isfinite(move.dx) || !std::isfinite(move.dy)) {
                std::fprintf(stderr, "uitool: %s: not DX,DY, down or up\n", argv[i]);
                return 2;
            }
        }
        moves.push_back(move);
    }
    UitoolStart({});
    {
        TOOL_SESSION session;
        // User 0's context listens to a mouse.
        TOOL_MOUSE mouse;
        gsiBINDING_REF binding(new gsiDEVICE_BINDING());
        binding->className = dsSTRING("inp_device_mouse");
        binding->device = &mouse;
        binding->description = dsREF_PTR<gsiDEVICE_DESC>(new gsiDEVICE_DESC());
        binding->description->contexts.PushDefault().name = dsSTRID("ui");
        dsVECTOR<gsiBINDING_REF> bindings;
        bindings.Push(binding);
        // The class name and the context name "ui" appear in the binding, in this text and in the
        // BuildFromSection call; change them together.
        const psSECTION section = psLOADER::Get()->ParseText(
            dsSTRING("inp_device_mouse = { contexts = { ui = { layout = \"default\" } } }"), "uitool", "", "uitool.ps");
        session.context->BuildFromSection(dsSTRID("ui"), section, bindings);
        session.Install();
        gsiCONTEXT& context = *session.context.Get();
        // Added up front because the loop below uses GetCmd's results without a check.
        for (const char* name : {"ui_ms_right", "ui_ms_left", "ui_ms_forward", "ui_ms_backward", "ui_ms_btn"})
            context.AddCmd(dsSTRID(name));
        ui_new::UI_MOUSE_CONTEXT cursor;
        CURSOR_PRINTER target;
        cursor.SetScreenSize({float(width), float(height)});
        cursor.Update(&target);
        for (const MOVE& move : moves) {
            // Rebuilding each command from its name resets the rest. Unlike NextUpdate this keeps
            // no on bit, so a button's state lasts one update.
            for (int32_t i = 0; i < context.CmdCount(); ++i)
                *context.GetCmdAt(i) = gsiCOMMAND{context.GetCmdAt(i)->name};
            // Each axis is split over two commands that are never negative: "3,-2" sets right 3,
            // left 0, forward 0 and backward 2.
            context.GetCmd("ui_ms_right")->value = move.dx > 0.0f ? move.dx : 0.0f;
            context.GetCmd("ui_ms_left")->value = move.dx < 0.0f ? -move.dx : 0.0f;
            context.GetCmd("ui_ms_forward")->value = move.dy > 0.0f ? move.dy : 0.0f;
            context.GetCmd("ui_ms_backward")->value = move.dy < 0.0f ? -move.dy : 0.0f;
            if (move.button)
                context.GetCmd("ui_ms_btn")->state = move.button == 1 ? gsiCMD_JUST_ON | gsiCMD_ON : gsiCMD_JUST_OFF;
            cursor.Update(&target);
        }
        // The context lets go of its entry before the mouse goes.
        context.ClearDevices();
    }
    return UitoolEnd(0);
}
