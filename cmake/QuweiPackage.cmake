# The release archive of a Windows build, made by its package target: quwei-<version>-win64.zip
# or quwei-<version>-win32.zip, a folder of that name holding quwei.exe, quwei-cli.exe and a
# read-me (UTF-8 with a byte-order mark and CR LF, so that Notepad on Windows 7 shows it right).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(QUWEI_PACKAGE_SYSTEM win64)
  set(QUWEI_PACKAGE_FOR "64-bit Windows")
else()
  set(QUWEI_PACKAGE_SYSTEM win32)
  set(QUWEI_PACKAGE_FOR "32-bit Windows")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
               ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS quwei quwei-cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quwei)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME quwei-${PROJECT_VERSION}-${QUWEI_PACKAGE_SYSTEM})
set(CPACK_STRIP_FILES ON)
include(CPack)
