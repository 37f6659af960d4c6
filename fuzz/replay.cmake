# Every fuzz target also builds without libFuzzer, with the door's own
# compiler, as a replay of the inputs it is fuzzed from: its folder
# fuzz/corpus/<parser>/ (the seeds and every input that once crashed that
# parser) and the fixtures named after the parser, tests/data/<parser>_*, as
# run_all.sh seeds it. Included by the tests, so the sanitized build replays
# them too.
file(GLOB FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp)
list(REMOVE_ITEM FUZZ_TARGET_SOURCES ${CMAKE_SOURCE_DIR}/fuzz/fuzz_machine.cpp)
add_library(tindrel_fuzz_replay STATIC ${CMAKE_SOURCE_DIR}/fuzz/fuzz_machine.cpp
                                       ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
target_include_directories(tindrel_fuzz_replay PUBLIC ${CMAKE_SOURCE_DIR}/fuzz)
target_link_libraries(tindrel_fuzz_replay PUBLIC tindrel_core)
foreach(source ${FUZZ_TARGET_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  string(REGEX REPLACE "^fuzz_" "" parser ${name})
  add_executable(replay_${parser} ${source})
  target_link_libraries(replay_${parser} PRIVATE tindrel_fuzz_replay)
  file(GLOB inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/data/${parser}_*)
  if(EXISTS ${CMAKE_SOURCE_DIR}/fuzz/corpus/${parser})
    list(APPEND inputs ${CMAKE_SOURCE_DIR}/fuzz/corpus/${parser})
  endif()
  if(inputs)
    add_test(NAME FuzzCorpus.${parser} COMMAND replay_${parser} ${inputs})
  else()
    # A target with nothing to replay fails, rather than pass unseen.
    add_test(NAME FuzzCorpus.${parser} COMMAND replay_${parser})
  endif()
endforeach()
