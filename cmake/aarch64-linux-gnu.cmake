# Cross-build for 64-bit Arm Linux with Debian's cross compiler against a private sysroot (made by
# scripts/arm64-sysroot.sh). Test programs run under user-mode emulation.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DLUMESSE_ARM64_SYSROOT=/path/to/sysroot

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

if(NOT LUMESSE_ARM64_SYSROOT AND DEFINED ENV{LUMESSE_ARM64_SYSROOT})
  set(LUMESSE_ARM64_SYSROOT $ENV{LUMESSE_ARM64_SYSROOT})
endif()
if(NOT LUMESSE_ARM64_SYSROOT)
  message(FATAL_ERROR "LUMESSE_ARM64_SYSROOT names the arm64 sysroot (scripts/arm64-sysroot.sh makes one)")
endif()
# try_compile projects read this file again and need the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMESSE_ARM64_SYSROOT)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_SYSROOT ${LUMESSE_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${LUMESSE_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The sysroot's shared libraries find each other through its own folders.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${LUMESSE_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu -Wl,-rpath-link,${LUMESSE_ARM64_SYSROOT}/lib/aarch64-linux-gnu")
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${CMAKE_EXE_LINKER_FLAGS_INIT})

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${LUMESSE_ARM64_SYSROOT})
