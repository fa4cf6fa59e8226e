# The 32-bit Windows build (windows-x86 preset): the same as the 64-bit one, for i686.
set(QUWEI_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
