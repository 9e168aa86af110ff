// The page: the user's files, the run in a Web Worker, the console as the
// program writes it, the output files. Nothing leaves the machine: the files
// are read in the worker and the results are made into blob: URLs.
(function () {
  'use strict';

  const texts = {
    ja: {
      title: 'tormex ブラウザ版',
      intro: 'フォルダーまたはファイル（設定ファイル TORMEX.MEM、データファイル、ひな形）を選ぶと、' +
        'このページの中で変換します。ファイルはどこにも送られず、このパソコンの中だけで処理されます。',
      pickFolder: 'フォルダーを選ぶ',
      pickFiles: 'ファイルを選ぶ',
      drop: 'またはここにドロップ',
      fileName: 'ファイル名',
      role: '役割',
      size: 'サイズ',
      roleSettings: '設定ファイル',
      roleData: 'データファイル',
      roleTemplate: 'ひな形',
      roleOther: '（使わない）',
      missingSettings: 'TORMEX.MEM がありません。',
      missingNamed: (role, name) => `設定にある${role} ${name} がありません。`,
      convert: '変換する',
      cancel: '中止',
      console: '画面出力',
      consoleOmitted: (n) => `（最初の ${n.toLocaleString('ja-JP')} バイトは省略しています）`,
      errors: '説明と警告',
      noErrors: '説明や警告はありません。',
      outputs: '出力ファイル',
      zip: 'すべてを zip でダウンロード',
      download: 'ダウンロード',
      consoleDownload: '画面出力全体をダウンロード (console.txt)',
      bytes: (n) => `${n.toLocaleString('ja-JP')} バイト`,
      statusChoose: 'ファイルを選んでください。',
      statusReady: '変換できます。',
      statusLoading: 'プログラムを読み込んでいます…',
      statusRunning: '変換中です…',
      statusFinished: '終了しました。',
      statusStopped: 'メッセージを出して止まりました。',
      statusFailed: '失敗しました。',
      statusCanceled: '中止しました。出力ファイルはありません。',
      statusCode: (code) => `（終了コード ${code}）`,
      noOutputs: '出力ファイルはありません。',
      footer: 'このページはネットワークに接続しません。変換は WebAssembly 版の tormex がブラウザの中で行います。',
    },
    en: {
      title: 'tormex in the browser',
      intro: 'Choose a folder or the files (the settings file TORMEX.MEM, the data file, the template) ' +
        'and this page converts them itself. The files are never sent anywhere: they stay on this computer.',
      pickFolder: 'Choose a folder',
      pickFiles: 'Choose files',
      drop: 'or drop them here',
      fileName: 'File',
      role: 'Role',
      size: 'Size',
      roleSettings: 'settings file',
      roleData: 'data file',
      roleTemplate: 'template',
      roleOther: '(not used)',
      missingSettings: 'There is no TORMEX.MEM.',
      missingNamed: (role, name) => `The ${role} ${name} that the settings name is missing.`,
      convert: 'Convert',
      cancel: 'Cancel',
      console: 'Console',
      consoleOmitted: (n) => `(the first ${n.toLocaleString('en-US')} bytes are not shown)`,
      errors: 'Explanations and warnings',
      noErrors: 'No explanations or warnings.',
      outputs: 'Output files',
      zip: 'Download all as a zip',
      download: 'Download',
      consoleDownload: 'Download the whole console (console.txt)',
      bytes: (n) => `${n.toLocaleString('en-US')} bytes`,
      statusChoose: 'Choose the files.',
      statusReady: 'Ready to convert.',
      statusLoading: 'Loading the program…',
      statusRunning: 'Converting…',
      statusFinished: 'Finished.',
      statusStopped: 'Stopped with a message.',
      statusFailed: 'Failed.',
      statusCanceled: 'Canceled. There are no output files.',
      statusCode: (code) => ` (exit status ${code})`,
      noOutputs: 'There are no output files.',
      footer: 'This page makes no network connection. The WebAssembly build of tormex converts in the browser.',
    },
  };

  const $ = (id) => document.getElementById(id);
  const shiftJis = new TextDecoder('shift_jis');
  const utf8 = new TextDecoder('utf-8');

  const state = {
    lang: (navigator.language || 'en').toLowerCase().startsWith('ja') ? 'ja' : 'en',
    files: [],          // the File objects, in the order picked
    roles: new Map(),   // file name -> role key
    dataName: '',
    missing: [],
    worker: null,
    console: [],        // Uint8Array chunks of standard output
    consoleSize: 0,
    showing: false,
    errors: [],         // Uint8Array chunks of standard error
    status: 'statusChoose',
    exitCode: null,
    outputs: [],        // {name, bytes, url}
    zipUrl: null,
  };
  try {
    const saved = window.localStorage && localStorage.getItem('tormex-lang');
    if (saved === 'ja' || saved === 'en') state.lang = saved;
  } catch (e) { /* no storage on this page */ }

  const t = (key, ...args) => {
    const value = texts[state.lang][key];
    return typeof value === 'function' ? value(...args) : value;
  };

  function joined(chunks) {
    let size = 0;
    for (const c of chunks) size += c.length;
    const all = new Uint8Array(size);
    let at = 0;
    for (const c of chunks) {
      all.set(c, at);
      at += c.length;
    }
    return all;
  }

  function render() {
    document.documentElement.lang = state.lang;
    for (const element of document.querySelectorAll('[data-text]')) {
      element.textContent = t(element.dataset.text);
    }
    $('lang-ja').setAttribute('aria-pressed', String(state.lang === 'ja'));
    $('lang-en').setAttribute('aria-pressed', String(state.lang === 'en'));
    const body = $('inputs').querySelector('tbody');
    body.textContent = '';
    for (const file of state.files) {
      const row = body.insertRow();
      row.insertCell().textContent = file.name;
      row.insertCell().textContent = t(state.roles.get(file.name) || 'roleOther');
      const size = row.insertCell();
      size.className = 'size';
      size.textContent = t('bytes', file.size);
    }
    $('inputs').hidden = state.files.length === 0;
    $('missing').textContent = state.missing.map((m) =>
      m.role === 'roleSettings' ? t('missingSettings') : t('missingNamed', t(m.role), m.name)).join(' ');
    let status = t(state.status);
    if (state.exitCode !== null) status += t('statusCode', state.exitCode);
    $('status').textContent = status;
    $('status').className = {statusFinished: 'status-finished', statusStopped: 'status-stopped',
      statusFailed: 'status-failed'}[state.status] || '';
    $('status').dataset.state = state.status;
    const running = state.worker !== null;
    $('convert').disabled = running || !state.files.some((f) => state.roles.get(f.name) === 'roleSettings');
    $('cancel').disabled = !running;
    showStreams();
    renderOutputs();
  }

  // The console's last 64 KiB from a line start (a long run writes a line
  // per record), the explanations whole.
  const kConsoleTail = 65536;
  function consoleTail() {
    const tail = [];
    let size = 0;
    for (let i = state.console.length - 1; i >= 0 && size < kConsoleTail; --i) {
      tail.unshift(state.console[i]);
      size += state.console[i].length;
    }
    let bytes = joined(tail);
    let omitted = state.consoleSize - bytes.length;
    if (bytes.length > kConsoleTail) {
      let start = bytes.length - kConsoleTail;
      while (start < bytes.length && bytes[start - 1] !== 0x0A) ++start;
      omitted += start;
      bytes = bytes.subarray(start);
    }
    return {omitted, text: shiftJis.decode(bytes)};
  }

  function showStreams() {
    const tail = consoleTail();
    $('console-omitted').textContent = tail.omitted > 0 ? t('consoleOmitted', tail.omitted) : '';
    $('console').textContent = tail.text;
    $('console').scrollTop = $('console').scrollHeight;  // the last lines, as on a screen
    // An empty box reads as a message that failed to show: after a run
    // with nothing on standard error the page says so in words instead.
    const errors = utf8.decode(joined(state.errors));
    $('errors').textContent = errors;
    $('errors').hidden = errors === '';
    $('errors-none').textContent = errors === '' && state.exitCode !== null ? t('noErrors') : '';
  }

  function renderOutputs() {
    const list = $('outputs');
    list.textContent = '';
    if (state.exitCode !== null && state.outputs.length === 0) {
      const none = document.createElement('p');
      none.textContent = t('noOutputs');
      list.append(none);
    }
    for (const output of state.outputs) {
      const box = document.createElement('div');
      box.className = 'output';
      box.dataset.name = output.name;
      const title = document.createElement('p');
      const name = document.createElement('strong');
      name.textContent = output.name;
      const link = document.createElement('a');
      link.className = 'button download';
      link.href = output.url;
      link.download = output.name;
      link.textContent = t('download');
      title.append(name, ' — ', t('bytes', output.bytes.length), ' ', link);
      const preview = document.createElement('pre');
      preview.className = 'preview';
      preview.textContent = previewLines(output.bytes, 12);
      box.append(title, preview);
      list.append(box);
    }
    const whole = $('console-download');
    whole.hidden = !state.consoleUrl;
    if (state.consoleUrl) {
      whole.href = state.consoleUrl;
      whole.download = 'console.txt';
    }
    const zip = $('zip');
    zip.hidden = state.outputs.length === 0;
    zip.href = state.zipUrl || '#';
    if (state.zipUrl) zip.download = 'tormex-output.zip';
    else zip.removeAttribute('download');
  }

  function previewLines(bytes, count) {
    let end = 0;
    let lines = 0;
    while (end < bytes.length && lines < count) {
      if (bytes[end++] === 0x0A) ++lines;
    }
    const text = shiftJis.decode(bytes.subarray(0, end));
    return end < bytes.length ? text + '…' : text;
  }

  // The settings name the data file on line 2 and the template's base name
  // on line 6 (looked up with ".sr"); names match without regard to case.
  async function assignRoles() {
    state.roles = new Map();
    state.missing = [];
    state.dataName = '';
    const find = (name) => state.files.find((f) => f.name.toUpperCase() === name.toUpperCase());
    const settings = find('TORMEX.MEM');
    if (!settings) {
      if (state.files.length) state.missing.push({role: 'roleSettings', name: 'TORMEX.MEM'});
      return;
    }
    state.roles.set(settings.name, 'roleSettings');
    const lines = shiftJis.decode(new Uint8Array(await settings.arrayBuffer())).split(/\r\n|\r|\n/);
    const baseName = (line) => (line || '').trim().split(/[\\/:]/).pop();
    const dataName = baseName(lines[1]);
    const templateName = baseName(lines[5]);
    if (dataName) {
      state.dataName = dataName;
      const data = find(dataName);
      if (data) state.roles.set(data.name, 'roleData');
      else state.missing.push({role: 'roleData', name: dataName});
    }
    if (templateName) {
      const withType = templateName.includes('.') ? templateName : templateName + '.sr';
      const template = find(withType) || find(templateName);
      if (template) state.roles.set(template.name, 'roleTemplate');
      else state.missing.push({role: 'roleTemplate', name: withType});
    }
  }

  function clearResults() {
    for (const output of state.outputs) URL.revokeObjectURL(output.url);
    if (state.zipUrl) URL.revokeObjectURL(state.zipUrl);
    if (state.consoleUrl) URL.revokeObjectURL(state.consoleUrl);
    state.consoleUrl = null;
    state.outputs = [];
    state.zipUrl = null;
    state.console = [];
    state.consoleSize = 0;
    state.errors = [];
    state.exitCode = null;
    $('progress').value = 0;
    $('progress-text').textContent = '';
  }

  async function takeFiles(files) {
    const byName = new Map();
    for (const file of files) byName.set(file.name, file);
    state.files = [...byName.values()];
    clearResults();
    await assignRoles();
    state.status = state.files.length ? 'statusReady' : 'statusChoose';
    render();
  }

  function showProgress(read, size) {
    $('progress').max = size || 1;
    $('progress').value = Math.min(read, size || 1);
    $('progress-text').textContent = size ? `${Math.floor((100 * read) / size)}%` : '';
  }

  function finish(message) {
    state.worker.terminate();
    state.worker = null;
    state.exitCode = message.status;
    state.status = message.status === 0 ? 'statusFinished'
      : message.status === 1 ? 'statusStopped' : 'statusFailed';
    state.outputs = message.outputs.map((o) => ({
      name: o.name, bytes: o.bytes,
      url: URL.createObjectURL(new Blob([o.bytes], {type: 'application/octet-stream'})),
    }));
    state.outputs.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    if (state.consoleSize > kConsoleTail) {
      state.consoleUrl = URL.createObjectURL(new Blob(state.console, {type: 'application/octet-stream'}));
    }
    const data = state.files.find((f) => state.roles.get(f.name) === 'roleData');
    if (data && message.status === 0) showProgress(data.size, data.size);
    window.tormexLastRun = {status: message.status, elapsed: message.elapsed,
      heapBytes: message.heapBytes, pageHeapBytes: performance.memory ? performance.memory.usedJSHeapSize : 0};
    render();
  }

  function convert() {
    clearResults();
    const worker = new Worker(URL.createObjectURL(new Blob([self.tormexWorkerSource],
      {type: 'text/javascript'})));
    state.worker = worker;
    state.status = 'statusRunning';
    const data = state.files.find((f) => state.roles.get(f.name) === 'roleData');
    showProgress(0, data ? data.size : 0);
    worker.onmessage = (event) => {
      const message = event.data;
      for (const chunk of message.console || []) {
        state.console.push(chunk);
        state.consoleSize += chunk.length;
      }
      for (const chunk of message.errors || []) state.errors.push(chunk);
      if (message.type === 'progress') {
        showProgress(message.read, message.size);
        if (!state.showing) {
          state.showing = true;
          requestAnimationFrame(() => {
            state.showing = false;
            showStreams();
          });
        }
      } else if (message.type === 'done') {
        finish(message);
      }
    };
    worker.onerror = (event) => {
      state.errors.push(new TextEncoder().encode(String(event.message || event) + '\n'));
      finish({status: 255, outputs: []});
    };
    worker.postMessage({files: state.files, dataName: state.dataName,
      lang: state.lang === 'ja' ? 'ja_JP.UTF-8' : 'C.UTF-8'});
    render();
  }

  function cancel() {
    if (!state.worker) return;
    state.worker.terminate();
    state.worker = null;
    state.status = 'statusCanceled';
    render();
  }

  // The files of a dropped folder (its own files, not those of folders in it).
  function entryFiles(entry) {
    return new Promise((resolve) => {
      if (entry.isFile) {
        entry.file((file) => resolve([file]), () => resolve([]));
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        const all = [];
        const next = () => reader.readEntries(async (entries) => {
          if (!entries.length) {
            resolve(all);
            return;
          }
          for (const e of entries) if (e.isFile) all.push(...(await entryFiles(e)));
          next();
        }, () => resolve(all));
        next();
      } else {
        resolve([]);
      }
    });
  }

  $('folder').addEventListener('change', (event) => {
    // Only the chosen folder's own files: "folder/name".
    const files = [...event.target.files].filter((f) =>
      !f.webkitRelativePath || f.webkitRelativePath.split('/').length === 2);
    takeFiles(files);
  });
  $('files').addEventListener('change', (event) => takeFiles([...event.target.files]));
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', async (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const items = [...event.dataTransfer.items].map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry());
    if (items.length && items.every(Boolean)) {
      const files = [];
      for (const entry of items) files.push(...(await entryFiles(entry)));
      takeFiles(files);
    } else {
      takeFiles([...event.dataTransfer.files]);
    }
  });
  // The zip is made when it is first asked for (a CRC-32 over every byte).
  $('zip').addEventListener('click', (event) => {
    if (state.zipUrl || !state.outputs.length) return;
    event.preventDefault();
    const zip = makeStoredZip(state.outputs.map((o) => ({name: o.name, bytes: o.bytes})));
    state.zipUrl = URL.createObjectURL(new Blob([zip], {type: 'application/zip'}));
    renderOutputs();
    $('zip').click();
  });
  $('convert').addEventListener('click', convert);
  $('cancel').addEventListener('click', cancel);
  for (const lang of ['ja', 'en']) {
    $('lang-' + lang).addEventListener('click', () => {
      state.lang = lang;
      try { localStorage.setItem('tormex-lang', lang); } catch (e) { /* no storage */ }
      render();
    });
  }
  // For the page's browser test: the run's state, read-only use.
  window.tormexPageState = () => state;
  render();
})();
