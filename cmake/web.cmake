# The page: the scene's sources with the browser's platform file, as scene.js and scene.wasm beside
# index.html and its icon. Configured through emcmake (./web.sh).
# SCENE_WEB_SPINNING, for the benchmark only: a pass as soon as the browser can run one.
option(SCENE_WEB_SPINNING "Build the page whose loop spins, to measure the page against" OFF)
if(SCENE_WEB_SPINNING)
  set(webpasses bench/webpasses_spinning.cpp)
else()
  set(webpasses src/webpasses.cpp)
endif()
add_executable(scene src/main.cpp src/platform_web.cpp src/noxwayland.cpp src/touch.cpp ${webpasses} src/webcolour.cpp)
target_include_directories(scene PRIVATE src)
# As on the desktop: the walk's products are summed, then rounded, then the coordinate added.
target_compile_options(scene PRIVATE -ffp-contract=off)
target_link_options(scene PRIVATE -sLEGACY_GL_EMULATION=1)
configure_file(web/index.html index.html COPYONLY)
configure_file(dist/scene.png scene.png COPYONLY)
