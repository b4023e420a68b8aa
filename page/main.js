// Page start-up, in order: the lowest note's default, the engine objects and the listening and
// recording state, the button handlers, the MIDI output list, the bend range that the chosen port
// follows and the MIDI request, the slider labels, the converter with the keyboard and drop ways
// of choosing its file, and the service-worker request once loading ends.
import { installConverter } from '../conversion/converter_panel.js';
import { installFileChoice } from '../conversion/file_choice.js';
import { createListeningState, installBendRangeFollowing, installListenButton } from '../live/listening.js';
import { installOutputList, requestMidiAccess } from '../live/midi_output.js';
import { installRecordButtons } from '../live/recording.js';
import { requestServiceWorkerAfterLoad } from './service_worker.js';
import { installBeatFieldLimits, selectDefaultLowestNote } from './settings.js';
import { installTempoFinding } from './tempo_finding.js';
import { bindDetectionSliders } from './sliders.js';

selectDefaultLowestNote();
createListeningState();
installListenButton();
installRecordButtons();
installOutputList();
installBendRangeFollowing();
requestMidiAccess();
bindDetectionSliders();
installConverter();
installFileChoice();
installTempoFinding();
installBeatFieldLimits();
requestServiceWorkerAfterLoad();
