// The page: a thin shell around the program. Every action is one run of
// tolvex (or of the converter's logo reader, for pictures) in the worker, on
// the page's in-memory files; the page shows what the run printed and the
// command line that did it, and keeps each image a step left behind.
"use strict";

const $ = (id) => document.getElementById(id);
const kBusyAfterMs = 200;
const kModulesDir = "modules";

// ---- runs ---------------------------------------------------------------

const worker = new Worker(URL.createObjectURL(
  new Blob([$("worker-source").textContent], { type: "text/javascript" })));
const pending = new Map();
let nextRun = 1;
let busy = 0;
let busyTimer = null;

worker.onmessage = (event) => {
  const { id, run, failure } = event.data;
  const settle = pending.get(id);
  pending.delete(id);
  if (failure) settle.reject(new Error(failure));
  else settle.resolve(run);
};

function setStatus(text) { $("status").textContent = text; }

// Runs that last more than a moment say that the page is working.
function markBusy(delta) {
  busy += delta;
  if (busy > 0 && busyTimer === null) {
    busyTimer = setTimeout(() => {
      $("busy").hidden = false;
      document.body.classList.add("busy");
    }, kBusyAfterMs);
  }
  document.body.dataset.busy = String(busy);
  if (busy === 0) {
    clearTimeout(busyTimer);
    busyTimer = null;
    $("busy").hidden = true;
    document.body.classList.remove("busy");
  }
}

// A user's action, from the click to the last run it makes, counts as one
// piece of work.
function act(action) {
  return async (...args) => {
    markBusy(1);
    try {
      await action(...args);
    } catch (e) {
      setStatus("The page failed: " + e.message);
    } finally {
      markBusy(-1);
    }
  };
}

// One run: program "tolvex" or "logo-preview", its arguments, and the files
// of its working directory ({name: Uint8Array}); the worker gets copies.
async function run(program, args, files) {
  const id = nextRun++;
  const copies = {};
  for (const [name, bytes] of Object.entries(files)) copies[name] = bytes.slice();
  markBusy(1);
  try {
    return await new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      worker.postMessage({ id, program, args, files: copies });
    });
  } finally {
    markBusy(-1);
  }
}

const decoder = new TextDecoder("latin1");
const text = (bytes) => decoder.decode(bytes);

