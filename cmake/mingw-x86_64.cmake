# Cross build for Windows x86_64 with Debian's mingw-w64 (posix thread model, so std::thread and
# std::mutex work). Everything links -static: the programs import only Windows DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QZ_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QZ_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QZ_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QZ_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QZ_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
