# Builds that do not depend on where the checkout lies: the compilers write every path under
# the checkout (or under a build directory outside it) as a relative one, in debug info, in
# __FILE__ and in std::source_location alike. The run-time stop's place hashes only the base
# name of the failing file, which the maps leave as it is.
#
# tovra_map_prefixes(ROOT [DIR...]): maps ROOT to "." and each DIR that does not lie inside
# ROOT to "./" and its base name, as if it lay there: a build directory named build gives the
# same bytes wherever it is. Maps never overlap, since gcc and clang disagree on which of two
# matching maps wins. A map has no trailing slash, so that it also takes the directory itself
# (the compile directory of a target made in the top of the build). The paths are taken as
# CMake sees them, which are the ones it hands the compilers. A debugger finds the sources when started in the checkout's top directory.
function(tovra_map_prefixes root)
    add_compile_options("-ffile-prefix-map=${root}=.")
    foreach(dir IN LISTS ARGN)
        string(FIND "${dir}/" "${root}/" at)
        if(NOT at EQUAL 0)
            get_filename_component(name "${dir}" NAME)
            add_compile_options("-ffile-prefix-map=${dir}=./${name}")
        endif()
    endforeach()
endfunction()
