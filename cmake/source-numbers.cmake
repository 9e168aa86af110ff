# The number that a failure report's address shows for each source file of
# the program ("0012:00E8" is line 0xE8 of converter.cpp), and the one place
# where the numbers are kept. A number once given stays with its file: the
# reports of earlier versions name the same places. Every source of the
# modules above the host layer has one (a test checks it); a new file takes
# a free number in its module's range: 01 the program, 10 conv, 20 shared,
# 30 and then 40 textio.
set(TORMEX_SOURCE_NUMBERS
  main.cpp            01
  driver.cpp          10
  settings.cpp        11
  converter.cpp       12
  writer.cpp          13
  warnings.cpp        14
  lookahead.cpp       15
  locator.cpp         20
  lists.cpp           21
  environment.cpp     22
  processframe.cpp    30
  console.cpp         31
  text.cpp            32
  filespec.cpp        33
  numbers.cpp         34
  channels.cpp        35
  pictures.cpp        36
  extended.cpp        37
  wideint.cpp         38
  inputcheck.cpp      39
  messages.cpp        3A
  picturelanguage.cpp 3B
  digits.cpp          3C
  layout.cpp          3D
  quoting.cpp         3E
  catalogue.cpp       3F
  failure.cpp         40
  report.cpp          41
  explanation.cpp     42
  namehint.cpp        43)

# Writes the table of the given targets' sources that have a number, as
# entries of report.cpp's table, into output: the file's name, its
# number and its module (the shared routines of src/shared are "ombrix",
# every other file "tormex").
function(tormex_write_source_table output)
  set(entries "")
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      get_filename_component(name ${source} NAME)
      list(FIND TORMEX_SOURCE_NUMBERS ${name} at)
      if(at EQUAL -1)
        continue()
      endif()
      math(EXPR at "${at} + 1")
      list(GET TORMEX_SOURCE_NUMBERS ${at} number)
      if(source MATCHES "(^|/)src/shared/")
        set(module kSharedModule)
      else()
        set(module kMainModule)
      endif()
      string(APPEND entries "{\"${name}\", 0x${number}, ${module}},\n")
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${output}
       CONTENT "// Made by CMake from the program's sources and cmake/source-numbers.cmake.\n${entries}")
endfunction()
