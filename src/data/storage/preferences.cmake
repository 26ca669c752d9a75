add_library(orvane_preferences STATIC
    ${CMAKE_CURRENT_LIST_DIR}/preferences_service.h ${CMAKE_CURRENT_LIST_DIR}/preferences_service.cpp)
target_include_directories(orvane_preferences PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvane_preferences PUBLIC orvane_platform Qt6::Core QCoro6::Core)
orvane_warnings(orvane_preferences)
target_link_libraries(orvane_storage INTERFACE orvane_preferences)
