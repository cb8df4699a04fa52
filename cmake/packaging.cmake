# Install rules and the Debian package (CPack's DEB generator):
#   cpack -G DEB, in the build folder  ->  tarnvel_<version>_<arch>.deb
# tarnvel and tarnvel-capture need root and go to /usr/sbin with their
# section 8 pages; tarnvel-sim and make-bios-image to /usr/bin (section 1);
# the two file formats in section 5; bash completion for the four; and in
# /usr/share/doc/tarnvel the copyright, changelog.gz, README.md.gz and the
# example machines. The package is built with the hardening flags of
# cmake/debian_flags.cmake (README.md, "The Debian package").
include(GNUInstallDirs)

# Installing (and so packaging) builds only what it installs, not the tests
# and benchmarks as well; tests/package/check_package.sh builds those targets
# first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tarnvel-sim make-bios-image RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tarnvel)
  install(TARGETS tarnvel RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
endif()
if(TARGET tarnvel-capture)
  install(TARGETS tarnvel-capture RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
endif()

# Stripped as Debian's dh_strip strips: the symbols, and the .comment and
# .note sections (compiler versions), which no program needs.
install(CODE "
  foreach(program ${CMAKE_INSTALL_BINDIR}/tarnvel-sim ${CMAKE_INSTALL_BINDIR}/make-bios-image
                  ${CMAKE_INSTALL_SBINDIR}/tarnvel ${CMAKE_INSTALL_SBINDIR}/tarnvel-capture)
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
    if(EXISTS \"\${file}\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                              --remove-section=.note \"\${file}\" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"cannot strip \${file}\")
      endif()
    endif()
  endforeach()
")

# Debian keeps man pages and long documents compressed, with gzip -9 and no
# time stamp or name in the header (-n), so the package is reproducible.
set(tarnvel_compressed_files)
function(tarnvel_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
    COMMAND gzip -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  install(FILES ${compressed} DESTINATION ${destination})
  set(tarnvel_compressed_files ${tarnvel_compressed_files} ${compressed} PARENT_SCOPE)
endfunction()

# A man page's section is its file's extension.
foreach(page tarnvel.8 tarnvel-capture.8 tarnvel-sim.1 make-bios-image.1 vevederu.cfg.5 BNDN.INI.5)
  string(REGEX MATCH "[0-9]$" section ${page})
  tarnvel_compressed(${CMAKE_SOURCE_DIR}/doc/${page} ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

set(tarnvel_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnvel)
tarnvel_compressed(${CMAKE_SOURCE_DIR}/README.md ${tarnvel_doc_dir})
tarnvel_compressed(${CMAKE_SOURCE_DIR}/packaging/changelog ${tarnvel_doc_dir})
add_custom_target(tarnvel_documents ALL DEPENDS ${tarnvel_compressed_files})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${tarnvel_doc_dir})
# Every example machine with its files; the script that regenerates their
# images belongs to the source tree, not to the package.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${tarnvel_doc_dir}/examples
  PATTERN "make-examples.sh" EXCLUDE)

# One completion script serves the four commands; bash-completion loads it
# by the command's name.
foreach(command tarnvel tarnvel-sim tarnvel-capture make-bios-image)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/tarnvel
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ${command})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A role address of the project, not a person.
set(CPACK_PACKAGE_CONTACT "Tarnvel maintainers <maintainers@tarnvel.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "reads, checks and re-programs the VGA BIOS flash ROM of graphics cards")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The 32-bit build (cmake/i386-linux.cmake) makes tarnvel_<version>_i386.deb,
# its programs linked statically.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/i386/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tarnvel)
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tarnvel finds the ATI or NVIDIA display card on the PCI bus, saves its
ROM, shows its model, version and checksum, checks that a BIOS file fits
the card, erases and programs the flash part (parallel JEDEC or serial SPI)
and verifies every byte. tarnvel runs as root on the real PC.
tarnvel-capture writes the PC's cards into a machine file, so that a flash
can be rehearsed on a twin of the card first: tarnvel-sim is the same
program on a simulated PC, and make-bios-image makes BIOS images for it.
The examples under /usr/share/doc/tarnvel/examples are ready machines.")
include(CPack)
