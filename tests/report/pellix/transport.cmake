# The analytics request, its database and the transport. Cross-process cases
# run transport_child; uploads go to the local collector.
add_executable(transport_child transport_child.cpp)
target_link_libraries(transport_child PRIVATE kelvars_pellix)

kelvars_test(pellix_transport_test
  SOURCES request_test.cpp storage_test.cpp transport_test.cpp
  LIBS kelvars_pellix SQLiteCpp
  TIMEOUT 180)
add_dependencies(pellix_transport_test transport_child kelvars_collector)
target_compile_definitions(pellix_transport_test PRIVATE
  TRANSPORT_CHILD="$<TARGET_FILE:transport_child>"
  KELVARS_COLLECTOR="$<TARGET_FILE:kelvars_collector>"
  KELVARS_COLLECTOR_KEY="${KELVARS_COLLECTOR_PRIVATE_KEY}")
