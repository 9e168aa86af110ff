var tormexConsole = null;  // TormexSink of standard output
var tormexErrors = null;
var tormexSentTime = 0;
var tormexData = {name: '', size: 0, read: 0};

function tormexPostProgress(force) {
  var now = Date.now();
  if (!force && now - tormexSentTime < 100) return;
  tormexSentTime = now;
  var message = {type: 'progress', read: tormexData.read, size: tormexData.size,
                 console: tormexConsole.take(), errors: tormexErrors.take()};
  postMessage(message, message.console.concat(message.errors).map(function (c) { return c.buffer; }));
}

// Bytes gathered in blocks of 1 MiB, handed over as whole blocks.
function TormexSink() {
  this.blocks = [];
  this.block = new Uint8Array(1 << 20);
  this.used = 0;
}
TormexSink.prototype.add = function (bytes) {
  var at = 0;
  while (at < bytes.length) {
    if (this.used === this.block.length) this.seal();
    var n = Math.min(bytes.length - at, this.block.length - this.used);
    this.block.set(bytes.subarray(at, at + n), this.used);
    this.used += n;
    at += n;
  }
};
TormexSink.prototype.seal = function () {
  if (this.used > 0) this.blocks.push(this.block.slice(0, this.used));
  this.used = 0;
};
TormexSink.prototype.take = function () {
  this.seal();
  var blocks = this.blocks;
  this.blocks = [];
  return blocks;
};

// Standard output and error as devices that take whole writes (the
// device's default takes a byte at a time).
function tormexCollect(fd, sink) {
  var stream = FS.streams[fd];
  stream.stream_ops = Object.assign({}, stream.stream_ops, {
    write: function (stream, buffer, offset, length) {
      sink.add(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
      return length;
    },
  });
}

Module['noInitialRun'] = true;
// The message catalogues are built into this script, in /tormex/locale
// (cmake/web.cmake).
Module['tormexProgramDirectory'] = '/tormex';
Module['stdin'] = function () { return null; };
Module['stdout'] = function () {};
Module['stderr'] = function () {};
var tormexRequest = null;
var tormexWaiting = false;

// The program reads its environment once, when the runtime starts: the
// start waits for the page's request, whose language sets LANG.
function tormexTakeEnvironment() {
  if (tormexRequest.lang) ENV['LANG'] = tormexRequest.lang;
}
// (The catalogues' files are made by a function already in preRun.)
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  for (var name of ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_']) ENV[name] = undefined;
  if (tormexRequest) {
    tormexTakeEnvironment();
  } else {
    tormexWaiting = true;
    addRunDependency('tormex-request');
  }
});

function tormexRun(request) {
  var files = request.files;
  var dataName = (request.dataName || '').toUpperCase();
  // A picked file is read in slices of 8 MiB (one FileReaderSync call
  // each), which the program's smaller reads take from in turn.
  var kSlice = 8 << 20;
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    var node = stream.node;
    if (position >= node.size) return 0;
    var slice = node.tormexSlice;
    if (!slice || position < slice.start || position >= slice.start + slice.bytes.length) {
      var end = Math.min(node.size, position + Math.max(length, kSlice));
      slice = node.tormexSlice = {start: position, bytes: new Uint8Array(
        WORKERFS.reader.readAsArrayBuffer(node.contents.slice(position, end)))};
    }
    var from = position - slice.start;
    var n = Math.min(length, slice.bytes.length - from);
    buffer.set(slice.bytes.subarray(from, from + n), offset);
    if (node.name.toUpperCase() === dataName) {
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
  tormexConsole = new TormexSink();
  tormexErrors = new TormexSink();
  tormexCollect(1, tormexConsole);
  tormexCollect(2, tormexErrors);
  // An output file grows by doubling (emscripten's in-memory files grow by
  // an eighth above 1 MiB, a copy of the whole file each time).
  var expand = MEMFS.expandFileStorage;
  MEMFS.expandFileStorage = function (node, capacity) {
    var previous = node.contents ? node.contents.length : 0;
    if (capacity > previous) capacity = Math.max(capacity, previous * 2);
    return expand.call(this, node, capacity);
  };
  FS.mkdir('/in');
  FS.mount(WORKERFS, {files: files}, '/in');
  FS.mkdir('/work');
  for (var file of files) FS.symlink('/in/' + file.name, '/work/' + file.name);
  FS.chdir('/work');
  var status = 255;
  Module['onExit'] = function (code) { status = code; };
  var started = Date.now();
  try {
    var returned = callMain([]);
    if (typeof returned === 'number') status = returned;
  } catch (e) {
    if (!(e instanceof ExitStatus)) {
      tormexErrors.add(new TextEncoder().encode(String(e) + '\n'));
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
  tormexRun(tormexRequest);
};

self.onmessage = function (event) {
  tormexRequest = event.data;
  if (tormexWaiting) {
    tormexWaiting = false;
    tormexTakeEnvironment();
    removeRunDependency('tormex-request');
  }
};
