# The WebAssembly build's programs. tormex.js (with tormex.wasm) is the
# command for Node.js: the real file system (NODERAWFS), the process's
# environment and standard handles (src/platform/web/node.js). The tests are
# linked the same way and run under node.
set(TORMEX_NODE_LINK_OPTIONS -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/src/platform/web/node.js")
target_link_options(tormex PRIVATE ${TORMEX_NODE_LINK_OPTIONS})
set_property(TARGET tormex APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/web/node.js)

# The npm package: `cmake --build . --target tormex-npm` makes
# tormex-<version>.tgz in the build tree, a `tormex` command for
# `npm install -g`, with the message catalogues beside tormex.js.
find_program(TORMEX_NPM npm)
if(TORMEX_NPM)
  set(npm_dir ${CMAKE_BINARY_DIR}/npm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/npm/package.json.in ${npm_dir}/package.json @ONLY)
  set(npm_tarball ${CMAKE_BINARY_DIR}/tormex-${PROJECT_VERSION}.tgz)
  add_custom_command(OUTPUT ${npm_tarball}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${npm_dir}/bin
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/npm/tormex-bin.js
            ${npm_dir}/bin/tormex.js
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tormex> ${CMAKE_BINARY_DIR}/tormex.wasm
            ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright ${npm_dir}
    COMMAND ${CMAKE_COMMAND} -E remove_directory ${npm_dir}/locale
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_BINARY_DIR}/locale ${npm_dir}/locale
    COMMAND ${TORMEX_NPM} pack --silent --pack-destination ${CMAKE_BINARY_DIR} ${npm_dir}
    DEPENDS tormex ${npm_dir}/package.json ${PROJECT_SOURCE_DIR}/packaging/npm/tormex-bin.js
            ${PROJECT_SOURCE_DIR}/README.md ${TORMEX_CATALOGUES}
    VERBATIM)
  add_custom_target(tormex-npm ALL DEPENDS ${npm_tarball})
endif()

# The page's program: tormex-web.js, the .wasm and the message catalogues
# (in /tormex/locale of its file system) inside it, for a Web Worker
# (src/platform/web/worker.js), and the page in web/ of the build tree: the
# files of web/ and the worker as a script (cmake/embed-worker.js).
add_executable(tormex-web src/main.cpp)
target_link_libraries(tormex-web PRIVATE tormex_conv)
set(web_catalogue_options)
foreach(language IN LISTS TORMEX_LANGUAGES)
  set(catalogue locale/${language}/LC_MESSAGES/tormex.mo)
  list(APPEND web_catalogue_options "SHELL:--embed-file ${CMAKE_BINARY_DIR}/${catalogue}@/tormex/${catalogue}")
endforeach()
target_link_options(tormex-web PRIVATE -sENVIRONMENT=worker -sFORCE_FILESYSTEM=1 -lworkerfs.js
  -sEXIT_RUNTIME=1 -sSINGLE_FILE=1 -sINVOKE_RUN=0 ${web_catalogue_options}
  "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/src/platform/web/worker.js")
set_target_properties(tormex-web PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS "${PROJECT_SOURCE_DIR}/src/platform/web/worker.js;${TORMEX_CATALOGUES}")
add_dependencies(tormex-web tormex_catalogues)
file(GLOB page_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*)
set(page_dir ${CMAKE_BINARY_DIR}/web)
add_custom_command(OUTPUT ${page_dir}/tormex-worker.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${page_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${page_dir}
  COMMAND ${TORMEX_NODE} ${PROJECT_SOURCE_DIR}/cmake/embed-worker.js
          $<TARGET_FILE:tormex-web> ${page_dir}/tormex-worker.js
  DEPENDS tormex-web ${page_files} ${PROJECT_SOURCE_DIR}/cmake/embed-worker.js
  VERBATIM)
add_custom_target(tormex-page ALL DEPENDS ${page_dir}/tormex-worker.js)
