# The hardening that Debian gives its own packages (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), on every optimised build:
#   Linux    stack protector (strong), stack clash protection, control-flow
#            protection (x86-64: -fcf-protection; ARM64: branch protection),
#            _FORTIFY_SOURCE=2, format warnings made errors where they touch
#            security, position-independent executable, -z relro -z now;
#   Windows  ASLR, high-entropy ASLR and DEP on the executable.
# The sanitizer and fuzz builds go without: their run time does its own checks.
# WebAssembly goes without too: the engine checks its memory and calls.
# TORMEX_HARDENED tells the tests whether this build is hardened.
option(TORMEX_HARDENING "Build with the hardening flags of Debian's packages" ON)
set(TORMEX_HARDENED OFF)
if(NOT TORMEX_HARDENING OR TORMEX_SANITIZE OR TORMEX_FUZZ OR EMSCRIPTEN)
  return()
endif()
set(TORMEX_HARDENED ON)
if(WIN32)
  add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  return()
endif()
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                    -Werror=format-security)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  add_compile_options(-fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  add_compile_options(-mbranch-protection=standard)
endif()
# _FORTIFY_SOURCE needs the optimiser; a compiler that defines it already
# gets the same level.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro -Wl,-z,now)
