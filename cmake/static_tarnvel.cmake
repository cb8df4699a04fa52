# tarnvel linked statically, for a guest that has nothing but a busybox: the
# QEMU boot test (tests/qemu/) runs it on a real kernel. Built only on
# request (`--target tarnvel-static`); the sanitizers cannot link statically.
if(TARGET platform_linux AND NOT TARNVEL_SANITIZE)
  add_executable(tarnvel-static EXCLUDE_FROM_ALL platform/linux/main.cpp)
  target_link_libraries(tarnvel-static PRIVATE tarnvel_program platform_linux)
  target_link_options(tarnvel-static PRIVATE -static)
endif()
