// The developer options window object.
//
// One instance, created with the other singletons before start-up and
// reached through apGetOptionsWindow. The window itself is shown only by
// Shift+Esc, which the game's hot-key switch keeps off.
//
// The least the shell needs: the object and its global. The developer
// options issue builds the window and its pages in place.
#pragma once

class apOPTIONS_WINDOW {
public:
    apOPTIONS_WINDOW() = default;
    apOPTIONS_WINDOW(const apOPTIONS_WINDOW&) = delete;
    apOPTIONS_WINDOW& operator=(const apOPTIONS_WINDOW&) = delete;
    virtual ~apOPTIONS_WINDOW() = default;
};

apOPTIONS_WINDOW* apGetOptionsWindow();
void apSetOptionsWindow(apOPTIONS_WINDOW* window);
