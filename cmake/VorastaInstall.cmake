# Installs the engine library and headers with a package config for find_package(Vorasta).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vorasta_engine EXPORT VorastaTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(_dir engine objects effects parser platform)
  install(DIRECTORY ${Vorasta_SOURCE_DIR}/${_dir}/ DESTINATION include/vorasta/${_dir}
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/engine/generated/ DESTINATION include/vorasta
  OPTIONAL FILES_MATCHING PATTERN "*.hpp")
install(EXPORT VorastaTargets NAMESPACE Vorasta:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vorasta)
configure_package_config_file(${Vorasta_SOURCE_DIR}/cmake/VorastaConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VorastaConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vorasta)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VorastaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VorastaConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VorastaConfigVersion.cmake
  ${Vorasta_SOURCE_DIR}/cmake/VorastaDependencies.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vorasta)
