// Puts the page together into one file: the template with its styles, its
// script and the worker's source (the runner, both wasm programs with their
// binaries inside, the worker) written into it, and a Content-Security-Policy
// that lets run only these very scripts and styles and connect nowhere.
// node build-page.js OUT.html TOLVEX.js LOGO-PREVIEW.js
"use strict";
const fs = require("fs");
const path = require("path");
const crypto = require("crypto");

const [out, program, preview] = process.argv.slice(2);
const page = (name) => fs.readFileSync(path.join(__dirname, "page", name), "utf8");
const hash = (text) => "'sha256-" + crypto.createHash("sha256").update(text, "utf8").digest("base64") + "'";

// Text inside a script element ends at the first "</script"; none may occur.
function scriptText(text, what) {
  if (/<\/script/i.test(text)) throw new Error(what + " holds </script");
  return text;
}

// The binary inside each program's script goes to the worker's table of
// binaries, which it compiles once: the script would fetch its data: URL,
// which the policy forbids.
const kInlineWasm = /wasmBinaryFile="data:application\/octet-stream;base64,([A-Za-z0-9+/=]*)"/;
const binaries = {};
function withoutBinary(file, name) {
  const glue = fs.readFileSync(file, "utf8");
  const found = kInlineWasm.exec(glue);
  if (!found) throw new Error(file + ": no binary inside");
  binaries[name] = found[1];
  return glue.replace(kInlineWasm, 'wasmBinaryFile=""');
}
const glues = [withoutBinary(program, "tolvex"), withoutBinary(preview, "logo-preview")];
const worker = scriptText(
  [page("runner.js"), ...glues, "const kWasm = " + JSON.stringify(binaries) + ";",
   page("worker.js")].join("\n;\n"), "the worker's source");
const style = page("style.css");
const app = scriptText(page("app.js"), "app.js");

const policy = [
  "default-src 'none'",
  "script-src " + hash(app) + " 'wasm-unsafe-eval'",
  "worker-src blob:",
  "style-src " + hash(style),
  "img-src data: blob:",
  "connect-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join("; ");

let html = page("index.html");
const fill = (marker, text) => {
  if (!html.includes(marker)) throw new Error("index.html lacks " + marker);
  html = html.replace(marker, () => text);
};
fill("@POLICY@", policy);
fill("@STYLE@", style);
fill("@WORKER@", worker);
fill("@APP@", app);
fs.writeFileSync(out, html);
