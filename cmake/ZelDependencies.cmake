# Debian packages the layers link against (tools/install-packages.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(MUPARSER REQUIRED IMPORTED_TARGET muparser)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ZMQ REQUIRED IMPORTED_TARGET libzmq)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xrandr xcursor xi)
pkg_check_modules(XCB_SHM REQUIRED IMPORTED_TARGET xcb xcb-shm)
pkg_check_modules(XKB REQUIRED IMPORTED_TARGET xkbcommon)
pkg_check_modules(FONTS REQUIRED IMPORTED_TARGET freetype2 harfbuzz fontconfig)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

# http-parser and FreeImage ship no pkg-config file.
find_path(HTTP_PARSER_INCLUDE_DIR http_parser.h REQUIRED)
find_library(HTTP_PARSER_LIBRARY http_parser REQUIRED)
find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)

add_library(zel_deps INTERFACE)
target_include_directories(zel_deps INTERFACE ${HTTP_PARSER_INCLUDE_DIR} ${FREEIMAGE_INCLUDE_DIR})
# FFmpeg and libcurl are opened when the first movie is recorded (library/ZelMovieLibraries) and
# the first remote file fetched (library/ZelCurlLibrary), not with the program: their headers
# only. Tests and benchmarks that read movies back link FFmpeg themselves. libcurl is opened by
# the file name with the major version of the library built against (libcurl.so.4).
target_include_directories(zel_deps INTERFACE ${FFMPEG_INCLUDE_DIRS} ${CURL_INCLUDE_DIRS})
list(GET CURL_LINK_LIBRARIES 0 zel_curl_file)
file(REAL_PATH ${zel_curl_file} zel_curl_file)
get_filename_component(zel_curl_file ${zel_curl_file} NAME)
string(REGEX MATCH "^.*\\.so\\.[0-9]+" zel_curl_name ${zel_curl_file})
if(NOT zel_curl_name)
  message(FATAL_ERROR "no versioned file name for libcurl in ${zel_curl_file}")
endif()
target_compile_definitions(zel_deps INTERFACE ZEL_CURL_LIBRARY_NAME="${zel_curl_name}")
target_link_libraries(zel_deps INTERFACE
  ICU::i18n ICU::uc ICU::data PkgConfig::JSONC PkgConfig::UUID PkgConfig::LIBXML2
  PkgConfig::MUPARSER PkgConfig::ZMQ PkgConfig::EGL PkgConfig::GL
  PkgConfig::GLFW PkgConfig::X11 PkgConfig::XKB PkgConfig::FONTS
  PkgConfig::ZLIB ${HTTP_PARSER_LIBRARY} ${FREEIMAGE_LIBRARY} Threads::Threads ${CMAKE_DL_LIBS})

# GTK 3 for the modal panels (framework/window/ZelSavePanel.cpp); only the framework layer
# sees its headers.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(GOBJECT REQUIRED IMPORTED_TARGET gobject-2.0)
