# 32-bit x86 Linux with the host's multilib GCC (g++-multilib): the rescue
# stick's userland and the i386 package. Everything is linked statically
# (as position-independent executables, so address randomisation still
# works), so the binaries need nothing from the system they run on. A 64-bit
# off_t is needed to map BARs at or above 2 GB through /dev/mem.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static-pie")
# dpkg-buildflags (TARNVEL_DEBIAN_FLAGS) gives the flags of this architecture.
set(ENV{DEB_HOST_ARCH} i386)
# Debian's toml++ library is 64-bit only: use its headers alone.
set(tomlplusplus_DIR ${CMAKE_CURRENT_LIST_DIR}/i386)
