# Helpers shared by every folder's CMakeLists.txt.

# mirvale_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS concurrency ...])
# One GoogleTest executable registered with CTest. The label "concurrency" marks the tests
# that the ThreadSanitizer run executes.
function(mirvale_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(MIRVALE_FUZZ)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(labels unit ${T_LABELS})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT 600)
endfunction()

# mirvale_add_fuzzer(NAME name SOURCES a.cpp ... LIBS lib ... CORPUS dir)
# A libFuzzer target, built only in the fuzz tree (clang).
function(mirvale_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT MIRVALE_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
endfunction()
