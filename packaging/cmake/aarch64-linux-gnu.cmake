# Cross build for 64-bit ARM (phones and Linux handsets) with Debian's cross
# compiler and the arm64 -dev packages installed beside the machine's own
# (scripts/build-arm64.sh installs both). Programs the build runs (test
# discovery, the tests themselves) go through qemu's user-mode emulator, which
# finds the arm64 loader and libraries on the multiarch paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(WOMPY_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${WOMPY_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${WOMPY_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${WOMPY_TRIPLET})
set(WOMPY_DEB_ARCHITECTURE arm64)

# Headers and libraries come from the multiarch folders of /usr, programs from
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${WOMPY_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(PKG_CONFIG_EXECUTABLE ${WOMPY_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")

find_program(WOMPY_QEMU qemu-aarch64-static qemu-aarch64)
if(WOMPY_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WOMPY_QEMU})
endif()
