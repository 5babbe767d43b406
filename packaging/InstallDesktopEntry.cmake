# Writes the desktop entry into an installation; run while installing (`cmake --install` and
# cpack alike), when the prefix is known at last. The entry names the program by its absolute
# path, so that the menu starts it even when the prefix's bin folder is not on the session's
# PATH (~/.local/bin often is not). Installed in /usr, where the Debian package puts it and
# every PATH looks, it names the program plainly.

# A path as one argument of an Exec line: quoted when it holds more than the plain characters,
# with the quoting rules' escapes and then the string escapes of a desktop entry value.
function(tonfalo_exec_argument path out)
  if(path MATCHES "^[A-Za-z0-9_./+,:@=-]+$")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${path}")
  string(REPLACE "\\" "\\\\" quoted "\"${quoted}\"")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# template: the .desktop.in; work_dir: a folder of the build for the written entry.
function(tonfalo_install_desktop_entry template work_dir app_id executable bindir datadir)
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  if(prefix STREQUAL "/usr")
    set(TONFALO_EXEC "${executable}")
    set(TONFALO_TRY_EXEC "${executable}")
  else()
    set(program "${prefix}/${bindir}/${executable}")
    tonfalo_exec_argument("${program}" TONFALO_EXEC)
    string(REPLACE "\\" "\\\\" TONFALO_TRY_EXEC "${program}")
  endif()
  set(TONFALO_APP_ID "${app_id}")
  set(TONFALO_EXECUTABLE "${executable}")
  configure_file("${template}" "${work_dir}/${app_id}.desktop" @ONLY)
  # file(INSTALL) adds DESTDIR and lists the file for install_manifest.txt, in this function's
  # copy of the list: handed back to the installing script.
  file(INSTALL DESTINATION "${prefix}/${datadir}/applications" TYPE FILE
    FILES "${work_dir}/${app_id}.desktop")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
