# The page: the scene's sources with the browser's platform file, as scene.js and scene.wasm beside
# index.html and its icon. Configured through emcmake (./web.sh).
add_executable(scene src/main.cpp src/platform_web.cpp src/webcolour.cpp)
target_include_directories(scene PRIVATE src)
# As on the desktop: the walk's products are summed, then rounded, then the coordinate added.
target_compile_options(scene PRIVATE -ffp-contract=off)
target_link_options(scene PRIVATE -sLEGACY_GL_EMULATION=1)
configure_file(web/index.html index.html COPYONLY)
configure_file(dist/scene.png scene.png COPYONLY)
