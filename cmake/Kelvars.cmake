# kelvars_library(<name> DIR <dir> [DEPS <targets...>])
# A static library made of every .cpp in <dir> (not recursive). Headers are
# included as "<dir>/<file>.h" from the source root.
function(kelvars_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.c ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.S)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kelvars_test(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>] [SERIAL])
# A GoogleTest executable. Every test case runs in its own process with a fresh
# machine root (see tests/support/test_main.cpp).
function(kelvars_test name)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kelvars_testsupport ${ARG_LIBS})
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
