# The browser page in a native build (-DTOLVEX_WEB=ON): emscripten builds the
# same sources in a build of its own, wasm/ inside this one, which writes
# wasm/web/tolvex.html; the package installs it.
include(ExternalProject)
find_program(TOLVEX_EMCMAKE emcmake REQUIRED)
# The emscripten optimizer loads acorn; Debian keeps it among its node
# modules, which a node that is not Debian's does not search.
find_path(TOLVEX_NODE_MODULES acorn/package.json PATHS /usr/share/nodejs /usr/lib/nodejs REQUIRED)
# Under make, the inner build shares the outer one's job slots.
if(CMAKE_GENERATOR MATCHES "Make")
  set(build_page $(MAKE))
else()
  set(build_page ${CMAKE_COMMAND} --build <BINARY_DIR>)
endif()
set(TOLVEX_WASM_DIR ${PROJECT_BINARY_DIR}/wasm)
set(TOLVEX_PAGE ${TOLVEX_WASM_DIR}/web/tolvex.html)
set(with_node_modules ${CMAKE_COMMAND} -E env NODE_PATH=${TOLVEX_NODE_MODULES})
ExternalProject_Add(wasm_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TOLVEX_WASM_DIR}
  CONFIGURE_COMMAND ${with_node_modules} ${TOLVEX_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR>
                    -B <BINARY_DIR> -DCMAKE_BUILD_TYPE=MinSizeRel
  BUILD_COMMAND ${with_node_modules} ${build_page}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${TOLVEX_PAGE} ${TOLVEX_WASM_DIR}/cli/tolvex.js)
install(FILES ${TOLVEX_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/tolvex)
