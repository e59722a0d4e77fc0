# Run by CPack after it has made the .deb. CPack's Debian generator calls
# ldconfig from postinst and postrm for any shared object under usr/lib, but the
# program's own libraries sit in usr/lib/tidelark, a private folder the dynamic linker
# never searches: those scripts only cost time at each install and make
# Debian's checker warn. Here they are taken out again and the package packed anew.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot unpack ${deb}")
    endif()
    foreach(script postinst postrm)
        set(file "${tree}/DEBIAN/${script}")
        if(EXISTS "${file}")
            file(READ "${file}" text)
            # Only the scripts that do nothing but call ldconfig.
            string(REGEX REPLACE "#![^\n]*|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]" "" rest
                                 "${text}")
            if(rest STREQUAL "")
                file(REMOVE "${file}")
            endif()
        endif()
    endforeach()
    execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${deb}" OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot pack ${deb} again")
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
