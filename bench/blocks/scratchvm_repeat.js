// The bench's peer: "when flag clicked, set x to 0, repeat N { change x by 1 }" run by scratch-vm under
// node, stepping the runtime back to back (no idle time between frames). Prints nanoseconds per turn.
// usage: NODE_PATH=<folder>/node_modules node scratchvm_repeat.js N
const VM = require('scratch-vm');

const N = parseInt(process.argv[2] || '1000000', 10);
const project = {
    targets: [{
        isStage: true, name: 'Stage', variables: { vx: ['x', 0] }, lists: {}, broadcasts: {}, comments: {},
        blocks: {
            a: { opcode: 'event_whenflagclicked', next: 'b', parent: null, inputs: {}, fields: {}, shadow: false,
                 topLevel: true, x: 0, y: 0 },
            b: { opcode: 'data_setvariableto', next: 'c', parent: 'a', inputs: { VALUE: [1, [10, '0']] },
                 fields: { VARIABLE: ['x', 'vx'] }, shadow: false, topLevel: false },
            c: { opcode: 'control_repeat', next: null, parent: 'b',
                 inputs: { TIMES: [1, [6, String(N)]], SUBSTACK: [2, 'd'] }, fields: {}, shadow: false, topLevel: false },
            d: { opcode: 'data_changevariableby', next: null, parent: 'c', inputs: { VALUE: [1, [4, '1']] },
                 fields: { VARIABLE: ['x', 'vx'] }, shadow: false, topLevel: false },
        },
        currentCostume: 0,
        costumes: [{ assetId: 'cd21514d0531fdffb22204e0ec5ed84a', name: 'backdrop1', dataFormat: 'svg',
                     md5ext: 'cd21514d0531fdffb22204e0ec5ed84a.svg', rotationCenterX: 240, rotationCenterY: 180 }],
        sounds: [], volume: 100, layerOrder: 0, tempo: 60,
        videoTransparency: 50, videoState: 'off', textToSpeechLanguage: null,
    }],
    monitors: [], extensions: [], meta: { semver: '3.0.0', vm: '0.2.0', agent: '' },
};

(async () => {
    const log = console.log;
    console.log = console.warn = console.info = () => {};
    const vm = new VM();
    await vm.loadProject(project);
    const stage = vm.runtime.getTargetForStage();
    const x = stage.lookupVariableById('vx');
    vm.runtime.currentStepTime = 1000 / 60;  // what vm.start() sets; a step then works for 12.5 ms
    vm.greenFlag();
    const t0 = process.hrtime.bigint();
    let guard = 0;
    while (Number(x.value) < N && guard++ < 10000000) vm.runtime._step();
    const ns = Number(process.hrtime.bigint() - t0);
    if (Number(x.value) < N) { log('error: the loop did not finish'); process.exit(1); }
    log((ns / N).toFixed(3));
})().catch((e) => { process.stderr.write(String(e) + '\n'); process.exit(1); });
