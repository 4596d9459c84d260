kelvars_test(disk_test
  SOURCES drives_test.cpp install_path_test.cpp disk_probes_test.cpp system_probes_test.cpp
  LIBS kelvars_config kelvars_platform kelvars_os)
add_dependencies(disk_test kelvars_wmic)
target_compile_definitions(disk_test PRIVATE KELVARS_WMIC_PATH="$<TARGET_FILE:kelvars_wmic>")
