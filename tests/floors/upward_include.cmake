# Compiles `#include "HEADER"` against the include view VIEW; succeeds only when the compiler
# refuses it for a missing header.
string(MAKE_C_IDENTIFIER ${HEADER} id)
set(probe ${CMAKE_CURRENT_BINARY_DIR}/probe_${id}.cpp)
file(WRITE ${probe} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I ${VIEW} ${probe}
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
if(result EQUAL 0)
    message(FATAL_ERROR "${HEADER} is reachable from ${VIEW}")
endif()
if(NOT errors MATCHES "No such file")
    message(FATAL_ERROR "the compiler failed for another reason:\n${errors}")
endif()
