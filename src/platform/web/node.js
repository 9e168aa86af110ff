// The Node.js host of the WebAssembly build, run before the program starts:
// the .wasm beside this script is read through fs (no fetch of a file
// path), the program sees the process's own environment (not emscripten's
// fixed one), a standard handle is a terminal only when it is one, and the
// message catalogues are looked for beside this script (localeinfo.cpp).
Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '') + '.wasm');
Module['tormexProgramDirectory'] = __dirname;
Module['preRun'] = [function () {
  for (const name of ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_']) ENV[name] = undefined;
  Object.assign(ENV, process.env);
}];
Module['onRuntimeInitialized'] = function () {
  const tty = require('tty');
  for (let fd = 0; fd < 3; ++fd) {
    if (FS.streams[fd]) FS.streams[fd].tty = tty.isatty(fd);
  }
};
