# The core libraries hold no Qt: a front end other than the window (the command line, the
# plugins, a test) links them without pulling in Qt. hushwave_check_qt_free() walks everything a
# core library links, directly or through the libraries it links, and stops the configure step
# naming the core library and the way Qt reached it.

# Appends to `out` the chain from `target` to the first Qt library it links, or leaves it empty.
function(_hushwave_qt_path target chain out)
  set(found "")
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(linked ${target} ${property})
    if(NOT linked)
      continue()
    endif()
    foreach(item IN LISTS linked)
      # Generator expressions ($<LINK_ONLY:…>) wrap a library's name; the name is what counts.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item MATCHES "(^|[:/])Qt[0-9]*(::|Core|Gui|Widgets|Network)" OR item MATCHES "libQt")
        set(found "${chain} -> ${item}")
        break()
      endif()
      if(TARGET ${item} AND NOT item IN_LIST chain)
        _hushwave_qt_path(${item} "${chain} -> ${item}" deeper)
        if(deeper)
          set(found "${deeper}")
          break()
        endif()
      endif()
    endforeach()
    if(found)
      break()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(hushwave_check_qt_free)
  foreach(core IN LISTS ARGN)
    if(NOT TARGET ${core})
      message(FATAL_ERROR "Qt-free check: the core library ${core} is not defined by this build")
    endif()
    _hushwave_qt_path(${core} "${core}" path)
    if(path)
      message(FATAL_ERROR "Qt-free check: the core library ${core} links Qt (${path}); "
                          "the core must build and link without Qt")
    endif()
  endforeach()
endfunction()
