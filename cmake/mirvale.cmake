# Helpers shared by every folder's CMakeLists.txt.

# mirvale_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS concurrency ...] [POSIX])
# One GoogleTest executable registered with CTest. The label "concurrency" marks the tests
# that the ThreadSanitizer run executes. POSIX: the test is made of POSIX calls (processes,
# signals, descriptors) and is not built for Windows, where the tests run under Wine.
function(mirvale_add_test)
  cmake_parse_arguments(T "POSIX" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(MIRVALE_FUZZ OR (T_POSIX AND WIN32))
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(labels unit ${T_LABELS})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT 600)
endfunction()

# mirvale_add_program_test(NAME name SOURCES ... LIBS ... [LABELS ...] [DEFINITIONS ...]
#                          [DEPENDS target ...] [POSIX])
# A test that runs the program (build/mirvale) as a child process: built after the program (and
# DEPENDS), told where it is (MIRVALE_PROGRAM) beside its own DEFINITIONS, and told whether the
# program has the window backend (MIRVALE_HAVE_WEBKITGTK).
function(mirvale_add_program_test)
  cmake_parse_arguments(P "POSIX" "NAME" "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS" ${ARGN})
  set(posix)
  if(P_POSIX)
    set(posix POSIX)
  endif()
  mirvale_add_test(NAME ${P_NAME} SOURCES ${P_SOURCES} LIBS ${P_LIBS} LABELS ${P_LABELS} ${posix})
  if(NOT TARGET ${P_NAME})
    return()
  endif()
  add_dependencies(${P_NAME} mirvale ${P_DEPENDS})
  target_compile_definitions(${P_NAME} PRIVATE MIRVALE_PROGRAM="$<TARGET_FILE:mirvale>"
                                                ${P_DEFINITIONS})
  if(TARGET mirvale_webkit_module)
    target_compile_definitions(${P_NAME} PRIVATE MIRVALE_HAVE_WEBKITGTK=1)
  endif()
endfunction()

# mirvale_add_xvfb_test(NAME name TARGET test_target [ARGS arg ...])
# Runs an already added test executable a second time under a virtual X server (xvfb-run), for
# the tests that open real windows; nothing when xvfb-run is missing. The server never resets: by
# default it resets whenever its last client leaves, and a program that connects just then (after
# a probe such as xwininfo) cannot open the display. In the ASan tree the leak
# check is off: WebKit and GTK keep memory until exit, and WebKit calls back into the program
# through its own frames, so no leak report can tell theirs from ours.
function(mirvale_add_xvfb_test)
  cmake_parse_arguments(X "" "NAME;TARGET" "ARGS" ${ARGN})
  if(MIRVALE_FUZZ OR NOT TARGET ${X_TARGET})
    return()
  endif()
  if(NOT XVFB_RUN)
    return()
  endif()
  add_test(NAME ${X_NAME}
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset" $<TARGET_FILE:${X_TARGET}>
                   ${X_ARGS}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${X_NAME} PROPERTIES LABELS "unit" TIMEOUT 300)
  if(MIRVALE_SANITIZE STREQUAL "address")
    set_tests_properties(${X_NAME} PROPERTIES ENVIRONMENT
                         "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  endif()
endfunction()

# mirvale_add_fuzzer(NAME name SOURCES a.cpp ... LIBS lib ...)
# A libFuzzer target, built only in the fuzz tree (clang). Its seed corpus is the folder
# corpus/ beside it, which fuzz/smoke.sh finds by that name.
function(mirvale_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT MIRVALE_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
endfunction()

# Benchmarks are built in the plain tree only: sanitizers and fuzzing instrumentation would be
# what they measure.
set(MIRVALE_BUILD_BENCHMARKS OFF)
if(MIRVALE_BENCH AND NOT MIRVALE_SANITIZE AND NOT MIRVALE_FUZZ)
  set(MIRVALE_BUILD_BENCHMARKS ON)
endif()

# mirvale_add_bench(NAME name SOURCES a.cpp ... LIBS lib ... [FIXTURE])
# A Google Benchmark executable, run by hand (never by CTest). FIXTURE: a program that a
# benchmark script runs against, built with the benchmarks but without Google Benchmark.
function(mirvale_add_bench)
  cmake_parse_arguments(B "FIXTURE" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT MIRVALE_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
  if(NOT B_FIXTURE)
    target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark)
  endif()
endfunction()
