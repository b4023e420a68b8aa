// The audio-graph ways of bringing the microphone's samples to the detector's worker, used where
// the track's own frames cannot be read (track_capture.js): an audio worklet node that delivers
// one block per hop of the live detector to the worker, as soon as the hop's last sample has
// arrived, or, where a context runs no worklet, a script-processing node that delivers blocks of
// 2048 on the page thread, which passes them on. Either way it is wired source -> node -> zero
// gain -> destination: some platforms run a processing node only when its output reaches the
// destination, and the zero gain keeps the microphone from being heard. The worklet's script
// travels inside the page and is loaded from a Blob URL, so the page's origin serves no other
// file. The worklet's blocks come with the stream position of their first sample, in the
// context's frames.
import processorScript from 'mivo-capture-processor.js';

const PROCESSOR_NAME = 'mivo-capture';
const SCRIPT_BLOCK_SIZE = 2048;

let processorUrl = null;

// Whether `context` can capture through the worklet: it has one, and the processor's module
// loaded into it. Never fails: a module that cannot load means the script-processing node, and a
// warning unless a stop closed the context meanwhile.
export async function loadCaptureWorklet(context) {
  if (!context.audioWorklet) return false;
  processorUrl ??= URL.createObjectURL(new Blob([processorScript], { type: 'text/javascript' }));
  try {
    await context.audioWorklet.addModule(processorUrl);
    return true;
  } catch (error) {
    if (context.state !== 'closed') console.warn('The capture worklet did not load; listening through a script-processing node', error);
    return false;
  }
}

// Connects `source` to a new capture node. Through the worklet when `worklet` holds: its blocks
// of `blockLength`, with their positions, go to `port` (transferred to the audio thread), and come
// back there to be used again. Otherwise the script-processing node calls `onBlock(samples)` with
// every block, on the page thread; samples stay valid until onBlock returns. Returns
// { disconnect, setBlockLength }: after disconnect no block arrives; setBlockLength changes the
// worklet's blocks from the next one on.
export function connectCapture(context, source, { worklet, blockLength, port: blockPort }, onBlock) {
  let node;
  let detach;
  let setBlockLength = () => {};
  if (worklet) {
    node = new AudioWorkletNode(context, PROCESSOR_NAME, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      // One input channel, as the script-processing node has: the standard down-mix makes a
      // microphone of more channels mono in both.
      channelCount: 1,
      channelCountMode: 'explicit',
      channelInterpretation: 'speakers',
      processorOptions: { blockLength },
    });
    const port = node.port;
    port.postMessage(blockPort, [blockPort]);
    setBlockLength = (length) => port.postMessage(length);
    detach = () => port.close();
  } else {
    node = context.createScriptProcessor(SCRIPT_BLOCK_SIZE, 1, 1);
    // Its events carry no position to trust (their playbackTime wanders under load): the blocks
    // are counted.
    node.onaudioprocess = (event) => onBlock(event.inputBuffer.getChannelData(0));
    detach = () => {
      node.onaudioprocess = null;
    };
  }
  source.connect(node);
  const mute = context.createGain();
  mute.gain.value = 0;
  node.connect(mute);
  mute.connect(context.destination);
  return {
    disconnect: () => {
      node.disconnect();
      detach();
    },
    setBlockLength,
  };
}
