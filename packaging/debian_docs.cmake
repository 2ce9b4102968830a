# Run by CPack on the staging tree, after every install() rule and before the package is made:
# brings what the project installs into the shape Debian keeps it in, whatever the files are.
#  - programs and libraries: stripped, without the .comment and .note sections;
#  - manual pages: compressed with gzip -9n (no name, no time stamp);
#  - documents over 4 KiB in the package's doc directory compressed the same way, except the
#    copyright file and samples (*.csv) that the programs read as they are;
#  - the Debian changelog of a native package: changelog.gz, dated by SOURCE_DATE_EPOCH when
#    it is set (scripts/package sets it to the last commit's time), else by now.

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

function(compress file)
  run(gzip -9n -f "${file}")
endfunction()

# ELF files: strip them as Debian does for programs.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${root}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    run("${CPACK_BRENK_STRIP}" --remove-section=.comment --remove-section=.note "${file}")
  endif()
endforeach()

file(GLOB_RECURSE pages LIST_DIRECTORIES false "${root}/share/man/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$" AND NOT IS_SYMLINK "${page}")
    compress("${page}")
  endif()
endforeach()

file(GLOB documents LIST_DIRECTORIES false "${doc}/*")
foreach(document IN LISTS documents)
  get_filename_component(name "${document}" NAME)
  file(SIZE "${document}" size)
  if(size GREATER 4096 AND NOT name STREQUAL "copyright" AND NOT name MATCHES "\\.(gz|csv)$")
    compress("${document}")
  endif()
endforeach()

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(MAKE_DIRECTORY "${doc}")
file(WRITE "${doc}/changelog"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
     "\n"
     "  * Version ${CPACK_PACKAGE_VERSION}, packaged from the project's own build.\n"
     "\n"
     " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")
file(CHMOD "${doc}/changelog" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
compress("${doc}/changelog")
