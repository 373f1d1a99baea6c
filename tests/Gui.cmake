# Tests of the Qt layers. Each runs with one offscreen QApplication.
add_library(zx_test_support STATIC support/PtyPair.cpp support/QtTestMain.cpp)
target_include_directories(zx_test_support PUBLIC support)
target_link_libraries(zx_test_support PUBLIC zx_serial zx_widgets Qt6::Widgets Qt6::Test GTest::gtest)
zx_strict(zx_test_support)

# LABEL: e2e (the default: against the virtual module or a program) or display (the window).
function(zx_qt_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL e2e)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} zx_test_support GTest::gtest)
    zx_strict(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${ARG_LABEL})
endfunction()

zx_qt_test(serial_test
    SOURCES serial/ComPortTest.cpp serial/DataPacketTest.cpp serial/TimerTriggerTest.cpp
    LIBS zx_serial)

# The transaction engine on a pseudo-terminal under a fake clock: milliseconds, no module.
zx_qt_test(engine_test SOURCES engine/LinkEngineTest.cpp LIBS zx_engine LABEL unit)

# The certificate model, its page and its DCC, validated against the published schema, which
# sits beside the tree and is never copied into it.
find_path(ZX_DCC_SCHEMA_DIR dcc.xsd
          PATHS ${PROJECT_SOURCE_DIR}/../shared/dcc ${PROJECT_SOURCE_DIR}/../../shared/dcc
          NO_DEFAULT_PATH DOC "the DCC 3.3.0 schemas")
zx_qt_test(certificate_test SOURCES certificate/CertificateTest.cpp certificate/AfterTheFactTest.cpp
           LIBS zx_certificate LABEL unit)
target_compile_definitions(certificate_test PRIVATE ZX_DCC_SCHEMA_DIR="${ZX_DCC_SCHEMA_DIR}")

zx_qt_test(widgets_test SOURCES widgets/WidgetsTest.cpp LIBS zx_widgets LABEL display)

zx_qt_test(window_test
    SOURCES window/AccessibilityTest.cpp window/LayoutTest.cpp window/EnablingTest.cpp window/TransactionTest.cpp window/SectionsTest.cpp window/EndToEndTest.cpp window/BenchTest.cpp
    LIBS zx_window zx_sim_support LABEL display)
target_compile_definitions(window_test PRIVATE
    ZX_WINDOW_GEOMETRY="${CMAKE_CURRENT_SOURCE_DIR}/data/window-geometry.txt"
    ZX_TS_FILE="${PROJECT_SOURCE_DIR}/translations/zentrix_de.ts"
    ZX_QM_FILE="${ZX_QM_DIR}/zentrix_de.qm" ZX_SOURCE_DIR="${PROJECT_SOURCE_DIR}/src")
add_dependencies(window_test zx_translations)

# Random sequences against the module model, offscreen only: what they prove does not depend
# on the display server.
zx_qt_test(timing_test SOURCES window/AnswerTimingTest.cpp LIBS zx_window zx_module_model)

# The window suite on real display servers: X11 (Xvfb) and Wayland (weston with a seat), and
# once under a dark desktop theme. On weston's headless backend, which has no seat and so gives
# no window the keyboard, everything but the edits' exit handlers and keyboard navigation.
set(on_display ${PROJECT_SOURCE_DIR}/tests/harness/on-display)
add_test(NAME WindowSuiteOnXcb COMMAND ${on_display} xcb $<TARGET_FILE:window_test>)
add_test(NAME WindowSuiteOnWayland COMMAND ${on_display} wayland $<TARGET_FILE:window_test>)
add_test(NAME WindowSuiteOnHeadlessWayland
         COMMAND ${on_display} wayland-headless $<TARGET_FILE:window_test>
                 --gtest_filter=-*OnExit:*FromTheKeyboard)
