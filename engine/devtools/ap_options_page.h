// The page framework of the developer options window.
//
// A page is an object with a child dialog inside the options window. Its
// dialog procedure is apOptionsPageProc, which hands each message to the
// page's HandleMessage and then runs the framework's steps: OnInit on
// WM_INITDIALOG, bindings saved then OnApply on the IDOK command (Continue
// and Exit both send it), bindings loaded then OnRefresh on WM_USER (sent
// each time the window is shown), OnDestroy on WM_DESTROY.
//
// A binding ties one control to one configuration key: a check box (int
// 0/1, optionally shown negated), a text, a float or an int. Global
// bindings read and write the global configuration by "<section>.<key>",
// creating keys that are missing; per-user bindings read and write the
// active user's options configuration (apGetOptionsUserConfig) and only
// update keys that exist there. Pages add their bindings from HandleMessage
// on WM_INITDIALOG.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_string.h"

class apCONFIG;
class pltDIALOG;

enum apOPTIONS_BINDING_KIND : int {
    apBIND_CHECK = 0,
    apBIND_TEXT = 1,
    apBIND_FLOAT = 2,
    apBIND_INT = 3,
};

struct apOPTIONS_BINDING {
    dsSTRING section;
    dsSTRING key;
    int control = 0;
    int kind = apBIND_CHECK;
    int inverted = 0;     // check boxes: the box shows the negated value
    int hasDefault = 0;   // floats and ints
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    int perUser = 0;   // 1: the active user's options configuration
};

class apOPTIONS_PAGE {
public:
    explicit apOPTIONS_PAGE(int resourceId) : m_resourceId(resourceId) {}
    virtual ~apOPTIONS_PAGE() = default;
    apOPTIONS_PAGE(const apOPTIONS_PAGE&) = delete;
    apOPTIONS_PAGE& operator=(const apOPTIONS_PAGE&) = delete;

    virtual int OnInit() { return 0; }
    virtual void OnApply() {}
    virtual void OnDestroy() {}
    virtual void OnRefresh() {}
    virtual int HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

    int GetResourceId() const { return m_resourceId; }
    pltDIALOG* GetWindow() const { return m_window; }
    void SetWindow(pltDIALOG* window) { m_window = window; }
    const std::vector<apOPTIONS_BINDING>& GetBindings() const { return m_bindings; }

    void BindCheck(const char* section, const char* key, int control, int inverted, int perUser);
    // Section "Debug", text, global.
    void BindDebugText(const char* key, int control);
    void BindFloat(const char* section, const char* key, int control, int hasDefault, float defaultValue, int perUser);
    // The Sound page's one int binding: "Sound.MaxNSndPlay" on control 1372,
    // default 32, global.
    void BindInt();

    // Writes every binding's configuration value into its control. A key
    // missing from the global configuration leaves a check box or text as
    // it was and gives a float or int its default when it has one; a
    // missing per-user value reads as 0 (empty for texts).
    void LoadBindings();
    // Writes every control back to its key. An int or float edit whose text
    // is not a number is not written (the stored value stays).
    void SaveBindings();

private:
    pltDIALOG* m_window = nullptr;
    int m_resourceId;
    std::vector<apOPTIONS_BINDING> m_bindings;
};

// The dialog procedure of every page object; the page comes in the
// WM_INITDIALOG lparam and is kept as the dialog's user data.
intptr_t apOptionsPageProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The active user's options configuration that per-user bindings and pages
// use. Until the user layer sets one, the global configuration stands in
// (as the video settings do); null when there is neither.
void apSetOptionsUserConfig(apCONFIG* config);
apCONFIG* apGetOptionsUserConfig();
// Saves the user's options configuration under its own name when it is not
// the global configuration and has changed (RunModal's Continue).
void apSaveOptionsUserConfig();
