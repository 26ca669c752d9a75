add_library(orvane_validator STATIC
    ${CMAKE_CURRENT_LIST_DIR}/source_validator.h ${CMAKE_CURRENT_LIST_DIR}/source_validator.cpp)
target_link_libraries(orvane_validator PUBLIC orvane_models orvane_http PRIVATE orvane_xtream_json)
orvane_warnings(orvane_validator)
target_link_libraries(orvane_services INTERFACE orvane_validator)
if(ORVANE_FUZZ)
    # clang 14 cannot emit coroutines with both coverage and ASan/UBSan; the fuzzers never run these.
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/source_validator.cpp
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()
