# The layers: each folder of src/ (and each tool of tools/) declares itself once, in its own
# CMakeLists.txt, with brenk_layer(): its name, its library and the layers it uses. That line is
# the layer table: the library links exactly the layers named, its include folder sees only
# theirs, and scripts/check-layers reads the same lines to check the sources, the build's
# include folders and the documents' tables.

# The folder the headers of the sources in `folder` are included by: its path under src/
# ("io" for #include "io/files.hpp"), or a tool's name ("scores" for tools/scores).
function(brenk_include_prefix folder out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${folder})
  if(relative MATCHES "^\\.\\.")
    get_filename_component(relative ${folder} NAME)
  endif()
  set(${out} ${relative} PARENT_SCOPE)
endfunction()

# brenk_layer(LAYER TARGET target [STATIC|INTERFACE|EXECUTABLE|DECLARED]
#             [FOLDERS subfolder...] [FILES file...] USES layer... [LINKS library...])
#
# Declares the layer LAYER: the sources of this folder and of its FOLDERS, or only the FILES of
# this folder (a part of a folder that others may use alone: its name is then FOLDER:PART). It
# makes the layer's target: a static library of its .cpp files but main.cpp (STATIC, the
# default), a library of headers alone (INTERFACE), a program of all its .cpp files
# (EXECUTABLE), or none, the folder making its targets itself (DECLARED). The target links the
# targets of the layers in USES (each declared before it) and the outside LINKS, and sees only
# their headers.
#
# The words of a call are plain names, one call a layer: scripts/check-layers reads them.
function(brenk_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STATIC;INTERFACE;EXECUTABLE;DECLARED" "TARGET"
                        "FOLDERS;FILES;USES;LINKS")
  if(NOT arg_TARGET)
    message(FATAL_ERROR "brenk_layer(${layer}): no TARGET")
  endif()
  get_property(known GLOBAL PROPERTY BRENK_LAYERS)
  if(layer IN_LIST known)
    message(FATAL_ERROR "brenk_layer(${layer}): declared twice")
  endif()
  set(uses)
  foreach(used IN LISTS arg_USES)
    if(NOT used IN_LIST known)
      message(FATAL_ERROR "brenk_layer(${layer}): uses ${used}, not declared before it")
    endif()
    get_property(used_target GLOBAL PROPERTY BRENK_LAYER_TARGET_${used})
    list(APPEND uses ${used_target})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY BRENK_LAYERS ${layer})
  set_property(GLOBAL PROPERTY BRENK_LAYER_TARGET_${layer} ${arg_TARGET})
  if(arg_DECLARED)
    # The folder makes the target; the layer's uses are linked here all the same.
    if(TARGET ${arg_TARGET})
      target_link_libraries(${arg_TARGET} PRIVATE ${uses} ${arg_LINKS})
    else()
      message(FATAL_ERROR "brenk_layer(${layer}): DECLARED before ${arg_TARGET} is made")
    endif()
    return()
  endif()
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(sub IN LISTS arg_FOLDERS)
    list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  endforeach()
  # The files of a part are the part's alone: the folder's own layer leaves them out.
  get_property(claimed DIRECTORY PROPERTY BRENK_PART_FILES)
  set(sources)
  if(arg_FILES)
    list(TRANSFORM arg_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE files)
    set_property(DIRECTORY APPEND PROPERTY BRENK_PART_FILES ${files})
    set(sources ${files})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
  else()
    foreach(folder IN LISTS folders)
      file(GLOB found CONFIGURE_DEPENDS ${folder}/*.cpp)
      list(APPEND sources ${found})
    endforeach()
    if(claimed)
      list(REMOVE_ITEM sources ${claimed})
    endif()
    if(NOT arg_EXECUTABLE)
      list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    endif()
  endif()
  if(arg_EXECUTABLE)
    add_executable(${arg_TARGET} ${sources})
    target_link_libraries(${arg_TARGET} PRIVATE ${uses} ${arg_LINKS})
    return()
  endif()
  if(arg_INTERFACE)
    set(scope INTERFACE)
    add_library(${arg_TARGET} INTERFACE)
  else()
    set(scope PUBLIC)
    add_library(${arg_TARGET} STATIC ${sources})
  endif()
  target_link_libraries(${arg_TARGET} ${scope} ${uses} ${arg_LINKS})
  set(root ${PROJECT_BINARY_DIR}/include/${arg_TARGET})
  file(REMOVE_RECURSE ${root})
  foreach(folder IN LISTS folders)
    brenk_include_prefix(${folder} prefix)
    if(arg_FILES)
      list(TRANSFORM arg_FILES PREPEND ${folder}/ OUTPUT_VARIABLE headers)
      list(FILTER headers INCLUDE REGEX "\\.(hpp|h)$")
    else()
      file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.hpp ${folder}/*.h)
      if(claimed)
        list(REMOVE_ITEM headers ${claimed})
      endif()
    endif()
    file(MAKE_DIRECTORY ${root}/${prefix})
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${prefix}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${arg_TARGET} ${scope} ${root})
endfunction()

# A module the program loads: only its entry point exported, the libraries in it built as
# position-independent code, installed in LIBDIR/brenk-report/modules (a folder of its own: the
# linker cache does not look there) and built beside the program in the build tree.
function(brenk_module module)
  # Relocations packed (DT_RELR) and symbols bound only when first called: less work at the load.
  target_link_options(${module} PRIVATE -Wl,--exclude-libs,ALL -Wl,--as-needed -Wl,-O1 -Wl,--gc-sections
                      -Wl,-z,pack-relative-relocs)
  # Every symbol a module uses is its own or its libraries': it needs nothing of the program
  # (a sanitizer build's runtime is the program's, so there the check is left out).
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    target_link_options(${module} PRIVATE -Wl,-z,defs)
  endif()
  set_target_properties(${module} PROPERTIES
    PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  install(TARGETS ${module} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/brenk-report/modules)
endfunction()
