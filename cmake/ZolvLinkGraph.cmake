# The project's link graph, written at configure time for
# scripts/check-link-layers.py (CTest test layers.link_check): one line per
# target of the project whose name begins with "zolv", its fields separated by
# '|': name, type, source folder (relative to the tree), sources, the libraries
# it links and its link interface (lists as CMake writes them, ';'-separated,
# generator expressions unevaluated).

function(zolv_collect_targets directory out)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    zolv_collect_targets("${subdirectory}" nested)
    list(APPEND targets ${nested})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(zolv_write_link_graph path)
  zolv_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  set(text "")
  foreach(target ${targets})
    if(NOT target MATCHES "^zolv")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(directory ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${directory}")
    set(sources "")
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(sources ${target} SOURCES)
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(list_name sources links interface)
      if(NOT ${list_name})
        set(${list_name} "")
      endif()
    endforeach()
    string(APPEND text "${target}|${type}|${folder}|${sources}|${links}|${interface}\n")
  endforeach()
  file(WRITE "${path}.new" "${text}")
  file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.new")
endfunction()

# Fails the configuration when a target of the tree links a project name
# ("zolv_...") that is no target: a library renamed or removed, still linked
# by its old name, would otherwise reach the linker as "-lzolv_...".
function(zolv_check_project_links)
  zolv_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  set(faults "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS links interface)
      string(REGEX REPLACE "^\\$<(TARGET_OBJECTS|LINK_ONLY|BUILD_INTERFACE):(.*)>$" "\\2" item "${item}")
      if(item MATCHES "^zolv_[A-Za-z0-9_]+$" AND NOT TARGET ${item})
        list(APPEND faults "${target} links ${item}, which is no target of the project")
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(REMOVE_DUPLICATES faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Links to names that are no targets:\n  ${text}\n"
                        "(the runtime with every library of natives is zolv_runtime; the runtime core alone is "
                        "zolv_rt_core)")
  endif()
endfunction()
