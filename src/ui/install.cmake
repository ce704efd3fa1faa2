# The program goes to bin, the help file to the data folder beside the pattern files and the
# driver, and the desktop gets an entry, the icon and the AppStream description.
install(TARGETS datewise RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/ZENTARO.HLP DESTINATION ${DATEWISE_INSTALL_DATADIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/orvane-datewise.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/orvane-datewise.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/images/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME orvane-datewise.svg)

# Building the program alone (scripts/run.sh) also builds the files it needs beside it.
function(dw_program_needs_its_files)
    foreach(needed datewise_patterns korva_sys korvald_com)
        if(TARGET ${needed})
            add_dependencies(datewise ${needed})
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dw_program_needs_its_files)
