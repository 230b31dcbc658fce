// `pstool ctrl FILE.ctrl`: a controller class file as the controllers read
// it.
//
// The class is named after the file (its name without folder and
// extension) and registered under the parent its "parentDesc" names, in
// fresh controller registries whose trigger and condition kinds come from
// "ctrl_triggers.fac" and "ctrl_conditions.fac" of the file's folder when
// they are there; a parent that is no registered class is looked for as a
// class file "<parent>.ctrl" of that folder, and so on up. The class's root
// trigger list is then printed after
// inheritance, template removal and pass computation, one trigger a line,
// two spaces of indent per level:
//
//   NAME (CLASS) passes=main,ui
//
// with the pass names main, ui, excluded, post and modify ("none" for a
// trigger in no pass). The root's line names the class the file derives
// from. Exit 0; or 1 with a message on stderr for a file that cannot be
// read or does not parse, a first key that holds no section, a missing
// "parentDesc", a parent that is no controller class, or a class without a
// trigger list.
#pragma once

#include <cstdio>

int pstoolCtrl(const char* path, std::FILE* out, std::FILE* err);
