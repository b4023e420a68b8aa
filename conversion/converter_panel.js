// The "Convert a File" panel: choose a file, convert it, download the MIDI file.
import { liveAudioContext } from '../page/audio_context.js';
import { byId, countNotes, oneDecimal } from '../page/dom.js';
import { buildMidiFileWithNotes } from '../page/engine/midi_file.js';
import { readLowestNote, readSettings } from '../page/settings.js';
import { offerForTempoFinding } from '../page/tempo_finding.js';
import { downloadMidi } from '../midi/download.js';
import { showNotePreview } from '../preview/note_preview.js';
import { openAudio } from './audio_source.js';
import { convertMix } from './file_conversion.js';

const NO_FILE = 'No file selected (WAV works best)';
const NO_NOTES = 'No notes detected — try lowering the Gate Threshold or raising Sensitivity above.';

let selectedFile = null;
let lastMidiBytes = null;
let lastMidiFilename = '';

// The name less its last extension (a dot followed by at least one character, none of them a
// dot or "/"), then ".mid".
export function outputNameFor(name) {
  const dot = name.lastIndexOf('.');
  const hasExtension = dot >= 0 && dot + 1 < name.length && !name.slice(dot + 1).includes('/');
  return `${hasExtension ? name.slice(0, dot) : name}.mid`;
}

function onFileChosen() {
  selectedFile = byId('fileInput').files[0] ?? null;
  byId('fileName').textContent = selectedFile ? selectedFile.name : NO_FILE;
  byId('fileActions').hidden = !selectedFile;
  byId('downloadMidiBtn').hidden = true;
  byId('fileResult').hidden = true;
}

async function convert() {
  if (!selectedFile) return;
  const file = selectedFile;
  const convertBtn = byId('convertBtn');
  const result = byId('fileResult');
  const progressFill = byId('fileProgressFill');
  convertBtn.disabled = true;
  byId('downloadMidiBtn').hidden = true;
  result.hidden = true;
  byId('fileProgressWrap').hidden = false;
  progressFill.style.width = '0%';

  let decodeCtx = null;
  let ownContext = false;
  let audio = null;
  try {
    decodeCtx = liveAudioContext();
    if (!decodeCtx) {
      const Context = window.AudioContext ?? window.webkitAudioContext;
      decodeCtx = new Context();
      ownContext = true;
    }
    audio = await openAudio(file, decodeCtx);
    // Read once the file is open, as every detection setting is: changes made while it is read count.
    const settings = readSettings();
    const lowestNote = readLowestNote();
    const onProgress = (fraction) => {
      progressFill.style.width = `${Math.round(fraction * 100)}%`;
    };
    const { events, beatNotes, sampleRate } = await convertMix(audio.mix, settings, onProgress, undefined, lowestNote);
    const noteCount = events.filter((event) => event.type === 'on').length;
    const seconds = audio.duration;
    // The file offered and its notes in the preview: now, and again when Find writes it anew.
    const offer = (built) => {
      lastMidiBytes = built.bytes;
      const preview = { events: built.events, tempo: built.tempo, sampleRate, seconds, originalFile: file };
      showNotePreview(preview, result, byId('downloadMidiBtn'));
    };
    const built = buildMidiFileWithNotes(events, sampleRate, settings);
    if (noteCount > 0) offerForTempoFinding({ events, beatNotes, sampleRate, settings, keep: offer });
    lastMidiFilename = outputNameFor(file.name);
    const found = noteCount === 0 ? NO_NOTES : `${countNotes(noteCount)} detected over ${oneDecimal(audio.duration)}s.`;
    // The notes of a file cut short come with the cut, in mivo-convert's words, as a sentence.
    const cut = audio.cutShort ? ` ${audio.cutShort[0].toUpperCase()}${audio.cutShort.slice(1)}.` : '';
    result.textContent = `${found}${cut}`;
    result.hidden = false;
    byId('downloadMidiBtn').hidden = noteCount === 0;
    offer(built);
  } catch (error) {
    console.error('File conversion failed', error);
    result.textContent = `Could not convert this file: ${error?.message ?? error}`;
    result.hidden = false;
    byId('downloadMidiBtn').hidden = true;
  } finally {
    byId('fileProgressWrap').hidden = true;
    convertBtn.disabled = false;
    audio?.stop();
    if (ownContext) decodeCtx.close();
  }
}

export function installConverter() {
  byId('fileInput').addEventListener('change', onFileChosen);
  byId('convertBtn').addEventListener('click', convert);
  byId('downloadMidiBtn').addEventListener('click', () => {
    if (lastMidiBytes) downloadMidi(lastMidiBytes, lastMidiFilename);
  });
}
