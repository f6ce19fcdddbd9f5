# Writes the service worker (cmake -P): SW_TEMPLATE with the list of every
# file in WEB_DIR but itself, and a version made from their contents, so
# that each build with any change is a cache of its own. Run after the page
# is assembled.
file(GLOB_RECURSE files RELATIVE "${WEB_DIR}" "${WEB_DIR}/*")
list(REMOVE_ITEM files sw.js)
list(FILTER files EXCLUDE REGEX "^LICENSE")
list(SORT files)
set(digests "")
set(listing "  './',")
foreach(f ${files})
  file(SHA256 "${WEB_DIR}/${f}" digest)
  string(APPEND digests "${f} ${digest}\n")
  string(APPEND listing "\n  '${f}',")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 SNM_WEB_VERSION)
set(SNM_WEB_FILES "${listing}")
configure_file("${SW_TEMPLATE}" "${WEB_DIR}/sw.js" @ONLY)
