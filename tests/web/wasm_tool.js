// Runs a wasm build of one of the programs in the current directory as the
// native binary would run there: node wasm_tool.js PROGRAM.js ARGS...
// The directory's files go into the instance's working directory, and what
// the run leaves there comes back: changed and new files written, removed
// files removed. The program's output and exit status become this process's.
"use strict";
const fs = require("fs");
const path = require("path");
const { runProgram } = require(path.join(__dirname, "../../web/page/runner.js"));

function readTree(dir, prefix, into) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) readTree(full, prefix + entry.name + "/", into);
    else if (entry.isFile()) into[prefix + entry.name] = new Uint8Array(fs.readFileSync(full));
  }
  return into;
}

function same(a, b) {
  return a.length === b.length && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;
}

async function main() {
  const [program, ...args] = process.argv.slice(2);
  const factory = require(path.resolve(program));
  const before = readTree(".", "", {});
  const run = await runProgram(factory, args, before);
  for (const [name, bytes] of Object.entries(run.files)) {
    if (name in before && same(before[name], bytes)) continue;
    fs.mkdirSync(path.dirname(name), { recursive: true });
    fs.writeFileSync(name, bytes);
  }
  for (const name of Object.keys(before)) if (!(name in run.files)) fs.rmSync(name);
  fs.writeSync(1, run.stdout);
  fs.writeSync(2, run.stderr);
  if (run.crash) fs.writeSync(2, "wasm run stopped: " + run.crash + "\n");
  process.exitCode = run.status < 0 ? 99 : run.status;
}

main();
