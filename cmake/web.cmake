# The browser build (WebAssembly through emscripten), configured by tools/build-web.
#
# The libraries come from the web dependency cache that tools/build-web fills (PITLANE_WEB_DEPS:
# SDL2, Bullet, SQLite and ENet built for the browser, and the header-only libraries of this machine).
# The targets below carry the names the native build finds, so src/ builds the same way for
# both; OpenAL and the GL headers are emscripten's own.

if(NOT PITLANE_WEB_DEPS)
  message(FATAL_ERROR "PITLANE_WEB_DEPS is not set: build the browser version with tools/build-web")
endif()
set(deps ${PITLANE_WEB_DEPS})

# libc++ 13 lacks a few C++20 names the game uses; these headers add them.
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/cmake/web-compat)

# -O2: nearly the speed of -O3 in the browser, smaller, and quicker to build.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

# C++ exceptions are caught where the game parses content and the command line.
set(web_flags -sDISABLE_EXCEPTION_CATCHING=0)
add_compile_options(${web_flags} -Wno-deprecated-experimental-coroutine)
add_link_options(${web_flags})

add_library(web_headers INTERFACE)
target_include_directories(web_headers SYSTEM INTERFACE ${deps}/include)

add_library(Threads::Threads INTERFACE IMPORTED)
add_library(glm::glm ALIAS web_headers)
add_library(nlohmann_json::nlohmann_json ALIAS web_headers)
add_library(CLI11::CLI11 ALIAS web_headers)
add_library(web_spdlog INTERFACE)
target_link_libraries(web_spdlog INTERFACE web_headers)
target_compile_definitions(web_spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
add_library(spdlog::spdlog ALIAS web_spdlog)

add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES
  IMPORTED_LOCATION ${deps}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)

add_library(SDL2::SDL2 STATIC IMPORTED)
set_target_properties(SDL2::SDL2 PROPERTIES
  IMPORTED_LOCATION ${deps}/lib/libSDL2.a
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include/SDL2)

set(BULLET_INCLUDE_DIRS ${deps}/include/bullet)
set(BULLET_LIBRARIES ${deps}/lib/libBulletDynamics.a ${deps}/lib/libBulletCollision.a
                     ${deps}/lib/libLinearMath.a)

add_library(PkgConfig::ENET STATIC IMPORTED)
set_target_properties(PkgConfig::ENET PROPERTIES
  IMPORTED_LOCATION ${deps}/lib/libenet.a
  INTERFACE_INCLUDE_DIRECTORIES ${deps}/include)

# Emscripten's OpenAL ("Emscripten OpenAL", on the page's audio context) and GLES 3 headers.
add_library(web_openal INTERFACE)
target_link_options(web_openal INTERFACE -lopenal)
add_library(PkgConfig::OPENAL ALIAS web_openal)
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)

# stb and tinygltf are header libraries here: web_libraries.cpp compiles them once.
add_library(web_libraries STATIC ${PROJECT_SOURCE_DIR}/src/app/web/web_libraries.cpp)
target_include_directories(web_libraries SYSTEM PUBLIC ${deps}/include ${deps}/include/stb)
add_library(PkgConfig::STB ALIAS web_libraries)
add_library(TinyGLTF::TinyGLTF ALIAS web_libraries)

add_subdirectory(src)

# The page: the game's front door for the browser, its HTML shell and the script that keeps the
# settings store in the browser's storage.
target_sources(app PRIVATE ${PROJECT_SOURCE_DIR}/src/app/web_page.cpp)
set(page ${PROJECT_SOURCE_DIR}/src/app/web)
set_target_properties(pitlane PROPERTIES SUFFIX ".html")
target_link_options(pitlane PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB
  -sEXPORTED_FUNCTIONS=_main,_pitlane_status,_pitlane_text
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  # -o x.html crashes at -O1 and above unless the HTML is left as written.
  -sMINIFY_HTML=0
  --shell-file ${page}/shell.html --pre-js ${page}/page.js
  --preload-file ${PROJECT_SOURCE_DIR}/content@/content
  # The page decodes no music (no Ogg Vorbis there), so the pieces are not packed.
  --exclude-file "*.ogg")
# The packed content is made when the page links: a changed content file links it again.
file(GLOB_RECURSE content_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/content/*)
set_property(TARGET pitlane APPEND PROPERTY LINK_DEPENDS ${page}/shell.html ${page}/page.js
             ${content_files})
