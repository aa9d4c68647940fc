// The page's worker: runs one program per message, each in a fresh instance,
// off the page's thread. Before this file in the worker's source come the
// runner, the two factories, createTolvex (the program) and
// createLogoPreview (the converter's logo reader), and kWasm, their binaries
// in base64. Each binary is compiled once; every run instantiates it anew.
"use strict";

const kPrograms = { tolvex: createTolvex, "logo-preview": createLogoPreview };
const compiled = {};

function compiledProgram(program) {
  if (!compiled[program]) {
    const text = atob(kWasm[program]);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    compiled[program] = WebAssembly.compile(bytes);
  }
  return compiled[program];
}

function instantiateWith(program) {
  return (imports, receive) => {
    compiledProgram(program).then(async (compiledModule) =>
      receive(await WebAssembly.instantiate(compiledModule, imports), compiledModule));
    return {};
  };
}

for (const program of Object.keys(kPrograms)) compiledProgram(program);

self.onmessage = async (event) => {
  const { id, program, args, files } = event.data;
  try {
    const run = await runProgram(kPrograms[program], args, files,
      { instantiateWasm: instantiateWith(program) });
    const transfer = [run.stdout.buffer, run.stderr.buffer];
    for (const bytes of Object.values(run.files)) transfer.push(bytes.buffer);
    self.postMessage({ id, run }, transfer);
  } catch (e) {
    self.postMessage({ id, failure: String(e && e.message ? e.message : e) });
  }
};
