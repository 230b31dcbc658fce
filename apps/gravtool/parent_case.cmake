# Runs `PROGRAM categories` on a category file per case of the table below,
# written in SCRATCH: each holds "ok" (a category that loads) and the
# classes of the case; fails unless each run ends with exit 1, prints "ok"
# and names on stderr every class it drops and why.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(ok "  ok { parentDesc = \"dro_base\" }\n")
# NAME, the classes, then one regex for the whole of stderr.
set(cases
  self "  me { parentDesc = \"me\" }\n"
       "^gravtool: dro_phys_cat.cls: class me: its parent class me is not registered.*. skipped\n$"
  pair "  a { parentDesc = \"b\" }\n  b { parentDesc = \"a\" }\n"
       "^gravtool: dro_phys_cat.cls: class a: its parent class b is not registered.*. skipped\ngravtool: dro_phys_cat.cls: class b: its parent class a is not registered.*. skipped\n$"
  unknown "  lost { parentDesc = \"nowhere\" }\n"
       "^gravtool: dro_phys_cat.cls: class lost: its parent class nowhere is not registered.*. skipped\n$"
  none "  orphan { velocity = 3 }\n"
       "^gravtool: dro_phys_cat.cls: class orphan names no parent class \\(\"parentDesc\"\\). skipped\n$"
  override "  c { parentDesc = \"d\"\n    override_by = \"d\" }\n  d { parentDesc = \"dro_base\"\n    override_by = \"c\" }\n"
       "^gravtool: dro_phys_cat.cls: class c: its parent class d is not registered.*. skipped\n$")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET cases ${i} name)
  list(GET cases ${j} classes)
  list(GET cases ${k} want)
  set(file ${SCRATCH}/${name}.cls)
  file(WRITE ${file} "dro_phys_cat {\n${ok}${classes}}\n")
  execute_process(COMMAND ${PROGRAM} categories ${file}
    RESULT_VARIABLE code
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT code STREQUAL 1 OR NOT out MATCHES "(^|\n)ok\n" OR NOT err MATCHES "${want}")
    message(SEND_ERROR "${name}: exit ${code}\nstdout:\n${out}\nstderr:\n${err}\nexpected stderr to match:\n${want}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
