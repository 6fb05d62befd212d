# Stops a release's build where make was handed what would change the
# bytes with nothing in BUILDINFO to say why: variables (which MAKEFLAGS
# passes on after " -- "), --eval, or -e, through which the environment's
# variables override the Makefiles'. Run by make, it sees MAKEFLAGS as make
# passes it on, whether set at configure, at build or on make's command
# line; -j and the like pass.
#
#   cmake -P cmake/scripts/makeflags.cmake
cmake_minimum_required(VERSION 3.25)
set(flags "$ENV{MAKEFLAGS}")
if(flags MATCHES "(^| )-- |(^| )--eval|^[A-Za-z]*e[A-Za-z]*( |$)|(^| )-[A-Za-z]*e")
    message(FATAL_ERROR "grid: a release is built with what its preset gives, and make was "
        "handed variables, --eval or -e (MAKEFLAGS is '${flags}'); build it without them")
endif()
