# Child programs of the process tests.
add_executable(proc_child child.cpp)
add_executable(proc_mutex_child mutex_child.cpp)
target_link_libraries(proc_mutex_child PRIVATE kelvars_platform)

set(proc_defs PROC_CHILD_PATH="$<TARGET_FILE:proc_child>" PROC_MUTEX_CHILD_PATH="$<TARGET_FILE:proc_mutex_child>"
  PROC_TEST_BLOB="${CMAKE_CURRENT_SOURCE_DIR}/data/blob.bin" PROC_TEST_CODEC="${KELVARS_7Z_CODEC}")

# The process and resource layer of os/.
kelvars_test(proc_os_test SOURCES process_test.cpp resources_test.cpp LIBS kelvars_os TIMEOUT 120)
target_compile_definitions(proc_os_test PRIVATE ${proc_defs})
add_dependencies(proc_os_test proc_child)
kelvars_embed_resources(proc_os_test
  CUSTOM 103 data/blob.bin
  ZIPRES 102 data/empty.bin
  TEXT GREETING data/hello.txt
  CUSTOM 104 ${KELVARS_7Z_CODEC})

# The helpers of platform/ (resources to files, process list, CPU, locale,
# un-elevated starts).
kelvars_test(proc_helpers_test SOURCES process_helpers_test.cpp LIBS kelvars_platform TIMEOUT 120)
target_compile_definitions(proc_helpers_test PRIVATE ${proc_defs})
add_dependencies(proc_helpers_test proc_child)
kelvars_embed_resources(proc_helpers_test CUSTOM 103 data/blob.bin ZIPRES 102 data/empty.bin)

# Named mutexes held across processes.
kelvars_test(proc_mutex_test SOURCES named_mutex_test.cpp LIBS kelvars_platform TIMEOUT 120)
target_compile_definitions(proc_mutex_test PRIVATE ${proc_defs})
add_dependencies(proc_mutex_test proc_child proc_mutex_child)

# Shell starts, URL handlers from the registry, regsvr32, registry marks.
kelvars_test(proc_shell_test SOURCES shell_test.cpp LIBS kelvars_platform TIMEOUT 120)
target_compile_definitions(proc_shell_test PRIVATE ${proc_defs})
add_dependencies(proc_shell_test proc_child)
