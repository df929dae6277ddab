# The include rules the include roots cannot hold: no source in src/ reaches
# another folder through "../", and no layer below the front includes a
# QtWidgets header. Run as: cmake -DSRC=<src> -DWIDGETS=<QtWidgets include
# folder> -P IncludeRules.cmake
set(faults "")

# Adds "file: line" to faults for each line of the sources below FOLDER that
# matches the regular expression in the variable PATTERN.
function(kv_find_includes folder pattern)
  file(GLOB_RECURSE sources ${folder}/*.h ${folder}/*.cpp)
  foreach(file IN LISTS sources)
    file(STRINGS ${file} lines REGEX "${${pattern}}")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH rel ${SRC} ${file})
      list(APPEND faults "${rel}: ${line}")
    endforeach()
  endforeach()
  set(faults ${faults} PARENT_SCOPE)
endfunction()

set(upward "^[ \t]*#[ \t]*include[ \t]*[\"<]\\.\\./")
kv_find_includes(${SRC} upward)

file(GLOB widget_headers RELATIVE ${WIDGETS} ${WIDGETS}/Q*)
list(FILTER widget_headers EXCLUDE REGEX "\\.")
list(JOIN widget_headers "|" names)
set(widgets "^[ \t]*#[ \t]*include[ \t]*[<\"](QtWidgets/|(${names})[>\"])")
# The layers below the front (the setup program is a wizard of its own).
foreach(layer rtl platform utils script core)
  kv_find_includes(${SRC}/${layer} widgets)
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes that break the layers:\n${text}")
endif()
