# CPack pre-build script for the DEB: marks the application folder as the package manager's, so the
# application never offers to replace itself there; its updates come with the system's packages. The name
# is WindowsUpdaterService::kPackageManagedMarker.
set(app "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_ORVANE_APP_DIR}")
if(NOT IS_DIRECTORY "${app}")
    message(FATAL_ERROR "The installation has no ${CPACK_ORVANE_APP_DIR}: nothing to mark")
endif()
file(WRITE "${app}/.package-managed" "")
