# The WebAssembly build's programs. tormex.js (with tormex.wasm) is the
# command for Node.js: the real file system (NODERAWFS), the process's
# environment and standard handles (src/platform/web/node.js). The tests are
# linked the same way and run under node.
set(TORMEX_NODE_LINK_OPTIONS -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
    "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/src/platform/web/node.js")
target_link_options(tormex PRIVATE ${TORMEX_NODE_LINK_OPTIONS})
set_property(TARGET tormex APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/web/node.js)
