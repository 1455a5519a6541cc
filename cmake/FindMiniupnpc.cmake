# Finds miniupnpc (UPnP-IGD port mapping) with find_path and find_library only, so that a
# cross toolchain's find root (the Windows build's prefix) is searched as the machine's own
# folders are. Gives the imported target Miniupnpc::Miniupnpc; its headers are included as
# <miniupnpc/miniupnpc.h>. A static miniupnpc on Windows needs MINIUPNP_STATICLIB in every
# program that includes its headers (or they declare its functions as imported from a DLL),
# and Winsock and the IP helper library beside it.
find_path(Miniupnpc_INCLUDE_DIR NAMES miniupnpc/miniupnpc.h)
find_library(Miniupnpc_LIBRARY NAMES miniupnpc libminiupnpc)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Miniupnpc REQUIRED_VARS Miniupnpc_LIBRARY Miniupnpc_INCLUDE_DIR)
mark_as_advanced(Miniupnpc_INCLUDE_DIR Miniupnpc_LIBRARY)

if(Miniupnpc_FOUND AND NOT TARGET Miniupnpc::Miniupnpc)
  add_library(Miniupnpc::Miniupnpc UNKNOWN IMPORTED)
  set_target_properties(Miniupnpc::Miniupnpc PROPERTIES
    IMPORTED_LOCATION "${Miniupnpc_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Miniupnpc_INCLUDE_DIR}")
  if(WIN32)
    if(Miniupnpc_LIBRARY MATCHES "\\.a$" AND NOT Miniupnpc_LIBRARY MATCHES "\\.dll\\.a$")
      set_property(TARGET Miniupnpc::Miniupnpc APPEND PROPERTY
        INTERFACE_COMPILE_DEFINITIONS MINIUPNP_STATICLIB)
    endif()
    set_property(TARGET Miniupnpc::Miniupnpc APPEND PROPERTY
      INTERFACE_LINK_LIBRARIES ws2_32 iphlpapi)
  endif()
endif()
