add_library(orvane_m3u STATIC
    ${CMAKE_CURRENT_LIST_DIR}/m3u_parser_service.h ${CMAKE_CURRENT_LIST_DIR}/m3u_parser_service.cpp
    ${CMAKE_CURRENT_LIST_DIR}/m3u_playlist_parser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/m3u_text_match.h ${CMAKE_CURRENT_LIST_DIR}/m3u_text_match.cpp)
target_include_directories(orvane_m3u PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvane_m3u PUBLIC orvane_gzip orvane_models orvane_http orvane_platform Qt6::Core QCoro6::Core
    PRIVATE Qt6::Concurrent)
orvane_warnings(orvane_m3u)
target_link_libraries(orvane_services INTERFACE orvane_m3u)
