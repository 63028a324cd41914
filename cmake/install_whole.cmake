# Lays down the files of an installation whole. Each is copied under a hidden name beside its place
# and then renamed into it, so that a program that starts or reads a file meanwhile finds the old
# file or the new one, never a part of one; nor is the file of a running program ever written, which
# the system refuses.
#
#   install_whole(folder-below-the-prefix [PROGRAMS] [STRIP_WITH strip-program] FILES file...)
#
# As install(FILES) does, it leaves a file alone whose time is its source's, and a link that points
# where its source points; it names each file as laid down or up to date, and lists each among the
# files of the installation.
include_guard()
# The installation's script runs under the oldest rules; these files are written for the newest.
cmake_policy(VERSION 3.25)

set(installation_file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(installation_program_permissions ${installation_file_permissions} OWNER_EXECUTE GROUP_EXECUTE
                                     WORLD_EXECUTE)
set(installation_folder_permissions ${installation_program_permissions})

# make_installation_folder(folder): makes a folder that is not there yet, and those that it lies in,
# open to every user whatever the installer's umask, since the server runs as a user of its own.
# A folder that is there already is the site's, and is left as it is.
function(make_installation_folder folder)
  if(EXISTS ${folder} OR IS_SYMLINK ${folder})
    return()
  endif()
  get_filename_component(parent ${folder} DIRECTORY)
  make_installation_folder(${parent})
  file(MAKE_DIRECTORY ${folder})
  file(CHMOD ${folder} PERMISSIONS ${installation_folder_permissions})
endfunction()

function(install_whole folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg PROGRAMS STRIP_WITH FILES)
  set(permissions ${installation_file_permissions})
  if(arg_PROGRAMS)
    set(permissions ${installation_program_permissions})
  endif()
  set(destination ${CMAKE_INSTALL_PREFIX}/${folder})
  foreach(source ${arg_FILES})
    get_filename_component(name ${source} NAME)
    set(place $ENV{DESTDIR}${destination}/${name})
    is_up_to_date(${source} ${place} up_to_date)
    if(up_to_date)
      message(STATUS "Up-to-date: ${place}")
      if(NOT IS_SYMLINK ${place})
        file(CHMOD ${place} PERMISSIONS ${permissions})
      endif()
    else()
      lay_down_whole(${source} ${destination} ${name} "${permissions}" "${arg_STRIP_WITH}")
    endif()
    remember_installed(${destination}/${name})
  endforeach()
  pass_installed_up()
endfunction()

# lay_down_whole(source destination name permissions strip-program): lays down `source` as
# `name` in `destination`, which DESTDIR goes before, whatever is there now. A strip program, when
# the installation strips, strips the copy before it takes its place.
function(lay_down_whole source destination name permissions strip)
  set(place $ENV{DESTDIR}${destination}/${name})
  # A folder of its own for each file keeps the source's name, and so its time, on the copy.
  set(staging $ENV{DESTDIR}${destination}/.${name}.installing)
  make_installation_folder($ENV{DESTDIR}${destination})
  file(REMOVE_RECURSE ${staging})
  file(COPY ${source} DESTINATION ${staging} FILE_PERMISSIONS ${permissions})
  get_filename_component(source_name ${source} NAME)
  set(copy ${staging}/${source_name})
  if(CMAKE_INSTALL_DO_STRIP AND strip AND NOT IS_SYMLINK ${copy})
    execute_process(COMMAND ${strip} ${copy} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  message(STATUS "Installing: ${place}")
  file(RENAME ${copy} ${place})
  file(REMOVE_RECURSE ${staging})
endfunction()

# A link is up to date where it points where its source points, a file where its time is its
# source's to the second, which is all that a copy keeps.
function(is_up_to_date source place result)
  set(${result} FALSE PARENT_SCOPE)
  if(IS_SYMLINK ${source})
    if(IS_SYMLINK ${place})
      file(READ_SYMLINK ${source} wanted)
      file(READ_SYMLINK ${place} present)
      if(wanted STREQUAL present)
        set(${result} TRUE PARENT_SCOPE)
      endif()
    endif()
  elseif(EXISTS ${place} AND NOT IS_SYMLINK ${place} AND NOT IS_DIRECTORY ${place})
    file(TIMESTAMP ${source} source_time "%s" UTC)
    file(TIMESTAMP ${place} place_time "%s" UTC)
    if(source_time STREQUAL place_time)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The installation's list of its files is CMAKE_INSTALL_MANIFEST_FILES in the scope of the
# installation's script. It names each file once, below the prefix, without DESTDIR.
macro(remember_installed file)
  if(NOT "${file}" IN_LIST CMAKE_INSTALL_MANIFEST_FILES)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
  endif()
endmacro()

# Each function that remembers files passes the list up at its end.
macro(pass_installed_up)
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endmacro()
