# cmake --install build --prefix <dir>: the program folder as the build lays it out in build/bin,
# in <dir>/lib/corvel-php (the program, its modules and what it reads from beside itself), a
# relative link <dir>/bin/corvel-php to it (the program finds its folder through /proc/self/exe,
# so the link's own folder does not matter), the desktop entry and the icon. Test and build
# programs stay out. Included after every target is made: the modules are found by walking the
# program's links.

set(CORVEL_INSTALL_PROGRAM_DIR lib/corvel-php)
# Every rule belongs to the component "program": the install test installs that one, whose
# manifest (install_manifest_program.txt) is its own, and leaves the person's install_manifest.txt
# of the last whole install as it was.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

# The module libraries (ours, not imported ones) Target links, directly or through another.
function(corvel_linked_modules out target)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(NOT TARGET ${current} OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(imported ${current} IMPORTED)
        if(imported)
            continue()
        endif()
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(links ${current} ${property})
            if(links)
                list(APPEND queue ${links})
            endif()
        endforeach()
    endwhile()
    set(modules)
    foreach(candidate IN LISTS seen)
        get_target_property(type ${candidate} TYPE)
        get_target_property(imported ${candidate} IMPORTED)
        if(type STREQUAL "SHARED_LIBRARY" AND NOT imported)
            list(APPEND modules ${candidate})
        endif()
    endforeach()
    set(${out} ${modules} PARENT_SCOPE)
endfunction()

# The program and its modules find one another in their own folder once installed; in the build
# they keep the build folders' paths.
corvel_linked_modules(CORVEL_INSTALLED_MODULES corvel-php)
set_target_properties(corvel-php ${CORVEL_INSTALLED_MODULES} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS corvel-php ${CORVEL_INSTALLED_MODULES}
    RUNTIME DESTINATION ${CORVEL_INSTALL_PROGRAM_DIR}
    LIBRARY DESTINATION ${CORVEL_INSTALL_PROGRAM_DIR})

# What the program reads from beside itself, as the build laid it out (app/CMakeLists.txt and
# cmake/*page.cmake, cmake/jstools.cmake, tools/CMakeLists.txt).
install(DIRECTORY ${CORVEL_BIN_DIR}/data ${CORVEL_BIN_DIR}/guide ${CORVEL_BIN_DIR}/scripts
        ${CORVEL_BIN_DIR}/templates ${CORVEL_BIN_DIR}/tidy
    DESTINATION ${CORVEL_INSTALL_PROGRAM_DIR})
install(FILES ${CORVEL_BIN_DIR}/preview.htm DESTINATION ${CORVEL_INSTALL_PROGRAM_DIR})

# bin/corvel-php: a relative link, so that the installed tree can be moved or staged (DESTDIR).
set(CORVEL_INSTALL_LINK ${CMAKE_BINARY_DIR}/install-layout/corvel-php)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-layout)
file(CREATE_LINK ../${CORVEL_INSTALL_PROGRAM_DIR}/corvel-php ${CORVEL_INSTALL_LINK} SYMBOLIC)
install(FILES ${CORVEL_INSTALL_LINK} DESTINATION bin)

install(FILES ${CMAKE_SOURCE_DIR}/app/corvel-php.svg
    DESTINATION share/icons/hicolor/scalable/apps)

# The desktop entry's Exec line names the installed link by its absolute path: the menus of a
# session whose search path lacks <dir>/bin (a fresh ~/.local/bin is on it only from the next
# login) start it all the same. The prefix is known only now, so the entry is written now, by
# the program's own code, as the file associations write theirs.
install(CODE "
    # One staging folder per prefix: installs into two prefixes at once write apart.
    string(MD5 corvel_prefix_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(corvel_entry_folder \"${CMAKE_BINARY_DIR}/install-layout/\${corvel_prefix_key}\")
    set(corvel_entry \"\${corvel_entry_folder}/corvel-php.desktop\")
    file(MAKE_DIRECTORY \"\${corvel_entry_folder}\")
    # A relative --prefix is taken from the folder the install runs in, as the files are.
    get_filename_component(corvel_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    execute_process(
        COMMAND \"$<TARGET_FILE:make-desktop-entry>\" \"\${corvel_prefix}/bin/corvel-php\"
            \"\${corvel_entry}\"
        RESULT_VARIABLE corvel_result)
    if(NOT corvel_result EQUAL 0)
        message(FATAL_ERROR \"The desktop entry could not be written (\${corvel_result}).\")
    endif()
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
        FILES \"\${corvel_entry}\")
    # The desktop's file managers (GLib's) offer a program for a type only once the folder's
    # MIME cache names it. A staged install (DESTDIR) leaves that to the package's own scripts.
    find_program(corvel_update_desktop_database update-desktop-database)
    if(corvel_update_desktop_database AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
        execute_process(COMMAND \"\${corvel_update_desktop_database}\"
            \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
    endif()
")
