# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model, so that
# std::thread and std::mutex are available).
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH="$(sh tools/win_deps.sh)" ...
#
# Libraries, headers and CMake packages are looked up only under the MinGW sysroot and the
# given prefixes; programs (code generators and the like) come from the host.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# The MinGW sysroot, plus every prefix given in CMAKE_PREFIX_PATH (on the command line or
# in the environment): with the find modes below a prefix that is not under a find root
# would otherwise be searched as <root>/<prefix> and never found.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
foreach(_mingw_prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH "${_mingw_prefix}")
endforeach()
if(DEFINED ENV{CMAKE_PREFIX_PATH})
    # The environment variable uses the host's path separator.
    string(REPLACE ":" ";" _mingw_env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
    foreach(_mingw_prefix IN LISTS _mingw_env_prefixes)
        if(_mingw_prefix)
            list(APPEND CMAKE_FIND_ROOT_PATH "${_mingw_prefix}")
        endif()
    endforeach()
endif()
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
unset(_mingw_prefix)
unset(_mingw_env_prefixes)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config, if anything asks it, sees only the same prefixes, never the host's Linux
# libraries.
set(_mingw_pc_dirs "")
foreach(_mingw_root IN LISTS CMAKE_FIND_ROOT_PATH)
    list(APPEND _mingw_pc_dirs "${_mingw_root}/lib/pkgconfig" "${_mingw_root}/share/pkgconfig")
endforeach()
string(REPLACE ";" ":" _mingw_pc_dirs "${_mingw_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_mingw_pc_dirs}")
unset(ENV{PKG_CONFIG_PATH})
unset(_mingw_root)
unset(_mingw_pc_dirs)
