// The WebAssembly side of the test helpers: a run of the built program is a
// child process that Node.js starts (child_process.spawnSync), under
// prlimit when the run has resource limits.
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tormex::test {

namespace {

// Words separated by NUL bytes, in the order: the command's words, then
// "", then the environment's entries, then "", then the working directory.
// The child's standard output and error come back in memory that the
// caller frees; status is its exit status or -1, signal the ending signal.
// clang-format off
EM_JS(void, spawnProgram, (const char* words, int wordsLength, const char* input, int inputLength,
                           int hasInput, int timeLimit, char** output, int* outputLength,
                           char** errors, int* errorsLength, int* status, int* signal), {
  const parts = new TextDecoder().decode(HEAPU8.subarray(words, words + wordsLength)).split(String.fromCharCode(0));
  const command = [];
  let i = 0;
  for (; parts[i].length > 0; ++i) command.push(parts[i]);
  const env = {};
  for (++i; parts[i].length > 0; ++i) {
    const at = parts[i].indexOf('=');
    env[parts[i].slice(0, at)] = parts[i].slice(at + 1);
  }
  const cwd = parts[i + 1] || undefined;
  const options = {cwd, env, maxBuffer: 1 << 30, stdio: [hasInput ? 'pipe' : 'ignore', 'pipe', 'pipe']};
  if (hasInput) options.input = Buffer.from(HEAPU8.slice(input, input + inputLength));
  if (timeLimit > 0) {
    options.timeout = timeLimit * 1000;
    options.killSignal = 'SIGALRM';
  }
  const result = require('child_process').spawnSync(command[0], command.slice(1), options);
  const give = (bytes, where, length) => {
    const data = bytes || new Uint8Array(0);
    const at = _malloc(data.length + 1);
    HEAPU8.set(data, at);
    HEAP32[where >> 2] = at;
    HEAP32[length >> 2] = data.length;
  };
  give(result.stdout, output, outputLength);
  give(result.stderr, errors, errorsLength);
  HEAP32[status >> 2] = result.status === null ? -1 : result.status;
  HEAP32[signal >> 2] = result.signal ? require('os').constants.signals[result.signal] : 0;
});
// clang-format on

void appendWord(std::string& words, const std::string& word) {
  words += word;
  words.push_back('\0');
}

}  // namespace

RunResult runProgram(const RunOptions& options) {
  std::string words;
  if (options.fileSizeLimit || options.openFileLimit) {
    appendWord(words, "prlimit");
    if (options.fileSizeLimit) {
      const std::string n = std::to_string(*options.fileSizeLimit);
      appendWord(words, "--fsize=" + n + ":" + n);
    }
    if (options.openFileLimit) {
      const std::string n = std::to_string(*options.openFileLimit);
      appendWord(words, "--nofile=" + n + ":" + n);
    }
    appendWord(words, "--");
  }
  appendWord(words, TORMEX_EMULATOR);
  appendWord(words, options.program);
  for (const auto& argument : options.arguments) appendWord(words, argument);
  appendWord(words, "");
  for (const auto& entry : options.environment) appendWord(words, entry);
  appendWord(words, "");
  appendWord(words, options.workingDirectory.string());
  const std::string input = options.input.value_or("");
  char* output = nullptr;
  char* errors = nullptr;
  int outputLength = 0;
  int errorsLength = 0;
  RunResult result;
  spawnProgram(words.data(), static_cast<int>(words.size()), input.data(),
               static_cast<int>(input.size()), options.input ? 1 : 0,
               static_cast<int>(options.timeLimitSeconds.value_or(0)), &output, &outputLength,
               &errors, &errorsLength, &result.exitStatus, &result.signal);
  result.output.assign(output, static_cast<std::size_t>(outputLength));
  result.errors.assign(errors, static_cast<std::size_t>(errorsLength));
  std::free(output);
  std::free(errors);
  return result;
}

}  // namespace tormex::test
