# The browser build: each program its own module (PROGRAM.js and PROGRAM.wasm)
# and the pages, gathered into WEB_OUTPUT_DIR, a folder of static files that
# any web server can serve.
set(WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "where the web build's static files go")
set(WEB_PAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS ${WEB_PAGE_DIR}/*.html ${WEB_PAGE_DIR}/*.js ${WEB_PAGE_DIR}/*.css)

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

add_custom_target(web ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_OUTPUT_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_MODULES} ${WEB_PAGE_FILES} ${WEB_OUTPUT_DIR}
  DEPENDS vellumix tumblorb2 ${WEB_PAGE_FILES}
  COMMENT "Gathering the web build in ${WEB_OUTPUT_DIR}"
  VERBATIM)

# The editor's page lists and imports pictures with the pictures tool's core.
if(TARGET vellumix AND TARGET pictures_core)
  target_sources(vellumix PRIVATE ${CMAKE_SOURCE_DIR}/tools/pictures/web_page.cpp)
  target_link_libraries(vellumix PRIVATE pictures_core)
endif()
