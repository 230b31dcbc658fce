// Dialog, clipboard and chooser helpers for the developer dialogs and the
// tools built into the program.
//
// Message boxes and the clipboard work through SDL2. Every message box
// formats its text printf-style (at most 255 characters; longer text is
// cut), shows it with the process-wide caption, owned by the given window or
// else the main window, and answers which button closed it (osID_*), or 0
// when no box could be shown (no display). A hook replaces the display, for
// tests.
//
// The file choosers (but for a test hook), the folder and colour choosers,
// the text prompt, the dialog-item, list-view and tab helpers and the bitmap
// copies have no counterpart on Linux: they answer their failure values
// (null, false, -1, 0) and touch nothing, except where noted. Windows are SDL windows passed as void*.
//
// Main thread only; the shared 4096-character text buffer is not guarded
// and a result in it stays valid until the next call that uses it.
#pragma once

#include <cstdint>

// Message box answers.
enum : int {
    osID_OK = 1,
    osID_CANCEL = 2,
    osID_YES = 6,
    osID_NO = 7,
};

enum class osMSG_KIND { INFORMATION, ERROR, WARNING, QUESTION, QUESTION_CANCEL };

constexpr int osMSG_TEXT_SIZE = 256;
constexpr int osSHARED_TEXT_SIZE = 4096;

// Owner and caption used when none is given.
void osSetDialogMainWindow(void* window);
void osSetMessageCaption(const char* caption);
const char* osGetMessageCaption();

// The box as shown: kind, caption, text, owner (may be null). Answers an
// osID_* value, or 0 when it could not be shown.
typedef int (*osMESSAGE_BOX_HOOK)(osMSG_KIND kind, const char* caption, const char* text, void* owner);
// Replaces the display (null: SDL again); answers the previous hook.
osMESSAGE_BOX_HOOK osSetMessageBoxHook(osMESSAGE_BOX_HOOK hook);

// Information (OK), error (OK), warning (OK, Cancel), question (Yes, No),
// question with cancel (Yes, No, Cancel).
int osMessageBox(void* owner, osMSG_KIND kind, const char* text);
int osMsgInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
int osMsgError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int osMsgErrorText(const char* text);   // unformatted
int osMsgWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
int osMsgQuestion(const char* format, ...) __attribute__((format(printf, 1, 2)));
int osMsgQuestionCancel(const char* format, ...) __attribute__((format(printf, 1, 2)));
int osMsgInfoOwned(void* owner, const char* format, ...) __attribute__((format(printf, 2, 3)));
int osMsgQuestionOwned(void* owner, const char* format, ...) __attribute__((format(printf, 2, 3)));

// --- clipboard (SDL; needs SDL's video subsystem) ---------------------------

// Places the text on the clipboard; false when it cannot.
bool osCopyTextToClipboard(const char* text);
// A new heap copy of the clipboard's text (the caller frees it with
// std::free), or null when there is none or no clipboard.
char* osPasteTextFromClipboard();

// --- choosers and the text prompt -------------------------------------------

// Chooser flags: the chosen file must exist; the read-only box is hidden.
constexpr uint32_t osCHOOSE_FILE_MUST_EXIST = 0x1000;
constexpr uint32_t osCHOOSE_HIDE_READ_ONLY = 0x4;

// The file choosers as shown, for tests: kind, title, filter (description
// and pattern, each zero-terminated, then an empty text), default extension
// (null for the forms without one), folder or initial name, flags. Answers
// the chosen path or null (cancelled); the chooser copies it into the
// shared text buffer. Null removes the hook; answers the previous hook.
enum class osCHOOSER_KIND { OPEN_FILE, SAVE_FILE };
typedef const char* (*osFILE_CHOOSER_HOOK)(osCHOOSER_KIND kind, const char* title, const char* filter,
                                           const char* defaultExtension, const char* path, uint32_t flags);
osFILE_CHOOSER_HOOK osSetFileChooserHook(osFILE_CHOOSER_HOOK hook);

// Null on Linux unless a hook answers (no chooser is shown); a result
// lives in the shared text buffer.
const char* osChooseOpenFile(const char* title, const char* filter, const char* folder, uint32_t flags);
const char* osChooseOpenFileOwned(void* owner, const char* title, const char* filter, const char* defaultExtension,
                                  const char* initialName, uint32_t flags);
const char* osChooseSaveFile(const char* title, const char* filter, const char* folder, uint32_t flags);
const char* osChooseSaveFileOwned(void* owner, const char* title, const char* filter, const char* defaultExtension,
                                  const char* initialName, uint32_t flags);
const char* osChooseFolder(void* owner, const char* title, const char* folder);
// False on Linux; colour is left as it is.
bool osChooseColor(void* owner, uint32_t* colour, uint32_t* customColours);
// The shared text buffer holding the initial text, as when the prompt is
// closed without OK (no prompt is shown on Linux).
const char* osPromptText(const char* title, const char* initialText);

// Walks the buffer of a multi-selection chooser: a folder, then
// zero-separated names ended by an empty name. *cursor starts at null; each
// call answers the next "folder\name" in the shared text buffer, null at the
// end. A buffer holding a single path (no names after it) answers the buffer
// itself once. A path that does not fit the shared buffer ends the walk.
const char* osNextSelectedFile(const char* buffer, const char** cursor);

// --- dialog items, list boxes, combo boxes, tabs, list views, bitmaps ---------
// Windows dialogs do not exist here: reads fail (false, -1, 0, null), writes
// do nothing and answer false.

bool osDlgSetCheck(void* dialog, int item, bool on);
bool osDlgGetCheck(void* dialog, int item);
bool osDlgSetText(void* dialog, int item, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool osDlgSetFloat(void* dialog, int item, float value);
bool osDlgGetFloat(void* dialog, int item, float* value);
bool osDlgIntInRange(void* dialog, int item, int low, int high);
bool osDlgFloatInRange(void* dialog, int item, float low, float high);
bool osDlgReadFloatStrict(void* dialog, int item, float* value);

int osListAddText(void* dialog, int item, const char* text, intptr_t data);
intptr_t osListGetSelectedData(void* dialog, int item);          // 0
int osListGetSelection(void* dialog, int item, int** indexes);   // -1, *indexes null
int osListFindText(void* dialog, int item, const char* text);
int osListFindData(void* dialog, int item, intptr_t data);
bool osListReplaceText(void* dialog, int item, int index, const char* text);

int osComboAddText(void* dialog, int item, const char* text, intptr_t data);
intptr_t osComboGetSelectedData(void* dialog, int item);   // 0
int osComboFindText(void* dialog, int item, const char* text);
int osComboFindData(void* dialog, int item, intptr_t data);
bool osComboSelect(void* dialog, int item, int index);

int osTabInsert(void* tabs, const char* text);
bool osTabSelect(void* tabs, int index, void* const* pages, int pageCount);

int osListViewInsertColumn(void* view, const char* text, int width, int image);
int osListViewInsertItem(void* view, intptr_t data);
int osListViewFindData(void* view, intptr_t data);
intptr_t osListViewGetSelectedData(void* view);   // 0
bool osListViewSetSubItemText(void* view, int index, int column, const char* text);

void* osCopyWindowBitmap(void* window, int width, int height);   // null
bool osDrawBitmap(void* bitmap, void* target, int x, int y, int width, int height);
