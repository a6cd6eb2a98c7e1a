// Renders every theme's award sound offline in Chromium and writes one WAV file per
// sound (32-bit float, mono, 48 kHz) into the folder given as the first argument.
// The page's own sounds.js does the scheduling; only the AudioContext is swapped
// for an OfflineAudioContext, so the files hold exactly what an award would play.
//   node tools/sound-render/render.mjs OUT_DIR
import { chromium } from '@playwright/test';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const outDir = path.resolve(process.argv[2] ?? 'build/sound-render');
const RATE = 48000;
const RENDER_SECONDS = 1;

// Sounds to render: every fixed theme, and the music chord at each level.
const sounds = [
  ...['farm', 'balloon', 'sky', 'garden', 'race', 'town', 'ocean', 'rocket'].map((mode) => ({ name: mode, mode })),
  ...[0, 1, 2].map((tier) => ({ name: `music-tier${tier}`, mode: 'music', options: { memberIndex: 7, tier } })),
];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true });
try {
  const page = await browser.newPage();
  const sounds_js = await readFile(path.join(root, 'page/sounds.js'), 'utf8');
  await page.route('http://render.test/**', (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === '/sounds.js') {
      return route.fulfill({ contentType: 'text/javascript', body: sounds_js });
    }
    return route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>render</title>' });
  });
  await page.goto('http://render.test/');
  await mkdir(outDir, { recursive: true });

  for (const sound of sounds) {
    const wav = await page.evaluate(async ({ mode, options, rate, seconds }) => {
      let offline = null;
      // The sound output makes its context with `new AudioContext()`: hand it an offline one.
      globalThis.AudioContext = class extends OfflineAudioContext {
        constructor() {
          super(1, rate * seconds, rate);
          offline = this;
        }
        resume() { return Promise.resolve(); } // rendering starts it below
      };
      const { createScoreAudio } = await import('/sounds.js');
      await createScoreAudio().play(mode, options);
      const samples = (await offline.startRendering()).getChannelData(0);

      // RIFF / WAVE, format 3 (IEEE float), one channel; the fmt chunk carries cbSize.
      const bytes = new DataView(new ArrayBuffer(46 + samples.length * 4));
      const text = (at, s) => [...s].forEach((c, i) => bytes.setUint8(at + i, c.charCodeAt(0)));
      text(0, 'RIFF'); bytes.setUint32(4, 38 + samples.length * 4, true); text(8, 'WAVE');
      text(12, 'fmt '); bytes.setUint32(16, 18, true); bytes.setUint16(20, 3, true); bytes.setUint16(22, 1, true);
      bytes.setUint32(24, rate, true); bytes.setUint32(28, rate * 4, true); bytes.setUint16(32, 4, true);
      bytes.setUint16(34, 32, true); bytes.setUint16(36, 0, true);
      text(38, 'data'); bytes.setUint32(42, samples.length * 4, true);
      samples.forEach((v, i) => bytes.setFloat32(46 + i * 4, v, true));
      let binary = '';
      const raw = new Uint8Array(bytes.buffer);
      for (let i = 0; i < raw.length; i += 0x8000) binary += String.fromCharCode(...raw.subarray(i, i + 0x8000));
      return btoa(binary);
    }, { mode: sound.mode, options: sound.options, rate: RATE, seconds: RENDER_SECONDS });
    const file = path.join(outDir, `${sound.name}.wav`);
    await writeFile(file, Buffer.from(wav, 'base64'));
    console.log(file);
  }
} finally {
  await browser.close();
}
