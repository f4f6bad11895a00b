# cmake -DPROGRAM=... -DARGS=a,b -DOUTPUT=file [-DGZIP=ON] -P run_to_file.cmake
# Runs a program and writes what it prints to OUTPUT (gzip -9n compressed with GZIP), and
# fails the build when the program fails.
string(REPLACE "," ";" ARGS "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${ARGS} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} failed (${rc})")
endif()
if(GZIP)
  set(plain "${OUTPUT}.tmp")
  file(WRITE "${plain}" "${text}")
  execute_process(COMMAND gzip -9nc "${plain}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE rc)
  file(REMOVE "${plain}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed (${rc})")
  endif()
else()
  file(WRITE "${OUTPUT}" "${text}")
endif()
