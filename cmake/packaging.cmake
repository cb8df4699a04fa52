# Install rules and the Debian package (CPack's DEB generator):
#   cmake --build BUILD --target package   ->  BUILD/tarnvel_<version>_amd64.deb
# It holds the four programs, the man page and the example machines.
include(GNUInstallDirs)

# Installing (and so packaging) builds only what it installs, not the tests
# and benchmarks as well; tests/package/check_package.sh builds those targets
# first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

install(TARGETS tarnvel-sim make-bios-image RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tarnvel)
  install(TARGETS tarnvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tarnvel-capture)
  install(TARGETS tarnvel-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Debian keeps man pages compressed, without a time stamp in the gzip header.
set(tarnvel_man_page ${CMAKE_BINARY_DIR}/tarnvel.1.gz)
add_custom_command(OUTPUT ${tarnvel_man_page}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/doc/tarnvel.1 > ${tarnvel_man_page}
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/tarnvel.1
  COMMENT "Compressing the man page")
add_custom_target(tarnvel_man_page ALL DEPENDS ${tarnvel_man_page})
install(FILES ${tarnvel_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(tarnvel_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnvel)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${tarnvel_doc_dir})
# Every example machine with its files; the script that regenerates their
# images belongs to the source tree, not to the package.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${tarnvel_doc_dir}/examples
  PATTERN "make-examples.sh" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarnvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "reads, checks and re-programs the VGA BIOS flash ROM of ATI and NVIDIA cards")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "tarnvel finds the display card on the PCI bus, saves its ROM, shows its model,
version and checksum, checks that a BIOS file fits the card, erases and
programs the flash part and verifies every byte; it runs as root on the real
PC. tarnvel-capture writes the PC's cards into a machine file, so that a
flash can be rehearsed on a twin of the card first. tarnvel-sim is the same program on a simulated PC described by a
machine.toml, make-bios-image makes BIOS images for it, and the examples
under /usr/share/doc/tarnvel/examples are ready machines.")
include(CPack)
