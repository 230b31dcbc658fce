// uitool input and uitool cursor: the UI's input from a scripted UI input
// context of user 0, the one active user.
//
//   uitool input DIR FRAME COMMAND...
//
// makes the movie frame FRAME of DIR's descriptions for user 0 with input
// mode "any", loads and starts it, and runs its controller input once an
// update: COMMAND "NAME" presses the UI command in one update and releases
// it in the next, "NAME+" presses it, "NAME-" releases it; "@VALUE" after
// either sets the command's analog value for that update ("ui_down+@-0.5").
// It prints each key event the frame sends its movie, "key down CODE" or
// "key up CODE".
//
//   uitool cursor -size W H [MOVE...]
//
// runs the UI cursor over a W x H screen for user 0's mouse: one update,
// then one a MOVE, "DX,DY" (the values of "ui_ms_right" and
// "ui_ms_forward"; negative ones go to "ui_ms_left" and "ui_ms_backward"),
// "down" or "up" (the button). It prints each cursor event, "move X Y user
// U" or "button down X Y user U" ("button up ...").
//
// A bad command is a usage error, exit code 2.
#pragma once

int RunInput(const char* dir, int argc, char** argv);
int RunCursor(int argc, char** argv);
