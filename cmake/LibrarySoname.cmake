# pelorim_library_soname(<var> <library file>)
#
# Sets <var> to the name the dynamic loader knows the shared library by (its
# SONAME), for code that loads the library itself when it is first needed:
# the same library, and the same version of it, that linking would have named.
function(pelorim_library_soname var library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(NOT failed AND headers MATCHES "SONAME +([^\n ]+)")
    set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "Cannot read the SONAME of ${library}")
  endif()
endfunction()
