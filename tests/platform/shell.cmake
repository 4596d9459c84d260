kelvars_test(shell_integration_test SOURCES firewall_test.cpp registration_test.cpp shortcut_test.cpp os_shell_test.cpp
             LIBS kelvars_platform)
