# The kill test's worker: changes a memory image's zone storage step by step
# through the layer, saving after each step.
add_executable(zone_worker ${CMAKE_CURRENT_SOURCE_DIR}/zones/worker/zone_worker.cpp)
target_link_libraries(zone_worker PRIVATE editor_zones calc)
if(TARGET test_zones)
  add_dependencies(test_zones zone_worker)
  target_compile_definitions(test_zones PRIVATE ZONE_WORKER_BIN="$<TARGET_FILE:zone_worker>")
endif()
