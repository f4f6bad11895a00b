# The browser build, with Debian's emscripten (3.1.6, clang 14, libc++ 13). Included by the
# top CMakeLists.txt under emcmake; `make web` configures it (tools/web/web.mk).

# Exceptions are off in emscripten unless asked for, at compile and link time both (a throw
# would abort).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# libc++ 13 has only <experimental/coroutine>, and clang 14 refuses to mix std and
# std::experimental: the same header with its names moved into std stands in for <coroutine>.
set(web_coro "${EMSCRIPTEN_SYSROOT}/include/c++/v1/experimental/coroutine")
if(NOT EXISTS "${EMSCRIPTEN_SYSROOT}/include/c++/v1/coroutine" AND EXISTS "${web_coro}")
  file(READ "${web_coro}" text)
  string(REPLACE "_LIBCPP_BEGIN_NAMESPACE_EXPERIMENTAL_COROUTINES" "_LIBCPP_BEGIN_NAMESPACE_STD"
                 text "${text}")
  string(REPLACE "_LIBCPP_END_NAMESPACE_EXPERIMENTAL_COROUTINES" "_LIBCPP_END_NAMESPACE_STD"
                 text "${text}")
  string(REPLACE "_VSTD_CORO::" "std::" text "${text}")
  string(REPLACE "_LIBCPP_EXPERIMENTAL_COROUTINE\n" "HEXFUSE_WEB_STD_COROUTINE\n" text "${text}")
  file(WRITE "${CMAKE_BINARY_DIR}/web-shim/coroutine.new" "${text}")
  # Rewritten only when it changes, so that configuring again rebuilds nothing.
  configure_file("${CMAKE_BINARY_DIR}/web-shim/coroutine.new" "${CMAKE_BINARY_DIR}/web-shim/coroutine"
                 COPYONLY)
  include_directories(SYSTEM "${CMAKE_BINARY_DIR}/web-shim")
endif()

# The editor is a desktop tool; tests and benchmarks run natively.
set(HEXFUSE_EDITOR OFF)
set(HEXFUSE_BUILD_TESTS OFF)
set(HEXFUSE_BUILD_BENCH OFF)

set(HEXFUSE_WEB_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH
    "Font of the browser build (cut down to the characters the game draws)")
# -O2: the game's rasterising finishes a screen about a quarter sooner than at -Os, for 5 % more
# download (the libraries are built at -Os: tools/web/build_libs.sh).
set(HEXFUSE_WEB_OPT "-O2" CACHE STRING "Optimisation of the browser build's code")
add_compile_options(${HEXFUSE_WEB_OPT})

# The page: hexfuse.html (the shell), hexfuse.js, hexfuse.wasm and hexfuse.data (the levels
# and the font), in the build folder; `make web` makes the site of them.
function(HexfuseWebPage target)
  set(web ${CMAKE_SOURCE_DIR}/tools/web)
  set(font ${CMAKE_BINARY_DIR}/web-font/DejaVuSans-Bold.ttf)
  set(game_dirs)
  foreach(dir ${HEXFUSE_GAME_DIRS} platform backend)
    list(APPEND game_dirs ${CMAKE_SOURCE_DIR}/${dir})
  endforeach()
  set(patterns)
  foreach(dir ${game_dirs})
    list(APPEND patterns ${dir}/*.cpp ${dir}/*.h)
  endforeach()
  file(GLOB_RECURSE game_text CONFIGURE_DEPENDS ${patterns})
  add_custom_command(OUTPUT ${font}
    COMMAND ${web}/subset_font.sh ${HEXFUSE_WEB_FONT} ${font} ${game_dirs}
    DEPENDS ${web}/subset_font.sh ${HEXFUSE_WEB_FONT} ${game_text}
    COMMENT "Cutting the font down to the game's characters")
  add_custom_target(web_font DEPENDS ${font})
  add_dependencies(${target} web_font)
  set(files ${web}/shell.html ${web}/pre.js ${web}/library.js ${web}/sdl2_js_deps.json ${font})
  set_target_properties(${target} PROPERTIES SUFFIX ".html" LINK_DEPENDS "${files}")
  target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json)
  target_link_options(${target} PRIVATE ${HEXFUSE_WEB_OPT}
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sENVIRONMENT=web -lidbfs.js
    # The HTML minifier of emcc 3.1.6 fails at -O1 and above.
    -sMINIFY_HTML=0
    # SDL 2.26 calls these emscripten library functions.
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web}/sdl2_js_deps.json"
    "SHELL:--js-library ${web}/library.js"
    "SHELL:--pre-js ${web}/pre.js"
    "SHELL:--shell-file ${web}/shell.html"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets/Levels@/assets/Levels"
    "SHELL:--preload-file ${font}@/assets/DejaVuSans-Bold.ttf")
endfunction()
