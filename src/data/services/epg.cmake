# The XMLTV reader alone (QtCore, expat, zlib; no coroutines), so parser tools and fuzzers need nothing more.
add_library(orvane_xmltv STATIC
    ${CMAKE_CURRENT_LIST_DIR}/xmltv_parser.h ${CMAKE_CURRENT_LIST_DIR}/xmltv_parser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xmltv_input.h ${CMAKE_CURRENT_LIST_DIR}/xmltv_input.cpp)
target_link_libraries(orvane_xmltv PUBLIC orvane_gzip orvane_models orvane_guide_rows EXPAT::EXPAT ZLIB::ZLIB)
orvane_warnings(orvane_xmltv)

add_library(orvane_epg STATIC
    ${CMAKE_CURRENT_LIST_DIR}/epg_sync_service.h ${CMAKE_CURRENT_LIST_DIR}/epg_sync_service.cpp)
target_link_libraries(orvane_epg PUBLIC orvane_xmltv orvane_models orvane_http orvane_validator orvane_storage
    EXPAT::EXPAT ZLIB::ZLIB Qt6::Concurrent QCoro6::Core)
orvane_warnings(orvane_epg)
target_link_libraries(orvane_services INTERFACE orvane_epg)
