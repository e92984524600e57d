# Run by cpack after it made the package (CPACK_POST_BUILD_SCRIPTS): CPack's
# Installed-Size counts each symbolic link at the size of the file it names, so the
# package is unpacked, given the size dpkg-gencontrol counts (each file its size in
# KiB rounded up, each directory and link 1 KiB) and built again with dpkg-deb.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
  endif()

  set(size_kib 1)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK ${tree}/${entry} OR IS_DIRECTORY ${tree}/${entry})
      math(EXPR size_kib "${size_kib} + 1")
    else()
      file(SIZE ${tree}/${entry} bytes)
      math(EXPR size_kib "${size_kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()

  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+" "\nInstalled-Size: ${size_kib}" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  file(REMOVE_RECURSE ${tree})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not build ${deb} again")
  endif()
endforeach()

if(CPACK_GOBY_LOCAL_MAINTAINER)
  message(STATUS "The package's Maintainer is the local default \"${CPACK_DEBIAN_PACKAGE_MAINTAINER}\": "
                 "to publish it, set GOBY_PACKAGE_MAINTAINER "
                 "(make package CMAKE_FLAGS='-DGOBY_PACKAGE_MAINTAINER=Name <address>').")
endif()
