# The tests of the built Windows deliverables, run under Wine (the tree's emulator) where they
# are programs of our own: the CLAP module loaded with LoadLibrary by the same small host as on
# Linux, its editor in a Win32 window, and the standalone program started with its editor found in
# a screenshot. Left to Linux: the clicks on the standalone's editor (JUCE 7 repaints a Windows
# window on the display's vertical blank, which Wine 8's DXGI does not report, so under Wine a
# window shows nothing after its first paint) and its JACK run (the Windows program has no JACK).
add_library(corvane_clap_test_host STATIC ClapTestHost.cpp ClapTestHost.h)
target_include_directories(corvane_clap_test_host PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(corvane_clap_test_host PRIVATE -Wall -Wextra)

add_executable(corvane_clap_host_test ClapHostTest.cpp HostWin32Window.cpp HostWin32Window.h LoadedModule.cpp Win32Click.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/AllocationTrap.cpp)
target_link_libraries(corvane_clap_host_test PRIVATE corvane_clap_test_host GTest::gtest)
target_compile_options(corvane_clap_host_test PRIVATE -Wall -Wextra)
add_dependencies(corvane_clap_host_test CorvaneSequencer_CLAP)
add_test(NAME ClapHost COMMAND corvane_clap_host_test $<TARGET_FILE:CorvaneSequencer_CLAP>)
set_tests_properties(ClapHost PROPERTIES TIMEOUT 180)

add_executable(corvane_clap_client_test ClapClientTest.cpp HostWin32Window.cpp HostWin32Window.h)
target_link_libraries(corvane_clap_client_test PRIVATE corvane_clap corvane_clap_test_host GTest::gtest)
target_compile_options(corvane_clap_client_test PRIVATE -Wall -Wextra)
add_test(NAME ClapClient COMMAND corvane_clap_client_test)
set_tests_properties(ClapClient PROPERTIES TIMEOUT 120)

# The standalone program on the run's own virtual display, under Wine, its editor found in screenshots.
add_test(NAME StandaloneStarts
    COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/wine-run ${CMAKE_BINARY_DIR}/wine-prefix --
        ${CMAKE_SOURCE_DIR}/tests/windows/standalone_starts_wine.sh
        ${CMAKE_CURRENT_SOURCE_DIR}/standalone_clicks.sh $<TARGET_FILE:CorvaneSequencer_Standalone>)
set_tests_properties(StandaloneStarts PROPERTIES TIMEOUT 300)
