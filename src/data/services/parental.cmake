add_library(orvane_parental STATIC
    ${CMAKE_CURRENT_LIST_DIR}/parental_service.h ${CMAKE_CURRENT_LIST_DIR}/parental_service.cpp)
target_include_directories(orvane_parental PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvane_parental PUBLIC orvane_platform Qt6::Core OpenSSL::Crypto)
orvane_warnings(orvane_parental)
target_link_libraries(orvane_services INTERFACE orvane_parental)
