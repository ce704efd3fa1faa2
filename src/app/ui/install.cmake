# The installed program folder holds everything that runs side by side; bin gets links to the
# program and the companion, and the desktop gets an entry with the program's icon.
install(TARGETS datewise RUNTIME DESTINATION ${DATEWISE_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/ZENTARO.HLP DESTINATION ${DATEWISE_INSTALL_DIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/orvane-datewise.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/images/icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME orvane-datewise.svg)

# What the other parts deliver is known only once every directory has been read.
function(dw_install_delivered_files)
    if(TARGET datewise-cli)
        install(TARGETS datewise-cli RUNTIME DESTINATION ${DATEWISE_INSTALL_DIR})
    endif()
    # Generated beside the program by the build; OPTIONAL while a part is still missing.
    foreach(name Pattern.KRV Search.KRV KORVA.SYS)
        install(FILES ${DATEWISE_BIN_DIR}/${name} DESTINATION ${DATEWISE_INSTALL_DIR} OPTIONAL)
    endforeach()
    foreach(program datewise datewise-cli)
        install(CODE "
            set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${DATEWISE_INSTALL_DIR}\")
            if(EXISTS \"\${folder}/${program}\")
                file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
                file(CREATE_LINK \"\${CMAKE_INSTALL_PREFIX}/${DATEWISE_INSTALL_DIR}/${program}\"
                     \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                     SYMBOLIC)
            endif()")
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dw_install_delivered_files)
