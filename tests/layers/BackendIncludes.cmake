# cmake -DSOURCE_DIR=<src> -P BackendIncludes.cmake
# Every file of src/ read for a storage backend's header included outside
# that backend: the compile checks try one header per library, this looks at
# every line. grafiki_storage's own files (OpenStorage.cpp, which opens
# either backend, and FileCopy.cpp) may.
file(GLOB_RECURSE _files ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(_wrong)
foreach(_file IN LISTS _files)
  file(RELATIVE_PATH _relative ${SOURCE_DIR} ${_file})
  file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]storage/(sqlcipher|postgres)/")
  foreach(_line IN LISTS _lines)
    string(REGEX MATCH "storage/(sqlcipher|postgres)/" _ "${_line}")
    if(NOT _relative MATCHES "^storage/${CMAKE_MATCH_1}/" AND NOT _relative MATCHES "^storage/(OpenStorage|FileCopy)\\.cpp$")
      list(APPEND _wrong "${_relative}: ${_line}")
    endif()
  endforeach()
endforeach()
if(_wrong)
  list(JOIN _wrong "\n  " _text)
  message(FATAL_ERROR "A backend's header included outside that backend:\n  ${_text}")
endif()
