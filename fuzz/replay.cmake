# Every fuzz target also builds without libFuzzer, with the door's own
# compiler, as a replay of its folder fuzz/corpus/<parser>/: the seeds and
# every input that once crashed that parser. Included by the tests.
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
  if(EXISTS ${CMAKE_SOURCE_DIR}/fuzz/corpus/${parser})
    add_test(NAME FuzzCorpus.${parser} COMMAND replay_${parser} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${parser})
  endif()
endforeach()
