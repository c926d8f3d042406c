# Fails when a file under src/ includes one of our headers from a folder its own folder may
# not use, so that an include pointing up a layer is red in CI rather than in a review.
# Run by ctest (test "layers"), or by hand: cmake -P scripts/check-layers.cmake
cmake_minimum_required(VERSION 3.22)
get_filename_component(src "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)

# The allowed directions. Each folder under src/ that holds code, then the folders whose
# headers it may include. Lowest layer first: platform (and platform/gui, the widget
# stand-ins) <- model <- audio (with audio/pd, our Pd objects) <- ui <- one screen folder
# each (screens do not use each other) <- app.
set(lower_than_model platform)
set(lower_than_audio ${lower_than_model} model)
set(lower_than_ui ${lower_than_audio} audio audio/pd platform/gui)
set(screens tuner metronome sessions practice settings)
set(allowed_platform platform)
set(allowed_platform/gui platform platform/gui)
set(allowed_model ${lower_than_model} model)
set(allowed_audio ${lower_than_audio} audio audio/pd)
set(allowed_audio/pd ${lower_than_audio} audio audio/pd)
set(allowed_ui ${lower_than_ui} ui)
foreach(screen IN LISTS screens)
  set(allowed_${screen} ${lower_than_ui} ui ${screen})
endforeach()
set(allowed_app ${lower_than_ui} ui ${screens} app)

# Widget code (shared controls, screens, the app) reaches the patch only through the audio
# services, never through the engine's own interfaces.
set(engine_headers audio/PdBase.h audio/PdSender.h audio/PdDispatcher.h audio/PdListener.h)
set(widget_folders ui ${screens} app)

# Includes allowed against the table while a move is under way, as "folder/file -> header";
# an entry no file needs any more fails the check, so none can be forgotten.
set(temporary_allowances)

set(problems)
set(used_allowances)
file(GLOB_RECURSE files RELATIVE "${src}" "${src}/*.h" "${src}/*.hpp" "${src}/*.c" "${src}/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT DEFINED allowed_${folder})
    list(APPEND problems "src/${file}: the folder src/${folder} is in no layer (add it to scripts/check-layers.cmake)")
    continue()
  endif()
  file(STRINGS "${src}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" included "${line}")
    # Ours when it names a file under src/, either from src/ or next to the including file.
    if(EXISTS "${src}/${folder}/${included}" AND NOT IS_DIRECTORY "${src}/${folder}/${included}")
      get_filename_component(target "${src}/${folder}/${included}" ABSOLUTE)
    elseif(EXISTS "${src}/${included}" AND NOT IS_DIRECTORY "${src}/${included}")
      get_filename_component(target "${src}/${included}" ABSOLUTE)
    else()
      continue()
    endif()
    file(RELATIVE_PATH target "${src}" "${target}")
    get_filename_component(target_folder "${target}" DIRECTORY)
    if(folder IN_LIST widget_folders AND target IN_LIST engine_headers)
      list(APPEND problems "src/${file} includes ${target}: widget code reaches the patch through a service")
      continue()
    endif()
    if(target_folder IN_LIST allowed_${folder})
      continue()
    endif()
    set(pair "${file} -> ${target}")
    if(pair IN_LIST temporary_allowances)
      list(APPEND used_allowances "${pair}")
      continue()
    endif()
    list(JOIN allowed_${folder} ", " allowed)
    list(APPEND problems "src/${file} includes ${target}: src/${folder} may include only from ${allowed}")
  endforeach()
endforeach()

foreach(pair IN LISTS temporary_allowances)
  if(NOT pair IN_LIST used_allowances)
    list(APPEND problems "temporary allowance \"${pair}\" is no longer needed: remove it from scripts/check-layers.cmake")
  endif()
endforeach()

if(problems)
  foreach(problem IN LISTS problems)
    message(NOTICE "${problem}")
  endforeach()
  message(FATAL_ERROR "Some includes point up a layer (listed above).")
endif()
list(LENGTH files count)
message(STATUS "Layers kept in ${count} files")
