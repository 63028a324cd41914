# Lays down one file that a site may edit. A copy already installed is the site's and stays as it
# is; where it differs from this version, this version goes beside it, with "_default" after its
# name. That name matches no template of the mailer, so no call type is offered twice.
#
#   install_setting(source destination-folder)
function(install_setting source folder)
  get_filename_component(name ${source} NAME)
  # file(INSTALL) puts DESTDIR before the folder by itself; the checks here must do it themselves.
  set(target $ENV{DESTDIR}${folder}/${name})
  if(NOT EXISTS ${target})
    file(INSTALL ${source} DESTINATION ${folder})
    return()
  endif()
  file(SHA256 ${source} new_default)
  file(SHA256 ${target} installed)
  if(new_default STREQUAL installed)
    message(STATUS "Up-to-date: ${target}")
    return()
  endif()
  message(STATUS "Keeping: ${target}")
  file(INSTALL ${source} DESTINATION ${folder} RENAME ${name}_default)
endfunction()
