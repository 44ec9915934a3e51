// Checks of exported files by other implementations, run under node with the packages of package.json
// (installed by setup-oracles.sh). usage:
//   node oracles.mjs project FILE.json    the block editor's validator accepts it, its VM loads it and every
//                                         block's parent, next and inputs name blocks of one tree
//   node oracles.mjs micropython FILE.py  MicroPython's own compiler accepts it
// Prints "ok" and exits 0, or prints the fault and exits 1.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(path.join(process.env.ORACLES_DIR || process.cwd(), 'node_modules', 'x.js'));
const [mode, file] = process.argv.slice(2);
const fail = (m) => { console.log(m); process.exit(1); };

async function project() {
  const text = fs.readFileSync(file);
  const parser = require('scratch-parser');
  await new Promise((resolve) => parser(text, false, (err) => {
    if (err) fail('parser: ' + JSON.stringify(err).slice(0, 800));
    resolve();
  }));
  const VM = require('scratch-vm');
  const vm = new VM();
  // The board's extension is not there: marked loaded, its blocks stay as they are.
  const loaded = vm.extensionManager.isExtensionLoaded.bind(vm.extensionManager);
  vm.extensionManager.isExtensionLoaded = (id) => id === 'mcore-mcore' || id === 'mcore' || loaded(id);
  await vm.loadProject(text.toString());
  let count = 0;
  for (const t of vm.runtime.targets) {
    const blocks = t.blocks._blocks;
    for (const [id, b] of Object.entries(blocks)) {
      if (b.shadow) continue;
      count++;
      if (b.parent && !blocks[b.parent]) fail(`${id}: parent ${b.parent} is no block`);
      if (b.next && (!blocks[b.next] || blocks[b.next].parent !== id)) fail(`${id}: next ${b.next} does not point back`);
      if (!b.parent && !b.topLevel) fail(`${id}: no parent and not top level`);
      for (const [name, inp] of Object.entries(b.inputs)) {
        if (inp.block && !blocks[inp.block]) fail(`${id}: input ${name} names no block`);
        const c = inp.block && blocks[inp.block];
        if (c && !c.shadow && c.parent !== id) fail(`${id}: input ${name} holds ${inp.block} whose parent is ${c.parent}`);
      }
    }
    for (const top of t.blocks._scripts)
      if (!blocks[top] || !blocks[top].topLevel) fail(`script ${top} is not a top-level block`);
  }
  if (count === 0) fail('no blocks loaded');
  console.log('ok ' + count);
}

async function micropython() {
  const { loadMicroPython } = await import(
    require.resolve('@micropython/micropython-webassembly-pyscript/micropython.mjs'));
  const mp = await loadMicroPython({ stdout: () => {}, stderr: () => {} });
  mp.globals.set('_src', fs.readFileSync(file, 'utf8'));
  try {
    mp.runPython("compile(_src, 'script.py', 'exec')");
  } catch (e) {
    fail(String(e).split('\n').slice(-3).join(' '));
  }
  console.log('ok');
}

if (mode === 'project') await project();
else if (mode === 'micropython') await micropython();
else fail('usage: node oracles.mjs project|micropython FILE');
