# Builds the Windows installer from packaging/tormex.wxs with msitools:
#   cmake -DSETTINGS=FILE -DVERSION=X.Y.Z -DOUTPUT=FILE.msi -P make-msi.cmake
# SETTINGS (written by cmake/package-windows.cmake) names the tools, the
# program, the compiled message catalogues and the source tree. The same
# sources and SOURCE_DATE_EPOCH give the same bytes: the files go in with
# that time, the product and package codes are derived from the version and
# the contents, and wixl and msibuild run on a clock stopped at that time
# (faketime), which they write into the summary information.
include(${SETTINGS})
foreach(variable VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "make-msi.cmake: ${variable} not given")
  endif()
endforeach()

# The time of every file and of the summary information.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    string(TIMESTAMP epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
string(TIMESTAMP clock "%Y-%m-%d %H:%M:%S" UTC)  # SOURCE_DATE_EPOCH's time

# The files as they are installed, the program without symbols and notes.
get_filename_component(OUTPUT ${OUTPUT} ABSOLUTE)
set(stage ${OUTPUT}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/docs ${stage}/locale/ja/LC_MESSAGES)
execute_process(COMMAND ${STRIP} --strip-all --remove-section=.comment --remove-section=.note
                        -o ${stage}/tormex.exe ${PROGRAM} COMMAND_ERROR_IS_FATAL ANY)
file(COPY ${SOURCE_DIR}/LICENSE ${SOURCE_DIR}/README.md DESTINATION ${stage})
file(COPY ${SOURCE_DIR}/docs/formats.md ${SOURCE_DIR}/docs/faults.md DESTINATION ${stage}/docs)
file(COPY ${LOCALE_DIR}/ja/LC_MESSAGES/tormex.mo DESTINATION ${stage}/locale/ja/LC_MESSAGES)
set(files tormex.exe LICENSE README.md docs/formats.md docs/faults.md locale/ja/LC_MESSAGES/tormex.mo)
set(contents "")
foreach(file IN LISTS files)
  execute_process(COMMAND touch -h -d @${epoch} ${stage}/${file} COMMAND_ERROR_IS_FATAL ANY)
  file(SHA256 ${stage}/${file} hash)
  string(APPEND contents "${file} ${hash}\n")
endforeach()

# The product code belongs to the version; the package code to the contents.
file(STRINGS ${SOURCE_DIR}/packaging/tormex.wxs upgrade_line REGEX "UpgradeCode=")
string(REGEX REPLACE ".*UpgradeCode=\"([0-9A-F-]+)\".*" "\\1" upgrade_code "${upgrade_line}")
string(UUID product_code NAMESPACE ${upgrade_code} NAME "product ${VERSION}" TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE ${upgrade_code} NAME "package ${VERSION}\n${contents}" TYPE SHA1 UPPER)

set(stopped_clock "")
if(FAKETIME)
  set(stopped_clock ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f "${clock}")
endif()
file(REMOVE ${OUTPUT})
execute_process(
  COMMAND ${stopped_clock} ${WIXL} -a x64 -D Version=${VERSION} -D ProductCode=${product_code}
          -o ${OUTPUT} ${SOURCE_DIR}/packaging/tormex.wxs
  WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
# The folder on the system PATH ("*": the system's variable), put before
# the value there on install ("=", "[~]" after it) and taken out on
# uninstall ("-"): at the front it goes out with the ";" after it, and the
# PATH is as it was (Wine's installer keeps the ";" before an entry it takes
# out, and its cmd stops searching at an empty entry).
execute_process(
  COMMAND ${stopped_clock} ${MSIBUILD} ${OUTPUT}
    -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
    -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PATH', '=-*PATH', '[INSTALLDIR];[~]', 'Program')"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    -s "tormex ${VERSION}" "the tormex authors" "x64;1033" "{${package_code}}"
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
