var tormexConsole = [];  // Uint8Array chunks not yet posted
var tormexErrors = [];
var tormexSentTime = 0;
var tormexData = {name: '', size: 0, read: 0};

function tormexPostProgress(force) {
  var now = Date.now();
  if (!force && now - tormexSentTime < 100) return;
  tormexSentTime = now;
  var message = {type: 'progress', read: tormexData.read, size: tormexData.size,
                 console: tormexConsole, errors: tormexErrors};
  postMessage(message, tormexConsole.concat(tormexErrors).map(function (c) { return c.buffer; }));
  tormexConsole = [];
  tormexErrors = [];
}

// Standard output and error as devices that take whole writes (the
// device's default takes a byte at a time).
function tormexCollect(fd, take) {
  var stream = FS.streams[fd];
  stream.stream_ops = Object.assign({}, stream.stream_ops, {
    write: function (stream, buffer, offset, length) {
      take(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
      return length;
    },
  });
}

Module['noInitialRun'] = true;
Module['stdin'] = function () { return null; };
Module['stdout'] = function () {};
Module['stderr'] = function () {};
Module['preRun'] = [function () {
  for (var name of ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_']) ENV[name] = undefined;
}];

var tormexRequest = null;
var tormexReady = false;

function tormexRun(request) {
  var files = request.files;
  var dataName = (request.dataName || '').toUpperCase();
  var read = WORKERFS.stream_ops.read;
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    var n = read.apply(this, arguments);
    if (stream.node.name.toUpperCase() === dataName) {
      tormexData.read = Math.max(tormexData.read, position + n);
      tormexPostProgress(false);
    }
    return n;
  };
  for (var file of files) {
    if (file.name.toUpperCase() === dataName) {
      tormexData.name = file.name;
      tormexData.size = file.size;
    }
  }
  tormexCollect(1, function (bytes) { tormexConsole.push(bytes); });
  tormexCollect(2, function (bytes) { tormexErrors.push(bytes); });
  FS.mkdir('/in');
  FS.mount(WORKERFS, {files: files}, '/in');
  FS.mkdir('/work');
  for (var file of files) FS.symlink('/in/' + file.name, '/work/' + file.name);
  FS.chdir('/work');
  if (request.lang) ENV['LANG'] = request.lang;
  var status = 255;
  Module['onExit'] = function (code) { status = code; };
  var started = Date.now();
  try {
    var returned = callMain([]);
    if (typeof returned === 'number') status = returned;
  } catch (e) {
    if (!(e instanceof ExitStatus)) {
      tormexErrors.push(new TextEncoder().encode(String(e) + '\n'));
    } else {
      status = e.status;
    }
  }
  var elapsed = Date.now() - started;
  tormexPostProgress(true);
  var outputs = [];
  var transfer = [];
  for (var name of FS.readdir('/work')) {
    if (name === '.' || name === '..') continue;
    var path = '/work/' + name;
    var mode = FS.lstat(path).mode;
    if (!FS.isFile(mode)) continue;  // the inputs are links
    var bytes = FS.readFile(path);
    outputs.push({name: name, bytes: bytes});
    transfer.push(bytes.buffer);
  }
  var heap = typeof wasmMemory !== 'undefined' ? wasmMemory.buffer.byteLength : 0;
  postMessage({type: 'done', status: status, outputs: outputs, elapsed: elapsed,
               heapBytes: heap}, transfer);
}

Module['onRuntimeInitialized'] = function () {
  tormexReady = true;
  if (tormexRequest) tormexRun(tormexRequest);
};

self.onmessage = function (event) {
  tormexRequest = event.data;
  if (tormexReady) tormexRun(tormexRequest);
};
