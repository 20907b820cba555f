# The JUCE modules the system uses, and the one configuration every binary compiles them with.
set(CORVANE_JUCE_MODULES
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_core
    juce::juce_data_structures
    juce::juce_dsp
    juce::juce_events
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra)

add_library(corvane_juce_config INTERFACE)
target_compile_definitions(corvane_juce_config INTERFACE
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
target_link_libraries(corvane_juce_config INTERFACE corvane_system_libs)

# Sanitizers instrument everything, JUCE included. A finding is never recoverable: it ends the
# run with an error, so a test or fuzz run that meets one fails.
string(REPLACE "," ";" CORVANE_SANITIZERS "${CORVANE_SANITIZE}")
if(CORVANE_FUZZ)
    list(APPEND CORVANE_SANITIZERS fuzzer-no-link address undefined)
    list(REMOVE_DUPLICATES CORVANE_SANITIZERS)
endif()
# Set for the whole tree, so that every binary links the runtime, the plug-in modules too.
if(CORVANE_SANITIZERS)
    list(JOIN CORVANE_SANITIZERS "," sanitizers)
    add_compile_options(-fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${sanitizers})
endif()

# A static library with the JUCE modules compiled into it, in the shared configuration, and any
# further sources given. What links it compiles with the same definitions and include folders, so
# JUCE's headers there agree with the code in the library. standalone: the value of
# JUCE_STANDALONE_APPLICATION (1 for programs of our own, 0 inside a host).
function(corvane_add_juce_library name standalone)
    add_library(${name} STATIC ${ARGN})
    target_link_libraries(${name}
        PRIVATE ${CORVANE_JUCE_MODULES}
        PUBLIC corvane_juce_config juce::juce_recommended_config_flags)
    target_compile_definitions(${name}
        PUBLIC JUCE_STANDALONE_APPLICATION=${standalone}
        INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES
        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# JUCE compiled once into a static library, for the test and benchmark executables.
# (The plug-in targets compile the modules themselves, with their client code.)
corvane_add_juce_library(corvane_juce 1)

# The system's own code: built once, linked by the plug-in targets, the tests and the benchmarks.
# It sees JUCE's headers and configuration but holds none of JUCE's code.
file(GLOB_RECURSE CORVANE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/sounds/*.cpp ${CMAKE_SOURCE_DIR}/sounds/*.h
    ${CMAKE_SOURCE_DIR}/core/*.cpp ${CMAKE_SOURCE_DIR}/core/*.h
    ${CMAKE_SOURCE_DIR}/editor/*.cpp ${CMAKE_SOURCE_DIR}/editor/*.h)
add_library(corvane_core STATIC ${CORVANE_SOURCES})
target_include_directories(corvane_core
    PUBLIC ${CMAKE_SOURCE_DIR}
    PRIVATE $<TARGET_PROPERTY:corvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(corvane_core PRIVATE $<TARGET_PROPERTY:corvane_juce,COMPILE_DEFINITIONS>)
target_link_libraries(corvane_core PUBLIC corvane_juce_config PRIVATE juce::juce_recommended_config_flags)
target_compile_options(corvane_core PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
