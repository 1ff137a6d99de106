# What `cmake --install` gives a host: the library, its one header, the trained models and a CMake
# package (find_package(Lumesse) brings the target Lumesse::lumesse and Lumesse_MODEL_ROOT).
#
# The models go to <prefix>/share/lumesse/fd/ and ld/. The installed library finds them there by
# itself: the folder is named relative to the library's own (LUMESSE_INSTALLED_MODEL_ROOT, used by
# platform/), so the installed tree may be moved as a whole.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LUMESSE_INSTALL_MODELDIR ${CMAKE_INSTALL_DATADIR}/lumesse)
set(LUMESSE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lumesse)
file(RELATIVE_PATH LUMESSE_INSTALLED_MODEL_ROOT ${CMAKE_INSTALL_FULL_LIBDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/lumesse)

function(lumesse_install)
  add_library(Lumesse::lumesse ALIAS lumesse)
  set_target_properties(lumesse PROPERTIES EXPORT_NAME lumesse)
  install(TARGETS lumesse EXPORT LumesseTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/api/Lumesse.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  foreach(set fd ld)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/models/${set}/ DESTINATION ${LUMESSE_INSTALL_MODELDIR}/${set}
            FILES_MATCHING PATTERN "*.dat")
  endforeach()

  install(EXPORT LumesseTargets NAMESPACE Lumesse:: DESTINATION ${LUMESSE_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LumesseConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/LumesseConfig.cmake
                                INSTALL_DESTINATION ${LUMESSE_INSTALL_CMAKEDIR}
                                PATH_VARS LUMESSE_INSTALL_MODELDIR)
  # Before 1.0 a minor version may change the interface.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/LumesseConfigVersion.cmake
                                   COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/LumesseConfig.cmake ${PROJECT_BINARY_DIR}/LumesseConfigVersion.cmake
          DESTINATION ${LUMESSE_INSTALL_CMAKEDIR})
endfunction()
