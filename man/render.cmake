# Turns one manual page's scdoc source into gzipped roff, at every build but written only when
# its bytes change. The page's date is the time of the last commit that changed its source
# (else of the last commit in man/, for a source not committed yet); outside a git checkout
# SOURCE_DATE_EPOCH, else the source's own time. Two builds of one checkout give the same bytes.
#   cmake -DSOURCE=... -DOUTPUT=....gz -DVERSION=... -DSCDOC=... -DGZIP=... -P render.cmake
get_filename_component(dir ${SOURCE} DIRECTORY)
set(epoch)
foreach(path ${SOURCE} .)
    execute_process(COMMAND git -C ${dir} log -1 --format=%ct -- ${path}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(epoch)
        break()
    endif()
endforeach()
if(NOT epoch AND DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
elseif(NOT epoch)
    file(TIMESTAMP ${SOURCE} epoch "%s" UTC)
endif()

set(TOVRA_VERSION ${VERSION})
set(work ${OUTPUT}.work)
configure_file(${SOURCE} ${work}.scd @ONLY)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${work}.scd OUTPUT_FILE ${work}
                ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${work} ${work}.scd)
    message(FATAL_ERROR "scdoc could not read ${SOURCE}: ${error}")
endif()
execute_process(COMMAND ${GZIP} -9nf ${work} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${work}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${work}.gz ${OUTPUT})
file(REMOVE ${work}.gz ${work}.scd)
