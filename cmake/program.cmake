# The program's sources and how they are compiled, for every build of it: the program and its tests,
# the fuzz target, the benchmark's loops that spin, the Windows build and the page.
set(SCENE_SRC ${PROJECT_SOURCE_DIR}/src)

# One file of calls for each platform (platform.h), and how the loop waits between passes there.
set(SCENE_PLATFORM_x11 ${SCENE_SRC}/platform_x11.cpp)
set(SCENE_WAIT_x11 ${SCENE_SRC}/sleep_posix.cpp)
set(SCENE_PLATFORM_windows ${SCENE_SRC}/platform_windows.cpp)
set(SCENE_WAIT_windows ${SCENE_SRC}/sleep_windows.cpp)
set(SCENE_PLATFORM_other ${SCENE_SRC}/platform_other.cpp ${SCENE_SRC}/noxwayland.cpp)
set(SCENE_WAIT_other ${SCENE_SRC}/sleep_posix.cpp)
set(SCENE_PLATFORM_web ${SCENE_SRC}/platform_web.cpp ${SCENE_SRC}/noxwayland.cpp ${SCENE_SRC}/touch.cpp
                       ${SCENE_SRC}/webcolour.cpp)
set(SCENE_WAIT_web ${SCENE_SRC}/webpasses.cpp)
if(EMSCRIPTEN)
  set(platform web)
elseif(WIN32)
  set(platform windows)
elseif(APPLE)
  set(platform other)
else()
  set(platform x11)
endif()
# Each platform's whole program, and the one this build makes.
foreach(each x11 windows other web)
  set(SCENE_SOURCES_${each} ${SCENE_SRC}/main.cpp ${SCENE_PLATFORM_${each}})
endforeach()
set(SCENE_SOURCES ${SCENE_SOURCES_${platform}})
set(SCENE_WAIT ${SCENE_WAIT_${platform}})

# The walk's products are summed, then rounded, then the coordinate added: no fused multiply-add.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(SCENE_COMPILE_OPTIONS -ffp-contract=off)
elseif(MSVC)
  set(SCENE_COMPILE_OPTIONS /fp:precise)
endif()

# Gives `target` the program's sources, with `wait` for how its loop waits (the benchmark's loops that
# spin pass their own), compiled as the program must be, and the libraries they call
# (SCENE_LIBRARIES, set where they are found). `scope`: whether targets linking `target` see src/.
function(scene_program target scope wait)
  target_sources(${target} PRIVATE ${SCENE_SOURCES} ${wait})
  target_include_directories(${target} ${scope} ${SCENE_SRC})
  target_compile_options(${target} PRIVATE ${SCENE_COMPILE_OPTIONS})
  target_link_libraries(${target} ${scope} ${SCENE_LIBRARIES})
endfunction()
