# Lays down one file that a site may edit. The installation remembers the checksum of each setting
# it lays down, so that an upgrade can tell a site's edit from a default that was left alone:
#
#   lib/settings.sha256   one line per setting: its SHA-256 in hex, two spaces, its path below
#                         the prefix (the form that "sha256sum -c" reads)
#
# A setting still as it was installed takes the new version. One that the site changed, or that
# an installation without the list holds, is the site's and stays as it is; where it differs from
# this version, this version goes beside it, with "_default" after its name. That name matches no
# template of the mailer, so no call type is offered twice.
#
#   install_setting(source prefix folder-below-the-prefix)
include_guard()
# The installation's script runs under the oldest rules; these files are written for the newest.
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/install_whole.cmake)

function(install_setting source prefix folder)
  get_filename_component(name ${source} NAME)
  set(setting ${folder}/${name})
  # DESTDIR, when set, goes before the prefix of each file read or written.
  set(installation $ENV{DESTDIR}${prefix})
  set(target ${installation}/${setting})
  file(SHA256 ${source} new_default)
  installed_setting_checksum(${installation} ${setting} as_installed)
  if(NOT EXISTS ${target})
    lay_down_setting(${source} ${prefix}/${folder} ${name})
  else()
    file(SHA256 ${target} present)
    if(present STREQUAL new_default)
      message(STATUS "Up-to-date: ${target}")
    elseif(present STREQUAL as_installed)
      lay_down_setting(${source} ${prefix}/${folder} ${name})
    else()
      message(STATUS "Keeping: ${target}")
      lay_down_setting(${source} ${prefix}/${folder} ${name}_default)
    endif()
  endif()
  # A kept setting is remembered as the new default too: should the site take that default over,
  # the next upgrade sees the setting as left alone.
  remember_setting_checksum(${installation} ${setting} ${new_default})
  remember_installed(${prefix}/${setting})
  if(EXISTS ${target}_default)
    remember_installed(${prefix}/${setting}_default)
  endif()
  remember_installed(${prefix}/${settings_checksums})
  pass_installed_up()
endfunction()

set(settings_checksums lib/settings.sha256)

# A setting is laid down only where its contents are known to differ, whatever its time.
function(lay_down_setting source folder name)
  lay_down_whole(${source} ${folder} ${name} "${installation_file_permissions}" "")
endfunction()

# The checksum that the list gives for a setting, or nothing.
function(installed_setting_checksum installation setting result)
  set(${result} "" PARENT_SCOPE)
  if(NOT EXISTS ${installation}/${settings_checksums})
    return()
  endif()
  file(STRINGS ${installation}/${settings_checksums} lines)
  foreach(line ${lines})
    if(line MATCHES "^([0-9a-f]+)  (.*)$" AND CMAKE_MATCH_2 STREQUAL setting)
      set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(remember_setting_checksum installation setting checksum)
  set(list ${installation}/${settings_checksums})
  set(kept "")
  if(EXISTS ${list})
    file(STRINGS ${list} lines)
    foreach(line ${lines})
      if(line MATCHES "^[0-9a-f]+  (.*)$" AND NOT CMAKE_MATCH_1 STREQUAL setting)
        string(APPEND kept "${line}\n")
      endif()
    endforeach()
  endif()
  file(WRITE ${list}.installing "${kept}${checksum}  ${setting}\n")
  file(RENAME ${list}.installing ${list})
endfunction()
