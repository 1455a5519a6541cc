# Finds libnatpmp, the NAT-PMP client, and gives Natpmp::Natpmp. Only find_path and
# find_library, so that a cross toolchain's find root reaches the Windows build's own prefix.
find_path(Natpmp_INCLUDE_DIR natpmp.h)
find_library(Natpmp_LIBRARY NAMES natpmp libnatpmp)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Natpmp REQUIRED_VARS Natpmp_LIBRARY Natpmp_INCLUDE_DIR)

if(Natpmp_FOUND AND NOT TARGET Natpmp::Natpmp)
  add_library(Natpmp::Natpmp UNKNOWN IMPORTED)
  set_target_properties(Natpmp::Natpmp PROPERTIES
    IMPORTED_LOCATION "${Natpmp_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Natpmp_INCLUDE_DIR}")
  if(WIN32)
    # libnatpmp on Windows finds the gateway through the IP helper and talks over Winsock;
    # a static one must not ask for the DLL's imports.
    set_property(TARGET Natpmp::Natpmp APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 iphlpapi)
    if(Natpmp_LIBRARY MATCHES "\\.a$")
      # Its header has gone by both names for a static build.
      set_property(TARGET Natpmp::Natpmp APPEND PROPERTY
        INTERFACE_COMPILE_DEFINITIONS NATPMP_STATICLIB STATICLIB)
    endif()
  endif()
endif()
mark_as_advanced(Natpmp_INCLUDE_DIR Natpmp_LIBRARY)
