# The build's check of who may include whom (cmake -DROOT=<src> -DSTAMP=<file>
# -P check_includes.cmake): a quoted include names a header of the file's own
# folder or of the include folders its library is given, never a path, so
# that the include folders alone decide what a library sees. A path ("../x.h",
# "terminal/terminal.h") could reach any folder; the build stops on one.
file(GLOB_RECURSE sources ${ROOT}/*.h ${ROOT}/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name ${ROOT} ${source})
    string(STRIP "${line}" line)
    list(APPEND found "  src/${name}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "Includes by path; name the header and link its library instead:\n${found}")
endif()
file(TOUCH ${STAMP})
