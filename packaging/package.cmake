# The Debian package, made by CPack from whatever the project's install() rules put into the
# staging tree: a program added later only needs its own install() rules (and, for run-time
# packages that no library link shows, such as fonts, one line like
#   set_property(GLOBAL APPEND PROPERTY BRENK_PACKAGE_DEPENDS fonts-dejavu-core)
# beside them). Included once every install() rule is known.
#
#   cmake --workflow --preset package     ->  build/package/brenk-report_VERSION_ARCH.deb
#
# The version is the project's (project() at the top), the one that --version prints.

# The Maintainer names the team, no person. Its address is on example.org, a domain kept for
# examples, where mail reaches no stranger, until the team has a list of its own; a package for
# others is configured with -DBRENK_PACKAGE_MAINTAINER="brenk-report developers <ADDRESS>".
set(BRENK_PACKAGE_MAINTAINER "brenk-report developers <brenk-report@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brenk-report)
set(CPACK_PACKAGE_VENDOR "the brenk-report developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console generator of printed student reports")
# The long description, in lines of less than 80 characters as Debian shows it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "brenk-report asks for the name of a score file, then prints a report of every\n"
  "student in it: a page header with the title, the date, the time and a column\n"
  "ruler, then each student's name, ten scores and three descriptive fields,\n"
  "seventeen students to a page. It draws its text display on the terminal and\n"
  "prints to the host's print system, to PDF or text pages, to a raw file, to a\n"
  "command, or to no printer at all.\n"
  "brenk-scores makes score files from spreadsheets (CSV) and back, says what\n"
  "the report will make of a score file and shows how the class did, as a table\n"
  "or a page with a chart; brenk-printout turns a saved raw\n"
  "printer file into PDF or text pages; brenk-web does all of it from a\n"
  "page in the browser, on the loopback interface. A sample class is in\n"
  "/usr/share/doc/brenk-report/class.csv.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRENK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# brenk-report_VERSION_ARCH.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, found by dpkg-shlibdeps, and the run-time packages the
# project's parts named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_property(brenk_package_depends GLOBAL PROPERTY BRENK_PACKAGE_DEPENDS)
if(brenk_package_depends)
  list(REMOVE_DUPLICATES brenk_package_depends)
  list(JOIN brenk_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
set(CPACK_BRENK_STRIP "${CMAKE_STRIP}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Programs stripped, manual pages and long documents compressed as Debian keeps them, and the
# Debian changelog of a native package.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)
include(CPack)
