# Helpers shared by the program and test folders.

# The order in which ctest starts tests when it runs them side by side (./test.sh runs one per
# processor): highest COST first. A device test's COST is its time in seconds on a quiet machine
# in a whole ./test.sh run (rounded), so the longest runs start first and the short ones fill the
# gaps at the end. The tests that share the test prefix's desktop run one after another; they all
# get QK_COST_DESKTOP, above every device test, so that their chain starts at once and runs
# without a gap beside the device runs.
set(QK_COST_DESKTOP 100)

# qk_add_program(NAME RC_FILE SOURCES...): one of the suite's GUI executables.
function(qk_add_program name rc)
  add_executable(${name} WIN32 ${ARGN} ${rc})
  target_link_libraries(${name} PRIVATE qk_build_options)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/resources)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# qk_add_gtest(NAME SOURCES... [LIBS libs...] [LABELS labels...] [LOCK] [ROOT_LOGS]): a
# GoogleTest executable run under Wine. LOCK serialises tests that use the shared desktop
# (windows, focus) or change the device key of the shared test prefix (screen size, platform,
# language); ROOT_LOGS those that switch the debug log on in the shared prefix and read the log
# files in its root folder.
function(qk_add_gtest name)
  cmake_parse_arguments(T "LOCK;ROOT_LOGS" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE qk_build_options gtest gmock ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QK_BIN_DIR=${CMAKE_BINARY_DIR}/bin;QK_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/tests;QK_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    LABELS "${T_LABELS}")
  set(locks "")
  if(T_LOCK)
    list(APPEND locks desktop)
  endif()
  if(T_ROOT_LOGS)
    list(APPEND locks root-logs)
  endif()
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}" COST ${QK_COST_DESKTOP})
  endif()
endfunction()
