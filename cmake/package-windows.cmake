# A zip a Windows user unpacks anywhere: the program, the licence, the
# READMEs, the guides and the example (`cpack -G ZIP` in the build tree).
install(FILES LICENSE README.md README.ja.md DESTINATION .)
install(FILES docs/formats.md docs/faults.md docs/development.md DESTINATION docs)
install(DIRECTORY examples/ DESTINATION examples)
set(CPACK_PACKAGE_NAME tormex)
set(CPACK_PACKAGE_VENDOR "tormex developers")
set(CPACK_PACKAGE_FILE_NAME tormex-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)

# The Windows installer, tormex-VERSION-win64.msi beside the program, built
# with msitools (wixl, msibuild) from packaging/tormex.wxs by
# cmake/make-msi.cmake; faketime keeps its time stamps those of
# SOURCE_DATE_EPOCH. Left out where msitools is missing
# (scripts/install-deps.sh windows installs it).
find_program(TORMEX_WIXL wixl)
find_program(TORMEX_MSIBUILD msibuild)
find_program(TORMEX_FAKETIME faketime)
if(TORMEX_WIXL AND TORMEX_MSIBUILD)
  set(TORMEX_MSI_SETTINGS ${CMAKE_BINARY_DIR}/make-msi-settings.cmake)
  file(GENERATE OUTPUT ${TORMEX_MSI_SETTINGS} CONTENT "\
set(WIXL \"${TORMEX_WIXL}\")
set(MSIBUILD \"${TORMEX_MSIBUILD}\")
set(FAKETIME \"${TORMEX_FAKETIME}\")
set(STRIP \"${CMAKE_STRIP}\")
set(PROGRAM \"$<TARGET_FILE:tormex>\")
set(LOCALE_DIR \"${CMAKE_BINARY_DIR}/locale\")
set(SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
")
  set(TORMEX_MSI ${CMAKE_BINARY_DIR}/tormex-${PROJECT_VERSION}-win64.msi)
  add_custom_command(OUTPUT ${TORMEX_MSI}
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${TORMEX_MSI_SETTINGS} -DVERSION=${PROJECT_VERSION}
            -DOUTPUT=${TORMEX_MSI} -P ${PROJECT_SOURCE_DIR}/cmake/make-msi.cmake
    DEPENDS tormex ${PROJECT_SOURCE_DIR}/cmake/make-msi.cmake ${PROJECT_SOURCE_DIR}/packaging/tormex.wxs
            LICENSE README.md docs/formats.md docs/faults.md
            ${CMAKE_BINARY_DIR}/locale/ja/LC_MESSAGES/tormex.mo
    VERBATIM)
  add_custom_target(tormex_msi ALL DEPENDS ${TORMEX_MSI})
endif()
