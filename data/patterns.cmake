# Pattern.KRV and Search.KRV, written from their sources by the program's own rewrite with a fixed
# seed, so every build gives the same files. They lie beside the program, with their sources.
# Every fix entry is checked first to rewrite whole instructions; the build stops on one that
# does not.
set(DATEWISE_PATTERN_SEED 1950 CACHE INTERNAL "Seed of the shipped pattern files")
set(DATEWISE_PATTERN_FILES)
foreach(name Pattern Search)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${name}.Sav)
    set(target ${DATEWISE_BIN_DIR}/${name}.KRV)
    add_custom_command(OUTPUT ${target} ${DATEWISE_BIN_DIR}/${name}.Sav
        COMMAND datewise-checkpatterns ${source}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${DATEWISE_BIN_DIR}/${name}.Sav
        COMMAND datewise-rewrite ${source} ${target} --seed ${DATEWISE_PATTERN_SEED}
        DEPENDS ${source} datewise-rewrite datewise-checkpatterns
        COMMENT "Writing ${name}.KRV")
    list(APPEND DATEWISE_PATTERN_FILES ${target} ${DATEWISE_BIN_DIR}/${name}.Sav)
endforeach()
add_custom_target(datewise_patterns ALL DEPENDS ${DATEWISE_PATTERN_FILES})
set(DATEWISE_PATTERN_KRV ${DATEWISE_BIN_DIR}/Pattern.KRV CACHE INTERNAL "The fix patterns")
set(DATEWISE_SEARCH_KRV ${DATEWISE_BIN_DIR}/Search.KRV CACHE INTERNAL "The wide search patterns")

install(FILES ${DATEWISE_PATTERN_FILES} DESTINATION ${DATEWISE_INSTALL_DATADIR})
