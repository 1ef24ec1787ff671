# The web build (emscripten): the libraries come from TAVRIN_WEB_DEPS (made by scripts/web-deps
# from Debian's source packages), passed by path, since emscripten's own library ports cannot be
# fetched offline. The targets carry the names the native build gets from pkg-config, so the rest
# of the build is the same.
set(TAVRIN_WEB_DEPS "" CACHE PATH "The web libraries' prefix (scripts/web-deps)")
if(NOT EXISTS "${TAVRIN_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "TAVRIN_WEB_DEPS (${TAVRIN_WEB_DEPS}) holds no web libraries: run scripts/web")
endif()

function(tavrin_web_library name)
  cmake_parse_arguments(L "" "" "LIBS;INCLUDES;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(lib IN LISTS L_LIBS)
    list(APPEND libs ${TAVRIN_WEB_DEPS}/lib/${lib})
  endforeach()
  set(includes ${TAVRIN_WEB_DEPS}/include)
  foreach(dir IN LISTS L_INCLUDES)
    list(APPEND includes ${TAVRIN_WEB_DEPS}/include/${dir})
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}"
    INTERFACE_INCLUDE_DIRECTORIES "${includes}" INTERFACE_COMPILE_DEFINITIONS "${L_DEFINES}")
endfunction()

tavrin_web_library(PkgConfig::SDL2 LIBS libSDL2.a INCLUDES SDL2)
tavrin_web_library(PkgConfig::SDL2_TTF LIBS libSDL2_ttf.a libfreetype.a INCLUDES SDL2 freetype2)
tavrin_web_library(PkgConfig::SDL2_IMAGE LIBS libSDL2_image.a INCLUDES SDL2)
tavrin_web_library(PkgConfig::SDL2_MIXER LIBS libSDL2_mixer.a INCLUDES SDL2)
tavrin_web_library(PkgConfig::BOX2D LIBS libbox2d.a)
tavrin_web_library(PkgConfig::PUGIXML LIBS libpugixml.a)
tavrin_web_library(PkgConfig::SQLITE3 LIBS libsqlite3.a)
tavrin_web_library(PkgConfig::FMT DEFINES FMT_HEADER_ONLY=1)
tavrin_web_library(PkgConfig::SPDLOG DEFINES SPDLOG_HEADER_ONLY=1 SPDLOG_NO_THREAD_ID=1)
tavrin_web_library(nlohmann_json::nlohmann_json)
# Not in the web build: librsvg (the art is rasterised at build time), fontconfig (the fonts are
# packed under fixed names), libcrypto (MD5 is our own), libcurl (the browser's fetch), threads.
foreach(name PkgConfig::RSVG PkgConfig::FONTCONFIG PkgConfig::CRYPTO PkgConfig::CURL Threads::Threads)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
endforeach()

# What libc++ 13 lacks comes from one header, included before every file; <coroutine> is
# answered by a forwarding header of the same name.
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/src/platform/core/compat.h" -Wno-deprecated-experimental-coroutine)
# A routine's symmetric transfer is a guaranteed tail call, which needs the tail-call feature.
# Ordinary calls must not become tail calls: clang 14 then frees the caller's frame while the
# callee still reads the by-value arguments copied into it (a string_view argument read as
# garbage), so sibling-call optimisation is off.
add_compile_options(-mtail-call -fno-optimize-sibling-calls)
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/web/include)
add_link_options(-mtail-call)
# The game throws and catches (JSON and file errors): real exceptions, not aborts.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
