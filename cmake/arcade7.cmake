# Helpers every folder uses.
#
#   arcade7_library(NAME SOURCES... [LIBS ...])   a static library rooted at the repository
#   arcade7_game(NAME NAMESPACE NS SOURCES... [LIBS ...])
#       a game folder's library; its NS::register_game(eng::World&) joins the
#       program's list of games (app/games.h)
#   arcade7_test(NAME SOURCES... [LIBS ...] [LABELS ...] [XVFB] [BINARY])
#       a GoogleTest program; XVFB runs it under a private X server, BINARY
#       builds arcade7 first and gives the test its path as the macro ARCADE7_BINARY
#   arcade7_bench(NAME SOURCES... [LIBS ...])      a Google Benchmark program

include(GoogleTest)

# `engine_tests` builds every test labelled engine (the sanitizer run in CI).
add_custom_target(engine_tests)

function(arcade7_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# Each game folder declares itself; app/CMakeLists.txt writes the list.
function(arcade7_game name)
  cmake_parse_arguments(A "" "NAMESPACE" "SOURCES;LIBS" ${ARGN})
  if(NOT A_NAMESPACE)
    message(FATAL_ERROR "arcade7_game(${name}): NAMESPACE is required")
  endif()
  arcade7_library(${name} SOURCES ${A_SOURCES} ${A_UNPARSED_ARGUMENTS} LIBS ${A_LIBS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/games ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY ARCADE7_GAMES "${folder}|${A_NAMESPACE}|${name}")
endfunction()

function(arcade7_test name)
  cmake_parse_arguments(A "XVFB;BINARY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if("engine" IN_LIST A_LABELS)
    add_dependencies(engine_tests ${name})
  endif()
  if(A_XVFB)
    # Window tests run the real binary under a private X server.
    add_test(NAME ${name}
             COMMAND xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:${name}>)
    set(window_env "SDL_AUDIODRIVER=dummy")
    if(ARCADE7_SANITIZE)
      # The X, D-Bus and GL driver libraries keep allocations until exit and
      # are unloaded before the leak check runs; address errors are still
      # caught, and our own leaks by the headless tests.
      list(APPEND window_env "LSAN_OPTIONS=detect_leaks=0")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "window;${A_LABELS}"
                         ENVIRONMENT "${window_env}")
    if(A_BINARY)
      target_compile_definitions(${name} PRIVATE ARCADE7_BINARY="$<TARGET_FILE:arcade7>")
      add_dependencies(${name} arcade7)
    endif()
  else()
    if(A_BINARY)
      # The test runs the real arcade7 program.
      target_compile_definitions(${name} PRIVATE ARCADE7_BINARY="$<TARGET_FILE:arcade7>")
      add_dependencies(${name} arcade7)
    endif()
    set(props ENVIRONMENT "SDL_AUDIODRIVER=dummy")
    if(A_LABELS)
      list(APPEND props LABELS "${A_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
endfunction()

# Benchmarks are built by `make bench` (target `benches`), not by every build.
add_custom_target(benches)
function(arcade7_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES} ${A_UNPARSED_ARGUMENTS})
  add_dependencies(benches ${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
