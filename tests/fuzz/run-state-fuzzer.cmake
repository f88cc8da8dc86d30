# Runs the state fuzzer for a bounded time over a working copy of the seed corpus.
# Any crash, sanitizer report, leak or broken check ends the fuzzer with a
# non-zero status, which fails the test.
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(
    COMMAND "${FUZZER}"
        -max_total_time=${SECONDS}
        -rss_limit_mb=2048
        -timeout=10
        -max_len=16384
        -print_final_stats=1
        "-dict=${DICTIONARY}"
        "${WORK_DIR}" "${SEED_DIR}"
    RESULT_VARIABLE status)

if(NOT status EQUAL 0)
    message(FATAL_ERROR "The state fuzzer stopped with status ${status}")
endif()
