# The rescue stick's runner of tarnvel and tarnvel-capture (scripts/
# make-rescue-image.sh puts its 32-bit build on the stick).
add_library(rescue_run STATIC
  ${CMAKE_SOURCE_DIR}/rescue/command_file.cpp
  ${CMAKE_SOURCE_DIR}/rescue/run_success.cpp
  ${CMAKE_SOURCE_DIR}/rescue/run_log.cpp
  ${CMAKE_SOURCE_DIR}/rescue/pty_run.cpp)
target_include_directories(rescue_run PUBLIC ${CMAKE_SOURCE_DIR})
add_executable(tarnvel-rescue-run ${CMAKE_SOURCE_DIR}/rescue/rescue_run_main.cpp)
target_link_libraries(tarnvel-rescue-run PRIVATE rescue_run)
