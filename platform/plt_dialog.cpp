/*
 * Shows message boxes, moves text to and from the clipboard, and gives plain answers for choosers,
 * prompts and dialog controls. The formatted message calls expand their arguments in ShowDialog
 * and meet in osMessageBox, which asks the installed hook or, without one, SDL. File choosers are
 * answered only by their own hook, and the control functions at the end report failure without
 * touching anything. Caption, fallback window, hooks and the shared text buffer are plain globals
 * used without a lock.
 */
#include "platform/plt_dialog.h"

#include "platform/plt_window.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Owner for boxes that are given none; kept as a bare pointer and never freed here.
void* gMainWindow = nullptr;
char gCaption[osMSG_TEXT_SIZE] = "";
// Holds the latest result of a chooser, the text prompt or the multi-file walk. Each of them
// overwrites it, so a caller must copy a result it wants to keep past the next such call.
char gSharedText[osSHARED_TEXT_SIZE];

// Answers the id of the pressed button, or 0 when nobody answered: headless, SDL failed, or the
// box was closed without a button.
int ShowWithSdl(osMSG_KIND kind, const char* caption, const char* text, void* owner)
{
    // Without a display there is nobody to answer. The library would still
    // fork a child to try one, and a child forked from a running
    // multi-threaded program can block for ever on a lock another thread held.
    if (pltIsHeadless())
        return 0;
    // Three is the most a kind adds (QUESTION_CANCEL); a kind with more buttons needs a larger
    // array, as the lambda below does not check.
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    auto add = [&](int id, const char* label, uint32_t buttonFlags) {
        buttons[count++] = SDL_MessageBoxButtonData{buttonFlags, id, label};
    };
    switch (kind) {
    case osMSG_KIND::INFORMATION:
        // The only button takes both Return and Escape, so either key answers OK.
        add(osID_OK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case osMSG_KIND::ERROR:
        flags = SDL_MESSAGEBOX_ERROR;
        add(osID_OK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case osMSG_KIND::WARNING:
        flags = SDL_MESSAGEBOX_WARNING;
        add(osID_OK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(osID_CANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case osMSG_KIND::QUESTION:
        add(osID_YES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(osID_NO, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    case osMSG_KIND::QUESTION_CANCEL:
        add(osID_YES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        // No has no key of its own here: Escape belongs to Cancel, unlike in the plain QUESTION.
        add(osID_NO, "No", 0);
        add(osID_CANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    // The owner reaches SDL unchecked, so on this path it must be null or a real SDL_Window.
    data.window = static_cast<SDL_Window*>(owner);
    data.title = caption;
    data.message = text;
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return 0;   // no display, or closed without a button
    return pressed;
}

osMESSAGE_BOX_HOOK gHook = nullptr;

// Takes a started va_list and uses it up; the caller still has to end it. Text beyond
// osMSG_TEXT_SIZE - 1 characters is cut, and a null format gives an empty message.
int ShowDialog(void* owner, osMSG_KIND kind, const char* format, va_list args)
{
    char text[osMSG_TEXT_SIZE];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    return osMessageBox(owner, kind, text);
}

}   // namespace

void osSetDialogMainWindow(void* window) { gMainWindow = window; }

void osSetMessageCaption(const char* caption)
{
    // Copied, so the caller's string need not outlive the call; null empties the caption.
    std::snprintf(gCaption, sizeof gCaption, "%s", caption ? caption : "");
}

const char* osGetMessageCaption() { return gCaption; }

// Answers the hook it replaces, so a caller can put that one back afterwards; null returns to SDL
// boxes.
osMESSAGE_BOX_HOOK osSetMessageBoxHook(osMESSAGE_BOX_HOOK hook)
{
    osMESSAGE_BOX_HOOK previous = gHook;
    gHook = hook;
    return previous;
}

int osMessageBox(void* owner, osMSG_KIND kind, const char* text)
{
    char cut[osMSG_TEXT_SIZE];
    // The hook gets this bounded copy, which lives only until the call returns.
    std::snprintf(cut, sizeof cut, "%s", text ? text : "");
    void* window = owner ? owner : gMainWindow;
    // The hook is tried before the headless check in ShowWithSdl, so a hooked box is answered even
    // without a display.
    return gHook ? gHook(kind, gCaption, cut, window) : ShowWithSdl(kind, gCaption, cut, window);
}

// Forms the whole body of a variadic function: it declares locals, reads the parameter named
// format and returns. The result is stored first because va_end must run before the return.
#define tvxMSG_FORWARD(owner, kind)                                                                                    \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    const int result = ShowDialog(owner, kind, format, args);                                                          \
    va_end(args);                                                                                                      \
    return result

int osMsgInfo(const char* format, ...) { tvxMSG_FORWARD(nullptr, osMSG_KIND::INFORMATION); }
int osMsgError(const char* format, ...) { tvxMSG_FORWARD(nullptr, osMSG_KIND::ERROR); }
int osMsgWarning(const char* format, ...) { tvxMSG_FORWARD(nullptr, osMSG_KIND::WARNING); }
int osMsgQuestion(const char* format, ...) { tvxMSG_FORWARD(nullptr, osMSG_KIND::QUESTION); }
int osMsgQuestionCancel(const char* format, ...) { tvxMSG_FORWARD(nullptr, osMSG_KIND::QUESTION_CANCEL); }
int osMsgInfoOwned(void* owner, const char* format, ...) { tvxMSG_FORWARD(owner, osMSG_KIND::INFORMATION); }
int osMsgQuestionOwned(void* owner, const char* format, ...) { tvxMSG_FORWARD(owner, osMSG_KIND::QUESTION); }

#undef tvxMSG_FORWARD

// The text skips formatting, so a percent sign in it, as in "100%s", is shown as it stands.
int osMsgErrorText(const char* text) { return osMessageBox(nullptr, osMSG_KIND::ERROR, text); }

// --- clipboard -------------------------------------------------------------------

bool osCopyTextToClipboard(const char* text)
{
    // SDL's clipboard belongs to its video subsystem, so without that the answer is false. Null
    // text is stored as an empty string.
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text ? text : "") == 0;
}

char* osPasteTextFromClipboard()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
        return nullptr;
    char* sdlText = SDL_GetClipboardText();
    if (!sdlText)
        return nullptr;
    const size_t length = std::strlen(sdlText);
    // The copy comes from malloc so that the caller can release it with free; SDL's own string
    // must go back through SDL_free. If malloc fails, SDL's string is still freed and the answer
    // is null.
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
        std::memcpy(copy, sdlText, length + 1);
    SDL_free(sdlText);
    return copy;
}

// --- choosers and the text prompt -------------------------------------------------

namespace {
osFILE_CHOOSER_HOOK gChooserHook = nullptr;

// The hook's answer, kept in the shared text buffer; null without a hook.
const char* Choose(osCHOOSER_KIND kind, const char* title, const char* filter, const char* defaultExtension,
                   const char* path, uint32_t flags)
{
    if (!gChooserHook)
        return nullptr;
    const char* chosen = gChooserHook(kind, title, filter, defaultExtension, path, flags);
    if (!chosen)
        return nullptr;
    // After this copy the hook's string is no longer needed; a path too long for the buffer is
    // cut.
    std::snprintf(gSharedText, sizeof gSharedText, "%s", chosen);
    return gSharedText;
}
}   // namespace

osFILE_CHOOSER_HOOK osSetFileChooserHook(osFILE_CHOOSER_HOOK hook)
{
    osFILE_CHOOSER_HOOK previous = gChooserHook;
    gChooserHook = hook;
    return previous;
}

// The starting folder travels in the hook's path argument, and no default extension is given.
const char* osChooseOpenFile(const char* title, const char* filter, const char* folder, uint32_t flags)
{
    return Choose(osCHOOSER_KIND::OPEN_FILE, title, filter, nullptr, folder, flags);
}
// The owner is ignored; the initial name takes the place the folder has in the unowned call.
const char* osChooseOpenFileOwned(void*, const char* title, const char* filter, const char* defaultExtension,
                                  const char* initialName, uint32_t flags)
{
    return Choose(osCHOOSER_KIND::OPEN_FILE, title, filter, defaultExtension, initialName, flags);
}
const char* osChooseSaveFile(const char* title, const char* filter, const char* folder, uint32_t flags)
{
    return Choose(osCHOOSER_KIND::SAVE_FILE, title, filter, nullptr, folder, flags);
}
const char* osChooseSaveFileOwned(void*, const char* title, const char* filter, const char* defaultExtension,
                                  const char* initialName, uint32_t flags)
{
    return Choose(osCHOOSER_KIND::SAVE_FILE, title, filter, defaultExtension, initialName, flags);
}
// Answers as if nothing was chosen, without asking the chooser hook.
const char* osChooseFolder(void*, const char*, const char*) { return nullptr; }
bool osChooseColor(void*, uint32_t*, uint32_t*) { return false; }

// Asks nobody: the initial text comes straight back as the answer, with null as an empty string.
const char* osPromptText(const char*, const char* initialText)
{
    std::snprintf(gSharedText, sizeof gSharedText, "%s", initialText ? initialText : "");
    return gSharedText;
}

// Walks a folder followed by file names, each null-terminated, with an empty name at the end.
// Start with *cursor null and repeat until null comes back: "C:\maps", "a.txt", "b.txt" gives
// "C:\maps\a.txt", then "C:\maps\b.txt", then null.
const char* osNextSelectedFile(const char* buffer, const char** cursor)
{
    if (!buffer || !cursor)
        return nullptr;
    // Reads past the first terminator, so even a single selection needs a second null after it.
    const char* names = buffer + std::strlen(buffer) + 1;
    if (!*cursor) {
        if (!*names) {
            *cursor = names;   // a single selection: the buffer itself, once
            return buffer;
        }
        *cursor = names;
    }
    const char* name = *cursor;
    if (!*name)
        return nullptr;
    *cursor = name + std::strlen(name) + 1;
    const int written = std::snprintf(gSharedText, sizeof gSharedText, "%s\\%s", buffer, name);
    // snprintf answers the length it wanted, so a result equal to the buffer size has already lost
    // its last character to the terminator.
    if (written < 0 || written >= static_cast<int>(sizeof gSharedText)) {
        // Static, because the caller's cursor still points at it after the return. Being non-null
        // and empty, it makes the next call answer null instead of starting over.
        static const char end = 0;
        *cursor = &end;   // too long: the walk ends here
        return nullptr;
    }
    return gSharedText;
}

// --- dialog items, lists, tabs, list views, bitmaps: no such controls ---------

bool osDlgSetCheck(void*, int, bool) { return false; }
bool osDlgGetCheck(void*, int) { return false; }
bool osDlgSetText(void*, int, const char*, ...) { return false; }
bool osDlgSetFloat(void*, int, float) { return false; }
// The output float is left unwritten, so it holds a value only if the caller set one.
bool osDlgGetFloat(void*, int, float*) { return false; }
bool osDlgIntInRange(void*, int, int, int) { return false; }
bool osDlgFloatInRange(void*, int, float, float) { return false; }
bool osDlgReadFloatStrict(void*, int, float*) { return false; }

int osListAddText(void*, int, const char*, intptr_t) { return -1; }
// 0 can also be the data of a real item, so it does not by itself tell that nothing is selected.
intptr_t osListGetSelectedData(void*, int) { return 0; }
int osListGetSelection(void*, int, int** indexes)
{
    // Cleared so that the caller does not go on with an uninitialised list pointer; indexes itself
    // may be null.
    if (indexes)
        *indexes = nullptr;
    return -1;
}
int osListFindText(void*, int, const char*) { return -1; }
int osListFindData(void*, int, intptr_t) { return -1; }
bool osListReplaceText(void*, int, int, const char*) { return false; }

int osComboAddText(void*, int, const char*, intptr_t) { return -1; }
intptr_t osComboGetSelectedData(void*, int) { return 0; }
int osComboFindText(void*, int, const char*) { return -1; }
int osComboFindData(void*, int, intptr_t) { return -1; }
bool osComboSelect(void*, int, int) { return false; }

int osTabInsert(void*, const char*) { return -1; }
bool osTabSelect(void*, int, void* const*, int) { return false; }

int osListViewInsertColumn(void*, const char*, int, int) { return -1; }
int osListViewInsertItem(void*, intptr_t) { return -1; }
int osListViewFindData(void*, intptr_t) { return -1; }
intptr_t osListViewGetSelectedData(void*) { return 0; }
bool osListViewSetSubItemText(void*, int, int, const char*) { return false; }

void* osCopyWindowBitmap(void*, int, int) { return nullptr; }
bool osDrawBitmap(void*, void*, int, int, int, int) { return false; }
