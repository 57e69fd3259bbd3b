# Renders one SVG at the size it declares, refusing drawings that would need
# a font look-up or another file: no <text>, no reference outside the file.
# Writes under a temporary name, so a failure leaves no picture behind.
file(STRINGS ${SVG} lines)
set(n 0)
foreach(line IN LISTS lines)
  math(EXPR n "${n} + 1")
  if(line MATCHES "<text[ >/]|<tspan|<textPath")
    message(FATAL_ERROR "${SVG}:${n}: a drawing holds no text: draw the words with the fonts")
  endif()
  if(line MATCHES "(href|src)[ \t]*=[ \t]*[\"'][^#\"']" OR line MATCHES "url\\([ \t]*['\"]?[^#'\" \t)]")
    message(FATAL_ERROR "${SVG}:${n}: a drawing refers to nothing outside itself")
  endif()
endforeach()
get_filename_component(dir ${PNG} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${RSVG} --format=png --output=${PNG}.part ${SVG}
  RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  file(REMOVE ${PNG}.part)
  message(FATAL_ERROR "${SVG}: cannot render: ${err}")
endif()
file(RENAME ${PNG}.part ${PNG})
