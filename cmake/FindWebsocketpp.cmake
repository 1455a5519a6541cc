# websocketpp, the header-only WebSocket library (Debian: libwebsocketpp-dev), in its
# standalone-Asio mode: Websocketpp::Websocketpp.
find_path(WEBSOCKETPP_INCLUDE_DIR websocketpp/version.hpp)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Websocketpp REQUIRED_VARS WEBSOCKETPP_INCLUDE_DIR)
if(Websocketpp_FOUND AND NOT TARGET Websocketpp::Websocketpp)
  add_library(Websocketpp::Websocketpp INTERFACE IMPORTED)
  set_target_properties(Websocketpp::Websocketpp PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${WEBSOCKETPP_INCLUDE_DIR}
    INTERFACE_COMPILE_DEFINITIONS ASIO_STANDALONE)
endif()
mark_as_advanced(WEBSOCKETPP_INCLUDE_DIR)
