// Times one npm M3U parser on a playlist (parse only, best of three) and prints entries per second.
// usage: node peers_node.js <node_modules folder> <package> <playlist> <entries>
const path = require('path');
const fs = require('fs');
const [modules, pkg, file, entriesText] = process.argv.slice(2);
const entries = Number(entriesText);
// Some peers refuse a leading BOM; removing it is not part of the timed parse.
const text = fs.readFileSync(file, 'utf8').replace(/^\uFEFF/, '');

async function load() {
    const where = path.join(modules, pkg);
    try {
        return require(where);
    } catch (e) {
        return await import(require.resolve(where));
    }
}

function parser(mod) {
    if (pkg === 'iptv-playlist-parser') return (t) => mod.parse(t);
    if (pkg === 'm3u8-file-parser') {
        const Reader = mod.default || mod;
        return (t) => { const r = new Reader(); r.read(t); return r.getResult(); };
    }
    if (pkg === 'm3u-parser-generator') {
        const P = mod.M3uParser || (mod.default && mod.default.M3uParser);
        return (t) => new P({ ignoreErrors: true }).parse(t);
    }
    throw new Error('unknown package');
}

(async () => {
    const parse = parser(await load());
    parse(text);
    let best = Infinity;
    for (let i = 0; i < 3; i++) {
        const t0 = process.hrtime.bigint();
        parse(text);
        best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
    }
    console.log((entries / best).toFixed(0));
})().catch((e) => { console.error(String(e)); process.exit(1); });
