# cmake -DGROFF=<groff> -DSOURCE=<manual.ms> -DOUTPUT=<file.pdf> -P TaMakeManual.cmake
#
# Makes the user manual's PDF from its groff source (ms macros) beside the output, and puts it
# in place only when groff succeeded, said nothing and made a PDF: a manual with a fault in its
# source fails the build instead of being installed half made.
foreach(var GROFF SOURCE OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "TaMakeManual.cmake: ${var} is not set")
    endif()
endforeach()

get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
set(part "${OUTPUT}.part")

# -ms: the macros; -Tpdf: gropdf; -k: UTF-8 input; -wall: every warning.
execute_process(COMMAND "${GROFF}" -ms -Tpdf -k -wall "${SOURCE}"
                OUTPUT_FILE "${part}"
                ERROR_VARIABLE messages
                RESULT_VARIABLE result)
file(READ "${part}" head LIMIT 5 HEX)
if(NOT result EQUAL 0 OR NOT messages STREQUAL "" OR NOT head STREQUAL "255044462d")   # "%PDF-"
    file(REMOVE "${part}")
    message(FATAL_ERROR "the manual was not made from ${SOURCE} (groff: ${result}):\n${messages}")
endif()
file(RENAME "${part}" "${OUTPUT}")
