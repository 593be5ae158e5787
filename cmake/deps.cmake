# Every library the project links, as Debian ships them (scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Bullet CONFIG REQUIRED)
find_package(box2d CONFIG REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(pugixml CONFIG REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)

# Recast/Detour ship no CMake config.
find_path(RECAST_INCLUDE_DIR recastnavigation/Recast.h REQUIRED)
foreach(lib Recast Detour DetourCrowd)
  find_library(${lib}_LIBRARY ${lib} REQUIRED)
endforeach()
add_library(recast_all INTERFACE)
target_include_directories(recast_all SYSTEM INTERFACE ${RECAST_INCLUDE_DIR}/recastnavigation)
target_link_libraries(recast_all INTERFACE ${DetourCrowd_LIBRARY} ${Detour_LIBRARY} ${Recast_LIBRARY})

# Single-precision Bullet; the float64 twins are never mixed in.
add_library(bullet_all INTERFACE)
# Debian's config names the include folder relative to its root.
set(bullet_include "${BULLET_INCLUDE_DIR}")
if(NOT IS_ABSOLUTE "${bullet_include}")
  set(bullet_include "${BULLET_ROOT_DIR}/${bullet_include}")
endif()
target_include_directories(bullet_all SYSTEM INTERFACE ${bullet_include})
target_link_libraries(bullet_all INTERFACE BulletDynamics BulletCollision LinearMath)
