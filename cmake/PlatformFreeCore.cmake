# The core builds for any desktop: it links no library but Qt's and the JSON
# one, and includes no header of the Linux platform (kernel, X11, xkbcommon,
# PulseAudio). A core target that does stops the configuration.
set(QUILLFERN_CORE_LIBRARIES Qt6::Core Qt6::Network nlohmann_json::nlohmann_json)
set(QUILLFERN_PLATFORM_HEADER "#include[ \t]*<(linux|X11|xcb|xkbcommon|pulse)/")

function(quillfern_require_platform_free)
  foreach(target IN LISTS ARGN)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    foreach(library IN LISTS libraries)
      if(NOT library IN_LIST QUILLFERN_CORE_LIBRARIES AND NOT library IN_LIST ARGN)
        message(FATAL_ERROR "core library ${target} links ${library}, which the core must not depend on")
      endif()
    endforeach()
    get_target_property(directory ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} OUTPUT_VARIABLE path)
      # Only the code written here: Qt 6.8 lists the resource code it will
      # generate among the sources, and it does not exist yet.
      get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
      if(generated)
        continue()
      endif()
      file(STRINGS ${path} platformIncludes REGEX "${QUILLFERN_PLATFORM_HEADER}")
      if(platformIncludes)
        message(FATAL_ERROR "${path} of core library ${target} includes a platform header: ${platformIncludes}")
      endif()
    endforeach()
  endforeach()
endfunction()
