# Shared helpers for the build: third-party imported targets, tests, benchmarks.

pkg_check_modules(FOX REQUIRED IMPORTED_TARGET fox)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)

set(TARNWICK_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)

# tarnwick_keep_every_link(TARGET)
# Links TARGET with --no-as-needed: every shared library on its link line is
# then loaded and shows in its ldd list, whether or not a symbol of it is used.
function(tarnwick_keep_every_link name)
  target_link_options(${name} PRIVATE LINKER:--no-as-needed)
endfunction()

# tarnwick_add_test(NAME SOURCES file... LIBS lib... [GUI] [NO_TOOLKIT] [TIMEOUT sec])
# One GoogleTest executable registered with CTest as one test. Every test
# runs in its own sandbox (HOME and the XDG folders point at a temporary
# folder); GUI tests get a private Xvfb server when DISPLAY is unset.
# NO_TOOLKIT: the test's layer is below the windows and must not link the
# toolkit (FOX); no_toolkit_test (tests/CMakeLists.txt) checks the program.
function(tarnwick_add_test name)
  cmake_parse_arguments(T "GUI;NO_TOOLKIT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE tarnwick_guitestmain ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE tarnwick_testmain ${T_LIBS})
  endif()
  if(T_NO_TOOLKIT)
    tarnwick_keep_every_link(${name})
    set_property(GLOBAL APPEND PROPERTY TARNWICK_NO_TOOLKIT_TESTS ${name})
  endif()
  add_dependencies(${name} fixtures)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# tarnwick_add_bench(NAME SOURCES file... LIBS lib...)
function(tarnwick_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench/support)
  target_compile_definitions(${name} PRIVATE
    TARNWICK_FIXTURE_DIR="${TARNWICK_FIXTURE_DIR}"
    TARNWICK_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TARNWICK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # scripts/run-bench.sh runs every executable in this folder.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
endfunction()
