# The kinds of target a folder can declare. A folder's files need no listing: `main.cpp` is its
# program, `*_test.cpp` are its tests, and every other source is its library.
#
# The build keeps a working installation in <build>/home, laid out as `cmake --install` lays it
# out, so that tests and developers can use it as AVERINHOME without installing.

include(CTest)
find_package(PkgConfig REQUIRED)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set(AVERIN_BUILT_HOME ${PROJECT_BINARY_DIR}/home)
file(MAKE_DIRECTORY ${AVERIN_BUILT_HOME}/bin)
foreach(folder orvex text data lib)
  file(MAKE_DIRECTORY ${AVERIN_BUILT_HOME}/${folder})
  install(CODE "include(${PROJECT_SOURCE_DIR}/cmake/install_whole.cmake)
make_installation_folder(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}\")")
endforeach()

# All that an installation needs, without the tests.
add_custom_target(programs)

# The sources of the current folder and of those sub-folders that declare no targets themselves.
function(averin_folder_sources result)
  file(GLOB sources CONFIGURE_DEPENDS *.cpp)
  file(GLOB entries LIST_DIRECTORIES true *)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry} AND NOT EXISTS ${entry}/CMakeLists.txt)
      file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${entry}/*.cpp)
      list(APPEND sources ${nested})
    endif()
  endforeach()
  set(${result} ${sources} PARENT_SCOPE)
endfunction()

# averin_library(name [USES library...])
function(averin_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" USES)
  averin_folder_sources(sources)
  list(FILTER sources EXCLUDE REGEX "(_test|/main)\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${arg_USES})
endfunction()

# averin_install(folder [PROGRAMS] [STRIP_WITH program] FILES file...): lays down files in the
# installation, each whole (cmake/install_whole.cmake).
function(averin_install folder)
  set(arguments "")
  foreach(argument ${ARGN})
    string(APPEND arguments " \"${argument}\"")
  endforeach()
  install(CODE "include(${PROJECT_SOURCE_DIR}/cmake/install_whole.cmake)
install_whole(\"${folder}\"${arguments})")
endfunction()

# averin_program(target [NAME file-name] [LINKS other-name...] [USES library...])
function(averin_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" NAME "LINKS;USES")
  if(NOT arg_NAME)
    set(arg_NAME ${target})
  endif()
  add_executable(${target} main.cpp)
  target_link_libraries(${target} PRIVATE ${arg_USES})
  # The installation lays the built program down as it is, so it carries no search path for
  # libraries that only the build has.
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${arg_NAME} RUNTIME_OUTPUT_DIRECTORY ${AVERIN_BUILT_HOME}/bin
    BUILD_WITH_INSTALL_RPATH ON)
  averin_install(bin PROGRAMS STRIP_WITH "${CMAKE_STRIP}" FILES $<TARGET_FILE:${target}>)
  add_dependencies(programs ${target})
  foreach(link ${arg_LINKS})
    file(CREATE_LINK ${arg_NAME} ${AVERIN_BUILT_HOME}/bin/${link} SYMBOLIC)
    averin_install(bin FILES ${AVERIN_BUILT_HOME}/bin/${link})
  endforeach()
endfunction()

# averin_tests(name [DISPLAY] [LOCK resource] [USES library...])
#
# DISPLAY marks tests that open windows. Tests that name the same LOCK run one at a time.
function(averin_tests name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg DISPLAY LOCK USES)
  averin_folder_sources(sources)
  list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
  add_executable(${name} ${sources})
  # Optimising test bodies costs more time than it saves.
  target_compile_options(${name} PRIVATE -O0)
  target_link_libraries(${name} PRIVATE ${arg_USES} test_support GTest::gmock_main)
  set(properties TIMEOUT 180)
  if(AVERIN_SANITIZE)
    # A sanitized program is slow to start, and some tests start hundreds.
    set(properties TIMEOUT 900)
  endif()
  if(arg_DISPLAY)
    list(APPEND properties LABELS display)
  endif()
  if(arg_LOCK)
    list(APPEND properties RESOURCE_LOCK ${arg_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${properties})
endfunction()

# averin_setting(file destination): installs a file that a site may edit, without overwriting
# the site's copy (cmake/install_setting.cmake).
function(averin_setting file destination)
  install(CODE "include(${PROJECT_SOURCE_DIR}/cmake/install_setting.cmake)
install_setting(\"${file}\" \"\${CMAKE_INSTALL_PREFIX}\" \"${destination}\")")
endfunction()

# averin_shared_files(source-folder destination [SETTINGS sub-folder...]): ships a folder of share/
# in the installation. The files of the SETTINGS sub-folders are settings (averin_setting).
function(averin_shared_files source destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" SETTINGS)
  set(root ${PROJECT_SOURCE_DIR}/share/${source})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*)
  foreach(file ${files})
    configure_file(${root}/${file} ${AVERIN_BUILT_HOME}/${destination}/${file} COPYONLY)
    get_filename_component(sub_folder ${file} DIRECTORY)
    get_filename_component(folder ${destination}/${file} DIRECTORY)
    if(sub_folder IN_LIST arg_SETTINGS)
      averin_setting(${root}/${file} ${folder})
    else()
      averin_install(${folder} FILES ${root}/${file})
    endif()
  endforeach()
endfunction()
