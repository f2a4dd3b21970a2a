# JUCE from Debian's juce-modules-source.
#
# JUCE modules are interface libraries that compile their sources into whoever
# links them. JUCE is compiled once per build, into one static library:
#  - dunvane_juce_headers: include paths and definitions only, for Dunvane's
#    own libraries, which the fuzz programs link against a smaller JUCE.
#  - dunvane_juce: the static JUCE that the plug-in, the test programs, the
#    test host, the benchmarks and the benchmarks' empty instrument all link.
#    Only the plug-in client (the VST3 wrapper and its utilities), which needs
#    each plug-in's own names and codes, is compiled in the plug-in's targets.
# Every copy of JUCE's headers sees the same settings (dunvane_juce_config), so
# one precompiled header serves every target of a kind.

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
    JUCE_USE_XRANDR=1
    # The tests pump the message loop (MessageManager::runDispatchLoopUntil).
    # The plug-in only ever shows menus and dialogs asynchronously, so the
    # synchronous variants this adds are never called there.
    JUCE_MODAL_LOOPS_PERMITTED=1
    # The test host and the block benchmark load VST3 bundles. In the plug-in,
    # JUCE's VST3 wrapper then takes the VST3 SDK's definitions from the
    # hosting code instead of compiling its own.
    JUCE_PLUGINHOST_VST3=1)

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
target_include_directories(dunvane_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:dunvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(dunvane_juce INTERFACE
    $<TARGET_PROPERTY:dunvane_juce,COMPILE_DEFINITIONS>)
# The plug-in's copy of JUCE has always been built with hidden symbols, so
# that a host loading two of the maker's plug-ins never binds one into the
# other; the shared copy keeps that.
set_target_properties(dunvane_juce PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# Screen readers name the window after the plug-in, as JUCE does when its
# module is compiled inside a plug-in target.
get_target_property(dunvane_juce_gui_basics_path juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
set_source_files_properties("${dunvane_juce_gui_basics_path}/juce_gui_basics/juce_gui_basics.cpp"
    PROPERTIES COMPILE_DEFINITIONS "JucePlugin_Name=\"${PROJECT_NAME}\"")