# Qt's Wayland plugin is unloaded before the leak report, so what it keeps to the end cannot be
# named, nor suppressed by name: no leak report for these two (the xcb run keeps its own).
set_tests_properties(WindowSuiteOnWayland WindowSuiteOnHeadlessWayland PROPERTIES
                     ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
add_test(NAME LabelsKeepTheirGapAtOneAndAHalfTimesTheScale
         COMMAND $<TARGET_FILE:window_test> --gtest_filter=Layout.LabelsKeepAGapToTheirFields)
set_tests_properties(LabelsKeepTheirGapAtOneAndAHalfTimesTheScale PROPERTIES
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=1.5")
add_test(NAME WindowLooksTheSameUnderADarkTheme
         COMMAND ${on_display} xcb $<TARGET_FILE:window_test> --gtest_filter=Layout.*)
set_tests_properties(WindowLooksTheSameUnderADarkTheme PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORMTHEME=qt6ct;XDG_CONFIG_HOME=${CMAKE_CURRENT_SOURCE_DIR}/data/dark-desktop")

# The window as a screen reader meets it, over AT-SPI on a private session bus.
add_test(NAME ScreenReaderHearsTheStatusLine COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/atspi-check)
# Real wheel and key events, faster than a module that takes 300 ms per answer.
add_test(NAME FastHandsLeaveTheModuleOnTheLastChoice
         COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/atspi-check tests/atspi/fast_hands.py --delay 300)
# Answers late, twice and never, against real input events.
add_test(NAME LateDoubledAndMissingAnswersLeaveTheWindowTruthful
         COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/atspi-check tests/atspi/answer_timing.py
                 --late 6 --late-ms 6000 --twice 4 --silent 32 --delay 200)
# A scripted module, met with real input events: answers paired oldest first, late answers and
# unknown ones said, a calibration at the list's range, another port another module.
add_test(NAME AnswersPairInOrderAndEachModuleIsItsOwn
         COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/atspi-check tests/atspi/pairing.py --delay 100
                 --late-ms 6000 --schedule 4:late,3:unknown,6:late,6:fail,7:late+fail)
# A line that loses answers: each lost answer costs its own request, never the next ones; another
# port is asked with RUN.
add_test(NAME ALostAnswerCostsOneRequest
         COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/atspi-check tests/atspi/lost_answers.py --delay 100
                 --schedule 4:silent,20:silent,20:silent,16:silent)
# The bench beside the window against a module wired to a virtual calibrator: the live reading,
# a configuration file applied and verified under a tag, a check and its certificate; and the
# same up to the check under a German desktop.
add_test(NAME TheBenchBesideTheWindow
         COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/atspi-check tests/atspi/bench.py
                 --wired-to 50 --jp6 mA --delay 20)
add_test(NAME TheBenchInGerman
         COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/atspi-check tests/atspi/bench.py
                 --wired-to 50 --jp6 mA --delay 20)
set_tests_properties(TheBenchBesideTheWindow PROPERTIES ENVIRONMENT
    "ZX_BUILD_DIR=${PROJECT_BINARY_DIR};ZX_CALIBRATOR=1")
set_tests_properties(TheBenchInGerman PROPERTIES ENVIRONMENT
    "ZX_BUILD_DIR=${PROJECT_BINARY_DIR};ZX_CALIBRATOR=1;ZX_LOCALE=de_DE.UTF-8")
# --help, --version and a missing display before any window; signals with a port open.
add_test(NAME TheToolEndsCleanly COMMAND ${PROJECT_SOURCE_DIR}/tests/harness/ends-check)
set_tests_properties(ScreenReaderHearsTheStatusLine FastHandsLeaveTheModuleOnTheLastChoice
                     LateDoubledAndMissingAnswersLeaveTheWindowTruthful
                     AnswersPairInOrderAndEachModuleIsItsOwn ALostAnswerCostsOneRequest
                     TheToolEndsCleanly PROPERTIES ENVIRONMENT "ZX_BUILD_DIR=${PROJECT_BINARY_DIR}")

# Field faults that take real time: a minute of babble, a pulled adapter.
zx_qt_test(field_fault_test SOURCES window/FieldFaultTest.cpp LIBS zx_window zx_sim_support)

# zentrix-cli against the virtual module, beside the window for the same operations.
zx_qt_test(cli_test SOURCES cli/CliTest.cpp cli/BatchTest.cpp cli/VerdictTest.cpp cli/CommandsTest.cpp cli/CheckTest.cpp cli/LoopTest.cpp cli/SignTest.cpp
    LIBS zx_cli zx_window zx_sim_support)
target_compile_definitions(cli_test PRIVATE ZX_CLI_PATH="$<TARGET_FILE:zentrix-cli>"
                                            ZX_DCC_SCHEMA_DIR="${ZX_DCC_SCHEMA_DIR}")
add_dependencies(cli_test zentrix-cli)

# A plant's records in PostgreSQL: the suite starts a private server on a Unix socket in the
# build folder, runs these against it and stops it.
find_package(PostgreSQL REQUIRED)
set(ZX_PG_DIR ${CMAKE_BINARY_DIR}/pg)
set(ZX_POSTGRES ${PROJECT_SOURCE_DIR}/tests/harness/postgres)
add_test(NAME PlantDatabaseStarts COMMAND ${ZX_POSTGRES} start ${ZX_PG_DIR})
set_tests_properties(PlantDatabaseStarts PROPERTIES FIXTURES_SETUP plant_database)
add_test(NAME PlantDatabaseStops COMMAND ${ZX_POSTGRES} stop ${ZX_PG_DIR})
set_tests_properties(PlantDatabaseStops PROPERTIES FIXTURES_CLEANUP plant_database)
add_executable(plant_test cli/PlantTest.cpp)
target_link_libraries(plant_test PRIVATE zx_records zx_sim_support zx_test_support
    PostgreSQL::PostgreSQL Qt6::Core GTest::gtest)
target_compile_definitions(plant_test PRIVATE ZX_CLI_PATH="$<TARGET_FILE:zentrix-cli>"
    ZX_POSTGRES_HARNESS="${ZX_POSTGRES}")
add_dependencies(plant_test zentrix-cli)
zx_strict(plant_test)
# One at a time: they start, stop and lock the one server.
gtest_discover_tests(plant_test DISCOVERY_TIMEOUT 60 PROPERTIES
    ENVIRONMENT "ZX_TEST_PG_DIR=${ZX_PG_DIR}" FIXTURES_REQUIRED plant_database
    RESOURCE_LOCK plant_database LABELS database)
set_tests_properties(PlantDatabaseStarts PlantDatabaseStops PROPERTIES LABELS database)
# ctest -L unit, e2e, display or database runs one kind.
set_tests_properties(WindowSuiteOnXcb WindowSuiteOnWayland WindowSuiteOnHeadlessWayland
    LabelsKeepTheirGapAtOneAndAHalfTimesTheScale WindowLooksTheSameUnderADarkTheme
    ScreenReaderHearsTheStatusLine FastHandsLeaveTheModuleOnTheLastChoice
    LateDoubledAndMissingAnswersLeaveTheWindowTruthful AnswersPairInOrderAndEachModuleIsItsOwn
    ALostAnswerCostsOneRequest TheBenchBesideTheWindow TheBenchInGerman TheToolEndsCleanly
    PROPERTIES LABELS display)

# Signing at the bench window, with pam_wrapper preloaded and PAM's test module: the machine's
# own accounts are never asked.
find_library(ZX_PAM_WRAPPER pam_wrapper)
find_file(ZX_PAM_MATRIX pam_matrix.so PATH_SUFFIXES pam_wrapper
          PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib)
add_executable(signing_window_test window/SignDialogTest.cpp)
target_link_libraries(signing_window_test PRIVATE zx_window zx_test_support GTest::gtest)
zx_strict(signing_window_test)
# The case runs under env with the wrapper preloaded (a test's ENVIRONMENT holds one variable
# through discovery).
if(ZX_PAM_WRAPPER AND ZX_PAM_MATRIX)
    set_target_properties(signing_window_test PROPERTIES CROSSCOMPILING_EMULATOR
        "env;LD_PRELOAD=${ZX_PAM_WRAPPER};PAM_WRAPPER=1;PAM_WRAPPER_DISABLE_DEEPBIND=1;UID_WRAPPER_DISABLE_DEEPBIND=1;ZX_PAM_MATRIX=${ZX_PAM_MATRIX};ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")
endif()
gtest_discover_tests(signing_window_test DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS e2e)
