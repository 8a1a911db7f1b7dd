# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread).
# Libraries built for Windows are looked up under VELLMARK_WIN_PREFIX and the mingw sysroot only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Seen again by every try_compile, which gets a fresh cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELLMARK_WIN_PREFIX)
if(NOT VELLMARK_WIN_PREFIX AND DEFINED ENV{VELLMARK_WIN_PREFIX})
    set(VELLMARK_WIN_PREFIX $ENV{VELLMARK_WIN_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${VELLMARK_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
