# SPDX-License-Identifier: MIT
# Read by cpack before it builds a package. Without dpkg-shlibdeps CPack only prints a note and
# the package declares none of the libraries the program needs (no Qt, no CUPS): refuse instead.
cmake_policy(VERSION 3.25) # find_program finds only what can be run
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
  if(NOT SHLIBDEPS_EXECUTABLE)
    message(FATAL_ERROR "dpkg-shlibdeps is missing (Debian package dpkg-dev): without it the "
                        "package would not declare the libraries Tavrel needs. Install it with "
                        "scripts/install-build-packages.")
  endif()
endif()
