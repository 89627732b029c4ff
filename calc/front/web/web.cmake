# The browser build: each program its own module (PROGRAM.js and PROGRAM.wasm)
# and the pages, gathered into WEB_OUTPUT_DIR, a folder of static files that
# any web server can serve.
set(WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "where the web build's static files go")
set(WEB_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS ${WEB_PAGE_DIR}/*.html ${WEB_PAGE_DIR}/*.js ${WEB_PAGE_DIR}/*.css
  ${WEB_PAGE_DIR}/*.webmanifest)

# The program runs on the page's main thread and yields to the browser at its
# pacing points (ASYNCIFY); main is called by the page, with options.
set(WEB_LINK_OPTIONS
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']"
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','callMain','UTF8ToString']")

set(WEB_MODULES)
foreach(prog vellumix tumblorb2)
  if(TARGET ${prog})
    string(SUBSTRING ${prog} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${prog} 1 -1 rest)
    target_link_options(${prog} PRIVATE ${WEB_LINK_OPTIONS} -sEXPORT_NAME=create${first}${rest})
    list(APPEND WEB_MODULES $<TARGET_FILE:${prog}> $<TARGET_FILE_DIR:${prog}>/${prog}.wasm)
  endif()
endforeach()

# The icons of the installable pages: the programs' art in tools/icons/, made
# by the icon tool. This build's compiler makes programs for the browser, so
# the tool is built apart with this machine's own compiler.
include(ExternalProject)
find_program(WEB_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
if(NOT WEB_HOST_CXX)
  message(FATAL_ERROR "the web build needs this machine's own C++ compiler (c++, g++ or clang++) for its icon tool")
endif()
set(WEB_ICON_TOOL ${CMAKE_BINARY_DIR}/icon_png_host/icon_png)
ExternalProject_Add(icon_png_host
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/icons/host
  BINARY_DIR ${CMAKE_BINARY_DIR}/icon_png_host
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${WEB_HOST_CXX} -DCMAKE_BUILD_TYPE=Release -DWERROR=${WERROR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${WEB_ICON_TOOL})
set(WEB_ICON_SIZES 192 512)
set(WEB_ICONS)
set(WEB_ICON_NAMES)
foreach(prog vellumix tumblorb2)
  set(made)
  foreach(size ${WEB_ICON_SIZES})
    list(APPEND made ${CMAKE_BINARY_DIR}/web-icons/${size}x${size}/apps/${prog}.png)
    list(APPEND WEB_ICON_NAMES icons/${prog}-${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${made}
    COMMAND ${WEB_ICON_TOOL} ${CMAKE_SOURCE_DIR}/tools/icons/${prog}.txt ${CMAKE_BINARY_DIR}/web-icons ${prog}
      ${WEB_ICON_SIZES}
    DEPENDS icon_png_host ${WEB_ICON_TOOL} ${CMAKE_SOURCE_DIR}/tools/icons/${prog}.txt
    COMMENT "Icons of ${prog} for the web build"
    VERBATIM)
  list(APPEND WEB_ICONS ${made})
endforeach()

# Every file of the site, by its name there: what the service worker keeps.
set(WEB_SITE_FILES ${WEB_ICON_NAMES} vellumix.js vellumix.wasm tumblorb2.js tumblorb2.wasm)
foreach(f ${WEB_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  list(APPEND WEB_SITE_FILES ${name})
endforeach()
string(REPLACE ";" "," WEB_SITE_LIST "${WEB_SITE_FILES}")

set(icon_copies)
foreach(prog vellumix tumblorb2)
  foreach(size ${WEB_ICON_SIZES})
    list(APPEND icon_copies COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${CMAKE_BINARY_DIR}/web-icons/${size}x${size}/apps/${prog}.png ${WEB_OUTPUT_DIR}/icons/${prog}-${size}.png)
  endforeach()
endforeach()

add_custom_target(web ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_OUTPUT_DIR}/icons
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_MODULES} ${WEB_PAGE_FILES} ${WEB_OUTPUT_DIR}
  ${icon_copies}
  # The service worker with the site's list and version, and the .gz copies.
  COMMAND ${CMAKE_COMMAND} -DSITE=${WEB_OUTPUT_DIR} -DFILES=${WEB_SITE_LIST}
    -DWORKER=${WEB_PAGE_DIR}/sw.js.in -P ${WEB_PAGE_DIR}/site.cmake
  DEPENDS vellumix tumblorb2 ${WEB_PAGE_FILES} ${WEB_ICONS} ${WEB_PAGE_DIR}/sw.js.in ${WEB_PAGE_DIR}/site.cmake
  COMMENT "Gathering the web build in ${WEB_OUTPUT_DIR}"
  VERBATIM)

# The editor's page lists and imports pictures with the pictures tool's core.
if(TARGET vellumix AND TARGET pictures_core)
  target_sources(vellumix PRIVATE ${CMAKE_SOURCE_DIR}/tools/pictures/web_page.cpp)
  target_link_libraries(vellumix PRIVATE pictures_core)
endif()
