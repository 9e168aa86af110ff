# A zip a Windows user unpacks anywhere: the program, the licence, the
# README, the guides and the example (`cpack -G ZIP` in the build tree).
install(FILES LICENSE README.md DESTINATION .)
install(FILES docs/formats.md docs/faults.md DESTINATION docs)
install(DIRECTORY examples/ DESTINATION examples)
set(CPACK_PACKAGE_NAME tormex)
set(CPACK_PACKAGE_VENDOR "tormex developers")
set(CPACK_PACKAGE_FILE_NAME tormex-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
