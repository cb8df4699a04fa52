# The Debian package's build: the hardening flags dpkg-buildflags gives
# (fortified calls, stack protector, relro and bind-now), for every target,
# so the programs in the package are built the way Debian builds its own.
# Build type None, so that CMake adds no optimisation flags of its own.
option(TARNVEL_DEBIAN_FLAGS "Compile and link with the flags of dpkg-buildflags (hardening=+all)" OFF)
if(TARNVEL_DEBIAN_FLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run in the source folder: its -ffile-prefix-map then maps the source
    # paths in the debug information to ".", whatever the checkout's folder.
    execute_process(COMMAND ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
endif()