// The command line as a shell takes it.
function quote(word) {
  return /^[A-Za-z0-9_./:=@%+,-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}
const commandLine = (program, args) => [program, ...args].map(quote).join(" ");

// ---- the image and its steps --------------------------------------------

const state = {
  name: "",           // the image's file name in every run
  bytes: null,        // the image now
  original: null,     // as it was opened
  undo: [],           // {bytes, label} before each step
  redo: [],
  listing: null,      // the --json listing of the image now
};

// A name the program takes as an image name, not an option.
function imageName(fileName) {
  const base = fileName.split(/[\\/]/).pop() || "image.bin";
  return base.startsWith("-") ? "./" + base : base;
}

const imageFiles = (extra = {}) => ({ [state.name]: state.bytes, ...extra });

// Option words end with /err, so that an option that failed says so in the
// exit status (without it the program ends with 0 whatever happened).
const kErrWord = "/err";

// Shows a run in the list of runs: its command line (with a copy button),
// how it ended and what it printed.
function showRun(program, args, result, title) {
  const item = document.createElement("li");
  const head = document.createElement("div");
  head.className = "run-head";
  const label = document.createElement("span");
  label.className = "run-title";
  label.textContent = title;
  const code = document.createElement("code");
  code.className = "command";
  code.textContent = commandLine(program, args);
  const copy = document.createElement("button");
  copy.type = "button";
  copy.textContent = "Copy";
  copy.setAttribute("aria-label", "Copy the command line " + code.textContent);
  copy.addEventListener("click", () => copyText(code.textContent, copy));
  const status = document.createElement("span");
  status.className = result.status === 0 ? "ok" : "fail";
  status.textContent = result.crash ? "stopped: " + result.crash : "exit status " + result.status;
  head.append(label, code, copy, status);
  item.append(head);
  const printed = text(result.stdout) + text(result.stderr);
  if (printed.length > 0) {
    const pre = document.createElement("pre");
    pre.className = "output";
    pre.textContent = printed;
    item.append(pre);
  }
  $("runs").prepend(item);
  return item;
}

async function copyText(value, button) {
  try {
    await navigator.clipboard.writeText(value);
    button.textContent = "Copied";
  } catch (e) {
    // Without clipboard access: select the text for the user to copy.
    const range = document.createRange();
    range.selectNodeContents(button.previousElementSibling);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    button.textContent = "Selected";
  }
}

// Runs tolvex and shows the run.
async function tolvex(args, extra, title) {
  const result = await run("tolvex", args, imageFiles(extra));
  showRun("tolvex", args, result, title);
  return result;
}

// A run that may change the image: its result becomes a step that can be
// undone, when the image changed; a refusal leaves the image as it was.
async function changeImage(args, extra, title) {
  const result = await tolvex(args, extra, title);
  const after = result.files[state.name];
  if (after && !sameBytes(after, state.bytes)) {
    await commitStep(after, title);
  } else {
    setStatus(result.status === 0 ? title + ": the image is unchanged. " + said(result) :
      title + ": refused (exit status " + result.status + "); the image stays as it was. " + said(result));
  }
  return result;
}

// What the program said, without its banner, for the status line.
function said(result) {
  const lines = (text(result.stdout) + text(result.stderr)).split("\n")
    .filter((line) => line.trim() && !line.startsWith("TOLVEX V"));
  return lines.length ? "The program said: " + lines.join(" ") : "";
}

async function commitStep(bytes, title) {
  state.undo.push({ bytes: state.bytes, label: title });
  state.redo = [];
  state.bytes = bytes;
  setStatus(title + ": done.");
  await refresh();
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

function download(bytes, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

async function readFile(file) { return new Uint8Array(await file.arrayBuffer()); }

// ---- opening ------------------------------------------------------------

async function openImage(file) {
  state.name = imageName(file.name);
  state.bytes = await readFile(file);
  state.original = state.bytes;
  state.undo = [];
  state.redo = [];
  $("save-name").value = state.name.replace(/^\.\//, "");
  for (const id of ["steps", "overview", "pictures", "microcode", "roms-add", "system-bios", "compare",
    "command"])
    $(id).hidden = false;
  $("command-args").placeholder = quote(state.name) + " /D";
  setStatus("Opened " + state.name + ".");
  await refresh();
}

// Everything shown about the image now, each from its own run.
async function refresh() {
  $("undo").disabled = state.undo.length === 0;
  $("redo").disabled = state.redo.length === 0;
  $("step-note").hidden = state.undo.length === 0;
  $("step-note").textContent = state.undo.length === 0 ? "" :
    state.undo.length + " step(s) since it was opened; the last: " + state.undo[state.undo.length - 1].label + ".";
  const json = await run("tolvex", ["--json", state.name], imageFiles());
  const listing = parseJson(json);
  state.listing = listing;
  showListing(listing, json);
  const display = await run("tolvex", [state.name, "/D"], imageFiles());
  $("display").textContent = text(display.stdout) + text(display.stderr);
  $("display-command").replaceWith(Object.assign(commandNote("tolvex", [state.name, "/D"]),
    { id: "display-command" }));
  await showVerdict();
  await showRoms();
  await showMicrocode();
  await showPictures();
}

function parseJson(result) {
  try {
    return JSON.parse(text(result.stdout));
  } catch (e) {
    return null;
  }
}

const hex = (n) => n.toString(16).toUpperCase().padStart(5, "0") + "h";
const kilo = (n) => (n / 1024).toFixed(2) + "K";

function showListing(listing, result) {
  const body = $("modules").tBodies[0];
  body.replaceChildren();
  if (!listing || !listing.modules) {
    $("space").textContent = "The program could not list this image: " + text(result.stdout) + text(result.stderr);
    return;
  }
  for (const module of listing.modules) {
    const row = body.insertRow();
    const cells = [module.index, module.listing_name, module.stored_name,
      hex(module.unpacked_size) + " (" + kilo(module.unpacked_size) + ")",
      hex(module.extent) + " (" + kilo(module.extent) + ")"];
    labelled(row, cells);
    const actions = row.insertCell();
    actions.className = "actions";
    if (module.option_word) {
      actions.append(button("Extract", "Extract module " + module.index + ", " + module.listing_name,
        act(() => extractModule(module))));
      actions.append(button("Release", "Release module " + module.index + ", " + module.listing_name,
        act(() => releaseModule(module))));
    }
  }
  showSpace(listing.space);
  const bios = listing.bios;
  $("identity").textContent = bios && bios.id ? "BIOS " + bios.id + (bios.date ? ", " + bios.date : "") : "";
  $("bios-id").value = bios && bios.id ? bios.id : "";
}

// Cells that carry their column's heading, for the narrow layout that shows
// each row as a card.
function labelled(row, values) {
  const headings = row.closest("table").tHead.rows[0].cells;
  values.forEach((value, i) => {
    const cell = row.insertCell();
    cell.textContent = String(value);
    cell.dataset.label = headings[i].textContent;
  });
}

function button(label, accessible, action) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = label;
  b.setAttribute("aria-label", accessible);
  b.addEventListener("click", action);
  return b;
}

function showSpace(space) {
  const box = $("space");
  box.replaceChildren();
  if (!space) return;
  const used = Math.min(100, (100 * space.used) / space.total);
  const bar = document.createElement("div");
  bar.className = "bar";
  bar.setAttribute("role", "img");
  bar.setAttribute("aria-label", "Compressed space: " + used.toFixed(1) + "% used");
  const fill = document.createElement("div");
  fill.className = "bar-used";
  fill.style.width = used + "%";
  bar.append(fill);
  const legend = document.createElement("p");
  legend.textContent = "Compressed space " + hex(space.total) + " (" + kilo(space.total) + "): used " +
    hex(space.used) + " (" + kilo(space.used) + "), free " + hex(space.remaining) + " (" +
    kilo(space.remaining) + ")";
  box.append(bar, legend);
}

// The slot a module's listing name carries ("PCI ROM[A]" -> A), for the menu.
function slotOf(module) {
  const m = /\[(.)\]$/.exec(module.listing_name);
  return m ? m[1] : null;
}

function slotArgs(module) {
  const slot = slotOf(module);
  return slot ? ["--slot", slot] : [];
}

async function extractModule(module) {
  const name = module.stored_name || "module.bin";
  const args = [...slotArgs(module), "--output", name, state.name, module.option_word, "extract"];
  const result = await tolvex(args, {}, "Extract " + module.listing_name);
  const file = result.files[name];
  if (result.status === 0 && file) download(file, name);
}

async function releaseModule(module) {
  const args = [...slotArgs(module), state.name, module.option_word, "release", kErrWord];
  await changeImage(args, {}, "Release " + module.listing_name);
}

async function showVerdict() {
  const result = await run("tolvex", ["--json", "--verify", state.name], imageFiles());
  const box = $("verdict");
  box.replaceChildren();
  const verdict = parseJson(result);
  const head = document.createElement("p");
  head.className = verdict && verdict.ok ? "ok" : "fail";
  head.append(document.createTextNode(verdict ?
    "Verify: " + verdict.faults + " fault(s), " + verdict.notices + " notice(s): " +
      (verdict.ok ? "sound" : "faulty") :
    "Verify: " + text(result.stdout) + text(result.stderr)));
  box.append(head);
  if (verdict && verdict.findings && verdict.findings.length > 0) {
    const list = document.createElement("ul");
    for (const finding of verdict.findings) {
      const item = document.createElement("li");
      item.textContent = finding.severity + " (" + finding.check + "): " + finding.message;
      item.className = finding.severity === "fault" ? "fail" : "";
      list.append(item);
    }
    box.append(list);
  }
  box.append(commandNote("tolvex", ["--verify", state.name]));
}

function commandNote(program, args) {
  const p = document.createElement("p");
  p.className = "note";
  const code = document.createElement("code");
  code.className = "command";
  code.textContent = commandLine(program, args);
  p.append("From ", code);
  return p;
}

async function showRoms() {
  const args = ["--list-roms", state.name];
  const result = await run("tolvex", args, imageFiles());
  $("roms").textContent = text(result.stdout) + text(result.stderr);
  $("roms-command").replaceWith(Object.assign(commandNote("tolvex", args), { id: "roms-command" }));
}

// ---- microcode ----------------------------------------------------------

async function showMicrocode() {
  const result = await run("tolvex", ["--json", "--microcode-list", state.name], imageFiles());
  const list = parseJson(result);
  const body = $("updates").tBodies[0];
  body.replaceChildren();
  if (!list || !list.updates) return;
  for (const update of list.updates) {
    if (!update.update) continue;
    const row = body.insertRow();
    labelled(row, [update.source, update.cpuid, update.flags, update.revision, update.date,
      update.checksum_valid ? "valid" : "bad sum"]);
    const actions = row.insertCell();
    actions.className = "actions";
    const who = update.cpuid + "/" + update.flags;
    actions.append(button("Extract", "Extract the update of CPUID " + who, act(() => extractUpdate(update))));
    if (update.source === "module")
      actions.append(button("Remove", "Remove the update of CPUID " + who,
        act(() => changeImage(["--microcode-remove", who, state.name], {}, "Remove microcode " + who))));
  }
}

async function extractUpdate(update) {
  const dir = "microcode";
  const result = await tolvex(["--microcode-extract", dir, state.name], {}, "Extract microcode");
  const name = dir + "/" + update.file_name;
  if (result.status === 0 && result.files[name]) download(result.files[name], update.file_name);
}

$("microcode-form").addEventListener("submit", act(async (event) => {
  event.preventDefault();
  const files = [...$("microcode-file").files];
  if (files.length === 0) return setStatus("Choose update files first.");
  await addMicrocode(files);
}));

async function addMicrocode(files) {
  let bytes = state.bytes;
  for (const file of files) {
    const name = "updates/" + file.name;
    const result = await tolvex(["--microcode-add", name, state.name], { [name]: await readFile(file) },
      "Add microcode " + file.name);
    if (result.files[state.name] && !sameBytes(result.files[state.name], state.bytes))
      await commitStep(result.files[state.name], "Add microcode " + file.name);
    bytes = state.bytes;
  }
  void bytes;
}

// ---- option ROMs --------------------------------------------------------

$("rom-form").addEventListener("submit", act(async (event) => {
  event.preventDefault();
  const file = $("rom-file").files[0];
  if (!file) return setStatus("Choose a ROM file first.");
  const kind = $("rom-kind").value;
  const name = "roms/" + file.name;
  const args = [];
  const dry = event.submitter && event.submitter.name === "dry";
  if (dry) args.push("--dry-run");
  if ($("rom-fix").checked) args.push("--fix-rom-checksum");
  args.push(state.name, kind, name);
  const address = $("rom-address").value.trim();
  if (kind === "/isa" && address) args.push(address);
  args.push(kErrWord);
  const files = { [name]: await readFile(file) };
  if (dry) await tolvex(args, files, "Check " + file.name);
  else await changeImage(args, files, "Add " + file.name);
}));

// ---- the System BIOS ----------------------------------------------------

$("system-bios-extract").addEventListener("click", act(async () => {
  const name = "SYSBIOS.BIN";
  const result = await tolvex(["--system-bios-extract", name, state.name], {}, "Extract the System BIOS");
  if (result.status === 0 && result.files[name]) download(result.files[name], name);
}));

$("system-bios-form").addEventListener("submit", act(async (event) => {
  event.preventDefault();
  const file = $("system-bios-file").files[0];
  if (!file) return setStatus("Choose the System BIOS file first.");
  const name = "bios/" + file.name;
  await changeImage(["--system-bios-replace", name, state.name], { [name]: await readFile(file) },
    "Replace the System BIOS with " + file.name);
}));

$("bios-id-form").addEventListener("submit", act(async (event) => {
  event.preventDefault();
  await changeImage(["--set-bios-id", $("bios-id").value, state.name], {}, "Set the BIOS ID");
}));

// ---- comparing, checksums -----------------------------------------------

$("diff-file").addEventListener("change", act(async () => {
  const file = $("diff-file").files[0];
  if (!file) return;
  let other = "other/" + imageName(file.name).replace(/^\.\//, "");
  await tolvex(["--diff", state.name, other], { [other]: await readFile(file) }, "Compare");
}));

$("checksums").addEventListener("click", act(() =>
  changeImage(["--rewrite-checksums", state.name], {}, "Rewrite checksums")));

// ---- pictures -----------------------------------------------------------

const kPictureWord = /^\/(logo|epa)[1-7]?$/i;

// Every picture module decoded by the program, then drawn by the
// converter's own reader.
async function showPictures() {
  const box = $("picture-list");
  box.replaceChildren();
  const modules = (state.listing && state.listing.modules || []).filter((m) => kPictureWord.test(m.option_word || ""));
  fillLogoWords(modules);
  if (modules.length === 0) {
    box.textContent = "No picture modules.";
    return;
  }
  const args = ["--extract-all", kModulesDir, state.name];
  const all = await run("tolvex", args, imageFiles());
  for (const module of modules) {
    const prefix = kModulesDir + "/" + String(module.index).padStart(2, "0") + "_";
    const name = Object.keys(all.files).find((n) => n.startsWith(prefix));
    const figure = await pictureFigure(module.listing_name, name, name && all.files[name],
      commandLine("tolvex", args));
    figure.dataset.module = String(module.index);
    box.append(figure);
  }
}

// A figure of one logo file: drawn at its real size and magnified, with its
// form and size under it, and the command lines that give the same picture.
async function pictureFigure(title, name, bytes, extractLine) {
  const figure = document.createElement("figure");
  figure.className = "picture";
  const caption = document.createElement("figcaption");
  if (!bytes) {
    caption.textContent = title + ": the program could not decode it.";
    figure.append(caption);
    return figure;
  }
  const result = await run("logo-preview", [name, "preview.pam"], { [name]: bytes });
  const pam = result.files["preview.pam"];
  if (result.status !== 0 || !pam) {
    caption.textContent = title + ": " + text(result.stderr).trim();
    figure.append(caption);
    return figure;
  }
  const picture = readPam(pam);
  const real = canvasOf(picture);
  real.className = "real";
  real.setAttribute("role", "img");
  real.setAttribute("aria-label", title + " at its real size");
  const big = canvasOf(picture);
  big.className = "magnified";
  big.setAttribute("role", "img");
  big.setAttribute("aria-label", title + " magnified");
  big.style.width = picture.width * 2 + "px";
  const frames = document.createElement("div");
  frames.className = "frames";
  frames.append(real, big);
  caption.append(title + ": " + text(result.stdout).trim());
  caption.append(document.createElement("br"));
  const code = document.createElement("code");
  code.className = "command";
  code.textContent = extractLine + " && orbm2tiff " + quote(name) + " picture.tiff";
  caption.append(code);
  figure.append(frames, caption);
  return figure;
}

// The reader's PAM: a text header up to ENDHDR, then RGBA rows.
function readPam(bytes) {
  const head = text(bytes.subarray(0, Math.min(bytes.length, 200)));
  const end = head.indexOf("ENDHDR\n") + "ENDHDR\n".length;
  const field = (key) => Number(new RegExp(key + " (\\d+)").exec(head)[1]);
  return { width: field("WIDTH"), height: field("HEIGHT"), rgba: bytes.subarray(end) };
}

function canvasOf(picture) {
  const canvas = document.createElement("canvas");
  canvas.width = picture.width;
  canvas.height = picture.height;
  const context = canvas.getContext("2d");
  const data = new ImageData(new Uint8ClampedArray(picture.rgba.slice(0, picture.width * picture.height * 4)),
    picture.width, picture.height);
  context.putImageData(data, 0, 0);
  return canvas;
}

function fillLogoWords(modules) {
  const select = $("logo-word");
  const chosen = select.value;
  select.replaceChildren();
  const words = new Set(modules.map((m) => m.option_word.toLowerCase()));
  for (const word of ["/logo", "/epa"]) words.add(word);
  for (const word of words) {
    const option = document.createElement("option");
    option.value = word;
    option.textContent = word + (modules.some((m) => m.option_word.toLowerCase() === word) ? " (replaces)" : " (adds)");
    select.append(option);
  }
  if (chosen && words.has(chosen)) select.value = chosen;
}

let proposal = null;

$("logo-form").addEventListener("submit", act(async (event) => {
  event.preventDefault();
  const file = $("logo-file").files[0];
  if (!file) return setStatus("Choose a picture first.");
  const picture = await pictureAsBmp(file);
  if (picture.problem) return setStatus(picture.problem);
  const word = $("logo-word").value;
  const name = "pictures/" + picture.name;
  const args = [];
  if ($("logo-fit").checked) args.push("--fit");
  if ($("logo-dither").checked) args.push("--dither");
  args.push(state.name, word, name, kErrWord);
  const files = { [name]: picture.bytes };
  const result = await tolvex(args, files, "Logo from " + file.name + " (not yet written)");
  const after = result.files[state.name];
  if (result.status !== 0 || !after || sameBytes(after, state.bytes)) {
    setStatus("The program did not take the picture; the image stays as it was. " + said(result));
    return;
  }
  // Drawn from the image the run made: the module as the board reads it.
  const extracted = await run("tolvex", ["--output", "logo.bin", state.name, word, "extract"],
    { [state.name]: after });
  const box = $("logo-proposal-picture");
  box.replaceChildren(await pictureFigure(word + " as it would be written", "logo.bin",
    extracted.files["logo.bin"], commandLine("tolvex", ["--output", "logo.bin", state.name, word, "extract"])));
  proposal = { bytes: after, title: "Logo " + word + " from " + file.name, picture: files };
  $("logo-proposal-text").replaceChildren("This is how the board will draw the logo that ",
    Object.assign(document.createElement("code"), { className: "command", textContent: commandLine("tolvex", args) }),
    " writes. Accept writes it into the image.");
  $("logo-proposal").hidden = false;
  $("logo-accept").focus();
}));

$("logo-accept").addEventListener("click", act(async () => {
  if (!proposal) return;
  const { bytes, title } = proposal;
  proposal = null;
  $("logo-proposal").hidden = true;
  await commitStep(bytes, title);
}));

$("logo-back").addEventListener("click", () => {
  proposal = null;
  $("logo-proposal").hidden = true;
  setStatus("The logo was not written.");
  $("logo-file").focus();
});

// A picture for the program: a BMP as it is; any other picture the browser
// opens as the same pixels in a BMP, indexed for 256 colours at most, else of
// 24 bits (no colour is changed here: choosing colours, and fitting the
// picture to the board, is the program's work).
async function pictureAsBmp(file) {
  const bytes = await readFile(file);
  if (bytes[0] === 0x42 && bytes[1] === 0x4d) return { name: file.name, bytes };
  let bitmap;
  try {
    // The stored colours as they are, not as this screen would show them.
    bitmap = await createImageBitmap(new Blob([bytes]),
      { colorSpaceConversion: "none", premultiplyAlpha: "none" });
  } catch (e) {
    return { problem: file.name + ": the browser cannot open this picture." };
  }
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext("2d");
  context.drawImage(bitmap, 0, 0);
  const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  const name = file.name.replace(/\.[^.]*$/, "") + ".bmp";
  const palette = new Map();
  const indices = new Uint8Array(bitmap.width * bitmap.height);
  for (let i = 0; i < indices.length; ++i) {
    const key = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    if (!palette.has(key)) {
      if (palette.size === 256) return { name, bytes: trueColourBmp(bitmap.width, bitmap.height, rgba) };
      palette.set(key, palette.size);
    }
    indices[i] = palette.get(key);
  }
  return { name, bytes: indexedBmp(bitmap.width, bitmap.height, [...palette.keys()], indices) };
}

function bmpHeader(out, width, height, bits, entries, offset) {
  const view = new DataView(out.buffer);
  out[0] = 0x42;
  out[1] = 0x4d;
  view.setUint32(2, out.length, true);
  view.setUint32(10, offset, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, bits, true);
  view.setUint32(34, out.length - offset, true);
  view.setUint32(46, entries, true);
}

// An uncompressed BMP of 24 bits a pixel: blue, green, red, bottom row first.
function trueColourBmp(width, height, rgba) {
  const row = (width * 3 + 3) & ~3;
  const offset = 14 + 40;
  const out = new Uint8Array(offset + row * height);
  bmpHeader(out, width, height, 24, 0, offset);
  for (let y = 0; y < height; ++y) {
    const at = offset + (height - 1 - y) * row;
    for (let x = 0; x < width; ++x) {
      const from = 4 * (y * width + x);
      out[at + 3 * x] = rgba[from + 2];
      out[at + 3 * x + 1] = rgba[from + 1];
      out[at + 3 * x + 2] = rgba[from];
    }
  }
  return out;
}

// An uncompressed BMP of 4 bits a pixel for 16 colours at most, else 8.
function indexedBmp(width, height, colours, indices) {
  const bits = colours.length <= 16 ? 4 : 8;
  const entries = 1 << bits;
  const row = (((width * bits + 7) >> 3) + 3) & ~3;
  const offset = 14 + 40 + 4 * entries;
  const out = new Uint8Array(offset + row * height);
  bmpHeader(out, width, height, bits, entries, offset);
  colours.forEach((key, i) => {
    out[54 + 4 * i] = key & 0xff;
    out[54 + 4 * i + 1] = (key >> 8) & 0xff;
    out[54 + 4 * i + 2] = (key >> 16) & 0xff;
  });
  for (let y = 0; y < height; ++y) {
    const at = offset + (height - 1 - y) * row;  // bottom row first
    for (let x = 0; x < width; ++x) {
      const index = indices[y * width + x];
      if (bits === 8) out[at + x] = index;
      else out[at + (x >> 1)] |= x % 2 === 0 ? index << 4 : index;
    }
  }
  return out;
}

// ---- any command --------------------------------------------------------

const commandFiles = {};

$("command-files").addEventListener("change", act(async () => {
  for (const file of $("command-files").files) commandFiles[file.name] = await readFile(file);
  $("command-file-list").textContent = "In the working directory: " +
    [state.name, ...Object.keys(commandFiles)].join(", ");
}));

// Splits a command line as a shell does with quotes and backslashes (no
// variables, no globbing).
function shellWords(line) {
  const words = [];
  let word = null;
  let quote = null;
  for (let i = 0; i < line.length; ++i) {
    const c = line[i];
    if (quote === "'") {
      if (c === "'") quote = null;
      else word += c;
    } else if (quote === '"') {
      if (c === '"') quote = null;
      else if (c === "\\" && i + 1 < line.length && "\"\\$`".includes(line[i + 1])) word += line[++i];
      else word += c;
    } else if (c === "'" || c === '"') {
      quote = c;
      word = word ?? "";
    } else if (c === "\\" && i + 1 < line.length) {
      word = (word ?? "") + line[++i];
    } else if (/\s/.test(c)) {
      if (word !== null) words.push(word);
      word = null;
    } else {
      word = (word ?? "") + c;
    }
  }
  if (quote) return null;
  if (word !== null) words.push(word);
  return words;
}

$("command-form").addEventListener("submit", act(async (event) => {
  event.preventDefault();
  let args = shellWords($("command-args").value.replace(/^\s*tolvex\s+/, ""));
  if (!args) return setStatus("An open quote in the arguments.");
  if (args.length === 0) return setStatus("Type the arguments first.");
  const before = imageFiles(commandFiles);
  const result = await tolvex(args, commandFiles, "Command");
  const list = $("command-outputs");
  list.replaceChildren();
  for (const [name, bytes] of Object.entries(result.files)) {
    if (name in before && sameBytes(before[name], bytes)) continue;
    if (name === state.name) continue;
    const item = document.createElement("li");
    item.append(button("Download " + name, "Download " + name, () => download(bytes, name.split("/").pop())));
    list.append(item);
  }
  const after = result.files[state.name];
  if (after && !sameBytes(after, state.bytes)) await commitStep(after, "Command " + args.join(" "));
}));

// ---- steps and saving ---------------------------------------------------

$("undo").addEventListener("click", act(async () => {
  const step = state.undo.pop();
  if (!step) return;
  state.redo.push({ bytes: state.bytes, label: step.label });
  state.bytes = step.bytes;
  setStatus("Undone: " + step.label + ".");
  await refresh();
}));

$("redo").addEventListener("click", act(async () => {
  const step = state.redo.pop();
  if (!step) return;
  state.undo.push({ bytes: state.bytes, label: step.label });
  state.bytes = step.bytes;
  setStatus("Redone: " + step.label + ".");
  await refresh();
}));

$("save").addEventListener("click", act(async () => {
  const name = $("save-name").value.trim() || state.name;
  const original = "opened/" + state.name.replace(/^\.\//, "");
  await tolvex(["--diff", original, state.name], { [original]: state.original },
    "What changed since the image was opened");
  download(state.bytes, name);
}));

// ---- opening by picker or drop ------------------------------------------

$("image-file").addEventListener("change", () => {
  const file = $("image-file").files[0];
  if (file) act(openImage)(file);
});

document.addEventListener("dragover", (event) => {
  event.preventDefault();
  $("drop").classList.add("over");
});
document.addEventListener("dragleave", () => $("drop").classList.remove("over"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  $("drop").classList.remove("over");
  const files = [...event.dataTransfer.files];
  if (files.length === 0) return;
  // Update files dropped on the microcode section go there; anything else
  // is the image.
  if (state.bytes && event.target.closest && event.target.closest("#microcode")) act(addMicrocode)(files);
  else act(openImage)(files[0]);
});

// The program's own version once the worker is up: the page is ready.
run("tolvex", ["--version"], {}).then((result) => {
  setStatus("Ready: " + text(result.stdout).split("\n")[0] + ". Open an image.");
  document.body.dataset.ready = "1";
  document.body.dataset.readyMs = String(Math.round(performance.now()));
});
