# What `cmake --install` puts under the prefix, the uninstall step that takes
# it away again, and the Debian package made of the same files (cpack).
# Every installed file goes through snm_install, so the uninstall list is the
# install list.
set(SNM_INSTALLED_FILES "")

function(snm_install destination)
  foreach(file IN LISTS ARGN)
    install(FILES ${file} DESTINATION ${destination})
    get_filename_component(name ${file} NAME)
    list(APPEND SNM_INSTALLED_FILES ${destination}/${name})
  endforeach()
  set(SNM_INSTALLED_FILES ${SNM_INSTALLED_FILES} PARENT_SCOPE)
endfunction()

install(TARGETS sinometer RUNTIME DESTINATION ${SNM_PROGRAM_DIR})
list(APPEND SNM_INSTALLED_FILES ${SNM_PROGRAM_DIR}/sinometer)

file(GLOB shipped_questions ${PROJECT_SOURCE_DIR}/questions/*.tes)
snm_install(${SNM_QUESTIONS_DIR} ${shipped_questions})

# The man page and the changelog are installed compressed, as Debian keeps
# them; -n leaves the name and time out, so the same text gives the same
# bytes. The page is written by hand; the build fills in the version and the
# install's question folder.
configure_file(${CMAKE_CURRENT_LIST_DIR}/sinometer.6.in ${CMAKE_BINARY_DIR}/sinometer.6 @ONLY)
find_program(SNM_GZIP gzip REQUIRED)
function(snm_compress source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${SNM_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}")
endfunction()
set(man_page ${CMAKE_BINARY_DIR}/sinometer.6.gz)
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
snm_compress(${CMAKE_BINARY_DIR}/sinometer.6 ${man_page})
snm_compress(${CMAKE_CURRENT_LIST_DIR}/changelog ${changelog})
add_custom_target(docs ALL DEPENDS ${man_page} ${changelog})
snm_install(${SNM_MAN_DIR} ${man_page})

snm_install(${SNM_DOC_DIR} ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
            ${changelog})

# The game's own folders, removed by the uninstall step once they are empty.
set(SNM_OWN_FOLDERS ${SNM_QUESTIONS_DIR} ${SNM_DOC_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/uninstall.cmake)

# The Debian package: `cpack -G DEB` in the build folder, configured with
# CMAKE_INSTALL_PREFIX=/usr. Its dependencies are read off the program by
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sinometer)
set(CPACK_PACKAGE_VENDOR "Sinometer developers")
set(CPACK_PACKAGE_CONTACT "Sinometer developers <dev@sinometer.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "party purity test for one to nine players in a terminal")
# The long description, below the summary line; cpack indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The Sinometer asks a test's questions one at a time; every player answers
each with a private YES or NO key. At the end each player sees a purity in
per cent, a rating in words, a breakdown by section for the long tests and
a hall of fame per test size. Seven tests ship with it, from 100 to 1500
questions; the longer ones can be saved and resumed.

It draws an 80 x 25 colour text screen, with a fire intro, on any modern
terminal emulator, in tmux or over SSH.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
