# Finds miniupnpc, the UPnP Internet Gateway Device client, and gives Miniupnpc::Miniupnpc.
# Only find_path and find_library, so that a cross toolchain's find root reaches the
# Windows build's own prefix. The headers are included as <miniupnpc/miniupnpc.h>.
find_path(Miniupnpc_INCLUDE_DIR miniupnpc/miniupnpc.h)
find_library(Miniupnpc_LIBRARY NAMES miniupnpc libminiupnpc)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Miniupnpc REQUIRED_VARS Miniupnpc_LIBRARY Miniupnpc_INCLUDE_DIR)

if(Miniupnpc_FOUND AND NOT TARGET Miniupnpc::Miniupnpc)
  add_library(Miniupnpc::Miniupnpc UNKNOWN IMPORTED)
  set_target_properties(Miniupnpc::Miniupnpc PROPERTIES
    IMPORTED_LOCATION "${Miniupnpc_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Miniupnpc_INCLUDE_DIR}")
  if(WIN32)
    # A static miniupnpc on Windows stands on Winsock and the IP helper, and its headers
    # must not ask for the DLL's imports.
    set_property(TARGET Miniupnpc::Miniupnpc APPEND PROPERTY
      INTERFACE_LINK_LIBRARIES ws2_32 iphlpapi)
    if(Miniupnpc_LIBRARY MATCHES "\\.a$")
      set_property(TARGET Miniupnpc::Miniupnpc APPEND PROPERTY
        INTERFACE_COMPILE_DEFINITIONS MINIUPNP_STATICLIB)
    endif()
  endif()
endif()
mark_as_advanced(Miniupnpc_INCLUDE_DIR Miniupnpc_LIBRARY)
