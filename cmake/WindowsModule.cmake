# The module for Windows (.xdl64). It links statically against the compiler's runtime and imports
# two DLLs, each through an import library made here with dlltool from a .def file:
#   - libcurl's DLL, for the functions named in libcurl.def; only libcurl's headers are needed, and
#     they are copied from the build machine (they serve every platform);
#   - the host's DLL, for the host functions the module calls. Their list is not kept by hand: a
#     trial link of the module's objects names every symbol nothing else defines (HostImports.cmake).
set(VORPA_HOST_DLL vorpa_host.dll)

find_program(VORPA_DLLTOOL NAMES ${CMAKE_DLLTOOL} dlltool REQUIRED)

# libcurl's headers, copied so that no other header of the build machine is on the include path.
find_path(VORPA_CURL_HEADERS curl/curl.h
  PATHS /usr/include/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu /usr/include /usr/local/include
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VORPA_CURL_INCLUDE ${CMAKE_BINARY_DIR}/curl-headers)
file(COPY ${VORPA_CURL_HEADERS}/curl DESTINATION ${VORPA_CURL_INCLUDE})

set(VORPA_IMPORTS_DIR ${CMAKE_BINARY_DIR}/imports)
set(VORPA_CURL_DEF ${PROJECT_SOURCE_DIR}/cmake/libcurl.def)
set(VORPA_CURL_IMPORT_LIB ${VORPA_IMPORTS_DIR}/libcurl.dll.a)
set(VORPA_HOST_DEF ${VORPA_IMPORTS_DIR}/vorpa_host.def)
set(VORPA_HOST_IMPORT_LIB ${VORPA_IMPORTS_DIR}/libvorpa_host.dll.a)
set(VORPA_MODULE_OBJECT_LIST ${VORPA_IMPORTS_DIR}/module_objects.rsp)
set(VORPA_WINDOWS_LINK_OPTIONS -static -static-libgcc -static-libstdc++)

add_custom_command(OUTPUT ${VORPA_CURL_IMPORT_LIB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VORPA_IMPORTS_DIR}
  COMMAND ${VORPA_DLLTOOL} -d ${VORPA_CURL_DEF} -l ${VORPA_CURL_IMPORT_LIB}
  DEPENDS ${VORPA_CURL_DEF}
  COMMENT "Making the import library of libcurl's DLL"
  VERBATIM)

# The module's objects are those of its layers (source/CMakeLists.txt); the update check compiles
# against the copied libcurl headers.
target_include_directories(vorpa_dialogs PRIVATE ${VORPA_CURL_INCLUDE})
set(VORPA_MODULE_OBJECTS)
foreach(layer ${VORPA_MODULE_LAYERS})
  list(APPEND VORPA_MODULE_OBJECTS $<TARGET_OBJECTS:${layer}>)
endforeach()
file(GENERATE OUTPUT ${VORPA_MODULE_OBJECT_LIST}
  CONTENT "$<JOIN:${VORPA_MODULE_OBJECTS},\n>\n")

add_custom_command(OUTPUT ${VORPA_HOST_DEF} ${VORPA_HOST_IMPORT_LIB}
  COMMAND ${CMAKE_COMMAND}
    -DCOMPILER=${CMAKE_CXX_COMPILER}
    -DOBJECT_LIST=${VORPA_MODULE_OBJECT_LIST}
    "-DLIBRARIES=$<TARGET_FILE:vorpa_entry>;${VORPA_CURL_IMPORT_LIB}"
    "-DLINK_OPTIONS=${VORPA_WINDOWS_LINK_OPTIONS}"
    -DDLL_NAME=${VORPA_HOST_DLL}
    -DDEF_FILE=${VORPA_HOST_DEF}
    -P ${PROJECT_SOURCE_DIR}/cmake/HostImports.cmake
  COMMAND ${VORPA_DLLTOOL} -d ${VORPA_HOST_DEF} -l ${VORPA_HOST_IMPORT_LIB}
  DEPENDS ${VORPA_MODULE_OBJECTS} vorpa_entry ${VORPA_CURL_IMPORT_LIB}
    ${PROJECT_SOURCE_DIR}/cmake/HostImports.cmake
  COMMENT "Making the import library of the host's DLL"
  VERBATIM)
add_custom_target(vorpa_import_libraries DEPENDS ${VORPA_HOST_IMPORT_LIB} ${VORPA_CURL_IMPORT_LIB})

add_library(VORPA_import_2025 SHARED)
add_dependencies(VORPA_import_2025 vorpa_import_libraries)
target_link_libraries(VORPA_import_2025 PRIVATE ${VORPA_MODULE_LAYERS} vorpa_entry
  ${VORPA_HOST_IMPORT_LIB} ${VORPA_CURL_IMPORT_LIB})
target_link_options(VORPA_import_2025 PRIVATE ${VORPA_WINDOWS_LINK_OPTIONS})
set_target_properties(VORPA_import_2025 PROPERTIES SUFFIX ".xdl64")
