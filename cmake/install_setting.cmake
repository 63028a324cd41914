# Lays down one file that a site may edit. The installation remembers the checksums of the settings
# it lays down, so that an upgrade can tell a site's edit from a default that was left alone:
#
#   lib/settings.sha256   one line per file: its SHA-256 in hex, two spaces, its path below the
#                         prefix (the form that "sha256sum -c" reads). The line of a setting holds
#                         the version last installed; that of the setting's "_default", the version
#                         last laid beside it. A list from before "_default" lines has none.
#
# A setting still as it was installed takes the new version, and a default laid beside it goes. One
# that the site changed, or that an installation without the list holds, is the site's and stays as
# it is; where it differs from this version, this version goes beside it, with "_default" after its
# name, once: a site that deleted that file does not get it back from the same version. That name
# matches no template of the mailer, so no call type is offered twice. An installation that has
# nothing to change writes nothing.
#
#   install_setting(source prefix folder-below-the-prefix)
include_guard()
# The installation's script runs under the oldest rules; these files are written for the newest.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/install_whole.cmake)

set(settings_checksums lib/settings.sha256)

function(install_setting source prefix folder)
  get_filename_component(name ${source} NAME)
  set(setting ${folder}/${name})
  set(offer ${setting}_default)
  # DESTDIR, when set, goes before the prefix of each file read or written.
  set(installation $ENV{DESTDIR}${prefix})
  set(target ${installation}/${setting})
  set(beside ${installation}/${offer})
  file(SHA256 ${source} version)
  read_setting_checksums(${installation} checksums)
  checksum_in("${checksums}" ${setting} as_installed)
  checksum_in("${checksums}" ${offer} offered)
  checksum_of(${target} present)
  if(present STREQUAL version)
    message(STATUS "Up-to-date: ${target}")
  elseif(present STREQUAL "" OR present STREQUAL as_installed)
    lay_down_whole(${source} ${prefix}/${folder} ${name} "${installation_file_permissions}" "")
    # The default laid beside is no choice any more: the setting is the installation's again.
    withdraw_offer(${beside} "${offered};${as_installed}")
    set(offered "")
  else()
    checksum_of(${beside} beside_now)
    if(version STREQUAL offered OR version STREQUAL beside_now)
      message(STATUS "Up-to-date: ${target}")
    else()
      message(STATUS "Keeping: ${target}")
      lay_down_whole(${source} ${prefix}/${folder} ${name}_default
                     "${installation_file_permissions}" "")
    endif()
    set(offered ${version})
  endif()
  remember_setting_checksums(${installation} ${setting} ${version} "${offered}")
  remember_installed(${prefix}/${setting})
  if(EXISTS ${beside})
    remember_installed(${prefix}/${offer})
  endif()
  remember_installed(${prefix}/${settings_checksums})
  pass_installed_up()
endfunction()

# A kept setting is remembered as the new default too: should the site take that default over,
# the next upgrade sees the setting as left alone. No offer leaves the "_default" line out.
function(remember_setting_checksums installation setting version offered)
  read_setting_checksums(${installation} checksums)
  set_checksum(checksums ${setting} ${version})
  set_checksum(checksums ${setting}_default "${offered}")
  write_setting_checksums(${installation} "${checksums}")
endfunction()

# The checksum of a file, or nothing when it is missing.
function(checksum_of file result)
  set(${result} "" PARENT_SCOPE)
  if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
    file(SHA256 ${file} checksum)
    set(${result} ${checksum} PARENT_SCOPE)
  endif()
endfunction()

# The lines of the list, or none.
function(read_setting_checksums installation result)
  set(lines "")
  if(EXISTS ${installation}/${settings_checksums})
    file(STRINGS ${installation}/${settings_checksums} lines)
  endif()
  set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# The checksum that the lines give for a file, or nothing.
function(checksum_in lines file result)
  set(${result} "" PARENT_SCOPE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9a-f]+)  (.*)$" AND CMAKE_MATCH_2 STREQUAL file)
      set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Gives a file its checksum in the lines: in the place of the one they gave, or after the others.
# No checksum leaves the file out. Lines that stay in place keep a list that did not change as it
# was.
function(set_checksum lines_variable file checksum)
  set(lines "")
  set(placed FALSE)
  foreach(line IN LISTS ${lines_variable})
    if(NOT (line MATCHES "^[0-9a-f]+  (.*)$" AND CMAKE_MATCH_1 STREQUAL file))
      list(APPEND lines "${line}")
    elseif(NOT checksum STREQUAL "" AND NOT placed)
      list(APPEND lines "${checksum}  ${file}")
      set(placed TRUE)
    endif()
  endforeach()
  if(NOT checksum STREQUAL "" AND NOT placed)
    list(APPEND lines "${checksum}  ${file}")
  endif()
  set(${lines_variable} "${lines}" PARENT_SCOPE)
endfunction()

# Writes the list whole, and only when it changes.
function(write_setting_checksums installation lines)
  read_setting_checksums(${installation} before)
  if(lines STREQUAL before)
    return()
  endif()
  get_filename_component(folder ${installation}/${settings_checksums} DIRECTORY)
  get_filename_component(name ${settings_checksums} NAME)
  string(REPLACE ";" "\n" contents "${lines}")
  file(WRITE ${folder}/.${name}.installing "${contents}\n")
  file(CHMOD ${folder}/.${name}.installing PERMISSIONS ${installation_file_permissions})
  file(RENAME ${folder}/.${name}.installing ${folder}/${name})
endfunction()

# Removes a default laid beside a setting that holds one of the versions that the installation laid
# down; a file that the site made there is the site's.
function(withdraw_offer file versions)
  checksum_of(${file} present)
  if(NOT present STREQUAL "" AND present IN_LIST versions)
    message(STATUS "Removing: ${file}")
    file(REMOVE ${file})
  endif()
endfunction()
