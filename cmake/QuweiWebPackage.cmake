# The web page's release archive, made by the package target of the web build:
# quwei-<version>-web.zip, a folder of that name holding the page's static files (site/), to be
# put as they are on any web host.
install(DIRECTORY ${PROJECT_BINARY_DIR}/site/ DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quwei)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME quwei-${PROJECT_VERSION}-web)
include(CPack)
