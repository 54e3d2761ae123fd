# Cross-compiling for aarch64 Linux with Debian's g++-aarch64-linux-gnu, the
# programs run by qemu-user. Libraries for the target come from Debian's
# arm64 packages (multiarch, /usr/lib/aarch64-linux-gnu): scripts/install-packages
# aarch64 installs them.
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQORVANE_BUILD_APP=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Programs and headers of the build machine, libraries and packages of the
# target: the arm64 ones are found by their multiarch folder.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The programs run on the arm64 C and C++ libraries of those packages, found
# where Debian puts them (-L /), not on the cross compiler's own copies in
# /usr/aarch64-linux-gnu: with those, creating a thread hangs under qemu 7.2,
# and they lack the code page converters (gconv modules) that the code page
# table's test compares the table with.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
