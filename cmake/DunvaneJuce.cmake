# JUCE from Debian's juce-modules-source.
#
# JUCE modules are interface libraries that compile their sources into whoever
# links them. Three consumers exist here:
#  - dunvane_juce_headers: include paths and definitions only. Dunvane's own
#    libraries use it, so they can be linked into the plug-in (which compiles
#    its own copy of JUCE) and into the tests alike.
#  - dunvane_juce: one static library of JUCE for tests and tools, compiled
#    once rather than once per test program.
#  - the plug-in's shared code target, set up by juce_add_plugin.
# All three share dunvane_juce_config, so every copy of JUCE is configured alike.

find_package(JUCE 7.0.5 CONFIG REQUIRED)

set(DUNVANE_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_cryptography
    juce_audio_basics
    juce_audio_processors
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_opengl)

add_library(dunvane_juce_config INTERFACE)
target_compile_definitions(dunvane_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_XRANDR=1)

add_library(dunvane_juce_headers INTERFACE)
foreach(module IN LISTS DUNVANE_JUCE_MODULES)
    target_include_directories(dunvane_juce_headers SYSTEM INTERFACE
        $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(dunvane_juce_headers INTERFACE
        $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
endforeach()
target_include_directories(dunvane_juce_headers SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce_vst3_headers,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(dunvane_juce_headers INTERFACE dunvane_juce_config)

add_library(dunvane_juce STATIC)
foreach(module IN LISTS DUNVANE_JUCE_MODULES)
    target_link_libraries(dunvane_juce PRIVATE juce::${module})
endforeach()
target_link_libraries(dunvane_juce
    PRIVATE
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
    PUBLIC
        dunvane_juce_config)
# Tests pump the message loop and host the built bundle.
target_compile_definitions(dunvane_juce PUBLIC
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1)
target_include_directories(dunvane_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:dunvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(dunvane_juce INTERFACE
    $<TARGET_PROPERTY:dunvane_juce,COMPILE_DEFINITIONS>)
