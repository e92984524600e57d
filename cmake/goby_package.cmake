# `make package`: a Debian package of what `cmake --install` puts under /usr, its
# programs stripped. Depends names the host archivers the archiver programs run, and
# dpkg-shlibdeps adds the packages of the shared libraries the binaries link; unar,
# which only PAK's own methods need, is recommended.

# The version is the one the program shows.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/shell/banner.h version_line REGEX "goby_version = ")
string(REGEX MATCH "[0-9]+\\.[0-9]+" GOBY_VERSION "${version_line}")

# Whoever publishes the package names themselves here; the default is for local builds
# only (lintian rejects its address).
set(goby_local_maintainer "GOBY developers <goby@localhost>")
set(GOBY_PACKAGE_MAINTAINER "${goby_local_maintainer}"
    CACHE STRING "The package's Maintainer and changelog signer, as Name <address>")

include(GNUInstallDirs)

# Debian's rules for the files every installation holds: a machine-readable copyright
# file, the changelog and the manual page compressed with gzip -9n (no name or time
# inside, so the same text always makes the same bytes).
function(goby_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9nc ${source} > ${output}
                     DEPENDS ${source}
                     VERBATIM)
endfunction()

set(goby_package_doc ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${goby_package_doc}/changelog @ONLY)
goby_gzip(${goby_package_doc}/changelog ${goby_package_doc}/changelog.gz)
goby_gzip(${PROJECT_SOURCE_DIR}/doc/goby.1 ${goby_package_doc}/goby.1.gz)
add_custom_target(goby_package_doc ALL
                  DEPENDS ${goby_package_doc}/changelog.gz ${goby_package_doc}/goby.1.gz)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${goby_package_doc}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${goby_package_doc}/goby.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GOBY_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zip, unzip, arc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unar")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack counts a symbolic link at the size of the file it names (the archiver programs
# are six links to one), so the package is built again with the size dpkg would give.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/goby_package_size.cmake)
if(GOBY_PACKAGE_MAINTAINER STREQUAL "${goby_local_maintainer}")
  set(CPACK_GOBY_LOCAL_MAINTAINER ON)
endif()
include(CPack)
