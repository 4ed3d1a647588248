# AMB_SANITIZE: a comma-separated list of sanitizers for every target, e.g.
# "address,undefined". Any report ends the program with a failure, so a test
# cannot pass over one. The run-time options for tests are in
# AMB_SANITIZER_ENVIRONMENT (see cmake/AmbTest.cmake).
#
# AMB_FUZZ: build the fuzz targets of tests/fuzz with clang's libFuzzer
# (needs clang); without it they are built as plain programs that run the
# inputs they are given, and the test suite runs them over their seed corpus.
set(AMB_SANITIZE "" CACHE STRING "Sanitizers for all targets, e.g. address,undefined")
option(AMB_FUZZ "Build the fuzz targets with libFuzzer (clang only)" OFF)

set(AMB_SANITIZER_ENVIRONMENT "")
if(AMB_SANITIZE)
  set(sanitize_flags -fsanitize=${AMB_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # -O1 and line tables only: a much quicker build, and reports still name
  # the file and line.
  add_compile_options(${sanitize_flags} -O1 -g1)
  add_link_options(${sanitize_flags})
  set(lsan_suppressions ${CMAKE_SOURCE_DIR}/cmake/lsan.supp)
  set(AMB_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "LSAN_OPTIONS=suppressions=${lsan_suppressions}:print_suppressions=0")
  # Test cases that a sanitizer stops on faults of their own, left out of
  # this build only until their owners mend them: "<test program>=<filter>".
  set(AMB_SANITIZER_SKIPS
    # 200 Python sessions with 60 s socket timeouts against a server slowed
    # down by the sanitizers: on a busy machine the clock decides.
    "server_app_headless_test=-PythonFtplib.TwoHundredSimultaneousDownloads"
    # Measures the server's resident memory, which under AddressSanitizer
    # also holds the allocator's quarantine of freed blocks.
    "server_app_headless_attack_test=-HostileClients.UnreadRepliesHoldTheFloodBack"
  )
  # The same settings for programs run outside CTest (tests/fuzz/run).
  list(TRANSFORM AMB_SANITIZER_ENVIRONMENT PREPEND "export " OUTPUT_VARIABLE exports)
  list(JOIN exports "\n" exports)
  file(WRITE ${CMAKE_BINARY_DIR}/sanitizer.env "${exports}\n")
endif()

if(AMB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "AMB_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Everything the targets link is instrumented for coverage; only the
  # targets themselves link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
