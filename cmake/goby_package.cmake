# `make package`: a Debian package of what `cmake --install` puts under /usr, its
# programs stripped. Depends names the host archivers the archiver programs run, and
# dpkg-shlibdeps adds the packages of the shared libraries the binaries link.

# The version is the one the program shows.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/shell/banner.h version_line REGEX "goby_version = ")
string(REGEX MATCH "[0-9]+\\.[0-9]+" GOBY_VERSION "${version_line}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME goby)
set(CPACK_PACKAGE_VERSION ${GOBY_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen, keyboard-driven front end for command-line archivers")
set(CPACK_PACKAGE_DESCRIPTION
    "GOBY shows the files of a directory in three panels on an 80 x 25 terminal\n\
screen: you mark files across directories, choose the archiver's switches in a\n\
settings menu and run the archiver (ZIP, ARC, PAK, ZOO, LZH).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "GOBY developers <goby@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zip, unzip, arc, unar")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
