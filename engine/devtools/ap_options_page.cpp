/*
 * Ties dialog controls to configuration keys and drives option pages through their window
 * messages. A page object reaches its dialog procedure in the WM_INITDIALOG lparam and stays there
 * as user data until WM_DESTROY. Loading runs over the page's binding list, turns each stored
 * value into a check mark or text, and saving runs the same list backwards from control to key.
 * Both passes pick the configuration per binding, so one page can mix global and per-user keys.
 * Both need the page's window, which is set only between those two messages.
 */
#include "engine/devtools/ap_options_page.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/ps/ap_config.h"
#include "platform/plt_controls.h"

namespace {

// Borrowed, not owned: nothing here deletes it, so set null before the object goes away.
apCONFIG* gUserConfig = nullptr;

// Section "Sound" and key "MaxNSndPlay" give "Sound.MaxNSndPlay", the one-string name passed to
// the configuration calls below.
dsSTRING DottedName(const apOPTIONS_BINDING& binding)
{
    dsSTRING name(binding.section);
    name += ".";
    name += binding.key;
    return name;
}

// The configuration a binding reads and writes; null when there is none.
apCONFIG* ConfigOf(const apOPTIONS_BINDING& binding)
{
    return binding.perUser ? apGetOptionsUserConfig() : apConfigGetGlobal();
}

// Whole-text conversions; false when the text (after leading blanks) is not
// a number or carries anything but blanks after it.
bool ParseNumber(const char* text, int& out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    long value = std::strtol(text, &end, 10);
    // Where long has 64 bits, "3000000000" parses without ERANGE and only the INT32 limits stop
    // it; where long has 32 bits, ERANGE does.
    if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // "12 " passes and "12x" fails. The caller's variable is written only after this test, so a
    // failure leaves it as it was.
    if (*end != '\0')
        return false;
    out = static_cast<int>(value);
    return true;
}

bool ParseNumber(const char* text, float& out)
{
    char* end = nullptr;
    float value = std::strtof(text, &end);
    if (end == text)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    out = value;
    return true;
}

// The number a binding's edit shows: the stored value when `found`; else,
// for the application's keys, the binding's default (false, leaving the
// edit alone, when it has none) and, for the user's keys, zero.
template <typename T>
bool ShownNumber(bool found, const apOPTIONS_BINDING& binding, T defaultValue, T& value)
{
    if (found)
        return true;
    // Tested before the default, so a per-user binding shows zero even when it carries a default.
    if (binding.perUser) {
        value = T();
        return true;
    }
    if (!binding.hasDefault)
        return false;
    value = defaultValue;
    return true;
}

// The number typed in a binding's edit (its first 31 characters); false
// when the text is not a number.
template <typename T>
bool TypedNumber(const pltDIALOG& window, int control, T& value)
{
    char text[32];
    window.GetItemText(control, text, sizeof text);
    return ParseNumber(text, value);
}

}   // namespace

void apSetOptionsUserConfig(apCONFIG* config) { gUserConfig = config; }
apCONFIG* apGetOptionsUserConfig() { return gUserConfig ? gUserConfig : apConfigGetGlobal(); }

void apSaveOptionsUserConfig()
{
    // The global configuration is left out because RunModal saves it separately. Without the
    // modified flag no save is tried.
    if (gUserConfig && gUserConfig != apConfigGetGlobal() && (gUserConfig->GetFlags() & apCONFIG_MODIFIED))
        gUserConfig->SaveIfChanged(gUserConfig->GetOwnName().CStr());
}

int apOPTIONS_PAGE::HandleMessage(uint32_t, uintptr_t, intptr_t) { return 0; }

void apOPTIONS_PAGE::BindCheck(const char* section, const char* key, int control, int inverted, int perUser)
{
    // Fields not named here keep the initial values from the struct. Bindings are appended without
    // a duplicate check, and load and save follow this order, so of two bindings on one key the
    // later one is written last.
    m_bindings.push_back({.section = section,
                          .key = key,
                          .control = control,
                          .kind = apBIND_CHECK,
                          .inverted = inverted,
                          .perUser = perUser});
}

void apOPTIONS_PAGE::BindDebugText(const char* key, int control)
{
    m_bindings.push_back({.section = "Debug", .key = key, .control = control, .kind = apBIND_TEXT});
}

void apOPTIONS_PAGE::BindFloat(const char* section, const char* key, int control, int hasDefault, float defaultValue,
                               int perUser)
{
    m_bindings.push_back({.section = section,
                          .key = key,
                          .control = control,
                          .kind = apBIND_FLOAT,
                          .hasDefault = hasDefault,
                          .defaultFloat = defaultValue,
                          .perUser = perUser});
}

void apOPTIONS_PAGE::BindInt()
{
    m_bindings.push_back({.section = "Sound",
                          .key = "MaxNSndPlay",
                          .control = 1372,
                          .kind = apBIND_INT,
                          .hasDefault = 1,
                          .defaultInt = 32});
}

