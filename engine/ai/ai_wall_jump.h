// An AI unit's weightless moves on the walls of the level, which the
// game's cover system installs: the jump to a wall hideout named in the
// level (its sender finds the hideout from the unit's placement and sends
// the unit's body its jump), and the zero-gravity cover entry (the hideout
// system's enter request from the unit's placement: a wall hideout and its
// mover, which the unit's body jumps to). Without a sender each is
// refused. Main thread only.
#pragma once

class entENTITY;

// Sends the unit's body the jump to the named hideout; false when the
// unit has no body or the hideout is not found.
using aiWALL_JUMP_SENDER = bool (*)(entENTITY& unit, const char* hideout);
// Installs the sender (null: none).
void aiSetWallJumpSender(aiWALL_JUMP_SENDER sender);

// Enters the cover of the wall nearest ahead of the unit in zero gravity;
// false when the unit has no body, is not weightless or finds no wall.
using aiWALL_ENTER_SENDER = bool (*)(entENTITY& unit);
void aiSetWallEnterSender(aiWALL_ENTER_SENDER sender);
// "WlnEnterHO() : bool" of units' scripts: the installed sender's answer
// for the unit; false without one.
bool aiWallEnter(entENTITY& unit);
