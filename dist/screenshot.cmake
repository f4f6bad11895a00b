# cmake -DPROGRAM=hexfuse -DSIZE=WxH -DARGS=a,b -DOUTPUT=file.png -P screenshot.cmake
# Takes one screenshot with the program's headless mode, with progress in a fresh folder of
# its own. The built-in player may still be playing when the frames run out (its exit code
# then says so): what counts is that the picture was written.
string(REPLACE "," ";" ARGS "${ARGS}")
set(data "${OUTPUT}.data")
file(REMOVE_RECURSE "${data}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND ${PROGRAM} --headless --window ${SIZE} --data-dir ${data} ${ARGS}
                        --screenshot ${OUTPUT}
                OUTPUT_QUIET ERROR_VARIABLE log)
file(REMOVE_RECURSE "${data}")
if(NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "no screenshot written to ${OUTPUT}:\n${log}")
endif()
