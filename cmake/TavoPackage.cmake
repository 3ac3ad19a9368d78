# The installable package: headers under include/tavo/ (those a game may include), the libraries (static,
# or shared with BUILD_SHARED_LIBS), the SDK's own resources
# (its text table and the about panel's template) under share/tavo/, and a CMake package configuration, so
# that another game's build says
#
#     find_package(tavo CONFIG REQUIRED)
#     target_link_libraries(mygame PRIVATE tavo::sdk tavo::desktop)
#
# and copies ${TAVO_RESOURCES_DIR} (resources/localizations/tavostring.txt, templates/AboutPanel.json)
# beside its own packaged assets.
include(CMakePackageConfigHelpers)

# The same resources for a build that takes this project with add_subdirectory: TAVO_RESOURCES_DIR names
# a folder of the build tree laid out as the installed one.
set(TAVO_RESOURCES_DIR ${PROJECT_BINARY_DIR}/tavo-resources CACHE INTERNAL "the SDK's own resources")
file(COPY ${PROJECT_SOURCE_DIR}/assets/resources/localizations/tavostring.txt
  DESTINATION ${TAVO_RESOURCES_DIR}/resources/localizations)
file(COPY ${PROJECT_SOURCE_DIR}/assets/templates/AboutPanel.json DESTINATION ${TAVO_RESOURCES_DIR}/templates)

# The SDK's version is its own, read from tavo/version.h (the game's is the project's).
file(STRINGS ${PROJECT_SOURCE_DIR}/sdk/include/tavo/version.h TAVO_VERSION_LINE
  REGEX "^#define TAVO_VERSION_STRING \"[0-9]+\\.[0-9]+\\.[0-9]+\"$")
string(REGEX REPLACE ".*\"(.*)\"$" "\\1" TAVO_VERSION "${TAVO_VERSION_LINE}")
if(NOT TAVO_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "tavo/version.h holds no TAVO_VERSION_STRING \"X.Y.Z\"")
endif()

string(REGEX MATCH "^[0-9]+" TAVO_VERSION_MAJOR "${TAVO_VERSION}")
set(TAVO_LIBRARIES tavo_platform tavo_web tavo_adnetworks tavo_desktop_platform tavo_sdk tavo_desktop)
set_target_properties(${TAVO_LIBRARIES} PROPERTIES VERSION ${TAVO_VERSION} SOVERSION ${TAVO_VERSION_MAJOR})
if(BUILD_SHARED_LIBS)
  set(TAVO_PACKAGE_SHARED ON)
else()
  set(TAVO_PACKAGE_SHARED OFF)
endif()

set(TAVO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tavo)
set(TAVO_INSTALL_RESOURCES ${CMAKE_INSTALL_DATADIR}/tavo)

install(TARGETS ${TAVO_LIBRARIES}
  EXPORT tavoTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(dir platform/core/include platform/web/include platform/adnetworks/include platform/desktop/include
    sdk/include host/include)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/resources/localizations/tavostring.txt
  DESTINATION ${TAVO_INSTALL_RESOURCES}/resources/localizations)
install(FILES ${PROJECT_SOURCE_DIR}/assets/templates/AboutPanel.json DESTINATION ${TAVO_INSTALL_RESOURCES}/templates)

install(EXPORT tavoTargets NAMESPACE tavo:: DESTINATION ${TAVO_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tavoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tavoConfig.cmake
  INSTALL_DESTINATION ${TAVO_INSTALL_CMAKEDIR}
  PATH_VARS TAVO_INSTALL_RESOURCES)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tavoConfigVersion.cmake
  VERSION ${TAVO_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavoConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/tavoConfigVersion.cmake
  DESTINATION ${TAVO_INSTALL_CMAKEDIR})
