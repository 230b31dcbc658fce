// passtool: the developer's command-line tool for the render passes.
//
//   passtool list [-shaders DIR]
//                           one line per registry index: index, name,
//                           "common" or "level" cache, record size,
//                           "built" or "not built", and "shaders yes" when
//                           DIR holds both NAME.vsh and NAME.psh, else
//                           "shaders no" (DIR: the game's shader folder,
//                           "../SHADERS_2" of the tool's folder); exit 0
//   passtool defines NAME   the pass's define table (vidPassDumpDefines)
//   passtool abi NAME       the header its shader sources include
//                           (vidPassAbiHeader): defines, registers, samplers
//   passtool key NAME RECORD.ps [OBJECT.ps] [-block N] [-lod N]
//                [-platform pc|xbox360|ps3]
//                           reads RECORD.ps (the pass's section, as a
//                           material's "shaders" entry) as the material
//                           loader does: a false ReadParams is reported and
//                           the record used as read; OBJECT.ps by
//                           vidPASS_OBJ::Read (without one, the reduced
//                           object of a one-off draw). Prints the render and
//                           extra flags, the defines on for each stage, the
//                           render-state fields that differ from the
//                           defaults, both stream words, and the registers
//                           and samplers SetConstants loads (no object
//                           instance; texture names resolve only to the
//                           built-ins "__white__", "__black__" and
//                           "flat_nm"). Block 0-3, LOD 0 or more.
//   passtool --help, -h     the usage on stdout, exit 0
//
// NAME is a registry name, matched without regard to case. A bad file, an
// unknown name or a pass not built yet is named on stderr, exit 1; a wrong
// command line prints the usage on stderr, exit 2.
#pragma once

#include <cstdio>

int passtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
