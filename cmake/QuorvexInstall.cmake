# cmake --install: the layer libraries, the public headers under include/quorvex/, the
# programs with the help topics file beside them, a CMake package (find_package(Quorvex)) and a
# pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS ${QUORVEX_LAYERS} EXPORT QuorvexTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/quorvex-objects
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/quorvex DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/quorvex/Version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvex)

if(QUORVEX_BUILD_PROGRAMS)
  install(TARGETS ${QUORVEX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/help/QVKM.HLP DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(QUORVEX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvex)
install(EXPORT QuorvexTargets NAMESPACE Quorvex:: FILE QuorvexTargets.cmake
        DESTINATION ${QUORVEX_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuorvexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvexConfig.cmake INSTALL_DESTINATION ${QUORVEX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuorvexConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuorvexConfig.cmake ${PROJECT_BINARY_DIR}/QuorvexConfigVersion.cmake
        DESTINATION ${QUORVEX_CMAKE_DIR})

# pkg-config: quorvex (everything, with the Qt view) and quorvex-core (no Qt).
file(RELATIVE_PATH QUORVEX_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
set(QUORVEX_PC_CORE_LIBS "-lquorvex_design -lquorvex_forms -lquorvex_controls -lquorvex_link -lquorvex_engine -lquorvex_host -lquorvex_base")
set(QUORVEX_PC_CORE_REQUIRES "sqlite3 fmt nlohmann_json")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvex-core.pc.in ${PROJECT_BINARY_DIR}/quorvex-core.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvex-core.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(QUORVEX_QT)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/quorvex.pc.in ${PROJECT_BINARY_DIR}/quorvex.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/quorvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
