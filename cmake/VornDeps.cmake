# Third-party libraries, all from Debian packages (tools/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
find_library(TOLUA_LIB NAMES libtolua++5.1.a tolua++5.1 PATHS /usr/lib REQUIRED)
find_path(TOLUA_INCLUDE tolua++.h REQUIRED)
find_program(TOLUA_EXE tolua++5.1 REQUIRED)
# Debian's static LPeg is not position-independent, so libvorn links the shared one.
find_library(LPEG_SHARED_LIB NAMES liblua5.1-lpeg.so lua5.1-lpeg REQUIRED)
find_library(JPEG_LIB NAMES jpeg REQUIRED)
find_path(RAPIDJSON_INCLUDE rapidjson/document.h REQUIRED)

# The JDK: jni.h for the entries, libjvm for the tests that embed a JVM.
set(VORN_JAVA_HOME "/usr/lib/jvm/java-17-openjdk-amd64" CACHE PATH "JDK home")
find_path(JNI_INCLUDE jni.h PATHS ${VORN_JAVA_HOME}/include NO_DEFAULT_PATH REQUIRED)
find_path(JNI_MD_INCLUDE jni_md.h PATHS ${VORN_JAVA_HOME}/include/linux NO_DEFAULT_PATH REQUIRED)

add_library(vorn_deps INTERFACE)
target_include_directories(vorn_deps INTERFACE
  ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${TOLUA_INCLUDE} ${RAPIDJSON_INCLUDE} ${JNI_INCLUDE} ${JNI_MD_INCLUDE})
target_link_libraries(vorn_deps INTERFACE
  ${TOLUA_LIB} ${LPEG_SHARED_LIB} PkgConfig::LUAJIT PkgConfig::CURL PkgConfig::MINIZIP PkgConfig::ZLIB
  PkgConfig::TINYXML2 PkgConfig::SQLITE3 PkgConfig::PNG ${JPEG_LIB} PkgConfig::FREETYPE PkgConfig::PIXMAN
  Threads::Threads ${CMAKE_DL_LIBS})
