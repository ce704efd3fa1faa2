# The installed program folder holds everything that runs side by side (the program finds its
# files beside itself); bin gets links to the program and the companion, and the desktop an entry
# with the program's icon.
install(TARGETS datewise RUNTIME DESTINATION ${DATEWISE_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/ZENTARO.HLP DESTINATION ${DATEWISE_INSTALL_DIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/orvane-datewise.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/images/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME orvane-datewise.svg)

# The companion, the pattern files and the driver install themselves into the same folder. The
# links in bin are made last, for whichever of the two programs is there by then.
function(dw_install_program_links)
    foreach(program datewise datewise-cli)
        install(CODE "
            set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${DATEWISE_INSTALL_DIR}\")
            if(EXISTS \"\${folder}/${program}\")
                file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
                file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/${DATEWISE_INSTALL_DIR}/${program}\"
                     \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                     SYMBOLIC)
                message(STATUS \"Linking: \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
            endif()")
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dw_install_program_links)

# Building the program alone (scripts/run.sh) also builds the files it needs beside it.
function(dw_program_needs_its_files)
    foreach(needed datewise_patterns korva_sys)
        if(TARGET ${needed})
            add_dependencies(datewise ${needed})
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dw_program_needs_its_files)
