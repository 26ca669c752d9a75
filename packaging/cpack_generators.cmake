# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "ZIP")
    # The updater unpacks the ZIP over the application folder, so its root is that folder's content. The
    # installation is staged as usual, then a script keeps only the application folder, raised to the root:
    # the ZIP follows whatever the build installs there, with no second set of install rules.
    set(CPACK_PACKAGING_INSTALL_PREFIX "/")
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip_root.cmake)
elseif(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_marker.cmake)
endif()
