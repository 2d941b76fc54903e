# Every target of ours compiles with the same warning set; tavro_warnings() applies it.
function(tavro_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()
