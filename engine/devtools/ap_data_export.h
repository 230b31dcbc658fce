// The data export of the developer options window ("Copy All Data to
// folder:" on the Load/Save page): copies the files the running game uses
// into the export folders named in section "Export" of the global
// configuration.
//
// Five steps, each with its own folder key:
//   "DBPath"   the template files in use in the current level ("<name>.tpl"
//              from the level's template database folder);
//   "TEXPath"  the picture file of every texture of the texture manager,
//              as "<name>.pct";
//   "BINPath"  the running program as "<name>.exe" and the global
//              configuration's file as "<game configuration name>.ini";
//   "SCNPath"  the running level-group file as "<name>.lg" and, when
//              "Level.pathScn" exists, that folder's "ui.lg";
//   "TEXTPath" the files named by "Language.fileTexts", "cmsIntro" and
//              "cmsOutro" as "<name>.str", "<name>.cms", "<name>.cms".
// A step whose key is missing or empty is skipped (nothing would land in
// the working folder). A folder that is missing is created. Every name
// taken from data or configuration contributes only its file-name part to
// the destination, so no copy lands outside its export folder. A copy
// overwrites its destination and leaves it writable; a missing source or a
// failed copy is skipped without a message.
//
// Main thread only.
#pragma once

void apExportAllData();

// Copies `source` over `destination` (engine paths) and makes the copy
// writable; false when the source cannot be read or the copy not written.
bool apExportCopyFile(const char* source, const char* destination);
