// The same three answer files through JSON.parse and a plain mapping loop; prints items per second.
const fs = require('fs');
const path = require('path');
const dir = process.argv[2];
const server = 'http://panel.example:8080';
const texts = ['live.json', 'movies.json', 'series.json'].map((f) => fs.readFileSync(path.join(dir, f), 'utf8'));

const str = (v) => (v === undefined || v === null ? null : String(v).trim());
const clean = (v) => {
  const s = str(v);
  return s === null || s === '' || s === 'null' || s === 'N/A' ? null : s;
};
const url = (v) => {
  const s = clean(v);
  return s !== null && (s.startsWith('http://') || s.startsWith('https://')) ? s : null;
};
const int = (v) => {
  const s = str(v);
  return s !== null && /^\s*[+-]?\d+\s*$/.test(s) ? parseInt(s, 10) : null;
};
const rating = (v) => {
  const s = clean(v);
  const n = s === null ? NaN : Number(s);
  return Number.isFinite(n) && n > 0 ? n.toFixed(1) : null;
};

function run() {
  let items = 0;
  const live = JSON.parse(texts[0]).map((e, i) => ({
    streamId: str(e.stream_id), name: str(e.name), categoryId: str(e.category_id) ?? '0',
    logoUrl: url(e.stream_icon), epgChannelId: clean(e.epg_channel_id), channelNumber: int(e.num) ?? i + 1,
    streamUrl: `${server}/live/{username}/{password}/${str(e.stream_id)}.ts`,
  }));
  const movies = JSON.parse(texts[1]).map((e) => {
    const ext = clean(e.container_extension) ?? 'mp4';
    return {
      streamId: str(e.stream_id), name: str(e.name), categoryId: str(e.category_id) ?? '0', containerExtension: ext,
      posterUrl: url(e.stream_icon), rating: rating(e.rating), addedAt: int(e.added) ?? 0,
      streamUrl: `${server}/movie/{username}/{password}/${str(e.stream_id)}.${ext}`,
    };
  });
  const series = JSON.parse(texts[2]).map((e) => ({
    seriesId: str(e.series_id), name: str(e.name), categoryId: str(e.category_id) ?? '0', posterUrl: url(e.cover),
    backdropUrl: Array.isArray(e.backdrop_path) ? url(e.backdrop_path[0]) : url(e.backdrop_path),
    rating: rating(e.rating), lastModified: int(e.last_modified) ?? 0, plot: clean(e.plot), castInfo: clean(e.cast),
    genre: clean(e.genre), releaseDate: clean(e.releaseDate),
  }));
  items = live.length + movies.length + series.length;
  return items;
}

let best = Infinity;
let items = 0;
for (let round = 0; round < 3; ++round) {
  const start = process.hrtime.bigint();
  items = run();
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
}
console.log(Math.round(items / best));
