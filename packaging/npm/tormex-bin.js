#!/usr/bin/env node
// The tormex command of the npm package: the WebAssembly program beside it.
require('../tormex.js');
