# The optional parts' switches, each a configure of the whole project in a
# folder of its own with one library or module hidden: AUTO leaves the part
# out with its one line, ON stops with one line naming the Debian package,
# OFF says nothing. Then every package a configure can name is in the
# Makefile's list that `make deps` installs.
#
# cmake -DSOURCE=<the project> -DWORK=<a scratch folder> -DGENERATOR=<...>
#       [-DALL_THERE=ON] -P optional_parts.cmake

cmake_minimum_required(VERSION 3.25)

# Each case: a name, the arguments (separated by spaces), the result (0 or
# 1) and the regular expressions the configure's messages must match, or
# must not where one starts with "!"; the fields separated by "|".
# The line a configure stops with: what is missing, then the packages, on
# one line; each case asks for its part's entry and package in it.
set(stop "\n +Missing: [^\n]*")
set(cases
  "phones_on_without_boost|-DSNM_TESTS=ON -DSNM_PHONES=ON -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON|1|${stop}Boost \\(libboost-dev\\)[^\n]*\\. Install them: sudo apt-get install -y [^\n]*libboost-dev"
  "phones_auto_without_boost|-DSNM_TESTS=OFF -DSNM_PHONES=AUTO -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON|0|Phones left out \\(--phones\\): Boost \\(libboost-dev\\) not found|!Missing"
  "phones_off_without_boost|-DSNM_TESTS=OFF -DSNM_PHONES=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON|0|!Phones left out|!Missing"
  "phones_on_without_json|-DSNM_TESTS=OFF -DSNM_PHONES=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON|1|${stop}nlohmann-json \\(nlohmann-json3-dev\\)[^\n]*install -y [^\n]*nlohmann-json3-dev"
  "tests_on_without_gtest|-DSNM_TESTS=ON -DSNM_PHONES=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|1|${stop}GoogleTest \\(libgtest-dev\\)[^\n]*install -y [^\n]*libgtest-dev"
  "tests_auto_without_gtest|-DSNM_TESTS=AUTO -DSNM_PHONES=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|0|Tests skipped: GoogleTest \\(libgtest-dev\\) not found|!Missing"
  "browser_tests_without_selenium|-DSNM_TESTS=ON -DSNM_PHONES=OFF -DSNM_WEB_DIR=${WORK} -DSNM_WEB_PYTHON=/bin/false|1|${stop}Selenium for /bin/false \\(python3-selenium\\)[^\n]*install -y [^\n]*python3-selenium"
  "bench_without_benchmark|-DSNM_TESTS=OFF -DSNM_PHONES=OFF -DSNM_BENCH=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON|1|${stop}Google Benchmark \\(libbenchmark-dev\\)[^\n]*install -y [^\n]*libbenchmark-dev")
# The fuzz build with clang whose runtime libraries are hidden: a resource
# folder with the compiler's headers alone.
find_program(clang clang++)
if(clang)
  execute_process(COMMAND ${clang} -print-resource-dir OUTPUT_VARIABLE resources
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE ${WORK}/headers_only)
  file(COPY ${resources}/include DESTINATION ${WORK}/headers_only)
  list(APPEND cases "fuzz_without_libfuzzer|-DCMAKE_CXX_COMPILER=${clang} -DCMAKE_CXX_FLAGS=-resource-dir=${WORK}/headers_only -DSNM_TESTS=ON -DSNM_PHONES=OFF -DSNM_FUZZ=ON|1|${stop}libFuzzer \\(libclang-rt-[0-9]+-dev\\)[^\n]*install -y [^\n]*libclang-rt-[0-9]+-dev")
endif()
# With everything there (as the test build has it), every part ON says nothing.
if(ALL_THERE)
  list(APPEND cases "every_part_on|-DSNM_TESTS=ON -DSNM_PHONES=ON -DSNM_BENCH=ON|0|!Missing|!left out|!skipped")
endif()

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 arguments)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  list(GET fields 2 expected_result)
  list(SUBLIST fields 3 -1 patterns)
  file(REMOVE_RECURSE ${WORK}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${name} -G "${GENERATOR}" ${arguments}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    set(result 0)
  else()
    set(result 1)
  endif()
  if(NOT result EQUAL expected_result)
    list(APPEND failures "${name}: the configure ended ${result}, not ${expected_result}:\n${err}")
  endif()
  foreach(pattern IN LISTS patterns)
    if(pattern MATCHES "^!(.*)$")
      set(unwanted "${CMAKE_MATCH_1}")
      if(err MATCHES "${unwanted}")
        list(APPEND failures "${name}: the configure said \"${unwanted}\":\n${err}")
      endif()
    elseif(NOT err MATCHES "${pattern}")
      list(APPEND failures "${name}: the configure did not say \"${pattern}\":\n${err}")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${WORK}/${name})
endforeach()

# Every "(package)" the configure can name for what it lacks, and the one
# list `make deps` installs.
file(READ ${SOURCE}/CMakeLists.txt build_file)
string(REGEX MATCHALL "snm_(note_missing|require|require_program|require_python_module)\\([^\n]*\"[^\"\n]*\\(([^)\n]+)\\)\"\\)"
       requirements "${build_file}")
execute_process(COMMAND make -s -n -C ${SOURCE} deps OUTPUT_VARIABLE deps RESULT_VARIABLE deps_result)
string(REGEX MATCH "for p in ([^;]*);" deps_list "${deps}")
set(deps_list " ${CMAKE_MATCH_1} ")
if(NOT deps_result EQUAL 0 OR deps_list STREQUAL "  ")
  list(APPEND failures "make -n deps printed no package list:\n${deps}")
endif()
set(named 0)
foreach(requirement IN LISTS requirements)
  string(REGEX REPLACE "^.*\\(([^()]+)\\)\"\\)$" "\\1" package "${requirement}")
  # The compiler's version: any.
  string(REPLACE "\${clang_major}" "[0-9]+" package "${package}")
  math(EXPR named "${named} + 1")
  if(NOT deps_list MATCHES " ${package} ")
    list(APPEND failures "${package}, named by the configure, is not in the list make deps installs")
  endif()
endforeach()
if(named LESS 10)
  list(APPEND failures "only ${named} packages found in what the configure names")
endif()

file(REMOVE_RECURSE ${WORK}/headers_only)
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
