# Included by the test scripts that run a program (apps/torvexion/run_check.cmake,
# apps/pstool/run_case.cmake). With RSQRT set the program runs three times:
# with the reciprocal-square-root estimate as the processor gives it, at the
# low end of its error (with the C library's mathematics in the forms of
# processors without FMA) and at the high end, so that an expected output
# holding one processor's bits fails on every machine (docs/conventions.md).
# Without RSQRT it runs once in the environment ctest gives, where
# TVX_RSQRT_ESTIMATE is "unlisted" unless the caller set it, so that a program
# that reaches the estimate stops and says so.
if(RSQRT)
  set(rsqrt_modes processor low high)
else()
  set(rsqrt_modes inherited)
endif()
set(rsqrt_tunables "$ENV{GLIBC_TUNABLES}")

# rsqrt_mode_enter(MODE): the environment of one run; rsqrt_note is what a
# failure message puts in front of itself.
macro(rsqrt_mode_enter mode)
  set(ENV{GLIBC_TUNABLES} "${rsqrt_tunables}")
  set(rsqrt_note "")
  if("${mode}" STREQUAL "processor")
    unset(ENV{TVX_RSQRT_ESTIMATE})
    set(rsqrt_note "(estimate as the processor gives it) ")
  elseif("${mode}" STREQUAL "low")
    set(ENV{TVX_RSQRT_ESTIMATE} low)
    set(ENV{GLIBC_TUNABLES} "glibc.cpu.hwcaps=-AVX2,-FMA")
    set(rsqrt_note "(estimate at the low end, no FMA) ")
  elseif("${mode}" STREQUAL "high")
    set(ENV{TVX_RSQRT_ESTIMATE} high)
    set(rsqrt_note "(estimate at the high end) ")
  endif()
endmacro()
