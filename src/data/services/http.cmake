add_library(orvane_http STATIC
    ${CMAKE_CURRENT_LIST_DIR}/http_client.h ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp)
target_include_directories(orvane_http PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvane_http PUBLIC orvane_platform Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network)
orvane_warnings(orvane_http)
target_link_libraries(orvane_services INTERFACE orvane_http)
