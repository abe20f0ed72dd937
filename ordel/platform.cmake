# What the platforms' builds of the task runner differ in, read by the CMake
# build and by the cargo route's launcher (cxx_build/host.rs): the sources
# that one platform alone compiles, by how their names end, and the
# definitions of the Windows builds (windows.h without the min and max
# macros and the rarely used headers). One setting a line, its values
# between the name and the closing parenthesis.
set(ordel_posix_only_suffix "_posix.cpp")
set(ordel_windows_only_suffix "_win32.cpp")
set(ordel_windows_definitions NOMINMAX WIN32_LEAN_AND_MEAN)
