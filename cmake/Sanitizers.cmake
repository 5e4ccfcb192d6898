# Instrumented builds, both with clang: AddressSanitizer and UndefinedBehaviorSanitizer for the
# library and everything linked to it, and libFuzzer coverage for the fuzz targets in fuzz/.
# With both options off nothing here changes the build.
option(KORVATELLE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
option(KORVATELLE_FUZZ "Build the libFuzzer targets in fuzz/ (clang; implies KORVATELLE_SANITIZE)" OFF)

if(KORVATELLE_SANITIZE OR KORVATELLE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KORVATELLE_SANITIZE and KORVATELLE_FUZZ need clang: configure with "
                            "-DCMAKE_CXX_COMPILER=clang++ or use the 'sanitize' preset.")
    endif()
    # Linked PUBLIC into korvatelle_core, so every library, tool, test and benchmark on top of it
    # is built and linked the same way. Undefined behaviour stops the program instead of scrolling by.
    add_library(korvatelle_sanitizers INTERFACE)
    target_compile_options(korvatelle_sanitizers INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(korvatelle_sanitizers INTERFACE -fsanitize=address,undefined)
    if(KORVATELLE_FUZZ)
        # Coverage feedback from our code; the fuzz targets themselves add libFuzzer's main.
        target_compile_options(korvatelle_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
    endif()
    target_link_libraries(korvatelle_core PUBLIC korvatelle_sanitizers)
endif()
