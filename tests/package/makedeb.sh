# makeDeb BUILD_DIR SCRATCH: cpack's Debian package of the build tree into
# SCRATCH/pkg; sets deb to its path. Ends the test when cpack fails or makes
# other than one package.
makeDeb() {
  if ! cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2/pkg" >"$2/cpack.log" 2>&1; then
    cat "$2/cpack.log"; echo "FAIL: cpack -G DEB failed"; exit 1
  fi
  local debs=("$2"/pkg/*.deb)
  [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}"; exit 1; }
  deb=${debs[0]}
}
