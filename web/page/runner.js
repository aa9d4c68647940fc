// One run of a program built for wasm: a fresh instance, the given files in
// its working directory, the arguments, and back come its exit status, the
// bytes it wrote to standard output and error, and every file left in the
// directory. Standard input is empty and the streams are plain byte devices,
// never a terminal, so the program writes what it would write to a file.
"use strict";

const kWorkDir = "/work";

function listFiles(FS, dir, prefix, into) {
  for (const name of FS.readdir(dir)) {
    if (name === "." || name === "..") continue;
    const path = dir + "/" + name;
    const mode = FS.stat(path).mode;
    if (FS.isDir(mode)) listFiles(FS, path, prefix + name + "/", into);
    else if (FS.isFile(mode)) into[prefix + name] = FS.readFile(path);
  }
  return into;
}

function makeDirs(FS, path) {
  const parts = path.split("/").slice(0, -1);
  let at = kWorkDir;
  for (const part of parts) {
    at += "/" + part;
    try {
      FS.mkdir(at);
    } catch (e) {
      // already there
    }
  }
}

// factory: the module's factory (createTolvex); files: {relative name:
// Uint8Array}; hooks: more settings for the instance (how to instantiate).
async function runProgram(factory, args, files, hooks = {}) {
  const out = [];
  const err = [];
  let status = null;
  const started = Date.now();
  const mod = await factory({
    ...hooks,
    noInitialRun: true,
    preRun: [
      (m) => {
        m.FS.init(
          () => null,
          (b) => { if (b !== null) out.push(b); },
          (b) => { if (b !== null) err.push(b); });
      },
    ],
    onExit: (code) => { status = code; },
    // The page lives on after the program ends: stop the run, not the host.
    quit: (code, toThrow) => { status = code; throw toThrow; },
  });
  const FS = mod.FS;
  FS.mkdir(kWorkDir);
  for (const [name, bytes] of Object.entries(files)) {
    makeDirs(FS, name);
    FS.writeFile(kWorkDir + "/" + name, bytes);
  }
  FS.chdir(kWorkDir);
  // The in-memory files have one owner, the page's user: modes the program
  // gives its files never lock that user out (as for root natively).
  FS.ignorePermissions = true;
  let crash = null;
  try {
    const returned = mod.callMain(args);
    if (status === null) status = returned;
  } catch (e) {
    crash = String(e && e.message ? e.message : e);
  }
  if (status === null) status = -1;
  return {
    status,
    crash,
    stdout: Uint8Array.from(out),
    stderr: Uint8Array.from(err),
    files: listFiles(FS, kWorkDir, "", {}),
    ms: Date.now() - started,
  };
}

if (typeof module === "object" && module.exports) module.exports = { runProgram };
