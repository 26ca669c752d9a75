find_package(simdjson REQUIRED)
# The JSON reader and member-reading rules, shared with the login check in orvane_validator.
add_library(orvane_xtream_json STATIC
    ${CMAKE_CURRENT_LIST_DIR}/xtream_json.h ${CMAKE_CURRENT_LIST_DIR}/xtream_json.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xtream_reading.h ${CMAKE_CURRENT_LIST_DIR}/xtream_reading.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xtream_list_split.h ${CMAKE_CURRENT_LIST_DIR}/xtream_list_split.cpp)
target_include_directories(orvane_xtream_json PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvane_xtream_json PUBLIC Qt6::Core PRIVATE simdjson::simdjson)
orvane_warnings(orvane_xtream_json)

add_library(orvane_xtream STATIC
    ${CMAKE_CURRENT_LIST_DIR}/xtream_api_service.h ${CMAKE_CURRENT_LIST_DIR}/xtream_api_service.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xtream_catalog_mapping.cpp)
target_link_libraries(orvane_xtream
    PUBLIC orvane_models orvane_http orvane_validator orvane_platform orvane_xtream_json Qt6::Concurrent QCoro6::Core)
orvane_warnings(orvane_xtream)
target_link_libraries(orvane_services INTERFACE orvane_xtream)
if(ORVANE_FUZZ)
    # clang 14 cannot emit coroutines with both coverage and ASan/UBSan; the fuzzers never run these.
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/xtream_api_service.cpp
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()
