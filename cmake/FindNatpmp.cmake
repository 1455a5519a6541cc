# Finds libnatpmp (NAT-PMP port mapping) with find_path and find_library only, so that a
# cross toolchain's find root (the Windows build's prefix) is searched as the machine's own
# folders are. Gives the imported target Natpmp::Natpmp. A static libnatpmp on Windows needs
# NATPMP_STATICLIB in every program that includes its header (or it declares its functions
# as imported from a DLL), and Winsock and the IP helper library beside it.
find_path(Natpmp_INCLUDE_DIR NAMES natpmp.h)
find_library(Natpmp_LIBRARY NAMES natpmp libnatpmp)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Natpmp REQUIRED_VARS Natpmp_LIBRARY Natpmp_INCLUDE_DIR)
mark_as_advanced(Natpmp_INCLUDE_DIR Natpmp_LIBRARY)

if(Natpmp_FOUND AND NOT TARGET Natpmp::Natpmp)
  add_library(Natpmp::Natpmp UNKNOWN IMPORTED)
  set_target_properties(Natpmp::Natpmp PROPERTIES
    IMPORTED_LOCATION "${Natpmp_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Natpmp_INCLUDE_DIR}")
  if(WIN32)
    if(Natpmp_LIBRARY MATCHES "\\.a$" AND NOT Natpmp_LIBRARY MATCHES "\\.dll\\.a$")
      set_property(TARGET Natpmp::Natpmp APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS NATPMP_STATICLIB)
    endif()
    set_property(TARGET Natpmp::Natpmp APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 iphlpapi)
  endif()
endif()
