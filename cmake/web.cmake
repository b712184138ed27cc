# The page: the scene's sources with the browser's platform file, as scene.js and scene.wasm beside
# index.html and its icon. Configured through emcmake (./web.sh).
# SCENE_WEB_SPINNING, for the benchmark only: a pass as soon as the browser can run one.
option(SCENE_WEB_SPINNING "Build the page whose loop spins, to measure the page against" OFF)
add_executable(scene)
if(SCENE_WEB_SPINNING)
  scene_program(scene PRIVATE ${PROJECT_SOURCE_DIR}/bench/webpasses_spinning.cpp)
else()
  scene_program(scene PRIVATE ${SCENE_WAIT})
endif()
target_link_options(scene PRIVATE -sLEGACY_GL_EMULATION=1)
configure_file(web/index.html index.html COPYONLY)
configure_file(dist/scene.png scene.png COPYONLY)
