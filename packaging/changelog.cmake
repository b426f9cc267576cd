# Fills the package maintainer into the changelog: cmake -DIN=changelog.in -DOUT=changelog -DMAINTAINER=... -P
if(NOT MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "The changelog needs the package maintainer as \"Name <mail>\" (PW_MAINTAINER), not '${MAINTAINER}'")
endif()
configure_file(${IN} ${OUT} @ONLY)
