// Writes the page's worker script as one JavaScript string that the page
// loads with a <script> element and starts from a blob: URL, so that the
// page works when opened from a local folder (file://), where a browser
// lets a page neither fetch a file nor start a worker from one.
//   node embed-worker.js WORKER.js OUT.js
const fs = require('fs');
const [source, target] = process.argv.slice(2);
const text = fs.readFileSync(source, 'utf8');
fs.writeFileSync(target, '// Generated from ' + require('path').basename(source) +
    ' by the build.\nself.tormexWorkerSource = ' + JSON.stringify(text) + ';\n');
