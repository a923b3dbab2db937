# The version, read from hosts/common/version.h, the one place it is said: the desktop's
# description, the manual pages and the package take it from there.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../hosts/common/version.h tovra_version_line
     REGEX "TovraVersion = \"[^\"]+\"")
string(REGEX REPLACE ".*TovraVersion = \"([^\"]+)\".*" "\\1" TOVRA_VERSION "${tovra_version_line}")
if(NOT TOVRA_VERSION)
    message(FATAL_ERROR "hosts/common/version.h says no TovraVersion")
endif()
