# cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake
#
# The client is built in floors: the engines (client/ftp, client/treedb),
# then client/core, then client/remote (the only code that calls the FTP
# engine), then the shared widgets and windows, then the faces, and the
# shell on top, which only composes. A file may include its own folder and
# the floors below it; a face never includes another face. Any other
# include of a client header stops the build with the file and the line.

set(engine_floor "common/" "client/ftp/" "client/treedb/")
set(core_floor ${engine_floor} "client/core/")
set(remote_floor ${core_floor} "client/remote/")
set(widget_floor "common/" "client/core/" "client/widgets/" "client/windows/")
set(face_floor "common/" "client/core/" "client/remote/" "client/treedb/" "client/widgets/" "client/windows/")

set(allowed_client_ftp "common/" "client/ftp/")
set(allowed_client_treedb "common/" "client/treedb/")
set(allowed_client_core ${core_floor})
set(allowed_client_remote ${remote_floor})
set(allowed_client_widgets ${widget_floor})
set(allowed_client_windows "common/" "client/core/product.h" "client/windows/")
foreach(face session local transfers tools cache sites)
  set(allowed_client_${face} ${face_floor} "client/${face}/")
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/client/*.h ${SOURCE_DIR}/client/*.cpp)
set(violations "")
foreach(source IN LISTS sources)
  if(NOT source MATCHES "^client/([a-z]+)/")
    continue()
  endif()
  set(folder ${CMAKE_MATCH_1})
  if(folder STREQUAL "shell")
    continue()
  endif()
  if(NOT DEFINED allowed_client_${folder})
    string(APPEND violations "\n  ${source}: client/${folder}/ has no place among the floors")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(client|common)/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    set(ok FALSE)
    foreach(prefix IN LISTS allowed_client_${folder})
      string(FIND "${header}" "${prefix}" at)
      if(at EQUAL 0)
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(NOT ok)
      string(APPEND violations "\n  ${source} includes ${header}")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that cross the client's floors:${violations}")
endif()
