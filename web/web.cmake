# The browser edition, built by emscripten (make web): the page is
# assembled in SNM_WEB_OUTPUT with its script and style, xterm.js, and the
# game as sinometer.js, sinometer.wasm and sinometer.data (the question
# files). Nothing in it is loaded from elsewhere.
set(SNM_WEB_OUTPUT "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the page is assembled")
set(SNM_NODE_MODULES "" CACHE PATH "node_modules installed by npm ci from web/package-lock.json")
if(NOT EXISTS "${SNM_NODE_MODULES}/@xterm/xterm/lib/xterm.js")
  message(FATAL_ERROR "SNM_NODE_MODULES must name the node_modules of web/package-lock.json (make web runs npm ci)")
endif()

# The two folders of the page's file system, named here once: the game
# folder, kept in IndexedDB under its name, and where the question files
# are bundled. The game (browser.h), the page's start (browser_pre.js) and
# the page (page.js) take them from here, the page and its start through
# folders.js, which index.html loads first.
set(SNM_WEB_GAME_FOLDER /sinometer)
set(SNM_WEB_BUNDLED_QUESTIONS /questions)
target_compile_definitions(console_browser PUBLIC
  SNM_WEB_GAME_FOLDER="${SNM_WEB_GAME_FOLDER}"
  SNM_WEB_BUNDLED_QUESTIONS="${SNM_WEB_BUNDLED_QUESTIONS}")
configure_file(${CMAKE_SOURCE_DIR}/web/folders.js.in ${SNM_WEB_OUTPUT}/folders.js @ONLY)

file(GLOB snm_question_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/questions/*.tes)
set(snm_web_preload "")
foreach(f ${snm_question_files})
  get_filename_component(n ${f} NAME)
  list(APPEND snm_web_preload "SHELL:--preload-file ${f}@${SNM_WEB_BUNDLED_QUESTIONS}/${n}")
endforeach()

add_executable(sinometer_web ${CMAKE_SOURCE_DIR}/src/run/browser_main.cpp)
target_link_libraries(sinometer_web PRIVATE run console console_browser)
set_target_properties(sinometer_web PROPERTIES
  OUTPUT_NAME sinometer
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${SNM_WEB_OUTPUT}
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/src/console/browser/browser_pre.js;${snm_question_files}")
target_link_options(sinometer_web PRIVATE
  -fexceptions
  # Every wait of the game hands the page back to the browser: the stack is
  # unwound and rewound around it (browser.h).
  -sASYNCIFY
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/console/browser/browser_pre.js"
  ${snm_web_preload})

# The page, its manifest and icons (tools/make_icons.py makes them from the
# game's own fire), and the terminal widget with its licences.
set(snm_web_copies
  "${CMAKE_SOURCE_DIR}/web/index.html|index.html"
  "${CMAKE_SOURCE_DIR}/web/page.js|page.js"
  "${CMAKE_SOURCE_DIR}/web/page.css|page.css"
  "${CMAKE_SOURCE_DIR}/web/storage.js|storage.js"
  "${CMAKE_SOURCE_DIR}/web/storage.css|storage.css"
  "${CMAKE_SOURCE_DIR}/web/manifest.webmanifest|manifest.webmanifest"
  "${SNM_NODE_MODULES}/@xterm/xterm/lib/xterm.js|xterm.js"
  "${SNM_NODE_MODULES}/@xterm/xterm/css/xterm.css|xterm.css"
  "${SNM_NODE_MODULES}/@xterm/xterm/LICENSE|LICENSE.xterm.txt"
  "${SNM_NODE_MODULES}/@xterm/addon-canvas/lib/addon-canvas.js|addon-canvas.js"
  "${SNM_NODE_MODULES}/@xterm/addon-canvas/LICENSE|LICENSE.addon-canvas.txt")
file(GLOB snm_web_icons CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/icons/*.png)
foreach(icon ${snm_web_icons})
  get_filename_component(n ${icon} NAME)
  list(APPEND snm_web_copies "${icon}|icons/${n}")
endforeach()
set(snm_web_outputs "")
foreach(pair ${snm_web_copies})
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  add_custom_command(OUTPUT ${SNM_WEB_OUTPUT}/${to}
    COMMAND ${CMAKE_COMMAND} -E copy ${from} ${SNM_WEB_OUTPUT}/${to}
    DEPENDS ${from} VERBATIM)
  list(APPEND snm_web_outputs ${SNM_WEB_OUTPUT}/${to})
endforeach()
add_custom_target(web_page ALL DEPENDS ${snm_web_outputs})

# The service worker, written once everything else stands: its cache is
# named after the contents of the whole page, so a new build replaces the
# old one (web/service_worker.cmake).
add_custom_target(web_service_worker ALL
  COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${SNM_WEB_OUTPUT} -DSW_TEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js.in
          -P ${CMAKE_SOURCE_DIR}/web/service_worker.cmake
  VERBATIM)
add_dependencies(web_service_worker web_page sinometer_web)
