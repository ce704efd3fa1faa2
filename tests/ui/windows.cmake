# Window tests: Qt Test on the offscreen platform, driving the real windows.
find_package(Qt6 REQUIRED COMPONENTS Test)

function(dw_add_qtest name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE datewise_ui datewise_test_support datewise_warnings Qt6::Test)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        AUTOMOC ON)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS gui
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DATEWISE_BIN_DIR=${DATEWISE_BIN_DIR}")
endfunction()

dw_add_qtest(ui_startup_test startup_test.cpp)
target_compile_definitions(ui_startup_test PRIVATE
    DATEWISE_DESKTOP_ENTRY="${CMAKE_SOURCE_DIR}/src/ui/orvane-datewise.desktop")
dw_add_qtest(ui_commands_test commands_test.cpp)
dw_add_qtest(ui_worker_test worker_test.cpp)
dw_add_qtest(ui_dialogs_test dialogs_test.cpp)
target_compile_definitions(ui_dialogs_test PRIVATE
    DATEWISE_HELP_SOURCE="${CMAKE_SOURCE_DIR}/data/ZENTARO.HLP")
dw_add_qtest(ui_print_test print_test.cpp)
dw_add_qtest(ui_fonts_test fonts_test.cpp)
dw_add_qtest(ui_results_test results_test.cpp)
dw_add_qtest(ui_layout_test layout_test.cpp)
dw_add_qtest(ui_progress_test progress_test.cpp)
dw_add_qtest(ui_logview_test logview_test.cpp)
dw_add_qtest(ui_safestart_test safestart_test.cpp)
dw_add_qtest(ui_windowplace_test windowplace_test.cpp)

# The program answers --help and --version on its own, without a window or a display.
add_test(NAME ui_program_help COMMAND datewise --help)
set_tests_properties(ui_program_help PROPERTIES LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=none"
    PASS_REGULAR_EXPRESSION "^Usage: datewise \\[FILE\\|FOLDER\\]\\.\\.\\.\n.*--version")
add_test(NAME ui_program_version COMMAND datewise --version)
set_tests_properties(ui_program_version PROPERTIES LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=none"
    PASS_REGULAR_EXPRESSION "^datewise \\(Orvane DateWise Plus\\) [0-9]+\\.[0-9]+\\.[0-9]+\n$")
add_test(NAME ui_program_unknown_option COMMAND datewise --frobnicate)
set_tests_properties(ui_program_unknown_option PROPERTIES LABELS gui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" WILL_FAIL TRUE)

# Once more as on a machine that has only the regular faces of the design font.
if(UNIX AND NOT APPLE)
    set(regular_faces_config ${CMAKE_CURRENT_BINARY_DIR}/regular-faces-fonts.conf)
    file(WRITE ${regular_faces_config} [=[<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>*Condensed*</glob></rejectfont></selectfont>
</fontconfig>
]=])
    add_test(NAME ui_fonts_regular_faces_test COMMAND ui_fonts_test)
    set_tests_properties(ui_fonts_regular_faces_test PROPERTIES LABELS gui
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FONTCONFIG_FILE=${regular_faces_config}")
endif()

# Not a test: pictures of the windows, for looking at them.
add_executable(datewise_screenshots screenshots.cpp)
target_link_libraries(datewise_screenshots PRIVATE datewise_ui datewise_warnings Qt6::Test)
target_include_directories(datewise_screenshots PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(datewise_screenshots PRIVATE
    DATEWISE_HELP_SOURCE="${CMAKE_SOURCE_DIR}/data/ZENTARO.HLP" DATEWISE_BIN_DIR="${DATEWISE_BIN_DIR}")
set_target_properties(datewise_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY
    ${CMAKE_BINARY_DIR}/tests)

# Not a test: a timed Search in the window, to compare with the companion.
add_executable(datewise_searchtiming searchtiming.cpp)
target_link_libraries(datewise_searchtiming PRIVATE datewise_ui datewise_warnings Qt6::Test)
target_include_directories(datewise_searchtiming PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(datewise_searchtiming PRIVATE DATEWISE_BIN_DIR="${DATEWISE_BIN_DIR}")
set_target_properties(datewise_searchtiming PROPERTIES RUNTIME_OUTPUT_DIRECTORY
    ${CMAKE_BINARY_DIR}/tests)
