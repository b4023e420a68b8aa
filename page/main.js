// Page start-up, in order: the engine objects and the listening and recording state, the button
// handlers, the MIDI output list and the MIDI request, the slider labels, the converter, and the
// service-worker request once loading ends.
import { NoteTracker } from './engine/note_tracker.js';
import { PitchDetector } from './engine/pitch_detector.js';
import { requestServiceWorkerAfterLoad } from './service_worker.js';
import { bindDetectionSliders } from './sliders.js';

const liveDetector = new PitchDetector();
const liveTracker = new NoteTracker();

bindDetectionSliders();
requestServiceWorkerAfterLoad();

export { liveDetector, liveTracker };