void apOPTIONS_PAGE::LoadBindings()
{
    // There is no window before WM_INITDIALOG or after WM_DESTROY, and the call then does nothing.
    if (!m_window)
        return;
    char text[64];
    for (const apOPTIONS_BINDING& binding : m_bindings) {
        const dsSTRING name = DottedName(binding);
        const apCONFIG* config = ConfigOf(binding);
        switch (binding.kind) {
        case apBIND_CHECK: {
            int value = 0;
            // A missing configuration counts as a missing key, so both take the same path below.
            bool found = config && config->GetInt(name.CStr(), value);
            if (!found && !binding.perUser)
                break;
            if (!found)
                value = 0;
            // With inverted set, a stored 0 ticks the box. A missing per-user value is also 0
            // here, so its inverted box comes up ticked.
            m_window->SetCheck(binding.control, binding.inverted ? value == 0 : value != 0);
            break;
        }
        case apBIND_FLOAT: {
            float value = 0.0f;
            const bool found = config && config->GetFloat(name.CStr(), value);
            if (!ShownNumber(found, binding, binding.defaultFloat, value))
                break;
            // The largest float prints as 39 digits, a point and 6 decimals; with sign and
            // terminator that is 48 characters, which fits the 64 of text.
            std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
            m_window->SetItemText(binding.control, text);
            break;
        }
        case apBIND_INT: {
            int value = 0;
            const bool found = config && config->GetInt(name.CStr(), value);
            if (!ShownNumber(found, binding, binding.defaultInt, value))
                break;
            std::snprintf(text, sizeof text, "%d", value);
            m_window->SetItemText(binding.control, text);
            break;
        }
        case apBIND_TEXT: {
            dsSTRING value;
            bool found = config && config->GetString(name.CStr(), value);
            if (!found && !binding.perUser)
                break;
            m_window->SetItemText(binding.control, found ? value.CStr() : "");
            break;
        }
        default: break;
        }
    }
}

void apOPTIONS_PAGE::SaveBindings()
{
    if (!m_window)
        return;
    for (const apOPTIONS_BINDING& binding : m_bindings) {
        // A binding whose control is not in the dialog is skipped, so its key keeps the stored
        // value.
        if (!m_window->HasControl(binding.control))
            continue;
        apCONFIG* config = ConfigOf(binding);
        if (!config)
            continue;
        const dsSTRING name = DottedName(binding);
        // Per-user values only update keys the user's options already have.
        const bool existingOnly = binding.perUser != 0;
        switch (binding.kind) {
        case apBIND_CHECK: {
            // Any state other than 1 counts as unticked. The key ends up as 0 or 1: a stored 5
            // loads as ticked and is saved as 1.
            int value = m_window->GetCheck(binding.control) == 1 ? 1 : 0;
            // Mirrors the negation in LoadBindings, so an untouched box writes back the same truth
            // value.
            if (binding.inverted)
                value = !value;
            config->SetInt(name.CStr(), value, existingOnly);
            break;
        }
        case apBIND_FLOAT: {
            float value = 0.0f;
            if (TypedNumber(*m_window, binding.control, value))
                config->SetFloat(name.CStr(), value, existingOnly);
            break;
        }
        case apBIND_INT: {
            int value = 0;
            if (TypedNumber(*m_window, binding.control, value))
                config->SetInt(name.CStr(), value, existingOnly);
            break;
        }
        case apBIND_TEXT: {
            char text[260];
            m_window->GetItemText(binding.control, text, sizeof text);
            config->SetString(name.CStr(), text, existingOnly);
            break;
        }
        default: break;
        }
    }
}

intptr_t apOptionsPageProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    apOPTIONS_PAGE* page = nullptr;
    if (message == pltWM_INITDIALOG) {
        page = reinterpret_cast<apOPTIONS_PAGE*>(lparam);
        // Later messages carry no page in lparam, so the pointer is kept with the dialog for them.
        dialog->SetUserData(lparam);
        if (page)
            page->SetWindow(dialog);
    } else {
        page = reinterpret_cast<apOPTIONS_PAGE*>(dialog->GetUserData());
    }
    // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no page and end here.
    if (!page)
        return 0;

    // The page sees the message before the framework's own step, so bindings it adds on
    // WM_INITDIALOG are in place when a later WM_USER loads them.
    intptr_t result = page->HandleMessage(message, wparam, lparam);
    switch (message) {
    case pltWM_DESTROY:
        // OnDestroy runs while GetWindow still returns the dialog; only then are the links in both
        // directions cut.
        page->OnDestroy();
        page->SetWindow(nullptr);
        dialog->SetUserData(0);
        break;
    // Either OnInit or HandleMessage can make the result 1. No binding is loaded yet; the controls
    // are filled on WM_USER.
    case pltWM_INITDIALOG: return (page->OnInit() != 0 || result != 0) ? 1 : 0;
    case pltWM_COMMAND:
        if (pltLowWord(wparam) == pltIDOK) {
            // Saved first, so OnApply can read the new values from the configuration.
            page->SaveBindings();
            page->OnApply();
        }
        break;
    case pltWM_USER:
        // Loaded first, so whatever OnRefresh puts in a control is not overwritten by a binding.
        page->LoadBindings();
        page->OnRefresh();
        break;
    default: break;
    }
    return result;
}
