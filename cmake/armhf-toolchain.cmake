# Cross-building for 32-bit ARM (armhf, the phone's word size) on a Debian
# x86-64 machine. tools/test-armhf.sh sets it all up:
#   - the cross compilers (g++-arm-linux-gnueabihf), whose C library and
#     libstdc++ live in /usr/arm-linux-gnueabihf;
#   - the armhf builds of the libraries vorn links and of the JVM the JNI
#     suites embed, unpacked from Debian's armhf packages into
#     VORN_ARMHF_SYSROOT (not installed into the system: their multiarch
#     installation would upgrade amd64 packages in place);
#   - qemu-arm, which runs the test programs (ctest's emulator).
# Programs that run at build time (tolua++, javac) and the tests' peers
# (python3, nginx) are the host's own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

get_filename_component(_vorn_src ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(VORN_ARMHF_SYSROOT "${_vorn_src}/build/armhf-sysroot" CACHE PATH "unpacked armhf packages")
set(_root ${VORN_ARMHF_SYSROOT})
set(_libdirs ${_root}/usr/lib/arm-linux-gnueabihf ${_root}/lib/arm-linux-gnueabihf)
# The target's JVM, for the suites that embed one (jni.h and javac are the
# host JDK's: neither depends on the word size).
set(VORN_TARGET_JVM_DIR "${_root}/usr/lib/jvm/java-17-openjdk-armhf/lib/server" CACHE PATH "armhf libjvm folder")

set(CMAKE_FIND_ROOT_PATH ${_root} /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Headers of the target's libraries first, then the host's for what has no
# word size in it (jni.h of the host JDK, header-only libraries).
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)

# pkg-config reads the target's .pc files and prefixes their paths.
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR} "${_root}/usr/lib/arm-linux-gnueabihf/pkgconfig:${_root}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${_root}")

# Headers no .pc file names (zlib.h, the multiarch curl and jpeg headers),
# after the compiler's own so they never shadow the C library.
set(_inc "-idirafter ${_root}/usr/include/arm-linux-gnueabihf -idirafter ${_root}/usr/include")
# 64-bit file offsets: the phone's C library reports sizes of files over
# 2 GiB through stat() on 32-bit ARM; 32-bit glibc does so only with them
# (without, stat() fails with EOVERFLOW and such files look missing).
set(CMAKE_C_FLAGS_INIT "${_inc} -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "${_inc} -D_FILE_OFFSET_BITS=64")

# The linker finds the libraries' own dependencies in the unpacked tree, and
# the programs find them there at run time: an RPATH (not RUNPATH) also
# serves the libraries' dependencies.
set(_ld "-Wl,--disable-new-dtags")
foreach(_d ${_libdirs})
  string(APPEND _ld " -Wl,-rpath-link,${_d}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_ld}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_ld}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_ld}")
set(CMAKE_BUILD_RPATH ${_libdirs})

# ctest runs every test program through qemu with the cross C library.
find_program(VORN_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VORN_QEMU_ARM} -L /usr/arm-linux-gnueabihf)
