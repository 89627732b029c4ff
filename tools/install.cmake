# Installation and the Debian package.
#
#   cmake --install BUILD --prefix PREFIX   (DESTDIR=... honoured)
#   cpack -G DEB  (in BUILD)                writes BUILD/vellumix_VERSION_ARCH.deb
#
# PREFIX/bin                          vellumix, tumblorb2, vellumix-pictures
# PREFIX/share/man/man1               their manual pages (gzip -9n)
# PREFIX/share/applications           a desktop entry for each window program
# PREFIX/share/metainfo               their AppStream metadata (ID.metainfo.xml)
# PREFIX/share/icons/hicolor/*/apps   their icons, 16 to 256 pixels
# PREFIX/share/doc/vellumix           README.md, copyright (the licence), changelog.gz
include(GNUInstallDirs)

set(VELLUMIX_PROGRAMS vellumix tumblorb2 vellumix-pictures)
set(VELLUMIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vellumix)
set(VELLUMIX_MAINTAINER "the vellumix authors <vellumix@users.noreply.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

add_subdirectory(${CMAKE_SOURCE_DIR}/tools/icons ${CMAKE_BINARY_DIR}/tools/icons)

# The AppStream metadata names its screenshots, README's pictures, by their
# path in the repository under this address. The project has no address of its
# own yet: the default is a placeholder under the reserved .invalid domain,
# which names no one's server; a packager who publishes the repository sets
# the address where its files are served.
set(VELLUMIX_REPOSITORY_URL "https://vellumix.invalid"
    CACHE STRING "web address under which the repository's files (docs/*.png) are served")
# The reverse-domain prefix of the AppStream component ids. Without a domain of
# the project's own it is that of the domain reserved for examples.
set(VELLUMIX_APPSTREAM_PREFIX "org.example" CACHE STRING "reverse-domain prefix of the AppStream component ids")

# The Debian changelog's newest entry names the version being built.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^vellumix \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "tools/debian/changelog: its first line '${changelog_head}' does not name version "
                      "${PROJECT_VERSION} of CMakeLists.txt; add an entry for it")
endif()

# The release of the metadata: this version, on the date of its changelog
# entry (" -- NAME <MAIL>  Wed, 23 Dec 2026 19:00:00 +0000").
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/debian/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_trailer MATCHES ", ([0-9][0-9]?) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "tools/debian/changelog: no date in the trailer line of its first entry: '${changelog_trailer}'")
endif()
set(release_day ${CMAKE_MATCH_1})
set(release_year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} release_month)
math(EXPR release_month "${release_month} + 1")
foreach(part release_month release_day)
  string(LENGTH ${${part}} length)
  if(length EQUAL 1)
    set(${part} 0${${part}})
  endif()
endforeach()
set(VELLUMIX_RELEASE_DATE ${release_year}-${release_month}-${release_day})
set(METAINFO_OUT ${CMAKE_BINARY_DIR}/metainfo)
foreach(program vellumix tumblorb2)
  configure_file(${CMAKE_SOURCE_DIR}/tools/desktop/${program}.metainfo.xml.in
                 ${METAINFO_OUT}/${VELLUMIX_APPSTREAM_PREFIX}.${program}.metainfo.xml @ONLY)
endforeach()

# Manual pages and the changelog are installed compressed, as Debian keeps
# them; gzip -n leaves out the time stamp, so every build gives the same bytes.
set(compressed)
macro(compress_file source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND compressed ${output})
endmacro()
set(MAN_OUT ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${MAN_OUT})
# The pages carry the version as @PROJECT_VERSION@.
foreach(program ${VELLUMIX_PROGRAMS})
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${program}.1 ${MAN_OUT}/${program}.1 @ONLY)
  compress_file(${MAN_OUT}/${program}.1 ${MAN_OUT}/${program}.1.gz)
endforeach()
compress_file(${CMAKE_SOURCE_DIR}/tools/debian/changelog ${MAN_OUT}/changelog.gz)
add_custom_target(compressed_docs ALL DEPENDS ${compressed})

set(installed_programs)
foreach(program ${VELLUMIX_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${MAN_OUT}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    list(APPEND installed_programs ${program})
  endif()
endforeach()
# The installation tests install this build: all of it must be built first.
if(TARGET test_install)
  add_dependencies(test_install icons compressed_docs ${installed_programs})
  target_compile_definitions(test_install PRIVATE APPSTREAM_PREFIX="${VELLUMIX_APPSTREAM_PREFIX}")
endif()
foreach(program vellumix tumblorb2)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/desktop/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()
foreach(program vellumix tumblorb2)
  install(FILES ${METAINFO_OUT}/${VELLUMIX_APPSTREAM_PREFIX}.${program}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endforeach()
install(DIRECTORY ${ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The licence goes in as "copyright", the name Debian gives it.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${VELLUMIX_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${VELLUMIX_DOC_DIR} RENAME copyright)
install(FILES ${MAN_OUT}/changelog.gz DESTINATION ${VELLUMIX_DOC_DIR})

# The Debian package: one package with the three programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vellumix authors")
set(CPACK_PACKAGE_CONTACT ${VELLUMIX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pixel editor and falling-ball game of a pocket calculator")
set(CPACK_PACKAGE_DESCRIPTION
"Two programs of a DOS-compatible pocket graphing calculator with a 128 x 64
pixel display, with the layer that stands in for the calculator so that both
run on Linux, in a window or headless from a key script:
vellumix, a three-shade pixel editor that keeps its pictures as files in the
calculator's memory zones; tumblorb2, a falling-ball arcade game for one or
two players; and vellumix-pictures, which lists, exports, imports and deletes
the pictures of a memory image as PNG files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
