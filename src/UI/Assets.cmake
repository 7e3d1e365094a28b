# The design system's carried assets, taken from the npm packages that
# scripts/setup installs under BREVANTO_NPM_DIR:
#   geist                               Geist and Geist Mono (TrueType)
#   @expo-google-fonts/instrument-serif Instrument Serif (TrueType)
#   lucide-static                       the icon images (SVG)
set(BREVANTO_NPM_DIR "/opt/brevanto/npm/node_modules" CACHE PATH
    "node_modules folder holding the design system's fonts and icons (scripts/setup installs it)")

# Asset name of each icon, in the order of the BrevantoIcon enumeration.
set(BREVANTO_ICON_NAMES
  layout-dashboard file-text calendar file-signature users landmark inbox receipt settings log-out
  bell bell-dot check clock plus chevrons-up-down x refresh-cw download scan-line
  search ellipsis building-2 mail cloud smartphone info server sliders-horizontal lock
  shield circle-user languages variable users-round plug calendar-days activity database shield-check
  history credit-card send square-pen trash-2 euro eye camera image folder
  upload triangle-alert wifi-off unlink link globe briefcase house shuffle archive
  chevron-left chevron-right palette circle-arrow-up undo-2 redo-2 chevron-down circle-check circle-x circle-alert
  wrench star copy panel-right list-filter sparkles bar-chart-3)

function(brevanto_ui_assets target)
  set(npm "${BREVANTO_NPM_DIR}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/assets")
  # resource path -> file in its package
  set(entries
    "fonts/Geist-Regular.ttf|geist/dist/fonts/geist-sans/Geist-Regular.ttf"
    "fonts/Geist-Medium.ttf|geist/dist/fonts/geist-sans/Geist-Medium.ttf"
    "fonts/Geist-SemiBold.ttf|geist/dist/fonts/geist-sans/Geist-SemiBold.ttf"
    "fonts/GeistMono-Regular.ttf|geist/dist/fonts/geist-mono/GeistMono-Regular.ttf"
    "fonts/GeistMono-Medium.ttf|geist/dist/fonts/geist-mono/GeistMono-Medium.ttf"
    "fonts/InstrumentSerif-Regular.ttf|@expo-google-fonts/instrument-serif/400Regular/InstrumentSerif_400Regular.ttf"
    "licences/Geist-OFL.txt|geist/LICENSE.txt"
    "licences/InstrumentSerif-OFL.txt|@expo-google-fonts/instrument-serif/LICENSE_FONT"
    "licences/lucide-ISC.txt|lucide-static/LICENSE")
  foreach(icon IN LISTS BREVANTO_ICON_NAMES)
    list(APPEND entries "icons/${icon}.svg|lucide-static/icons/${icon}.svg")
  endforeach()

  set(missing "")
  set(files "")
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 dest)
    list(GET parts 1 source)
    if(EXISTS "${npm}/${source}")
      configure_file("${npm}/${source}" "${out}/${dest}" COPYONLY)
      list(APPEND files "${out}/${dest}")
    else()
      list(APPEND missing "${source}")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " missing_text)
    message(FATAL_ERROR "The design system's fonts and icons are missing from ${npm}:\n  ${missing_text}\n"
                        "Run scripts/setup (it installs them from the npm registry) or set BREVANTO_NPM_DIR.")
  endif()
  # Stored as they are: the faces are handed to the font database straight from
  # the program's read-only data (BrevantoFonts), with no unpacked copy on the heap.
  qt_add_resources(${target} brevanto_ui_assets PREFIX "/brevanto" BASE "${out}" OPTIONS -no-compress FILES ${files})
endfunction()
